#pragma once
// CRM: companies and their interactions.
#include <cstdint>
#include <optional>
#include <string>

#include "common/decode.h"

struct Interaction {
  std::optional<int64_t> id;
  int64_t company_id;
  std::optional<int64_t> opportunity_id;
  std::string kind;
  std::string text;
  std::string at;
};

struct Company {
  std::optional<int64_t> id;
  std::string scope;
  std::string name;
  std::string segment;
  std::string city;
  std::string site;
  std::string instagram;
  std::string phone;
  std::string notes;
  std::string source;
  std::optional<int64_t> icp_score;
  std::string legal_basis;
  std::optional<std::string> note_path;
  int64_t open_value;
  int64_t open_count;
  std::optional<std::string> last_contact;
};

template <>
struct decode::Record<Interaction> {
  static constexpr std::string_view name = "Interaction";
  static constexpr auto fields = std::make_tuple(
      field("id", &Interaction::id, Rule::optional_defaulted),
      field("companyId", &Interaction::company_id, Rule::defaulted),
      field("opportunityId", &Interaction::opportunity_id, Rule::optional_defaulted),
      field("kind", &Interaction::kind, Rule::defaulted), field("text", &Interaction::text, Rule::defaulted),
      field("at", &Interaction::at, Rule::defaulted));
};

template <>
struct decode::Record<Company> {
  static constexpr std::string_view name = "Company";
  static constexpr auto fields = std::make_tuple(
      field("id", &Company::id, Rule::optional_defaulted), field("scope", &Company::scope, Rule::defaulted),
      field("name", &Company::name, Rule::defaulted), field("segment", &Company::segment, Rule::defaulted),
      field("city", &Company::city, Rule::defaulted), field("site", &Company::site, Rule::defaulted),
      field("instagram", &Company::instagram, Rule::defaulted), field("phone", &Company::phone, Rule::defaulted),
      field("notes", &Company::notes, Rule::defaulted), field("source", &Company::source, Rule::defaulted),
      field("icpScore", &Company::icp_score, Rule::optional_defaulted),
      field("legalBasis", &Company::legal_basis, Rule::defaulted),
      field("notePath", &Company::note_path, Rule::optional_defaulted),
      field("openValue", &Company::open_value, Rule::defaulted),
      field("openCount", &Company::open_count, Rule::defaulted),
      field("lastContact", &Company::last_contact, Rule::optional_defaulted));
};
