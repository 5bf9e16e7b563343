// A seeded simulation of two paired computers through the real executable, each with its own copy
// of the shared folder that a cloud client of the test fills late and in any order. A schedule of
// edits, passes (alone, both computers at once, twice at once on one computer), deliveries, moved
// clocks, a second process on one data folder, kills and crash points runs; then everything is
// delivered and the passes go on until both computers are quiet. Every change a command
// acknowledged and no later command undid must then be on both computers, or kept in a conflict's
// review.
//
// A deletion is owed too: the record stays deleted unless the other computer changed it meanwhile
// (then it comes back with the deletion in the review) or gave it a new contact. At the end both
// computers hold every record under the same id.
//
// QUORVELLE_SIM_SEED picks the schedule (printed at the start) and QUORVELLE_SIM_STEPS its length;
// the same seed replays the same schedule: every draw is made over a stable order, and kills
// happen at a drawn crash point, the n-th time the process gets there, never after a measured
// time (only the races of processes run at once can go either way). QUORVELLE_SIM_CLOCK=0 leaves
// the clocks alone, QUORVELLE_SIM_TRACE=<value>[,<value>...] logs where each of these written
// values stands after each step, and QUORVELLE_SIM_MERGES=<file> (or "auto": <log>.juntas) with
// QUORVELLE_LOG=info keeps there which versions each merge built on. The whole log always goes to QUORVELLE_SIM_LOG
// (default sync_sim-<seed>.log in the working folder); on a failure both computers' data and cloud folders are kept
// beside it, in <log>.dados/. bench/sync_sim runs long schedules over several seeds.
#include "fixtures/sync_sim.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "common/sql.h"
#include "fixtures/live.h"

namespace fs = std::filesystem;

namespace {

using sim::CloudClient;
using sim::Computer;
using sim::Ended;
using sim::Proc;

const std::string password = "senha muito boa";
const std::string busy_folder = "outro processo do Quorvelle está usando esta pasta de dados: feche-o e tente de novo";

// The crash points that a pass can reach: its snapshot, its push, its pull and its merge.
const char* const pass_crash_points[] = {
    "cloud-snapshot-made", "file-part-written",  "cloud-version-renamed", "cloud-pruning",
    "sync-pushed",         "sync-pull-prepared", "restore-safety-copied", "backup-part-written",
    "restore-copied",      "sync-installed",     "merge-rows-written",
};

// One acknowledged change: the row of `table` whose `key_col` is `key` has `val` in `col` (none:
// NULL). A contact also belongs to the company named `company`. With `gone`, the change is a
// deletion: no row of `table` has `key` any more.
struct Fact {
  std::string table, key_col, key, col;
  std::optional<std::string> val;
  std::string company;
  int step = 0;
  std::string what;
  bool live = true;
  bool gone = false;
};

// What one computer holds, read from its database while none of its processes runs.
struct View {
  struct Company {
    int64_t id;
    std::string notes;
  };
  struct Contact {
    int64_t id, company_id;
    std::string company, role;
  };
  struct Doc {
    int64_t id;
    std::string body;
  };
  std::map<std::string, Company> companies;
  std::map<std::string, Contact> contacts;
  std::map<std::string, Doc> docs;
  std::optional<std::string> running;      // title of the running timer
  std::map<std::string, int64_t> batches;  // an import's file → its id, while not undone
};

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

class Simulation {
 public:
  Simulation(unsigned seed, int steps) : seed_(seed), steps_(steps), rng_(seed), cloud_(pc_[0].folder, pc_[1].folder) {
    std::copy(std::begin(pass_crash_points), std::end(pass_crash_points), crash_order_);
  }

  // --- the run ---

  void run() {
    set_up();
    if (::testing::Test::HasFatalFailure()) return;
    for (step_ = 1; step_ <= steps_; ++step_) {
      // Now and then a computer goes off sync for a while (a trip), chosen by the seed and the
      // step apart from the draws.
      if ((seed_ + static_cast<unsigned>(step_)) % 19 == 0)
        trip(static_cast<int>((seed_ / 19 + static_cast<unsigned>(step_)) % 2));
      else
        one_step();
      trace();
      oddities();
    }
    step_ = steps_ + 1;
    settle();
  }

  // --- what the run left ---

  bool quiet = false;
  std::vector<const Fact*> lost;
  size_t acknowledged() const { return facts_.size(); }
  size_t live() const {
    size_t n = 0;
    for (const auto& f : facts_) n += f.live;
    return n;
  }

