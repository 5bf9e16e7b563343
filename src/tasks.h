#pragma once
// Work management: board columns and the method set-up of a project.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/decode.h"

struct Column {
  std::optional<int64_t> id;
  std::string name;
  std::optional<std::string> color;
  std::optional<int64_t> wip;
  bool done;
};

struct MethodSetup {
  std::vector<std::string> methods;
  std::optional<std::string> preset;
  std::optional<std::string> focus_rule;
  std::optional<int64_t> review_day;
  std::vector<Column> columns;
};

template <>
struct decode::Record<Column> {
  static constexpr std::string_view name = "Column";
  static constexpr auto fields = std::make_tuple(
      field("id", &Column::id, Rule::optional), field("name", &Column::name),
      field("color", &Column::color, Rule::optional), field("wip", &Column::wip, Rule::optional),
      field("done", &Column::done));
};

template <>
struct decode::Record<MethodSetup> {
  static constexpr std::string_view name = "MethodSetup";
  static constexpr auto fields = std::make_tuple(
      field("methods", &MethodSetup::methods), field("preset", &MethodSetup::preset, Rule::optional),
      field("focusRule", &MethodSetup::focus_rule, Rule::optional),
      field("reviewDay", &MethodSetup::review_day, Rule::optional),
      field("columns", &MethodSetup::columns, Rule::defaulted));
};
