#pragma once
// Records that arrive whole in command arguments and whose owning modules are not built yet.
// Each keeps its JSON as given; the owner replaces the placeholder with the real record and its
// field table when it lands.
#include <string_view>

#include "common/json.h"

#define QUORVELLE_PENDING_RECORD(Type, Name)             \
  struct Type {                                          \
    Json raw;                                            \
    static constexpr std::string_view record_name = Name; \
  }


#undef QUORVELLE_PENDING_RECORD