  // Both computers' rows of the tables that matter, without ids and local settings, sorted.
  std::vector<std::string> rows(int x) {
    Conn c = pc_[x].live();
    std::vector<std::string> out;
    const char* queries[] = {
        "SELECT 'empresa|' || name || '|' || notes || '|' || segment || '|' || city FROM companies",
        "SELECT 'pessoa|' || ct.name || '|' || ct.role || '|' || ifnull(co.name, '-') FROM contacts ct LEFT JOIN "
        "companies co ON co.id = ct.company_id",
        "SELECT 'documento|' || kind || '|' || number || '|' || title || '|' || body || '|' || status FROM documents",
        "SELECT 'horas|' || title || '|' || day || '|' || minutes || '|' || ifnull(running_since, '-') FROM "
        "time_entries",
    };
    for (const char* q : queries)
      for (auto& r : sql_column(c.get(), q)) out.push_back(std::move(r));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string integrity(int x) {
    Conn c = pc_[x].live();
    return sql_text(c.get(), "PRAGMA integrity_check");
  }
  // The owed changes missing from either computer's data and kept in no conflict's review.
  void check_ledger() {
    Json conflicts = Json::array();
    for (int x : {0, 1})
      for (const auto& k : state(x).value("conflicts", Json::array())) conflicts.push_back(k);
    Conn ca = pc_[0].live(), cb = pc_[1].live();
    for (const auto& f : facts_) {
      if (!f.live) continue;
      if ((holds(ca.get(), f) && holds(cb.get(), f)) || reviewed(conflicts, f) || excused(f)) continue;
      lost.push_back(&f);
    }
  }
  // Where a lost change's row stands on one computer: its value, and a contact's company.
  std::string found(int x, const Fact& f) {
    Conn c = pc_[x].live();
    const std::string q = f.table == "contacts"
                              ? "SELECT group_concat(ifnull(ct." + f.col +
                                    ", 'NULL') || ' em ' || ifnull(co.name, '-'), '; ') FROM "
                                    "contacts ct LEFT JOIN companies co ON co.id = ct.company_id WHERE ct." +
                                    f.key_col + " = ?1"
                              : "SELECT group_concat(ifnull(" + f.col + ", 'NULL'), '; ') FROM " + f.table + " WHERE " +
                                    f.key_col + " = ?1";
    Stmt s(c.get(), q);
    s.bind(1, f.key);
    return s.step() && !s.is_null(0) ? s.text(0) : "nada";
  }
  std::string describe(const Fact& f) const {
    if (f.gone) return "#" + std::to_string(f.step) + " " + f.what + ": " + f.table + "[" + f.key + "] apagada";
    return "#" + std::to_string(f.step) + " " + f.what + ": " + f.table + "[" + f.key + "]." + f.col + " = " +
           f.val.value_or("NULL") + (f.company.empty() ? "" : " (empresa " + f.company + ")");
  }
  // Every record by name with its id: the same on both computers after the passes.
  std::vector<std::string> ids(int x) {
    Conn c = pc_[x].live();
    auto out = sql_column(c.get(),
                          "SELECT 'empresa|' || name || '|' || id FROM companies UNION ALL SELECT 'pessoa|' || name || "
                          "'|' || id FROM contacts UNION ALL SELECT 'documento|' || title || '|' || id FROM documents "
                          "UNION ALL SELECT 'horas|' || title || '|' || id FROM time_entries");
    std::sort(out.begin(), out.end());
    return out;
  }
  void keep(const fs::path& to) const {
    pc_[0].keep(to / "A");
    pc_[1].keep(to / "B");
  }
  // The log of the schedule; when long, its start, the steps of the lost changes and its end.
  std::string log_text(bool whole) const {
    std::set<int> marked;
    for (const Fact* f : lost) marked.insert(f->step);
    std::string out;
    for (size_t i = 0; i < log_.size(); ++i) {
      const auto& [step, line] = log_[i];
      if (whole || log_.size() <= 400 || i < 40 || i + 200 >= log_.size() || marked.contains(step))
        out += line + "\n";
      else if (out.size() < 5 || out.substr(out.size() - 5) != "...\n")
        out += "...\n";
    }
    return out;
  }

 private:
  // --- randomness ---

  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <class Map>
  auto any_of(const Map& m) {
    auto it = m.begin();
    std::advance(it, below(static_cast<int>(m.size())));
    return it;
  }

  void note(const std::string& line) { log_.emplace_back(step_, "#" + std::to_string(step_) + " " + line); }
  std::string tag(int x) const { return x == 0 ? "A" : "B"; }
  std::string token(const std::string& kind) { return kind + std::to_string(step_) + "-" + std::to_string(++serial_); }

  // --- set-up: the first computer turns sync on and makes a code; the second joins with it ---

  void set_up() {
    for (auto& c : pc_) {
      c.start();
      if (::testing::Test::HasFatalFailure()) return;
    }
    Ended r = pc_[0].call("cloud_setup", {{"folder", pc_[0].cloud.string()}, {"password", password}});
    ASSERT_EQ(r.status, 0) << r.err;
    // Two seeds in three begin with two or three backups made before sync, and a change after the
    // last one; chosen by the seed apart from its draws, so the schedule stays as it was.
    if (const int backups = seed_ % 3 == 0 ? 0 : 1 + static_cast<int>(seed_ % 3); backups > 0) {
      for (int i = 0; i < backups; ++i) {
        company_new(0);
        // Versions are named by the second.
        for (const std::string was = pc_[0].now_stamp(); pc_[0].now_stamp() == was;)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        r = pc_[0].call("cloud_backup_now");
        ASSERT_EQ(r.status, 0) << r.err;
        note("A backup antes de sincronizar → " + outcome(r));
      }
      company_new(0);
    }
    r = pc_[0].call("sync_enable");
    ASSERT_EQ(r.status, 0) << r.err;
    r = pc_[0].call("sync_pair_code");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string code = Json::parse(r.out).get<std::string>();
    cloud_.deliver_all(rng_);
    r = pc_[1].call("sync_join", {{"folder", pc_[1].cloud.string()}, {"code", code}});
    ASSERT_EQ(r.status, 0) << r.err;
    cloud_.deliver_all(rng_);
    note("A e B pareados");
  }

  // --- one step of the schedule ---

  void one_step() {
    const int x = below(2);
    const int roll = below(100);
    if (roll < 45) return edit(x);
    if (roll < 58) return pass(x, chance(0.75) ? "sync_now" : "sync_handoff", chance(0.3));
    if (roll < 62) return both_at_once();
    if (roll < 66) return double_click(x);
    if (roll < 81) return deliver();
    if (roll < 87) return killed(x);
    if (roll < 93) return crashed(x);
    if (roll < 96) return second_process(x);
    return clock(x);
  }

  // Sync turned off, work (and maybe a backup) done meanwhile, sync turned on again. A computer
  // whose turning on was refused stays off until a later pass turns it on.
  void trip(int x) {
    Ended r = pc_[x].call("sync_disable");
    note(tag(x) + " desliga a sincronização → " + outcome(r));
    if (r.status == 0) off_[x] = true;
    edit(x);
    if (chance(0.5)) {
      for (const std::string was = pc_[x].now_stamp(); pc_[x].now_stamp() == was;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      r = pc_[x].call("cloud_backup_now");
      note(tag(x) + " backup com a sincronização desligada → " + outcome(r));
    }
    back_on(x);
  }
  void back_on(int x) {
    if (!off_[x]) return;
    cloud_.scan();
    Ended r = pc_[x].call("sync_enable");
    note(tag(x) + " liga a sincronização de novo → " + outcome(r));
    if (r.status == 0) off_[x] = false;
    cloud_.scan();
  }

  // A pass on one computer, maybe while the cloud client delivers.
  void pass(int x, const std::string& cmd, bool delivering) {
    if (off_[x]) return back_on(x);
    std::thread client;
    // What the client delivers is drawn before; only when it lands during the pass is a race.
    const auto keys = delivering ? cloud_.draw(rng_, 0.5) : std::vector<CloudClient::Key>{};
    if (delivering) client = std::thread([&] { (void)cloud_.deliver(keys); });
    Ended r = pc_[x].call(cmd);
    if (client.joinable()) client.join();
    note(tag(x) + " " + cmd + (delivering ? " (nuvem entregando)" : "") + " → " + outcome(r));
    cloud_.scan();
  }

  void both_at_once() {
    Proc a = pc_[0].start_call("sync_now");
    Proc b = pc_[1].start_call("sync_now");
    Ended ra = sim::wait(a), rb = sim::wait(b);
    note("A e B sync_now juntos → A " + outcome(ra) + "; B " + outcome(rb));
    cloud_.scan();
  }

  void double_click(int x) {
    Ended r1, r2;
    std::string how;
    if (chance(0.5)) {
      how = "juntos";
      Proc p1 = pc_[x].start_call("sync_now");
      Proc p2 = pc_[x].start_call("sync_now");
      r1 = sim::wait(p1);
      r2 = sim::wait(p2);
    } else {
      how = "um atrás do outro";
      r1 = pc_[x].call("sync_now");
      r2 = pc_[x].call("sync_now");
    }
    note(tag(x) + " clique duplo (" + how + ") → " + outcome(r1) + "; " + outcome(r2));
    cloud_.scan();
  }

  void deliver() {
    cloud_.scan();
    const double share = std::uniform_real_distribution<double>(0.2, 1.0)(rng_);
    const auto done = cloud_.deliver(rng_, share);
    std::string names;
    for (const auto& n : done) names += (names.empty() ? "" : ", ") + n;
    note("nuvem entrega " + std::to_string(done.size()) + ": " + names);
  }

  // A pass killed with SIGKILL at a drawn point of its work, the first or second time it gets
  // there (a file is written more than once in a pass that merges).
  void killed(int x) {
    const char* point = pass_crash_points[below(static_cast<int>(std::size(pass_crash_points)))];
    const int nth = 1 + below(2);
    const std::string cmd = chance(0.8) ? "sync_now" : "sync_handoff";
    Ended r = pc_[x].call(cmd, Json::object(), "kill:" + std::string(point) + "#" + std::to_string(nth));
    note(tag(x) + " " + cmd + " morto com kill -9 em " + point + " (vez " + std::to_string(nth) + ") → " +
         (r.killed && !r.stuck ? std::string("morto ali") : outcome(r)));
    cloud_.scan();
  }

  void crashed(int x) {
    // Each point in turn, in an order of the seed's, so that a schedule reaches them all.
    if (crash_next_ % std::size(pass_crash_points) == 0)
      std::shuffle(std::begin(crash_order_), std::end(crash_order_), rng_);
    const char* point = crash_order_[crash_next_++ % std::size(pass_crash_points)];
    Ended r = pc_[x].call("sync_now", Json::object(), point);
    note(tag(x) + " sync_now parado em " + point + " → " +
         (r.status == test_crash_status ? std::string("parou ali") : outcome(r)));
    cloud_.scan();
  }

  // A repl kept open on the data folder while a pass runs there, saving through it before,
  // during and after the pass.
  void second_process(int x) {
    Proc repl = pc_[x].start_repl();
    std::string said = repl_company(x, repl);
    Proc pass = pc_[x].start_call("sync_now");
    said += "; " + repl_company(x, repl);
    if (chance(0.5)) said += "; " + repl_company(x, repl);
    Ended r = sim::wait(pass);
    said += "; " + repl_company(x, repl);
    ::close(repl.in_fd);
    repl.in_fd = -1;
    Ended ended = sim::wait(repl);
    const bool refused = r.status != 0 && r.err.find(busy_folder) != std::string::npos;
    note(tag(x) + " repl aberto com sync_now → " + (refused ? std::string("recusado: pasta em uso") : outcome(r)) +
         "; repl: " + said + (ended.status == 0 ? "" : " (repl saiu com " + std::to_string(ended.status) + ")"));
    cloud_.scan();
  }
  std::string repl_company(int x, Proc& repl) {
    const std::string name = token("R"), notes = token("n");
    const Json line = {
        {"cmd", "crm_company_save"},
        {"args", {{"company", {{"id", nullptr}, {"scope", "personal"}, {"name", name}, {"notes", notes}}}}}};
    const std::string answer = Computer::ask(repl, line);
    auto parsed = json_parse(answer);
    if (!parsed || !parsed->is_object() || !parsed->contains("ok")) return name + " " + answer;
    company_facts(name, notes, tag(x) + " repl: empresa nova");
    return name + " ok";
  }

  void clock(int x) {
    if (env_or("QUORVELLE_SIM_CLOCK", "1") == "0") return deliver();  // the clocks left alone
    if (!sim::faketime_available()) {
      note(tag(x) + " relógio: sem libfaketime, pulado");
      return;
    }
    const long was = pc_[x].offset.value_or(0);
    long now;
    std::string how;
    if (chance(0.5)) {
      now = std::uniform_int_distribution<long>(-3600, 3600)(rng_);
      how = "fora de hora";
    } else {
      now = was - std::uniform_int_distribution<long>(5, 1800)(rng_);
      how = "atrasado";
    }
    pc_[x].offset = now;
    note(tag(x) + " relógio " + how + ": " + std::to_string(now) + " s (era " + std::to_string(was) + " s)");
  }

  // --- edits through the ordinary commands ---

  void edit(int x) {
    View v = view(x);
    const int roll = below(22);
    if (roll < 4 || v.companies.empty()) return company_new(x);
    if (roll < 7) return company_edit(x, v);
    if (roll < 8) return company_delete(x, v);
    if (roll < 10) return contact_new(x, v);
    if (roll < 12 && !v.contacts.empty()) return contact_edit(x, v);
    if (roll < 13 && !v.contacts.empty()) return contact_delete(x, v);
    if (roll < 15 || (roll < 17 && v.docs.empty())) return doc_new(x);
    if (roll < 17) return doc_edit(x, v);
    if (roll < 18 || (roll < 19 && !v.running)) return timer_start(x, v);
    if (roll < 19) return timer_stop(x, v);
    if (roll < 21 || v.batches.empty()) return import(x);
    return import_undo(x, v);
  }

  void company_facts(const std::string& name, const std::string& notes, const std::string& what) {
    add({"companies", "name", name, "name", name, "", step_, what});
    add({"companies", "name", name, "notes", notes, "", step_, what});
  }
  void company_new(int x) {
    const std::string name = token("E"), notes = token("n");
    Ended r = pc_[x].call("crm_company_save",
                          {{"company", {{"id", nullptr}, {"scope", "personal"}, {"name", name}, {"notes", notes}}}});
    edited(x, "empresa nova " + name, r);
    if (r.status == 0) company_facts(name, notes, tag(x) + " empresa nova");
  }
  void company_edit(int x, const View& v) {
    auto it = any_of(v.companies);
    const std::string notes = token("n");
    Ended r = pc_[x].call(
        "crm_company_save",
        {{"company", {{"id", it->second.id}, {"scope", "personal"}, {"name", it->first}, {"notes", notes}}}});
    edited(x, "empresa " + it->first + " anotada " + notes, r);
    if (r.status != 0) return;
    retire("companies", it->first, "notes", it->second.notes);
    add({"companies", "name", it->first, "notes", notes, "", step_, tag(x) + " empresa anotada"});
  }
  // What deleting a company takes with it, as this computer saw it; what stays deleted.
  void company_gone(const View& v, const std::string& name, const std::string& what) {
    auto it = v.companies.find(name);
    if (it == v.companies.end()) return;
    retire("companies", name, "name", name);
    retire("companies", name, "notes", it->second.notes);
    for (const auto& [person, c] : v.contacts)
      if (c.company_id == it->second.id) contact_gone(v, person, what);
    add({"companies", "name", name, "name", std::nullopt, "", step_, what, true, true});
  }
  void contact_gone(const View& v, const std::string& name, const std::string& what) {
    auto it = v.contacts.find(name);
    if (it == v.contacts.end()) return;
    retire("contacts", name, "name", name);
    retire("contacts", name, "role", it->second.role);
    add({"contacts", "name", name, "name", std::nullopt, "", step_, what, true, true});
  }
  void company_delete(int x, const View& v) {
    auto it = any_of(v.companies);
    Ended r = pc_[x].call("crm_company_delete", {{"id", it->second.id}});
    edited(x, "empresa " + it->first + " apagada", r);
    if (r.status == 0) company_gone(v, it->first, tag(x) + " empresa apagada");
  }
  void contact_new(int x, const View& v) {
    auto it = any_of(v.companies);
    const std::string name = token("P"), role = token("r");
    Ended r =
        pc_[x].call("crm_contact_save", {{"contact", {{"companyId", it->second.id}, {"name", name}, {"role", role}}}});
    edited(x, "pessoa nova " + name + " em " + it->first, r);
    if (r.status != 0) return;
    add({"contacts", "name", name, "name", name, it->first, step_, tag(x) + " pessoa nova"});
    add({"contacts", "name", name, "role", role, "", step_, tag(x) + " pessoa nova"});
  }
  void contact_edit(int x, const View& v) {
    auto it = any_of(v.contacts);
    const std::string role = token("r");
    Ended r = pc_[x].call(
        "crm_contact_save",
        {{"contact",
          {{"id", it->second.id}, {"companyId", it->second.company_id}, {"name", it->first}, {"role", role}}}});
    edited(x, "pessoa " + it->first + " com cargo " + role, r);
    if (r.status != 0) return;
    retire("contacts", it->first, "role", it->second.role);
    add({"contacts", "name", it->first, "role", role, "", step_, tag(x) + " cargo novo"});
  }
  void contact_delete(int x, const View& v) {
    auto it = any_of(v.contacts);
    Ended r = pc_[x].call("crm_contact_delete", {{"id", it->second.id}});
    edited(x, "pessoa " + it->first + " apagada", r);
    if (r.status == 0) contact_gone(v, it->first, tag(x) + " pessoa apagada");
  }
  Json proposal(const std::string& title, const std::string& body, std::optional<int64_t> id, int x) {
    return {{"doc",
             {{"id", id ? Json(*id) : Json(nullptr)},
              {"scope", "personal"},
              {"kind", "proposta"},
              {"title", title},
              {"status", "rascunho"},
              {"issuedAt", pc_[x].now_stamp().substr(0, 10)},
              {"validDays", 15},
              {"items", Json::array({{{"name", "Projeto"}, {"qty", 1}, {"value", 90000}}})},
              {"body", body}}}};
  }
  void doc_new(int x) {
    const std::string title = token("D"), body = token("b");
    Ended r = pc_[x].call("doc_save", proposal(title, body, std::nullopt, x));
    edited(x, "proposta nova " + title, r);
    if (r.status != 0) return;
    add({"documents", "title", title, "title", title, "", step_, tag(x) + " proposta nova"});
    add({"documents", "title", title, "body", body, "", step_, tag(x) + " proposta nova"});
  }
  void doc_edit(int x, const View& v) {
    auto it = any_of(v.docs);
    const std::string body = token("b");
    Ended r = pc_[x].call("doc_save", proposal(it->first, body, it->second.id, x));
    edited(x, "proposta " + it->first + " reescrita " + body, r);
    if (r.status != 0) return;
    retire("documents", it->first, "body", it->second.body);
    add({"documents", "title", it->first, "body", body, "", step_, tag(x) + " proposta reescrita"});
  }
  void timer_start(int x, const View& v) {
    const std::string title = token("H");
    Ended r = pc_[x].call("hours_start", {{"now", pc_[x].now_stamp()},
                                          {"entry", {{"scope", "personal"}, {"title", title}, {"billable", true}}}});
    edited(x, "cronômetro " + title + " ligado" + (v.running ? " (fecha " + *v.running + ")" : ""), r);
    if (r.status != 0) return;
    add({"time_entries", "title", title, "title", title, "", step_, tag(x) + " cronômetro ligado"});
    if (v.running)
      add({"time_entries", "title", *v.running, "running_since", std::nullopt, "", step_,
           tag(x) + " cronômetro fechado ao ligar outro"});
  }
  void timer_stop(int x, const View& v) {
    Ended r = pc_[x].call("hours_stop", {{"now", pc_[x].now_stamp()}});
    edited(x, "cronômetro " + *v.running + " parado", r);
    if (r.status == 0 && r.out.rfind("null", 0) != 0)
      add({"time_entries", "title", *v.running, "running_since", std::nullopt, "", step_,
           tag(x) + " cronômetro parado"});
  }
  void import(int x) {
    const std::string file = token("F") + ".csv";
    std::vector<std::pair<std::string, std::vector<std::string>>> made;
    Json companies = Json::array();
    for (int i = 0, n = 1 + below(2); i < n; ++i) {
      const std::string company = token("I");
      std::vector<std::string> people;
      Json contacts = Json::array();
      for (int j = 0, m = below(3); j < m; ++j) {
        people.push_back(token("IP"));
        contacts.push_back({{"name", people.back()}});
      }
      companies.push_back({{"name", company}, {"contacts", contacts}});
      made.emplace_back(company, people);
    }
    Ended r = pc_[x].call(
        "import_run",
        {{"plan", {{"scope", "personal"}, {"source", "contatos"}, {"file", file}, {"companies", companies}}}});
    edited(x, "importação " + file, r);
    if (r.status != 0) return;
    for (const auto& [company, people] : made) {
      add({"companies", "name", company, "name", company, "", step_, tag(x) + " importada"});
      for (const auto& p : people) add({"contacts", "name", p, "name", p, company, step_, tag(x) + " importada"});
    }
    imports_[file] = made;
  }
  void import_undo(int x, const View& v) {
    auto it = any_of(v.batches);
    Ended r = pc_[x].call("import_undo", {{"id", it->second}});
    edited(x, "importação " + it->first + " desfeita", r);
    if (r.status != 0) return;
    for (const auto& [company, people] : imports_[it->first]) {
      for (const auto& p : people) contact_gone(v, p, tag(x) + " importação desfeita");
      company_gone(v, company, tag(x) + " importação desfeita");
    }
  }

  void edited(int x, const std::string& what, const Ended& r) {
    note(tag(x) + " " + what + " → " + (r.status == 0 ? std::string("ok") : outcome(r)));
    cloud_.scan(x);
  }

  // --- the ledger ---

  void add(Fact f) { facts_.push_back(std::move(f)); }
  // A change the user overwrote or deleted, having seen it: no longer owed.
  void retire(const std::string& table, const std::string& key, const std::string& col,
              const std::optional<std::string>& seen) {
    for (auto& f : facts_)
      if (f.live && f.table == table && f.key == key && f.col == col && f.val == seen) f.live = false;
  }

  bool holds(sqlite3* conn, const Fact& f) {
    if (f.gone) {
      Stmt s(conn, "SELECT count(*) FROM " + f.table + " WHERE " + f.key_col + " = ?1");
      s.bind(1, f.key);
      return s.step() && s.int64(0) == 0;
    }
    if (f.table == "contacts" && !f.company.empty()) {
      Stmt s(conn,
             "SELECT count(*) FROM contacts ct JOIN companies co ON co.id = ct.company_id WHERE ct.name = ?1 AND "
             "co.name = ?2");
      s.bind(1, f.key).bind(2, f.company);
      return s.step() && s.int64(0) > 0;
    }
    // The names are this test's own constants.
    Stmt s(conn, "SELECT count(*) FROM " + f.table + " WHERE " + f.key_col + " = ?1 AND " + f.col + " IS ?2");
    s.bind(1, f.key).bind(2, f.val);
    return s.step() && s.int64(0) > 0;
  }
  // A deleted company may come back for a contact of it that the other computer made or changed
  // meanwhile (the contact's change is owed, and a contact needs its company).
  bool excused(const Fact& f) const {
    if (!f.gone || f.table != "companies") return false;
    std::set<std::string> its;
    for (const auto& c : facts_)
      if (c.table == "contacts" && c.col == "name" && c.company == f.key) its.insert(c.key);
    for (const auto& c : facts_)
      if (c.live && !c.gone && c.table == "contacts" && its.contains(c.key)) return true;
    return false;
  }
  static bool reviewed(const Json& conflicts, const Fact& f) {
    if (f.gone) {
      // The deletion waits in the review: a conflict whose one side lacks the row the other holds.
      for (const auto& k : conflicts) {
        if (k.value("table", "") != f.table || !k.contains("cols")) continue;
        const auto& cols = k["cols"];
        size_t ik = cols.size();
        for (size_t i = 0; i < cols.size(); ++i)
          if (cols[i] == f.key_col) ik = i;
        if (ik == cols.size()) continue;
        for (auto [gone, held] : {std::pair{"local", "remote"}, std::pair{"remote", "local"}}) {
          if (!k.contains(gone) || !k[gone].is_null() || !k.contains(held) || !k[held].is_array()) continue;
          const Json& row = k[held];
          if (ik < row.size() && row[ik].is_string() && row[ik].get<std::string>() == f.key) return true;
        }
      }
      return false;
    }
    for (const auto& k : conflicts) {
      if (k.value("table", "") != f.table || !k.contains("cols")) continue;
      const auto& cols = k["cols"];
      auto at = [&](const std::string& name) -> std::optional<size_t> {
        for (size_t i = 0; i < cols.size(); ++i)
          if (cols[i] == name) return i;
        return std::nullopt;
      };
      const auto ik = at(f.key_col), ic = at(f.col);
      if (!ik || !ic) continue;
      for (const char* side : {"local", "remote"}) {
        if (!k.contains(side) || !k[side].is_array() || k[side].size() != cols.size()) continue;
        const Json& row = k[side];
        const bool key_ok = row[*ik].is_string() && row[*ik].get<std::string>() == f.key;
        const bool val_ok = f.val ? row[*ic].is_string() && row[*ic].get<std::string>() == *f.val : row[*ic].is_null();
        if (key_ok && val_ok) return true;
      }
    }
    return false;
  }

  // --- reading a computer ---

  View view(int x) {
    View v;
    Conn c = pc_[x].live();
    if (!c) return v;
    {
      Stmt s(c.get(), "SELECT id, name, notes FROM companies ORDER BY id");
      while (s.step()) v.companies.try_emplace(s.text(1), View::Company{s.int64(0), s.text(2)});
    }
    {
      Stmt s(c.get(),
             "SELECT ct.id, ct.company_id, ct.name, ct.role, co.name FROM contacts ct JOIN companies co ON co.id = "
             "ct.company_id ORDER BY ct.id");
      while (s.step()) v.contacts.try_emplace(s.text(2), View::Contact{s.int64(0), s.int64(1), s.text(4), s.text(3)});
    }
    {
      Stmt s(c.get(), "SELECT id, title, body FROM documents ORDER BY id");
      while (s.step()) v.docs.try_emplace(s.text(1), View::Doc{s.int64(0), s.text(2)});
    }
    {
      Stmt s(c.get(), "SELECT title, running_since IS NOT NULL FROM time_entries ORDER BY id");
      while (s.step())
        if (s.int64(1)) v.running = s.text(0);
    }
    {
      Stmt s(c.get(), "SELECT id, file FROM import_batches WHERE undone_at IS NULL ORDER BY id");
      while (s.step())
        if (imports_.contains(s.text(1))) v.batches.try_emplace(s.text(1), s.int64(0));
    }
    return v;
  }
  Json state(int x) {
    Conn c = pc_[x].live();
    auto j = json_parse(sql_text(c.get(), "SELECT value FROM settings WHERE key = 'sync.state'"));
    return j && j->is_object() ? *j : Json::object();
  }

  // With QUORVELLE_SIM_TRACE naming values the run writes (names, notes; commas between them),
  // where each stands after each step.
  void trace() {
    std::istringstream names(trace_);
    std::string name;
    while (std::getline(names, name, ','))
      if (!name.empty()) trace(name);
  }
  void trace(const std::string& value) {
    std::string line = "   " + value + ":";
    for (int x : {0, 1}) {
      Conn c = pc_[x].live();
      Stmt s(c.get(),
             "SELECT (SELECT count(*) FROM companies WHERE ?1 IN (name, notes)) + (SELECT count(*) FROM contacts WHERE "
             "?1 IN (name, role)) + (SELECT count(*) FROM documents WHERE ?1 IN (title, body)) + (SELECT count(*) "
             "FROM time_entries WHERE title = ?1)");
      s.bind(1, value);
      const int64_t n = s.step() ? s.int64(0) : 0;
      line += " " + tag(x) + (n > 0 ? " tem" + (n > 1 ? " " + std::to_string(n) + "×" : std::string()) : " não tem");
      // A contact's company, by id and name: a reference read in the other computer's ids shows here.
      Stmt co(c.get(),
              "SELECT group_concat(co.id || ' ' || ifnull(co.name, '-'), ', ') FROM contacts ct LEFT JOIN companies co "
              "ON co.id = ct.company_id WHERE ct.name = ?1");
      co.bind(1, value);
      if (co.step() && !co.is_null(0)) line += " em " + co.text(0);
      // Each row's id and moment of making: a record twice shows whether the two are one record.
      Stmt ids(c.get(),
               "SELECT group_concat(id || '@' || created_at, ', ') FROM (SELECT id, created_at FROM companies WHERE "
               "name = ?1 UNION ALL SELECT id, created_at FROM contacts WHERE name = ?1 UNION ALL SELECT id, "
               "created_at FROM documents WHERE title = ?1)");
      ids.bind(1, value);
      if (ids.step() && !ids.is_null(0)) line += " [" + ids.text(0) + "]";
      line += " (base " +
              sql_text(c.get(), "SELECT json_extract(value, '$.baseFile') FROM settings WHERE key = 'sync.state'") +
              ")";
    }
    log_.emplace_back(step_, line);
  }

  // The first step after which a computer holds a record twice, or a contact under another
  // company than the one it was made in: where a lost change usually begins.
  void oddities() {
    std::map<std::string, std::string> made_in;
    for (const auto& f : facts_)
      if (f.live && f.table == "contacts" && f.col == "name" && !f.company.empty()) made_in[f.key] = f.company;
    for (int x : {0, 1}) {
      Conn c = pc_[x].live();
      auto seen = [&](const std::string& what) {
        if (oddities_.insert(tag(x) + what).second) log_.emplace_back(step_, "   ! " + tag(x) + ": " + what);
      };
      for (const char* sql : {"SELECT 'empresa ' || name || ' ' || count(*) || '×' FROM companies GROUP BY name "
                              "HAVING count(*) > 1",
                              "SELECT 'pessoa ' || name || ' ' || count(*) || '×' FROM contacts GROUP BY name "
                              "HAVING count(*) > 1",
                              "SELECT 'documento ' || title || ' ' || count(*) || '×' FROM documents GROUP BY title "
                              "HAVING count(*) > 1"}) {
        Stmt s(c.get(), sql);
        while (s.step()) seen(s.text(0));
      }
      Stmt s(c.get(),
             "SELECT ct.name, ct.id, ifnull(co.name, '-') FROM contacts ct LEFT JOIN companies co ON co.id = "
             "ct.company_id");
      while (s.step()) {
        auto it = made_in.find(s.text(0));
        if (it != made_in.end() && it->second != s.text(2))
          seen("pessoa " + s.text(0) + " (id " + std::to_string(s.int64(1)) + ") em " + s.text(2) + ", feita em " +
               it->second);
      }
    }
  }

  // --- the end: everything delivered, passes until both are quiet ---

  void settle() {
    for (int round = 0; round < 12 && !quiet; ++round) {
      cloud_.deliver_all(rng_);
      for (int x : {0, 1}) back_on(x);
      Ended ra = pc_[0].call("sync_now");
      cloud_.deliver_all(rng_);
      Ended rb = pc_[1].call("sync_now");
      cloud_.deliver_all(rng_);
      note("fim, rodada " + std::to_string(round + 1) + ": A " + outcome(ra) + "; B " + outcome(rb));
      quiet = action(ra) == "nothing" && action(rb) == "nothing" && cloud_.pending() == 0 && !off_[0] && !off_[1];
    }
  }

  static std::string action(const Ended& r) {
    if (r.status != 0) return "";
    auto j = json_parse(r.out);
    return j && j->is_object() ? j->value("action", "") : "";
  }
  static std::string outcome(const Ended& r) {
    if (r.stuck) return "travou: morto depois de " + std::to_string(sim::stuck_seconds()) + " s";
    if (r.killed) return "morto";
    if (r.status == 0) {
      const std::string a = action(r);
      return a.empty() ? "ok" : a;
    }
    return "falhou (" + std::to_string(r.status) + "): " + command_error(r.err).substr(0, 200);
  }

 private:
  unsigned seed_;
  int steps_;
  std::mt19937 rng_;
  // One seed in four gives both computers one name: what tells them apart is never their name.
  Computer pc_[2] = {Computer(seed_ % 4 == 1 ? "Notebook" : "Escritorio", "escritorio"),
                     Computer("Notebook", "notebook")};
  CloudClient cloud_;
  std::vector<Fact> facts_;
  std::vector<std::pair<int, std::string>> log_;
  std::map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>> imports_;
  const std::string trace_ = env_or("QUORVELLE_SIM_TRACE", "");
  std::set<std::string> oddities_;
  int step_ = 0;
  int serial_ = 0;
  bool off_[2] = {false, false};
  const char* crash_order_[std::size(pass_crash_points)] = {};
  size_t crash_next_ = 0;
};

TEST(SyncSim, NoAcknowledgedChangeIsLostBetweenTwoComputers) {
  // A fixed schedule unless one is asked for, so that a run of the suite is the same on every machine.
  const unsigned seed = static_cast<unsigned>(std::stoul(env_or("QUORVELLE_SIM_SEED", "20261228")));
  const int steps = std::stoi(env_or("QUORVELLE_SIM_STEPS", "80"));
  std::cout << "sync_sim: semente " << seed << ", " << steps << " passos (QUORVELLE_SIM_SEED=" << seed
            << " QUORVELLE_SIM_STEPS=" << steps << " repete)" << (sim::faketime_available() ? "" : "; sem libfaketime")
            << std::endl;
  const std::string whole_log = env_or("QUORVELLE_SIM_LOG", "sync_sim-" + std::to_string(seed) + ".log");
  // "auto": beside the log, so that runs of several seeds at once keep theirs apart.
  if (env_or("QUORVELLE_SIM_MERGES", "") == "auto")
    ::setenv("QUORVELLE_SIM_MERGES", (whole_log + ".juntas").c_str(), 1);
  // A process stuck in libfaketime's locks is that library's fault and only noted; any other
  // stuck process is the program's.
  auto stuck_report = [] {
    std::string text;
    for (const auto& p : sim::stuck_processes()) {
      text += "  " + p.what + (p.in_faketime() ? " (dentro da libfaketime)" : "") + "\n" + p.stacks + "\n";
      EXPECT_TRUE(p.in_faketime()) << p.what << " stopped answering:\n" << p.stacks;
    }
    return text;
  };
  Simulation s(seed, steps);
  s.run();
  if (::testing::Test::HasFatalFailure()) {
    stuck_report();
    return;
  }

  const auto a = s.rows(0), b = s.rows(1);
  const auto ids_a = s.ids(0), ids_b = s.ids(1);
  const std::string ia = s.integrity(0), ib = s.integrity(1);
  s.check_ledger();
  std::cout << "sync_sim semente=" << seed << " passos=" << steps << " confirmadas=" << s.acknowledged()
            << " devidas=" << s.live() << " perdidas=" << s.lost.size() << " quieto=" << (s.quiet ? "sim" : "nao")
            << " iguais=" << (a == b ? "sim" : "nao") << " mesmos_ids=" << (ids_a == ids_b ? "sim" : "nao")
            << std::endl;

  EXPECT_TRUE(s.quiet) << "the passes never settled";
  EXPECT_EQ(ia, "ok");
  EXPECT_EQ(ib, "ok");
  EXPECT_EQ(a, b) << "the two computers hold different data";
  EXPECT_EQ(ids_a, ids_b) << "the two computers hold records under different ids";
  std::string lost;
  for (const Fact* f : s.lost)
    lost += "  " + s.describe(*f) + "\n    A: " + s.found(0, *f) + "; B: " + s.found(1, *f) + "\n";
  EXPECT_TRUE(s.lost.empty()) << s.lost.size() << " acknowledged changes lost:\n" << lost;
  const std::string stuck = stuck_report();
  std::ofstream(whole_log) << s.log_text(true) << "\nperdidas:\n" << lost << "\ntravados:\n" << stuck;
  std::cout << "sync_sim: o roteiro inteiro está em " << fs::absolute(whole_log).string() << std::endl;
  if (::testing::Test::HasFailure()) {
    const fs::path kept = whole_log + ".dados";
    std::error_code ec;
    fs::remove_all(kept, ec);
    s.keep(kept);
    std::cout << "semente " << seed << "; os dados dos dois computadores ficaram em " << kept.string()
              << "; o roteiro:\n"
              << s.log_text(false) << std::flush;
  }
}

}  // namespace
