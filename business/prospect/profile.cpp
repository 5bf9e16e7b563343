// The ideal-customer profile: the signal catalogue, loading and saving, and the 0–100 score.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "business/prospect.h"
#include "common/text.h"
#include "lib/orgs.h"
#include "lib/settings.h"

namespace {

// Both caps work in text_list_clean, for segments and cities alike: 80 characters to an item, 30
// items to a list.
constexpr size_t list_item_max = 80;
constexpr size_t list_items_max = 30;

// Null for an id outside the catalogue, so the result is tested before use; otherwise it points
// into SIGNAL_CATALOG itself, not at a copy.
const SignalDef* signal_find(std::string_view id) {
  for (const auto& s : SIGNAL_CATALOG)
    if (same_name(s.id, id)) return &s;
  return nullptr;
}

// Only `text` is folded, so `lower` must already be in lower case: "INF" matches "inf", but a
// `lower` of "Inf" would match nothing.
bool ascii_lower_is(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lower[i]) return false;
  }
  return true;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// A list of texts stored as JSON; empty when the text is not an array of strings.
std::vector<std::string> texts_parse(const std::string& text) {
  auto parsed = json_parse(text);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<std::string> out;
  for (const auto& v : *parsed) {
    // One value that is not a string discards the whole list: ["a", 1] gives an empty list, not
    // ["a"].
    if (!v.is_string()) return {};
    out.push_back(v.get<std::string>());
  }
  return out;
}

std::string texts_json(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    text_json(out, items[i]);
  }
  out += ']';
  return out;
}

std::string signals_json(const std::vector<SignalCfg>& signals) {
  OJson j = OJson::array();
  for (const auto& s : signals) j.push_back(OJson(s));
  return json_write(j);
}

