// Places of Google Maps from both web sources as lead rows: the Apify actor's dataset items and
// the map scraper's CSV result file.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "business/prospect.h"
#include "common/text.h"

namespace {

// Instagram's web domain: any of its hosts contains it.
constexpr std::string_view instagram_domain = "instagram.com";

bool starts_with_digit(std::string_view s) { return !s.empty() && s.front() >= '0' && s.front() <= '9'; }

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts are views, so `text` must outlive them, and `sep` must not be empty.
std::vector<std::string_view> split(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (size_t at = text.find(sep); at != std::string_view::npos; at = text.find(sep, from)) {
    out.push_back(text.substr(from, at - from));
    from = at + sep.size();
  }
  out.push_back(text.substr(from));
  return out;
}

// The site or the Instagram address, from one trimmed text.
void website_split(const std::string& website, LeadIn& lead) {
  if (website.find(instagram_domain) != std::string::npos)
    lead.instagram = website;
  else
    lead.site = website;
}

// A missing member and one of another type both give an empty text, so an odd item does not throw.
std::string member_text(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A number as a standard floating-point reader takes it: the whole text an optional sign, then
// digits with an optional point, fraction and exponent, or inf, infinity or nan in any case.
std::optional<double> float_read(std::string_view text) {
  std::string_view rest = text;
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts no leading plus. The check for a
  // second sign then rejects "+-5", whose minus from_chars would have accepted.
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty() || rest.front() == '+' || rest.front() == '-') return std::nullopt;
  for (char c : rest)
    if (c == '(') return std::nullopt;  // no nan(...) payloads
  double v = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  // The whole text must be consumed: "4,5" stops at the comma and is refused instead of being read
  // as 4.
  if (end != rest.data() + rest.size()) return std::nullopt;
  // from_chars leaves `v` untouched when the number is out of range, so strtod supplies the value,
  // infinity for "1e999". It needs a terminated string, hence the copy.
  if (ec == std::errc::result_out_of_range) {
    std::string copy(rest);
    v = std::strtod(copy.c_str(), nullptr);  // the overflow as infinity, the underflow as 0
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// Casting a double that does not fit is undefined, so the limits come first. The upper test uses
// 2^63 with >= because the largest int64 has no exact double. 4.9 gives 4, and infinity gives the
// maximum.
int64_t truncate_saturating(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// The result file as rows of cells.
std::vector<std::vector<std::string>> csv_rows(std::string_view text) {
  // The UTF-8 byte order mark would otherwise stay attached to the first header name and keep that
  // column from being recognised.
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  while (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes, commas and line breaks are data. A doubled quote stands for one, so "a ""b"",
    // c" is the single cell a "b", c.
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        quoted = true;
        break;
      case ',':
        row.push_back(std::move(field));
        // A moved-from string has no guaranteed content, so it is cleared before the next cell is
        // collected.
        field.clear();
        break;
      case '\n':
        row.push_back(std::move(field));
        field.clear();
        rows.push_back(std::move(row));
        row.clear();
        break;
      // Dropped outside quotes, so rows may end in CRLF or LF.
      case '\r':
        break;
      default:
        field += c;
    }
  }
  // Keeps a last row that has no line break after it; an unclosed quote ends here too, with the
  // rest of the text in its cell.
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A text member of the address object; null when there is no object or no such text.
const Json* place_member(const std::optional<Json>& place, const char* name) {
  // The result points into `place`, so it is valid while that object lives unchanged.
  if (!place) return nullptr;
  auto it = place->find(name);
  return it != place->end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

// "São Paulo, SP" gives "São Paulo"; without a comma the whole text is used.
std::string search_city_fallback(std::string_view city) { return trim_unicode_space(city.substr(0, city.find(','))); }

// Looks for a "district, city" part after the street. "Rua A, 100 - Centro, Santos - SP,
// 11000-000" gives "Centro". In "Rua A, 100, Santos - SP, 11000-000" the one candidate is "SP,
// 11000-000", refused because its second piece starts with a digit, so the result is empty.
std::string address_district(std::string_view address) {
  const std::vector<std::string_view> parts = split(address, " - ");
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::vector<std::string_view> pieces = split(parts[i], ",");
    if (pieces.size() != 2) continue;
    std::string first = trim_unicode_space(pieces[0]);
    std::string second = trim_unicode_space(pieces[1]);
    if (first.empty() || starts_with_digit(first) || starts_with_digit(second)) continue;
    return first;
  }
  return {};
}

std::optional<LeadIn> apify_item_to_lead(const Json& item, std::string_view city) {
  if (!item.is_object()) return std::nullopt;
  LeadIn lead;
  lead.name = trim_unicode_space(member_text(item, "title"));
  // The name is the one required member; the others may be missing.
  if (lead.name.empty()) return std::nullopt;
  lead.category = trim_unicode_space(member_text(item, "categoryName"));
  lead.city = trim_unicode_space(member_text(item, "city"));
  if (lead.city.empty()) lead.city = search_city_fallback(city);
  lead.address = trim_unicode_space(member_text(item, "address"));
  lead.district = trim_unicode_space(member_text(item, "neighborhood"));
  // Needs lead.address, so the address must be set before this.
  if (lead.district.empty()) lead.district = address_district(lead.address);
  lead.phone = trim_unicode_space(member_text(item, "phone"));
  if (lead.phone.empty()) lead.phone = trim_unicode_space(member_text(item, "phoneUnformatted"));
  website_split(trim_unicode_space(member_text(item, "website")), lead);
  if (auto it = item.find("totalScore"); it != item.end() && it->is_number()) {
    const double score = it->get<double>();
    // A score of 0 or one above 5 leaves the rating unset, so it is not shown as a real grade.
    if (score > 0 && score <= 5) lead.rating = score;
  }
  if (auto it = item.find("reviewsCount"); it != item.end()) {
    // is_number_integer is also true for unsigned values, and the parser stores non-negative
    // integers as unsigned, hence the two branches. A count too large for int64 stays unset
    // instead of wrapping to a negative.
    if (it->is_number_integer() && !it->is_number_unsigned())
      lead.reviews = it->get<int64_t>();
    else if (it->is_number_unsigned() && it->get<uint64_t>() <= uint64_t{std::numeric_limits<int64_t>::max()})
      lead.reviews = static_cast<int64_t>(it->get<uint64_t>());
  }
  lead.source_ref = trim_unicode_space(member_text(item, "url"));
  return lead;
}

LeadIn gmaps_row_to_lead(const std::vector<std::string>& row, const GmapsColumns& columns, std::string_view city) {
  // A column missing from the header and a row too short for it both read as empty text.
  auto cell = [&](const std::optional<size_t>& at) {
    return at && *at < row.size() ? trim_unicode_space(row[*at]) : std::string();
  };
  std::optional<Json> place;
  // This cell holds JSON text of its own. If it does not parse to an object, `place` stays empty
  // and the district and city come from the fallbacks.
  if (auto parsed = json_parse(cell(columns.complete_address)); parsed && parsed->is_object())
    place = std::move(*parsed);
  LeadIn lead;
  lead.address = cell(columns.address);
  const Json* borough = place_member(place, "borough");
  lead.district = borough ? borough->get<std::string>() : address_district(lead.address);
  const Json* town = place_member(place, "city");
  lead.city =
      town && !town->get_ref<const std::string&>().empty() ? town->get<std::string>() : search_city_fallback(city);
  website_split(cell(columns.website), lead);
  lead.name = cell(columns.title);
  lead.category = cell(columns.category);
  lead.phone = cell(columns.phone);
  const std::string emails = cell(columns.emails);
  // The first of several addresses, separated by semicolon or comma. `emails` is a named variable
  // because the view must not outlive its string.
  lead.email = trim_unicode_space(std::string_view(emails).substr(0, emails.find_first_of(";,")));
  // The comparison also drops nan, which float_read accepts but which is not greater than 0.
  if (auto v = float_read(cell(columns.review_rating)); v && *v > 0) lead.rating = *v;
  // Read as a floating-point number, so "12.0" gives 12; text that is no number leaves the count
  // unset.
  if (auto v = float_read(cell(columns.review_count))) lead.reviews = truncate_saturating(*v);
  lead.source_ref = cell(columns.link);
  return lead;
}

std::vector<LeadIn> gmaps_results_read(std::string_view text, std::string_view city) {
  std::vector<std::vector<std::string>> rows = csv_rows(text);
  std::vector<LeadIn> out;
  if (rows.empty()) return out;
  GmapsColumns columns;
  // Each known header name points at its slot in `columns`, so the file's columns may come in any
  // order.
  const std::pair<std::string_view, std::optional<size_t>*> names[] = {
      {"title", &columns.title},
      {"category", &columns.category},
      {"address", &columns.address},
      {"website", &columns.website},
      {"phone", &columns.phone},
      {"review_count", &columns.review_count},
      {"review_rating", &columns.review_rating},
      {"emails", &columns.emails},
      {"link", &columns.link},
      {"complete_address", &columns.complete_address},
  };
  // Unknown headers are ignored, and when a name is repeated the first column keeps the slot.
  for (size_t i = 0; i < rows[0].size(); ++i) {
    const std::string name = trim_unicode_space(rows[0][i]);
    for (auto& [known, slot] : names)
      if (!*slot && name == known) *slot = i;
  }
  // Starts after the header. A blank line arrives from csv_rows as one empty cell, which the size
  // check skips.
  for (size_t r = 1; r < rows.size(); ++r)
    if (rows[r].size() >= 2) out.push_back(gmaps_row_to_lead(rows[r], columns, city));
  return out;
}
