#pragma once
// Sprints, objectives and project reports.
#include <cstdint>
#include <optional>
#include <string>

#include "common/decode.h"

// A saved project report.
struct Report {
  std::optional<int64_t> id;
  int64_t project_id;
  std::optional<std::string> created_at;
  std::string period_from;
  std::string period_to;
  std::string title;
  std::string data;
  std::string note;
};

template <>
struct decode::Record<Report> {
  static constexpr std::string_view name = "Report";
  static constexpr auto fields = std::make_tuple(
      field("id", &Report::id, Rule::optional), field("projectId", &Report::project_id),
      field("createdAt", &Report::created_at, Rule::optional_defaulted), field("periodFrom", &Report::period_from),
      field("periodTo", &Report::period_to), field("title", &Report::title), field("data", &Report::data),
      field("note", &Report::note, Rule::defaulted));
};
