#pragma once
// The machine's installed physical memory.
#include <cstdint>
#include <optional>

namespace platform {

// Total physical memory in bytes, or none when the system cannot tell.
std::optional<uint64_t> physical_memory_bytes();

}  // namespace platform
