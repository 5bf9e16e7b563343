#pragma once
// Prospecting: the ideal-customer profile and incoming leads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"

// One signal setting of the profile.
struct SignalCfg {
  std::string id;
  bool on;
  int64_t weight;
  std::string value;
};

struct Profile {
  std::string scope;
  std::string offer;
  std::vector<std::string> segments;
  std::vector<std::string> cities;
  std::vector<SignalCfg> signals;
  std::vector<std::string> sources;
  Json approach;
  int64_t step;
  bool exists;
};

struct LeadIn {
  std::string name;
  std::string category;
  std::string city;
  std::string district;
  std::string address;
  std::string phone;
  std::string email;
  std::string site;
  std::string instagram;
  std::optional<double> rating;
  std::optional<int64_t> reviews;
  std::optional<int64_t> employees;
  std::string source_ref;
};

template <>
struct decode::Record<SignalCfg> {
  static constexpr std::string_view name = "SignalCfg";
  static constexpr auto fields = std::make_tuple(field("id", &SignalCfg::id), field("on", &SignalCfg::on),
                                                 field("weight", &SignalCfg::weight),
                                                 field("value", &SignalCfg::value, Rule::defaulted));
};

template <>
struct decode::Record<Profile> {
  static constexpr std::string_view name = "Profile";
  static constexpr auto fields = std::make_tuple(
      field("scope", &Profile::scope), field("offer", &Profile::offer, Rule::defaulted),
      field("segments", &Profile::segments, Rule::defaulted), field("cities", &Profile::cities, Rule::defaulted),
      field("signals", &Profile::signals, Rule::defaulted), field("sources", &Profile::sources, Rule::defaulted),
      field("approach", &Profile::approach, Rule::defaulted), field("step", &Profile::step, Rule::defaulted),
      field("exists", &Profile::exists, Rule::defaulted));
};

template <>
struct decode::Record<LeadIn> {
  static constexpr std::string_view name = "LeadIn";
  static constexpr auto fields = std::make_tuple(
      field("name", &LeadIn::name, Rule::defaulted), field("category", &LeadIn::category, Rule::defaulted),
      field("city", &LeadIn::city, Rule::defaulted), field("district", &LeadIn::district, Rule::defaulted),
      field("address", &LeadIn::address, Rule::defaulted), field("phone", &LeadIn::phone, Rule::defaulted),
      field("email", &LeadIn::email, Rule::defaulted), field("site", &LeadIn::site, Rule::defaulted),
      field("instagram", &LeadIn::instagram, Rule::defaulted),
      field("rating", &LeadIn::rating, Rule::optional_defaulted),
      field("reviews", &LeadIn::reviews, Rule::optional_defaulted),
      field("employees", &LeadIn::employees, Rule::optional_defaulted),
      field("sourceRef", &LeadIn::source_ref, Rule::defaulted));
};
