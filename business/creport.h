#pragma once
// Client reports and hour packages: numbered reports per scope that keep, as one JSON object, a
// snapshot of what the client was shown (the page gathers and renders it; nothing here
// recomputes it), and the monthly hour package agreed with a client company. A report is a draft
// until it is marked sent; from then on it is history and never changes nor goes away.
//
// The command bodies that take `AppDb&` hold db_lock for their whole work ("banco indisponível"
// when it is poisoned) and check everything before their one write; the database's own text comes
// back without a lead-in. creport_write_html touches no database and takes no lock.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"

// A client report (the page calls the record Report; work management has a Report of its own)
// as page and back end exchange it. Every key optional on input (a wrong type,
// a null for a text or for `number`, is refused by the reader); `data` takes any JSON value there
// and the save refuses what is not an object. A save ignores number, sentAt, channel, createdAt.
struct ClientReport {
  std::optional<int64_t> id;
  std::string scope;
  std::string kind;  // projeto or extrato
  int64_t number;
  std::optional<int64_t> project_id;
  std::optional<int64_t> company_id;
  std::string title;
  std::string period_from;
  std::string period_to;
  std::string note;
  Json data;
  std::optional<std::string> sent_at;  // none while a draft
  std::string channel;
  std::optional<std::string> created_at;
};

template <>
struct decode::Record<ClientReport> {
  static constexpr std::string_view name = "Report";
  static constexpr auto fields = std::make_tuple(
      field("id", &ClientReport::id, Rule::optional_defaulted), field("scope", &ClientReport::scope, Rule::defaulted),
      field("kind", &ClientReport::kind, Rule::defaulted), field("number", &ClientReport::number, Rule::defaulted),
      field("projectId", &ClientReport::project_id, Rule::optional_defaulted),
      field("companyId", &ClientReport::company_id, Rule::optional_defaulted),
      field("title", &ClientReport::title, Rule::defaulted), field("periodFrom", &ClientReport::period_from, Rule::defaulted),
      field("periodTo", &ClientReport::period_to, Rule::defaulted), field("note", &ClientReport::note, Rule::defaulted),
      field("data", &ClientReport::data, Rule::defaulted), field("sentAt", &ClientReport::sent_at, Rule::optional_defaulted),
      field("channel", &ClientReport::channel, Rule::defaulted),
      field("createdAt", &ClientReport::created_at, Rule::optional_defaulted));
};

// One hour package with its company's name.
struct Package {
  int64_t company_id;
  std::string name;
  int64_t minutes;  // per month, 1 to 44,640
  int64_t fee;      // cents per month, 0 = none
};

struct ClientReportList {
  std::vector<ClientReport> rows;
};
struct PackageList {
  std::vector<Package> rows;
};
// The fourteen keys in order, `data` as the value itself; packages with their four keys.
void report_to_json(const ClientReport& r, std::string& out);
void write_json(const ClientReportList& l, std::string& out);
void write_json(const PackageList& l, std::string& out);

// The largest content accepted, as compact JSON text, and the largest page written.
inline constexpr size_t creport_data_max = 500'000;
inline constexpr size_t creport_html_max = 6'000'000;

// --- on a connection the caller holds db_lock for ---

// Turns the current row of the report column list into a ClientReport; a `data` text that does not
// parse reads as {}. A column of an unexpected kind fails with the database's kind of text.
Result<ClientReport> creport_row(sqlite3_stmt* row);
// The report with that id; "relatório não encontrado" when there is none.
Result<ClientReport> creport_load(sqlite3* conn, int64_t id);
// One past the scope's highest number (1 for a scope without reports).
Result<int64_t> creport_next_number(sqlite3* conn, std::string_view scope);

// --- command bodies ---

// The scope's reports, highest number first, drafts and sent together; the scope is only a filter.
Result<ClientReportList> creport_list_body(AppDb& db, const std::string& scope);
// Creates (no id) or rewrites a draft; answers its id. Thirteen checks in order, nothing written
// before the last one passes; the number and the insert run under one hold of the lock.
Result<int64_t> creport_save_body(AppDb& db, const ClientReport& report);
// Marks a draft sent on `day` with the trimmed channel; audit "creport.sent" {channel as received,
// id}. A failed audit write is the answer although the mark stays.
Result<void> creport_sent_body(AppDb& db, int64_t id, const std::string& channel, const std::string& day);
// Deletes a draft; a sent report stays as history.
Result<void> creport_delete_body(AppDb& db, int64_t id);
// The packages of the scope's companies by company name (ASCII case folded).
Result<PackageList> creport_packages_body(AppDb& db, const std::string& scope);
// Sets (minutes given) or removes (none) a company's package; the company must exist either way.
Result<void> creport_package_set_body(AppDb& db, int64_t company, const std::optional<int64_t>& minutes,
                                      int64_t fee);
// Writes a report's page whole to a path the save dialog has just returned.
Result<void> creport_write_html_body(const std::string& path, const std::string& html);
