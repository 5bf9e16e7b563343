#pragma once
// Shape Up cycles and the user's board templates.
#include <cstdint>
#include <optional>
#include <string>

#include "common/decode.h"

struct UserTemplate {
  std::optional<int64_t> id;
  std::string name;
  std::string about;
  std::string data;
  std::optional<std::string> created_at;
};

template <>
struct decode::Record<UserTemplate> {
  static constexpr std::string_view name = "UserTemplate";
  static constexpr auto fields = std::make_tuple(
      field("id", &UserTemplate::id, Rule::optional), field("name", &UserTemplate::name),
      field("about", &UserTemplate::about, Rule::defaulted), field("data", &UserTemplate::data),
      field("createdAt", &UserTemplate::created_at, Rule::optional_defaulted));
};
