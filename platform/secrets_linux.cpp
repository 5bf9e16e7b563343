#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstring>

#include "platform/secrets.h"

namespace platform {

bool process_cores_refuse() {
  const struct rlimit none = {0, 0};
  return ::setrlimit(RLIMIT_CORE, &none) == 0;
}

bool process_dumps_refuse() { return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

bool process_dumpable() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1; }

void secret_wipe(std::string& text) {
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
}

SecretText::SecretText(std::string_view text) { assign(text); }

SecretText::~SecretText() { release(); }

void SecretText::assign(std::string_view text) {
  release();
  if (text.empty()) return;
  // sodium_malloc gives pages of their own, locked and marked MADV_DONTDUMP where the kernel
  // offers it; a system without them still gets the wipe on release.
  if (sodium_init() >= 0) data_ = static_cast<char*>(sodium_malloc(text.size()));
  guarded_ = data_ != nullptr;
  if (!guarded_) data_ = new char[text.size()];
  std::memcpy(data_, text.data(), text.size());
  size_ = text.size();
}

void SecretText::release() {
  if (data_ && guarded_) {
    sodium_free(data_);  // wipes before it unmaps
  } else if (data_) {
    sodium_memzero(data_, size_);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
}

}  // namespace platform