// The shortest decimal that reads back as `v`, never with an exponent, "." written ",".
std::string decimal_label(double v) {
  // Fixed notation needs at most 309 digits for the largest doubles and some 330 characters for
  // the smallest, so 512 bytes hold any value. 4.5 gives "4,5" and 4.0 gives "4".
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string out(buf, r.ec == std::errc() ? r.ptr : buf);
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

// Truncated toward zero into the signed 64-bit range; not-a-number is 0.
int64_t whole_threshold(double v) {
  if (std::isnan(v)) return 0;
  // This literal has no exact double and rounds up to 2^63, one past the largest int64_t, hence >=
  // rather than >. Both bounds come before the cast because casting a double outside the range is
  // undefined. 10.9 gives 10.
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

bool blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// The text, state and label of one catalogue signal for the lead.
Criterion criterion_for(const LeadIn& lead, const SignalCfg& s) {
  // The state starts as "unknown" and stays so when the lead lacks the datum or no branch below
  // knows the id; lead_score gives such a criterion no points. It also fills in the two zeros,
  // points and max.
  Criterion c{s.id, signal_label(s.id), 0, 0, "unknown"};
  auto yes_no = [](bool yes) { return std::string(yes ? "yes" : "no"); };
  if (s.id == "site") {
    c.label = "Tem site próprio";
    // A blank site counts as "no", whereas a blank Instagram or e-mail below stays "unknown".
    c.state = yes_no(!blank(lead.site));
  } else if (s.id == "rating") {
    // The rating comparison includes the threshold, while reviews and employees must exceed
    // theirs: a rating of 4.5 meets 4.5, but 50 reviews do not meet 50.
    const double threshold = signal_number(s.value, 4.5);
    c.label = "Avaliação " + decimal_label(threshold) + " ou mais";
    if (lead.rating) c.state = yes_no(*lead.rating >= threshold);
  } else if (s.id == "reviews") {
    const int64_t threshold = whole_threshold(signal_number(s.value, 50));
    c.label = "Mais de " + std::to_string(threshold) + " avaliações";
    if (lead.reviews) c.state = yes_no(*lead.reviews > threshold);
  } else if (s.id == "instagram") {
    c.label = "Tem Instagram";
    if (!blank(lead.instagram)) c.state = "yes";
  } else if (s.id == "district") {
    const std::string shown = trim_unicode_space(s.value);
    c.label = "No bairro-alvo (" + (shown.empty() ? std::string("nenhum escolhido") : shown) + ")";
    // The value is a comma-separated list: "Centro,Savassi," gives two targets, the empty piece
    // after the last comma being dropped. The lead's folded district must equal one whole target;
    // with no target or no district the state stays "unknown".
    std::vector<std::string> targets;
    std::string_view rest = s.value;
    while (true) {
      const size_t comma = rest.find(',');
      std::string folded = text_fold(rest.substr(0, comma));
      if (!folded.empty()) targets.push_back(std::move(folded));
      // This must come before remove_prefix: npos + 1 wraps to 0, so the last piece would be read
      // again forever.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    const std::string district = text_fold(lead.district);
    if (!targets.empty() && !district.empty())
      c.state = yes_no(std::find(targets.begin(), targets.end(), district) != targets.end());
  } else if (s.id == "email") {
    c.label = "Tem e-mail";
    if (!blank(lead.email)) c.state = "yes";
  } else if (s.id == "employees") {
    const int64_t threshold = whole_threshold(signal_number(s.value, 10));
    c.label = "Mais de " + std::to_string(threshold) + " funcionários";
    if (lead.employees) c.state = yes_no(*lead.employees > threshold);
  }
  return c;
}

}  // namespace

bool scope_is_valid(std::string_view scope) { return scope_key_check(scope); }

std::string signal_label(std::string_view id) {
  const SignalDef* s = signal_find(id);
  return s ? std::string(s->label) : "sinal";
}

// Gives one entry per catalogue signal, in catalogue order, whatever the input holds. Ids outside
// the catalogue are dropped, the first of several entries with the same id wins, and a signal not
// given is added switched off with its catalogue weight and value.
std::vector<SignalCfg> signals_merge(const std::vector<SignalCfg>& given) {
  std::vector<SignalCfg> out;
  out.reserve(SIGNAL_CATALOG.size());
  for (const auto& def : SIGNAL_CATALOG) {
    auto it = std::find_if(given.begin(), given.end(), [&](const SignalCfg& s) { return same_name(s.id, def.id); });
    if (it != given.end())
      out.push_back(*it);
    else
      out.push_back({std::string(def.id), false, def.weight, std::string(def.value)});
  }
  return out;
}

// signals_json writes these keys into the stored signals column, so renaming one also concerns the
// profiles already saved.
void to_json(OJson& j, const SignalCfg& s) {
  j = OJson::object();
  j["id"] = s.id;
  j["on"] = s.on;
  j["weight"] = s.weight;
  j["value"] = s.value;
}

void to_json(OJson& j, const Profile& p) {
  j = OJson::object();
  j["scope"] = p.scope;
  j["offer"] = p.offer;
  j["segments"] = p.segments;
  j["cities"] = p.cities;
  j["signals"] = OJson::array();
  for (const auto& s : p.signals) j["signals"].push_back(OJson(s));
  j["sources"] = p.sources;
  j["approach"] = OJson(p.approach);
  j["step"] = p.step;
  j["exists"] = p.exists;
}

// Takes no lock itself; prospect_profile wraps it in with_db_lock for callers that have only the
// AppDb. A scope without a row is not an error but yields a default profile with `exists` false.
Result<Profile> prospect_profile_load(sqlite3* conn, std::string_view scope) {
  if (!scope_is_valid(scope)) return fail("escopo inválido");
  Stmt s(conn,
         "SELECT offer, segments, cities, signals, sources, approach, step FROM prospect_profiles WHERE scope = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, scope);
  Profile p{};
  p.scope = std::string(scope);
  if (!s.step()) {
    // step() is false both for no row and for a failed query; without this test a database error
    // would pass for a new profile.
    if (s.failed()) return fail(s.error());
    // A new profile takes the catalogue's own on/off setting, unlike signals_merge, which adds
    // missing signals switched off.
    for (const auto& def : SIGNAL_CATALOG)
      p.signals.push_back({std::string(def.id), def.on, def.weight, std::string(def.value)});
    p.sources = {"csv", "manual"};
    p.approach = Json{{"cadenceDays", 3}, {"channel", "whatsapp"}, {"message", ""}};
    p.step = 1;
    p.exists = false;
    return p;
  }
  // A NULL or a value of another type is reported as an error instead of being read as empty text.
  // Columns 0 to 5 are the texts and 6 is the step.
  for (int c = 0; c < 6; ++c)
    if (s.kind(c) != SQLITE_TEXT) return fail("Invalid column type at index: " + std::to_string(c));
  if (s.kind(6) != SQLITE_INTEGER) return fail("Invalid column type at index: 6");
  p.offer = s.text(0);
  p.segments = texts_parse(s.text(1));
  p.cities = texts_parse(s.text(2));
  // Signals that cannot be parsed or decoded do not fail the load: `stored` stays empty, and the
  // merge then returns the whole catalogue switched off.
  std::vector<SignalCfg> stored;
  if (auto parsed = json_parse(s.text(3)); parsed && parsed->is_array())
    if (auto read = decode::read<std::vector<SignalCfg>>(*parsed)) stored = std::move(*read);
  p.signals = signals_merge(stored);
  p.sources = texts_parse(s.text(4));
  auto approach = json_parse(s.text(5));
  p.approach = approach ? std::move(*approach) : Json::object();
  p.step = s.int64(6);
  p.exists = true;
  return p;
}

Result<Profile> prospect_profile(AppDb& db, const std::string& scope) {
  return with_db_lock(db, [&](sqlite3* conn) { return prospect_profile_load(conn, scope); });
}

// Trims, drops blanks and repeats, and shortens long items, keeping the order given. `folded` runs
// parallel to `out` and holds the comparison form of each item kept.
std::vector<std::string> text_list_clean(const std::vector<std::string>& items) {
  std::vector<std::string> out, folded;
  for (const auto& item : items) {
    if (out.size() == list_items_max) break;  // later items cannot change the first thirty
    std::string t = trim_unicode_space(item);
    if (t.empty()) continue;
    // Repeats are compared in folded form, so the first spelling given is the one that stays.
    if (std::find(folded.begin(), folded.end(), text_fold(t)) != folded.end()) continue;
    t = text_take_chars(t, list_item_max);
    folded.push_back(text_fold(t));
    out.push_back(std::move(t));
  }
  return out;
}

// Validates first, then writes the profile and rescores its leads, and returns how many leads were
// rescored. A rejected weight or number leaves the stored profile untouched.
Result<int64_t> prospect_profile_save(AppDb& db, const Profile& profile) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    if (!scope_is_valid(profile.scope)) return fail("escopo inválido");
    // Merging before the checks means that they, the stored column and the rescoring all see the
    // same list.
    const std::vector<SignalCfg> signals = signals_merge(profile.signals);
    // The weight range holds for signals that are off too; the number check below skips those, so
    // an unfinished value can be saved while its signal is off.
    for (const auto& s : signals)
      if (s.weight < 0 || s.weight > 100) return fail("cada peso vai de 0 a 100");
    for (const auto& s : signals) {
      if (!s.on || (s.id != "rating" && s.id != "reviews" && s.id != "employees")) continue;
      if (!signal_number_read(s.value)) return fail("o sinal \"" + signal_label(s.id) + "\" precisa de um número");
    }
    // Unknown source names are dropped without an error; the others keep their order.
    std::vector<std::string> sources;
    for (const auto& s : profile.sources)
      if (s == "csv" || s == "manual" || s == "gmaps" || s == "apify") sources.push_back(s);

    // The profile and the new scores are written inside one atomic block, so that stored scores
    // and stored signals belong together.
    auto n = sql_atomically<int64_t>(conn, [&]() -> Result<int64_t> {
      Stmt w(conn,
             "INSERT INTO prospect_profiles (scope, offer, segments, cities, signals, sources, approach, step) VALUES "
             "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)\n"
             "     ON CONFLICT(scope) DO UPDATE SET offer = ?2, segments = ?3, cities = ?4, signals = ?5, sources = "
             "?6, approach = ?7, step = ?8,\n"
             "       updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
      // The numbered parameters serve both the insert and the update half, so each value is bound
      // once. The step is forced into 1 to 6: 0 is stored as 1 and 9 as 6.
      TRY(w.bind(1, profile.scope)
              .bind(2, trim_unicode_space(profile.offer))
              .bind(3, texts_json(text_list_clean(profile.segments)))
              .bind(4, texts_json(text_list_clean(profile.cities)))
              .bind(5, signals_json(signals))
              .bind(6, texts_json(sources))
              .bind(7, json_write(profile.approach))
              .bind(8, std::clamp<int64_t>(profile.step, 1, 6))
              .run());
      return leads_rescore(conn, profile.scope, signals);
    });
    if (!n) return n;
    // Reached only after the atomic block has succeeded, and still under the database lock.
    TRY(audit_write(conn, "prospect.profile.save", Json{{"rescored", *n}, {"scope", profile.scope}}));
    return n;
  });
}

// --- scoring ---

std::optional<double> signal_number_read(std::string_view value) {
  // Every comma becomes a point, so "4,5" reads as 4.5, while "1.000,5" turns into "1.000.5" and
  // is refused at the second point.
  std::string t(value);
  std::replace(t.begin(), t.end(), ',', '.');
  t = trim_unicode_space(t);
  std::string_view v = t;
  bool negative = false;
  // The sign is taken off by hand because std::from_chars does not accept a leading plus. A second
  // sign, as in "+-5", then fails for want of a digit.
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (ascii_lower_is(v, "inf") || ascii_lower_is(v, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (ascii_lower_is(v, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // digits, an optional fraction (a digit on at least one side of the point), an optional exponent
  size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < v.size() && digit(v[i])) ++i, ++int_digits;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && digit(v[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  const size_t mantissa_end = i;
  int64_t exponent = 0;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) exp_negative = v[i++] == '-';
    const size_t exp_start = i;
    while (i < v.size() && digit(v[i])) {
      // Capped at a million so that a long run of exponent digits cannot overflow; that is already
      // far beyond what a double can hold.
      exponent = std::min<int64_t>(exponent * 10 + (v[i] - '0'), 1'000'000);
      ++i;
    }
    if (i == exp_start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != v.size()) return std::nullopt;
  double out = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), out, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: infinity when its first significant digit stands above the
    // units, zero otherwise.
    const std::string_view mantissa = v.substr(0, mantissa_end);
    // from_chars reports too large and too small with the same error and leaves `out` unchanged,
    // so the side is worked out here. "1e400" has its first significant digit one place before the
    // point, giving 401 and infinity; "0.001e-400" gives -400 - 3 + 1 = -402 and zero.
    int64_t magnitude = exponent;
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos)
      out = 0;
    else {
      magnitude += first < point ? static_cast<int64_t>(point - first) : -static_cast<int64_t>(first - point) + 1;
      out = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
  } else if (r.ec != std::errc() || r.ptr != v.data() + v.size()) {
    return std::nullopt;
  }
  return negative ? -out : out;
}

double signal_number(std::string_view value, double fallback) {
  auto n = signal_number_read(value);
  return n ? *n : fallback;
}

// Shares 100 points among the signals that are on, in proportion to weight, and adds up the shares
// of those answered "yes". An "unknown" earns nothing but its weight still counts in the total, so
// missing data lowers the score. With no weighted signal on, the score is 0 and there are no
// criteria.
LeadScore lead_score(const LeadIn& lead, const std::vector<SignalCfg>& signals) {
  LeadScore out{0, {}};
  // 128 bits keep the sum and the product with 100 below from overflowing, since this function
  // does not check the weights' range itself.
  __int128 total = 0;
  for (const auto& s : signals)
    if (s.on && s.weight >= 1) total += s.weight;
  if (total == 0) return out;
  for (const auto& s : signals) {
    if (!s.on || s.weight < 1) continue;
    Criterion c = criterion_for(lead, s);
    // Adding half the total rounds to the nearest whole: weights 3 and 5 give (300 + 4) / 8 = 38
    // and (500 + 4) / 8 = 63.
    c.max = static_cast<int64_t>((static_cast<__int128>(s.weight) * 100 + total / 2) / total);
    c.points = c.state == "yes" ? c.max : 0;
    out.criteria.push_back(std::move(c));
  }
  int64_t sum = 0;
  size_t largest = 0;
  for (size_t i = 0; i < out.criteria.size(); ++i) {
    sum += out.criteria[i].max;
    // With >= the last of several equal shares is chosen to take the rounding difference.
    if (out.criteria[i].max >= out.criteria[largest].max) largest = i;
  }
  // Rounded shares may miss 100: three equal weights give 33 each, so the last becomes 34; weights
  // 3 and 5 give 101, so 63 becomes 62. Whether the criterion was met is noted before its max
  // changes, so that its points follow.
  if (sum != 100) {
    Criterion& c = out.criteria[largest];
    const bool met = c.points == c.max;
    c.max += 100 - sum;
    if (met) c.points = c.max;
  }
  int64_t points = 0;
  for (const auto& c : out.criteria) points += c.points;
  out.score = std::clamp<int64_t>(points, 0, 100);
  return out;
}

LeadIn lead_in_from_lead(const Lead& l) {
  return LeadIn{l.name, l.category,  l.city,   l.district, l.address,   l.phone,     l.email,
                l.site, l.instagram, l.rating, l.reviews,  l.employees, l.source_ref};
}

// Opens no transaction of its own; prospect_profile_save calls it inside one. Only leads that are
// "new" or "skipped" are fetched, so the others keep their score. The count returned includes
// leads whose score came out the same.
Result<int64_t> leads_rescore(sqlite3* conn, std::string_view scope, const std::vector<SignalCfg>& signals) {
  auto open = leads_query(conn, scope, std::nullopt, {"new", "skipped"});
  if (!open) return std::move(open).take_error();
  if (open->empty()) return int64_t{0};
  Stmt w(conn, "UPDATE leads SET score = ?1, criteria = ?2 WHERE id = ?3");
  if (!w.ok()) return fail(w.error());
  for (const auto& lead : *open) {
    const LeadScore scored = lead_score(lead_in_from_lead(lead), signals);
    // One prepared statement serves all leads, so it is reset before each binding; the first
    // failure ends the loop.
    TRY(w.reset().bind(1, scored.score).bind(2, criteria_json(scored.criteria)).bind(3, lead.id).run());
  }
  return static_cast<int64_t>(open->size());
}
