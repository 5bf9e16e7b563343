// The trigger scan, the action engine and the runner pass with its minute thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <thread>

#include "business/automations.h"
#include "business/docs.h"
#include "business/prospect.h"
#include "common/log.h"
#include "common/rows.h"
#include "common/sql.h"
#include "common/text.h"
#include "common/threads.h"
#include "platform/names.h"
#include "security.h"
#include "tasks.h"

namespace {

// The day a stored stamp is compared as against events dated by a day. Those are dated by the
// user's local day (the `today` the page gives), so a UTC stamp counts as its local day: an
// automation turned on late in an evening behind UTC still sees that evening's events, where
// the stamp's own date would already be tomorrow. A text that is no UTC stamp keeps its first
// 10 characters.
std::string date_part(std::string_view since) {
  std::string day(since.substr(0, std::min<size_t>(10, since.size())));
  std::tm t{};
  // Only a text of at least 20 characters with T at index 10 and a final Z, the length of
  // 2024-05-11T01:30:00Z, is converted; sscanf must also fill all six numbers. Anything else, a
  // bare date included, returns its first ten characters.
  if (since.size() < 20 || since[10] != 'T' || since.back() != 'Z' ||
      std::sscanf(std::string(since).c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                  &t.tm_min, &t.tm_sec) != 6)
    return day;
  // sscanf stored the calendar numbers as written, while std::tm counts years from 1900 and months
  // from 0. Without these two lines timegm would work on a wrong date.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // timegm reads the fields as UTC and localtime_r turns the instant into the machine's zone.
  // Three hours behind UTC, 2024-05-11T01:30:00Z becomes "2024-05-10".
  std::time_t at = timegm(&t);
  std::tm local{};
  if (at == -1 || !localtime_r(&at, &local)) return day;
  char out[16];
  if (std::strftime(out, sizeof out, "%Y-%m-%d", &local) == 0) return day;
  return out;
}

// Lower-cased and folded. Most titles are plain ASCII, which needs neither ICU nor the fold: the
// task scan folds every completed task's title on every pass.
std::string folded(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  // Lower-casing has to come first, because fold_accents knows the lower-case accents alone: "É"
  // becomes "é" and then "e", while an upper-case "É" handed straight to it would stay.
  return fold_accents(lower_full(text));
}

// Walks a scan statement's rows through `map`; a row that does not read is skipped, a failed step
// ends the walk with what was read.
template <class Map>
Result<std::vector<TriggerEvent>> scan_rows(Stmt& s, Map&& map) {
  if (!s.ok()) return fail(s.error());
  std::vector<TriggerEvent> out;
  while (s.step()) {
    RowReader r(s);
    // The map reads all its columns before r.ok() is asked, so an event may be half filled at this
    // point; the check after it keeps such an event out of the list.
    TriggerEvent e = map(r);
    if (r.ok()) out.push_back(std::move(e));
  }
  return out;
}

// Lists each day from the local day of `since` up to today and keeps those that fall on the wanted
// weekday. With weekday 1, hour 9 and `since` on 2024-05-01, a scan on Monday 2024-05-13 at 08:59
// gives week:2024-05-06 alone; from 09:00 it gives week:2024-05-13 as well. Weeks that passed
// while the program was not running are therefore caught up.
Result<std::vector<TriggerEvent>> weekly_scan(sqlite3* conn, const Trigger& t, std::string_view since,
                                              std::string_view today) {
  // Stays 0 when the clock query fails. Today's event then waits for a later scan unless the hour
  // is 0, and the days before today are listed as usual.
  int64_t hour_now = 0;
  {
    Stmt c(conn,
           "SELECT date('now', 'localtime'), strftime('%Y-%m-%dT%H:%M', 'now', 'localtime'), "
           "CAST(strftime('%w', 'now', 'localtime') AS INTEGER), "
           "CAST(strftime('%H', 'now', 'localtime') AS INTEGER)");
    if (c.ok() && c.step() && c.kind(3) == SQLITE_INTEGER) hour_now = c.int64(3);
  }
  Stmt s(conn,
         "WITH RECURSIVE d(x) AS (SELECT date(?1) UNION ALL SELECT date(x, '+1 day') FROM d WHERE x < ?2) "
         "SELECT x, CAST(strftime('%w', x) AS INTEGER) FROM d");
  if (!s.ok()) return fail(s.error());
  s.bind(1, date_part(since)).bind(2, today);
  std::vector<TriggerEvent> out;
  char hour[8];
  std::snprintf(hour, sizeof hour, "%02u", t.hour);
  while (s.step()) {
    RowReader r(s);
    const std::string day = r.text(0);
    const int64_t weekday = r.integer(1);
    if (!r.ok() || weekday != static_cast<int64_t>(t.weekday)) continue;
    // The recursion puts out its first row before it tests x < ?2, so a `since` that lies after
    // today still yields one day. This drops it.
    if (day > today) continue;
    if (day == today && static_cast<uint64_t>(hour_now) < t.hour) continue;
    TriggerEvent e;
    // The key holds the day and not the hour, so changing the hour of a weekly trigger does not
    // make a new event for a day that already has its run.
    e.key = "week:" + day;
    e.subject = "semana de " + date_day_month(day);
    e.scope = "personal";
    e.at = day + "T" + hour + ":00";
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

// --- trigger scan ---

std::string fold_accents(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // In UTF-8 each accented letter folded here is two bytes, the first being 0xC3. A 0xC3 at the
    // very end of the text, or one followed by a byte not listed, is copied as it is, so other
    // characters come through byte for byte.
    if (c == 0xC3 && i + 1 < text.size()) {
      char plain = 0;
      switch (static_cast<unsigned char>(text[i + 1])) {
        case 0xA0:
        case 0xA1:
        case 0xA2:
        case 0xA3:
          plain = 'a';
          break;
        case 0xA7:
          plain = 'c';
          break;
        case 0xA9:
        case 0xAA:
          plain = 'e';
          break;
        case 0xAD:
          plain = 'i';
          break;
        case 0xB3:
        case 0xB4:
        case 0xB5:
          plain = 'o';
          break;
        case 0xBA:
          plain = 'u';
          break;
        default:
          break;
      }
      if (plain) {
        out += plain;
        // Steps over the second byte of the pair, which the plain letter has already replaced;
        // otherwise a stray continuation byte would follow it.
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

std::string date_day_month(std::string_view text) {
  if (text.size() < 10) return std::string(text);
  return std::string(text.substr(8, 2)) + "/" + std::string(text.substr(5, 2));
}

// Each case gives its events a key that decides what counts as the same event on a later pass,
// because the runner acts on a key once per automation. Changing how a key is built would make
// events that already have a run look new and run their actions again.
Result<std::vector<TriggerEvent>> trigger_scan(sqlite3* conn, const Trigger& trigger, std::string_view since,
                                               std::string_view today) {
  switch (trigger.kind) {
    case TriggerKind::doc_accepted: {
      Stmt s(conn,
             "SELECT d.id, d.title, d.scope, d.company_id, COALESCE(co.name, ''), d.opportunity_id, "
             "COALESCE(o.value, 0), d.updated_at, COALESCE(co.phone, ''), d.client_name, d.items "
             "FROM documents d LEFT JOIN companies co ON co.id = d.company_id "
             "LEFT JOIN opportunities o ON o.id = d.opportunity_id "
             "WHERE d.kind = 'proposta' AND d.status = 'aceita' AND d.updated_at >= ?1 ORDER BY d.updated_at");
      // updated_at is compared with the full stamp, not with its day. The task and lead cases do
      // the same; the stage and due-date cases compare days and bind date_part(since).
      s.bind(1, since);
      return scan_rows(s, [](RowReader& r) {
        TriggerEvent e;
        const int64_t id = r.integer(0);
        // The key is the document's id alone, so an accepted proposal that is changed again later,
        // and so gets a newer updated_at, still leads to one run per automation.
        e.key = "doc:" + std::to_string(id);
        e.title = r.text(1);
        e.scope = r.text(2);
        e.company_id = r.opt_integer(3);
        e.subject = r.text(4);
        e.opp_id = r.opt_integer(5);
        e.value = r.integer(6);
        e.at = r.text(7);
        e.phone = r.text(8);
        // The proposal's own client and total, as its sheet prints them, also for a client typed
        // outside the CRM; the CRM's name and the deal's value where the proposal has none.
        if (std::string client = trim_unicode_space(r.text(9)); !client.empty()) e.subject = std::move(client);
        if (int64_t total = doc_items_total(doc_items_parse(r.text(10))); total > 0) e.value = total;
        return e;
      });
    }
    case TriggerKind::opp_stage: {
      Stmt s(conn,
             "SELECT o.id, o.title, co.scope, o.company_id, co.name, o.value, o.stage_at, co.phone "
             "FROM opportunities o JOIN companies co ON co.id = o.company_id "
             "WHERE o.stage = ?1 AND o.stage_at >= ?2 ORDER BY o.stage_at");
      // The day is bound here because a bare date sorts before any stamp of that same day: with
      // stage_at 2024-05-10 and `since` 2024-05-10T15:00:00Z, comparing with the full stamp would
      // lose every move made on the day of turning on.
      s.bind(1, trigger.stage).bind(2, date_part(since));
      return scan_rows(s, [&](RowReader& r) {
        TriggerEvent e;
        const int64_t id = r.integer(0);
        e.title = r.text(1);
        e.scope = r.text(2);
        e.company_id = r.integer(3);
        e.subject = r.text(4);
        e.value = r.integer(5);
        e.at = r.text(6);
        e.phone = r.text(7);
        e.opp_id = id;
        // The stage and its date are part of the key, so a deal that leaves a stage and comes back
        // on another date is a new event: opp:7:ganho:2024-05-06 and opp:7:ganho:2024-06-03 each
        // get their run.
        e.key = "opp:" + std::to_string(id) + ":" + trigger.stage + ":" + e.at;
        return e;
      });
    }
    case TriggerKind::task_done: {
      const std::string needle = folded(trigger.contains);
      Stmt s(
          conn,
          "SELECT t.id, t.title, p.scope, p.id, p.name, t.done_at FROM tasks t JOIN projects p ON p.id = t.project_id "
          "WHERE t.done_at IS NOT NULL AND t.done_at >= ?1 ORDER BY t.done_at");
      s.bind(1, since);
      auto events = scan_rows(s, [](RowReader& r) {
        TriggerEvent e;
        // Keyed by the task alone: one that is reopened and completed again keeps its key, and the
        // automation does not act on it twice.
        e.key = "task:" + std::to_string(r.integer(0));
        e.title = r.text(1);
        e.scope = r.text(2);
        e.project_id = r.integer(3);
        e.subject = r.text(4);
        e.at = r.text(5);
        return e;
      });
      // The title filter runs here and not in the SQL because SQLite's built-in lower() changes
      // ASCII letters only and folds no accents. An empty needle keeps every completed task.
      if (!events || needle.empty()) return events;
      std::erase_if(*events, [&](const TriggerEvent& e) { return folded(e.title).find(needle) == std::string::npos; });
      return events;
    }
    case TriggerKind::tx_overdue: {
      // The event's day is the due date plus `days`, and it must lie between the local day of
      // `since` and today. With days = 3, an unpaid entry due 2024-05-01 becomes an event on
      // 2024-05-04, and it is left out when the automation was turned on on 2024-05-05 or later.
      Stmt s(conn,
             "SELECT id, description, scope, amount, due, date(due, '+' || ?1 || ' days') FROM transactions "
             "WHERE kind = 'in' AND paid_at IS NULL AND date(due, '+' || ?1 || ' days') <= ?2 "
             "AND date(due, '+' || ?1 || ' days') >= ?3 ORDER BY due");
      s.bind(1, trigger.days).bind(2, today).bind(3, date_part(since));
      auto events = scan_rows(s, [&](RowReader& r) {
        TriggerEvent e;
        // `days` is part of the key, so an automation changed from 3 to 10 days can act on the
        // same transaction again at the new distance.
        e.key = "tx:" + std::to_string(r.integer(0)) + ":" + std::to_string(trigger.days);
        e.subject = r.text(1);
        e.title = e.subject;
        e.scope = r.text(2);
        e.value = r.integer(3);
        e.at = r.text(5);
        return e;
      });
      if (!events) return events;
      // The company is an extra, found when the transaction's description equals a company name of
      // the same scope. If this look-up does not prepare, the events still go out, without company
      // and phone.
      Stmt co(conn, "SELECT id, phone FROM companies WHERE scope = ?1 AND lower(name) = lower(?2)");
      if (!co.ok()) return events;
      // Many receivables share a description; the look-up cannot use an index (lower(name)), so
      // each distinct one is looked up once per scan.
      std::map<std::pair<std::string, std::string>, std::optional<std::pair<int64_t, std::string>>> known;
      for (TriggerEvent& e : *events) {
        // try_emplace puts in an empty optional for a new pair, and that stays when no company
        // matches. A miss is remembered like a hit, so a description without a company is not
        // searched for again.
        auto [at, fresh] = known.try_emplace({e.scope, e.subject});
        if (fresh) {
          co.reset().bind(1, e.scope).bind(2, e.subject);
          if (co.step()) {
            RowReader r(co);
            const int64_t id = r.integer(0);
            std::string phone = r.text(1);
            if (r.ok()) at->second.emplace(id, std::move(phone));
          }
        }
        if (!at->second) continue;
        e.company_id = at->second->first;
        e.phone = at->second->second;
      }
      return events;
    }
    case TriggerKind::lead_icp: {
      Stmt s(conn,
             "SELECT l.id, l.name, l.scope, l.score, l.created_at, CASE WHEN l.whatsapp <> '' THEN l.whatsapp "
             "ELSE l.phone END FROM leads l WHERE l.status = 'new' AND l.score >= ?1 AND l.created_at >= ?2 "
             "ORDER BY l.created_at");
      s.bind(1, trigger.min).bind(2, since);
      return scan_rows(s, [](RowReader& r) {
        TriggerEvent e;
        const int64_t id = r.integer(0);
        // A lead is listed only while its status is still 'new' and is keyed by its id, so a later
        // change of its score does not give a second event.
        e.key = "lead:" + std::to_string(id);
        e.subject = r.text(1);
        e.scope = r.text(2);
        e.title = "nota ICP " + std::to_string(r.integer(3));
        e.at = r.text(4);
        e.phone = r.text(5);
        e.lead_id = id;
        return e;
      });
    }
    case TriggerKind::weekly:
      return weekly_scan(conn, trigger, since, today);
  }
  return std::vector<TriggerEvent>{};
}

// --- action engine ---

std::string template_fill(std::string_view text, const TriggerEvent& event) {
  auto replace_all = [](std::string s, std::string_view from, const std::string& to) {
    // The search goes on behind the inserted text, so a subject that itself contains "{cliente}"
    // cannot make the loop run forever. The three passes follow one another, though, so a
    // "{titulo}" inside a subject is filled in by the next pass.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
    return s;
  };
  std::string out = replace_all(std::string(text), "{cliente}", event.subject.empty() ? "cliente" : event.subject);
  out = replace_all(std::move(out), "{titulo}", event.title);
  out = replace_all(std::move(out), "{valor}", money_text(event.value));
  return trim_unicode_space(out);
}

Result<OJson> project_as_made(sqlite3* conn, int64_t project_id) {
  Stmt p(conn, "SELECT name, description, status FROM projects WHERE id = ?1");
  if (!p.ok()) return fail(p.error());
  p.bind(1, project_id);
  if (!p.step()) return fail(p.failed() ? p.error() : "Query returned no rows");
  OJson out = OJson::object();
  out["name"] = p.text(0);
  out["description"] = p.text(1);
  out["status"] = p.text(2);
  OJson columns = OJson::array();
  // Ordering by id keeps the list in one fixed sequence, so a column the user drags elsewhere
  // shows up as a changed `ord` in its own entry and not as a reshuffled list.
  Stmt c(conn, "SELECT name, color, ord, wip, done FROM board_columns WHERE project_id = ?1 ORDER BY id");
  if (!c.ok()) return fail(c.error());
  c.bind(1, project_id);
  while (c.step()) {
    OJson col = OJson::object();
    col["name"] = c.text(0);
    // A missing colour or limit is kept as null, apart from an empty text or a 0, so that the
    // later comparison sees a change from one to the other.
    col["color"] = c.kind(1) == SQLITE_NULL ? OJson(nullptr) : OJson(c.text(1));
    col["ord"] = c.real(2);
    col["wip"] = c.kind(3) == SQLITE_NULL ? OJson(nullptr) : OJson(c.int64(3));
    col["done"] = c.int64(4);
    columns.push_back(std::move(col));
  }
  // step() answers false both at the end and on an error. Without this check a half-read list of
  // columns would be taken for the project's real state.
  if (c.failed()) return fail(c.error());
  out["columns"] = std::move(columns);
  return out;
}

std::string date_add_days(sqlite3* conn, std::string_view date, int64_t days) {
  // SQLite gets a signed modifier: 2 becomes "+2 days", while -2 already carries its sign.
  // 2024-02-28 with 2 gives 2024-03-01.
  const std::string offset = days >= 0 ? "+" + std::to_string(days) : std::to_string(days);
  Stmt s(conn, "SELECT date(?1, ?2 || ' days')");
  if (!s.ok()) return std::string(date);
  s.bind(1, date).bind(2, offset);
  if (!s.step() || s.kind(0) != SQLITE_TEXT) return std::string(date);
  return s.text(0);
}

namespace {

DoneEntry done_entry(std::string t, int64_t id) {
  DoneEntry d;
  d.t = std::move(t);
  d.id = id;
  return d;
}

// A notice has no row of its own, so the entry's id stays 0 and its text is all that is kept.
DoneEntry done_notice(std::string text) {
  DoneEntry d;
  d.t = "notify";
  d.text = std::move(text);
  return d;
}

Result<void> create_project(ActionContext& ctx) {
  const std::string name = template_fill(ctx.act->name, ctx.event);
  const std::string scope = ctx.event.scope.empty() ? "personal" : ctx.event.scope;
  auto id = project_upsert(ctx.db, std::nullopt, scope, name, "Criado pela automação \"" + ctx.automation.name + "\".",
                           std::nullopt);
  if (!id) return std::move(id).take_error();
  // Later create_task actions of the same run that name no project now go into this one, even when
  // the event brought a project of its own. A create_project therefore has to stand before the
  // tasks meant for it.
  ctx.project_id = *id;
  DoneEntry d = done_entry("project", *id);
  auto made = project_as_made(ctx.db, *id);
  if (!made) return std::move(made).take_error();
  d.made = std::move(*made);
  ctx.done.push_back(std::move(d));
  ctx.summary.push_back("projeto \"" + name + "\" criado");
  return {};
}

Result<void> create_task(ActionContext& ctx) {
  const Act& a = *ctx.act;
  // The project chosen in the action wins; next comes the run's own, which is the project created
  // earlier in this run or else the event's.
  const std::optional<int64_t> project = a.project_id ? a.project_id : ctx.project_id;
  if (!project) return fail("não há projeto para a tarefa (o gatilho não tem projeto; escolha um na ação)");
  std::optional<int64_t> column;
  {
    // Sorting by `done` first picks the leftmost column that is not a done column, and a done one
    // only when there is no other. A project without columns leaves `column` empty, and the task
    // is stored with a null column_id.
    Stmt s(ctx.db, "SELECT id FROM board_columns WHERE project_id = ?1 ORDER BY done, ord LIMIT 1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, *project);
    if (s.step()) column = s.int64(0);
    if (s.failed()) return fail(s.error());
  }
  const std::string due = date_add_days(ctx.db, ctx.today, a.in_days);
  const std::string title = template_fill(a.title, ctx.event);
  double ord = 1;
  {
    // IS also matches null, which `=` never does, so tasks without a column are numbered too. The
    // new task goes last: a highest ord of 3 gives 4, and an empty column gives 1.
    Stmt s(ctx.db, "SELECT COALESCE(MAX(ord), 0) + 1 FROM tasks WHERE column_id IS ?1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, column);
    if (!s.step()) return fail(s.failed() ? s.error() : "Query returned no rows");
    ord = s.real(0);
  }
  const int64_t priority = std::clamp<int64_t>(a.priority, 0, 4);
  Stmt s(ctx.db,
         "INSERT INTO tasks (project_id, column_id, title, notes, priority, due, labels, checklist, ord) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, '[]', '[]', ?7)");
  TRY(s.bind(1, *project)
          .bind(2, column)
          .bind(3, title)
          .bind(4, "Criada pela automação \"" + ctx.automation.name + "\".")
          .bind(5, priority)
          .bind(6, due)
          .bind(7, ord)
          .run());
  // The id has to be taken before anything else inserts on this connection, since SQLite remembers
  // the last inserted row alone.
  DoneEntry d = done_entry("task", sqlite3_last_insert_rowid(ctx.db));
  // Its stamp as made: undo deletes it only while it is still the same.
  Stmt at(ctx.db, "SELECT updated_at FROM tasks WHERE id = ?1");
  if (!at.ok()) return fail(at.error());
  at.bind(1, d.id);
  if (!at.step()) return fail(at.failed() ? at.error() : "Query returned no rows");
  d.at = at.text(0);
  ctx.done.push_back(std::move(d));
  ctx.summary.push_back("tarefa \"" + title + "\" para " + date_day_month(due));
  return {};
}

Result<void> followup(ActionContext& ctx) {
  constexpr std::string_view none = "não há oportunidade aberta para o follow-up";
  const TriggerEvent& e = ctx.event;
  if (!e.opp_id && !e.company_id) return fail(std::string(none));
  // An opportunity named by the event is used whatever its stage. With only a company, its newest
  // opportunity that is neither won nor lost is taken. Both statements have a single ?1, which is
  // why one bind below serves either id.
  Stmt s(ctx.db, e.opp_id ? "SELECT id, follow_up_at, follow_up FROM opportunities WHERE id = ?1"
                          : "SELECT id, follow_up_at, follow_up FROM opportunities WHERE company_id = ?1 AND "
                            "stage NOT IN ('ganho', 'perdido') ORDER BY id DESC LIMIT 1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, e.opp_id ? *e.opp_id : *e.company_id);
  if (!s.step()) return fail(s.failed() ? s.error() : std::string(none));
  RowReader r(s);
  const int64_t id = r.integer(0);
  std::optional<std::string> prev_at = r.opt_text(1);
  std::string prev = r.text(2);
  // The old values are read before the UPDATE because undo needs them. A row that does not read
  // fails here, before anything is overwritten that could not be put back.
  if (!r.ok()) return fail("oportunidade ilegível");
  const std::string at = date_add_days(ctx.db, ctx.today, ctx.act->in_days);
  const std::string text = template_fill(ctx.act->text, e);
  Stmt u(ctx.db, "UPDATE opportunities SET follow_up_at = ?1, follow_up = ?2 WHERE id = ?3");
  TRY(u.bind(1, at).bind(2, text).bind(3, id).run());
  DoneEntry d = done_entry("followup", id);
  d.prev_at = std::move(prev_at);
  d.prev = std::move(prev);
  d.at = at;
  d.text = text;
  ctx.done.push_back(std::move(d));
  ctx.summary.push_back("follow-up para " + date_day_month(at));
  return {};
}

// `ok` tells a counted 0 from a query that did not work, as both return 0.
int64_t count_or_zero(sqlite3* conn, std::string_view sql, std::string_view today, bool& ok) {
  Stmt s(conn, sql);
  ok = false;
  if (!s.ok()) return 0;
  s.bind(1, today);
  if (!s.step() || s.kind(0) != SQLITE_INTEGER) return 0;
  ok = true;
  return s.int64(0);
}

void digest(ActionContext& ctx) {
  bool ok = false;
  // The last contact is the newest interaction or, when there is none, the day the deal entered
  // its stage. With today 2024-05-20 the limit is 2024-05-06: a last contact on 2024-05-05 counts
  // as stalled, one on 2024-05-06 does not.
  const int64_t opps = count_or_zero(
      ctx.db,
      "SELECT count(*) FROM opportunities o WHERE o.stage NOT IN ('ganho', 'perdido') AND COALESCE((SELECT max(at) "
      "FROM interactions i WHERE i.opportunity_id = o.id), o.stage_at) < date(?1, '-14 days')",
      ctx.today, ok);
  int64_t tasks = count_or_zero(ctx.db,
                                "SELECT count(*) FROM tasks t JOIN board_columns b ON b.id = t.column_id WHERE "
                                "b.done = 0 AND COALESCE(t.updated_at, t.created_at) < date(?1, '-7 days')",
                                ctx.today, ok);
  // `ok` now speaks for the task count alone. If that query could not be answered, the tasks are
  // counted again by created_at, without updated_at.
  if (!ok)
    tasks = count_or_zero(ctx.db,
                          "SELECT count(*) FROM tasks t JOIN board_columns b ON b.id = t.column_id WHERE b.done = 0 "
                          "AND t.created_at < date(?1, '-7 days')",
                          ctx.today, ok);
  if (opps + tasks > 0) {
    std::string text = std::to_string(opps) + " oportunidade(s) sem contato há 14 dias e " + std::to_string(tasks) +
                       " tarefa(s) paradas há 7 dias";
    ctx.done.push_back(done_notice(text));
    ctx.summary.push_back(std::move(text));
  } else {
    // With nothing stalled there is no notice and no done entry, but the run is still recorded
    // under its event, so the digest is not tried again for that week.
    ctx.status = "skipped";
    ctx.summary.push_back("nada parado");
  }
}

Result<void> lead_to_crm(ActionContext& ctx) {
  // Of the triggers, only lead_icp fills lead_id, so this action ends in an error under any other
  // one.
  if (!ctx.event.lead_id) return fail("o gatilho não é um lead");
  auto company = prospect_lead_to_crm(ctx.db, *ctx.event.lead_id, ctx.today, "");
  if (!company) return std::move(company).take_error();
  DoneEntry d = done_entry("lead", *ctx.event.lead_id);
  d.company = *company;
  ctx.done.push_back(std::move(d));
  ctx.summary.push_back("lead foi para o funil");
  return {};
}

}  // namespace

Result<void> action_run(ActionContext& ctx) {
  const Act& a = *ctx.act;
  switch (a.kind) {
    case ActKind::create_project:
      return create_project(ctx);
    case ActKind::create_task:
      return create_task(ctx);
    case ActKind::notify:
      // Nothing is shown on the desktop here. The text waits in the done entry; the runner
      // collects it once the event is kept, and automations_tick sends it after the lock is
      // released.
      ctx.done.push_back(done_notice(template_fill(a.text, ctx.event)));
      ctx.summary.push_back(std::string(platform::names::notice_shown));
      return {};
    case ActKind::followup:
      return followup(ctx);
    case ActKind::lead_to_crm:
      return lead_to_crm(ctx);
    case ActKind::message:
      // No message leaves here: it is stored with the run until the user settles it. The phone is
      // the event's own and is empty for task and weekly events, whose scans set none.
      ctx.pending = PendingMessage{"whatsapp", ctx.event.phone, ctx.event.subject, template_fill(a.text, ctx.event)};
      ctx.status = "waiting";
      ctx.summary.push_back("WhatsApp para " +
                            (ctx.event.subject.empty() ? std::string("o cliente") : ctx.event.subject) +
                            " esperando você");
      return {};
    case ActKind::digest:
      digest(ctx);
      return {};
  }
  return {};
}

// --- runner ---

bool conditions_match(const TriggerEvent& event, const std::vector<Condition>& conditions) {
  for (const Condition& c : conditions) {
    if (c.field == "text" && c.op == "contains" && c.value.is_string()) {
      const std::string needle = folded(c.value.get_ref<const std::string&>());
      // Subject and title are searched as one text joined by a space, both sides folded, so "joao"
      // finds "João". An empty needle lets the event pass.
      if (!needle.empty() && folded(event.subject + " " + event.title).find(needle) == std::string::npos) return false;
    } else if (c.field == "scope" && c.op == "eq" && c.value.is_string()) {
      const auto& want = c.value.get_ref<const std::string&>();
      if (!want.empty() && want != event.scope) return false;
    } else if (c.field == "value" && (c.op == "gt" || c.op == "lt")) {
      const bool gt = c.op == "gt";
      // Used when the condition's value is not an integer that fits int64_t, such as a text, null
      // or 10.5: gt then asks for a value above 0, and lt for one below the largest int64_t. Both
      // tests are strict, so gt 500 refuses 500 and accepts 501.
      int64_t limit = gt ? 0 : std::numeric_limits<int64_t>::max();
      // is_number_integer() is also true for unsigned numbers, so these are taken apart and
      // checked against the int64_t range before the cast.
      if (c.value.is_number_integer() && !c.value.is_number_unsigned())
        limit = c.value.get<int64_t>();
      else if (c.value.is_number_unsigned() &&
               c.value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        limit = static_cast<int64_t>(c.value.get<uint64_t>());
      if (gt ? !(event.value > limit) : !(event.value < limit)) return false;
    }
  }
  return true;
}

namespace {

// A slice ends at whichever comes first; a command waits at most one slice for the lock.
constexpr auto slice_time = std::chrono::milliseconds(250);
constexpr int64_t slice_events = 200;

// Where a pass stands between two slices.
struct PassState {
  bool loaded = false;
  // Set once in the first slice, so a pass that runs over midnight works with one and the same day
  // to its end.
  std::string today;
  std::vector<Automation> automations;
  std::map<int64_t, std::string> stamps;            // updated_at of each, as loaded
  size_t at = 0;                                    // the automation being worked through
  // Kept across slices, so a backlog of thousands of events is scanned once and then worked off
  // from `next`.
  std::optional<std::vector<TriggerEvent>> events;  // its events, listed once
  size_t next = 0;                                  // the next of them
  PassOutcome out;
};

// One slice of a pass, in one transaction begun IMMEDIATE: its runs and what their actions wrote
// are committed together, so a kill takes back only the open slice and its events come back
// whole. True when the pass is over.
Result<bool> pass_slice(sqlite3* conn, PassState& st) {
  const auto start = std::chrono::steady_clock::now();
  SqlSavepoint slice(conn, "automation_slice");
  TRY(slice.begin());
  if (!st.loaded) {
    Stmt c(conn, "SELECT date('now', 'localtime')");
    if (c.ok() && c.step() && c.kind(0) == SQLITE_TEXT) st.today = c.text(0);
    auto automations = automations_load(conn, "WHERE a.enabled = 1");
    if (!automations) return std::move(automations).take_error();
    st.automations = std::move(*automations);
    // Read in the same transaction as the automations themselves, so each stamp belongs to the
    // version that was loaded. Later slices compare against it to notice an edit.
    Stmt s(conn, "SELECT id, updated_at FROM automations WHERE enabled = 1");
    if (!s.ok()) return fail(s.error());
    while (s.step()) st.stamps[s.int64(0)] = s.text(1);
    if (s.failed()) return fail(s.error());
    st.loaded = true;
  }
  // Asked again in every slice, because other commands may have changed the automation while the
  // lock was free. enabled_at is the point the scan starts from.
  Stmt cut(conn, "SELECT enabled_at, enabled, updated_at FROM automations WHERE id = ?1");
  Stmt seen(conn, "SELECT count(*) FROM automation_runs WHERE automation_id = ?1 AND event_key = ?2");
  Stmt skip(conn,
            "INSERT INTO automation_runs (automation_id, event_key, subject, status, summary) "
            "VALUES (?1, ?2, ?3, 'skipped', 'a condição não bateu')");
  Stmt record(conn,
              "INSERT INTO automation_runs (automation_id, event_key, subject, status, summary, detail) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  for (Stmt* s : {&cut, &seen, &skip, &record})
    if (!s->ok()) return fail(s->error());

  PassOutcome got;  // this slice's, counted once it is committed
  int64_t written = 0;
  auto keep = [&]() -> Result<void> {
    TRY(slice.commit());
    st.out.runs += got.runs;
    for (std::string& n : got.notices) st.out.notices.push_back(std::move(n));
    return {};
  };
  // One event: its actions and its run stand or fall together, since an event without its run
  // would be acted on again by the next pass. True when it wrote a row.
  auto event = [&](const Automation& a, const TriggerEvent& e) -> Result<bool> {
    const int64_t id = *a.id;
    seen.reset().bind(1, id).bind(2, e.key);
    if (!seen.step()) return fail(seen.failed() ? seen.error() : "Query returned no rows");
    // Any run row counts, including one skipped or ended in error. Such an event is not tried
    // again until its row is deleted.
    if (seen.int64(0) > 0) return false;
    if (!conditions_match(e, a.conditions)) {
      // The miss is stored so that later passes find the key and do not test the event again. It
      // counts toward the slice's 200 rows but not toward the pass's number of runs.
      TRY(skip.reset().bind(1, id).bind(2, e.key).bind(3, e.subject).run());
      return true;
    }
    SqlSavepoint event_sp(conn, "automation_event");
    TRY(event_sp.begin());
    ActionContext ctx{.act = nullptr,
                      .event = e,
                      .db = conn,
                      .automation = a,
                      .project_id = e.project_id,
                      .status = "ok",
                      .done = {},
                      .pending = {},
                      .summary = {},
                      .today = st.today};
    for (const Act& act : a.actions) {
      ctx.act = &act;
      auto r = action_run(ctx);
      if (r) continue;
      // A full disk or an I/O error ends the whole transaction: the done ids would point at
      // rolled-back rows, so no run is recorded.
      if (sqlite3_get_autocommit(conn)) return fail(r.error());
      // The first failing action ends the run, but the actions before it stay, and their done
      // entries are recorded so that undo can take them back. Rolling them back here would leave
      // entries that point at nothing.
      ctx.status = "error";
      ctx.summary.push_back("não rodou: " + r.error());
      break;
    }
    std::string summary;
    for (size_t i = 0; i < ctx.summary.size(); ++i) summary += (i ? "; " : "") + ctx.summary[i];
    const std::string detail = json_write(OJson(RunDetail{ctx.done, ctx.pending, e}));
    TRY(record.reset()
            .bind(1, id)
            .bind(2, e.key)
            .bind(3, e.subject)
            .bind(4, ctx.status)
            .bind(5, summary)
            .bind(6, detail)
            .run());
    TRY(event_sp.commit());
    ++got.runs;
    for (const DoneEntry& d : ctx.done)
      if (d.t == "notify") got.notices.push_back(a.name + ": " + d.text);
    // A run that waits for the user announces itself too, beside any notices from its notify
    // actions.
    if (ctx.status == "waiting") got.notices.push_back(a.name + ": " + summary + " (esperando você)");
    return true;
  };

  // The events are dropped with every move to the next automation, also through `continue`, so no
  // automation works on another's list. Leaving with `return false` skips that step, and the next
  // slice resumes with the same automation and event.
  for (; st.at < st.automations.size(); ++st.at, st.events.reset()) {
    const Automation& a = st.automations[st.at];
    const int64_t id = *a.id;
    cut.reset().bind(1, id);
    if (!cut.step()) {
      if (cut.failed()) return fail(cut.error());
      continue;  // deleted between two slices: nothing more to do for it
    }
    // Turned off or edited between two slices: the next pass takes it as it is now.
    if (cut.int64(1) != 1 || cut.text(2) != st.stamps[id]) continue;
    if (!st.events) {
      auto events = trigger_scan(conn, a.trigger, cut.text(0), st.today);
      if (!events) return std::move(events).take_error();
      st.events = std::move(*events);
      st.next = 0;
    }
    for (; st.next < st.events->size(); ++st.next) {
      // Tested before the event is handled, so the event at `next` is the first of the following
      // slice and none is lost. If the scan alone took longer than 250 ms the slice ends here
      // without an event, but its list is kept, so the next slice moves on.
      if (written >= slice_events || std::chrono::steady_clock::now() - start >= slice_time) {
        TRY(keep());
        return false;
      }
      auto r = event(a, (*st.events)[st.next]);
      if (!r) {
        // The slice's earlier events stay when the transaction is still open.
        if (!sqlite3_get_autocommit(conn)) (void)keep();
        return std::move(r).take_error();
      }
      // Events that already had a run write nothing and do not use up the 200; for them only the
      // time limit ends the slice.
      if (*r) ++written;
    }
  }
  TRY(keep());
  return true;
}

}  // namespace

Result<PassOutcome> automations_pass(sqlite3* conn) {
  PassState st;
  for (;;) {
    auto over = pass_slice(conn, st);
    if (!over) return std::move(over).take_error();
    if (*over) return std::move(st.out);
  }
}

Result<PassOutcome> automations_pass(AppDb& db) {
  // Lives outside the lock, so the position, the listed events and the collected notices survive
  // the moments in which other commands use the database.
  PassState st;
  for (;;) {
    auto over = with_db_lock<bool>(db, [&](sqlite3* conn) { return pass_slice(conn, st); });
    if (!over) return std::move(over).take_error();
    if (*over) return std::move(st.out);
    // A mutex is not fair: taken again at once, it would stay with this thread. A moment off
    // lets a command that waits in first.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void automations_tick(App& app) {
  if (!app.db) return;
  // Only a probe: the lock it takes is a temporary that is released once the condition has been
  // evaluated. Holding it any longer would stand in the way of the pass, which takes the lock
  // itself for each slice.
  if (!db_lock(*app.db)) return;  // poisoned: the tick does nothing
  auto pass = automations_pass(*app.db);
  if (!pass) {
    logger("app_lib::automations")->warn("automações: {}", pass.error());
    return;
  }
  const auto& notices = pass->notices;
  if (notices.empty()) return;
  for (size_t i = 0; i < notices.size() && i < 5; ++i) notify_send(app, "Quorvelle · automação", notices[i]);
  // Carries the number of all notices, not of those shown: with 12 notices, five reach the desktop
  // and the event says 12.
  if (app.emit) app.emit("automacoes-rodaram", Json(static_cast<int64_t>(notices.size())));
}

void auto_thread_start(App app, std::chrono::milliseconds first, std::chrono::milliseconds every) {
  // The closure owns its copy of `app`, since the runner outlives this call, and it is mutable
  // because automations_tick takes a non-const reference.
  start_periodic(first, every, [app]() mutable { automations_tick(app); });
}
