#include "platform/consent.h"

namespace platform {

ConsentVerifier consent_system() {
  return {
      [] { return false; },
      [](const std::string&) -> Result<bool> { return fail("a biometria não está disponível neste computador"); },
  };
}

}  // namespace platform
