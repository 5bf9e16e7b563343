/*
 * Gets total RAM from one sysinfo call.
 */
#include "platform/memory.h"

#include <sys/sysinfo.h>

namespace platform {

std::optional<uint64_t> physical_memory_bytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return std::nullopt;
  // totalram counts mem_unit-byte blocks; widening first avoids overflow where long is 32-bit.
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

}  // namespace platform
