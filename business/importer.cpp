/*
 * Applies a reviewed import plan to the database and the Keep notes folder, lists past imports,
 * matches incoming people or companies against stored ones, and undoes a batch. A run writes its
 * note files first, under a locked journal, and then inserts the rows inside one savepoint; if the
 * database part fails, the files just written are removed. What a run makes or completes is logged
 * in `import_items` under its batch id, and undo works from that log. `import_leftovers_sweep`
 * reads the journals that killed runs left behind and deletes the note files no batch recorded.
 * The four commands at the end take the database lock and hand over to the `_locked` functions.
 */
#include "business/importer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/crypto.h"
#include "common/files.h"
#include "common/log.h"
#include "common/sql.h"
#include "common/text.h"
#include "lib/ai_settings.h"
#include "lib/orgs.h"
#include "lib/settings.h"
#include "notes.h"

namespace fs = std::filesystem;

void to_json(OJson& j, const ImportResult& r) {
  j = OJson{{"batchId", r.batch_id},
            {"projects", r.projects},
            {"tasks", r.tasks},
            {"companies", r.companies},
            {"merged", r.merged},
            {"contacts", r.contacts},
            {"transactions", r.transactions},
            {"notes", r.notes},
            {"skipped", r.skipped},
            {"summary", r.summary}};
}

void to_json(OJson& j, const UndoResult& r) {
  j = OJson{{"removed", r.removed}, {"restored", r.restored}, {"kept", r.kept}};
}

namespace {

// Upper bound of one note in bytes. The import refuses a larger note before writing anything, and
// the sweep reads no larger file back, so both sides have to share this number.
constexpr size_t note_bytes_max = 500000;
// Counted in characters, while `note_stem_bytes` counts bytes: 255 minus the 7 bytes of " 500.md"
// leaves 248. `note_file_stem` applies both, because a stem within one limit can still break the
// other.
constexpr size_t note_stem_chars = 80;
// Names tried for one note: "X.md", then "X 2.md" up to "X 500.md". `note_stem_bytes` reserves
// room for the longest suffix and `is_note_name` accepts numbers up to this one, so a bigger value
// with more digits needs both looked at again.
constexpr int note_name_tries = 500;
// A file name holds 255 bytes, the last try's " 500.md" included.
constexpr size_t note_stem_bytes = 255 - std::string_view(" 500.md").size();
constexpr int batches_listed = 30;
// Folder inside the vault that receives the notes. The sweep looks for leftovers under this same
// name, so after a rename it would pass over files that earlier journals list in the old folder.
const char* const keep_folder = "Importado do Keep";

std::string trim(std::string_view t) { return trim_unicode_space(t); }
bool blank(std::string_view t) { return trim_unicode_space(t).empty(); }

// Pieces of `text` between runs of Unicode white space.
std::vector<std::string> split_white(std::string_view text) {
  // `i` is moved on by U8_NEXT, and `start` remembers where the character began so its original
  // bytes can be copied. Malformed UTF-8 gives a negative `c`, which counts as text and is kept
  // byte for byte. Runs of white space, and white space at either end, produce no empty pieces.
  std::vector<std::string> out;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  std::string piece;
  for (int32_t i = 0; i < len;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, len, c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (!piece.empty()) out.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.append(text.data() + start, static_cast<size_t>(i - start));
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

// The singular is for exactly 1; zero takes the plural.
std::string count_phrase(int64_t n, std::string_view singular, std::string_view plural) {
  return std::to_string(n) + " " + std::string(n == 1 ? singular : plural);
}

// Text stored in the `source` column of a new company. "financas" and "contatos", the two other
// sources a run accepts, both end at the last line.
std::string source_label(std::string_view source) {
  if (source == "keep") return "Importado do Keep";
  if (source == "notion") return "Importado do Notion";
  if (source == "trello") return "Importado do Trello";
  return "Importado de planilha";
}

// What is already stored wins: an imported value goes in just where the stored one is empty or
// white space. The stored value comes back untrimmed, so a merge does not count as a change merely
// because of its spaces.
std::string fill_if_blank(const std::string& existing, std::string_view imported) {
  return blank(existing) ? trim(imported) : existing;
}

// The five company columns a merge may touch. The comparison of the values before and after
// decides whether there is an UPDATE and an undo record at all, so a new mergeable column belongs
// here, in both statements, in the `prev` JSON and in the undo.
struct CompanyFields {
  std::string segment, city, site, phone, notes;
  bool operator==(const CompanyFields&) const = default;
};

// --- note files ---

struct WrittenNote {
  // The full path goes into the undo record and the journal; `name` is what the calls relative to
  // the open folder use. `hash` is of the bytes written and later tells an untouched note from one
  // the user edited.
  fs::path path;
  std::string name;  // in the Keep folder
  std::string hash;
};

// The Keep folder as the run opened it, the notes' own way: no link on the way.
class KeepFolder {
 public:
  // Takes ownership of `fd` and closes it on destruction. Copying is deleted because two owners
  // would close the same descriptor twice, the second time perhaps one that has since been reused.
  explicit KeepFolder(int fd) : fd_(fd) {}
  ~KeepFolder() { ::close(fd_); }
  KeepFolder(const KeepFolder&) = delete;
  KeepFolder& operator=(const KeepFolder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Takes back the notes of a run that could not finish. It goes through the open descriptor, so it
// acts on the folder the run wrote to even if the path has come to mean another one. Errors are
// ignored, since the caller is already returning one.
void remove_notes(const KeepFolder& folder, const std::vector<WrittenNote>& notes) {
  for (const auto& n : notes) ::unlinkat(folder.fd(), n.name.c_str(), 0);
}

// Moves `from` to `to` inside `dir` unless `to` exists: 0, EEXIST, or the errno of the failure.
int rename_no_replace_at(int dir, const std::string& from, const std::string& to) {
  // The kernel does the test and the move in one step here. The three errors let through below
  // mean that the kernel or the filesystem does not know the flag; any other errno, EEXIST
  // included, is the real answer.
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A hard link also refuses an existing target, so linking the new name and then dropping the old
  // one gives the same result. The inode stays the same, which the identity in the journal relies
  // on.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
    ::unlinkat(dir, from.c_str(), 0);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // Reached when the filesystem offers neither the flag nor hard links. The target is looked up
  // without following a link, so a dangling link counts as taken too, and a plain rename follows
  // when the name is free.
  struct stat st {};
  if (::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

// The run's list of the note files it is about to make, `<data>/tmp/importacao-<tag>.jsonl`,
// held locked while the run lasts. A run killed midway leaves it behind; the next start removes
// what it names that no batch records (see import_leftovers_sweep). One JSON object per line:
// {"part": path} before a temporary copy is made, then before each name is tried
// {"path": path, "hash": …, "dev": …, "ino": …} with the copy's identity, which the rename keeps:
// a name refused because the user's file holds it names another file. Lists of older builds have
// no identity in their "path" lines.
class NoteJournal {
 public:
  // Creates the list under a random name with O_EXCL, so two runs do not share one, and locks it
  // for as long as the descriptor stays open. The kernel drops the lock when the process dies, and
  // that is how the sweep tells an abandoned list from one in use. On a failure after the open,
  // the destructor of `j` removes the file again.
  static Result<NoteJournal> open(const fs::path& tmp_dir) {
    (void)folders_create(tmp_dir, 0700);
    auto tag = random_bytes(6);
    if (!tag) return std::move(tag).take_error();
    NoteJournal j;
    j.path_ = tmp_dir / (std::string(import_journal_prefix) + hex_lower(*tag) + ".jsonl");
    j.fd_ = ::open(j.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (j.fd_ < 0) return fail(std::string(std::strerror(errno)));
    if (::flock(j.fd_, LOCK_EX) != 0) return fail(std::string(std::strerror(errno)));
    return j;
  }
  NoteJournal() = default;
  // The moved-from object gets -1, which its destructor takes as nothing to do. Without that,
  // returning the journal from `open` would delete the list while the run still needs it.
  NoteJournal(NoteJournal&& o) noexcept : path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)) {}
  NoteJournal& operator=(NoteJournal&&) = delete;
  // The run is over, stored or not: the list goes (unlinked before the lock is let go).
  ~NoteJournal() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
  }
  // The line has to be written before the action it announces: a file made ahead of its line would
  // be unknown to the sweep after a kill. A failure therefore stops the note.
  Result<void> add(const Json& line) {
    const std::string text = json_write(line) + "\n";
    if (int err = fd_write_all(fd_, text)) return fail(std::string(std::strerror(err)));
    return {};
  }

 private:
  fs::path path_;
  int fd_ = -1;
};

// Writes the note whole under a hidden temporary name, then moves it to the first free name, never
// replacing a file: a kill leaves no half note under a note's name.
Result<WrittenNote> note_write(const fs::path& folder, const KeepFolder& dir, const NoteIn& note,
                               NoteJournal& journal) {
  const std::string stem = note_file_stem(note.name);
  const std::string& bytes = note.content;
  // Computed from the content in memory. The same value goes into the journal and the undo record,
  // and both the sweep and the undo compare it with the file found on disk.
  const std::string hash = sha256_hex(bytes);
  auto tag = random_bytes(6);
  if (!tag) return std::move(tag).take_error();
  // The leading dot hides the copy, and six random bytes give 12 hex digits. `is_part_name` tests
  // for exactly this shape, so the two must change together.
  const std::string part_name = "." + hex_lower(*tag) + ".md.part";
  const fs::path part = folder / part_name;
  TRY(journal.add(Json{{"part", part.string()}}));
  // O_EXCL with O_NOFOLLOW makes sure a new file is created here, not an existing one or the
  // target of a link opened.
  int fd = ::openat(dir.fd(), part_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail(std::string(std::strerror(errno)));
  struct stat made {};
  // The identity is taken from the open descriptor, since the device and inode recorded below must
  // be those of this very file. If fstat fails nothing is written, and its errno takes the same
  // cleanup path as a write error.
  int err = ::fstat(fd, &made) != 0 ? errno : fd_write_all(fd, bytes);
  // A late write error can surface at close, so it counts as well, but it must not replace an
  // earlier error that says more.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlinkat(dir.fd(), part_name.c_str(), 0);
    return fail(std::string(std::strerror(err)));
  }
  test_crash_point("import-note-part-written");
  // With "Lista.md" and "Lista 2.md" taken, the third round moves the copy to "Lista 3.md". The
  // journal then holds three "path" lines for this note, of which the last names the file made.
  for (int i = 1; i <= note_name_tries; ++i) {
    const std::string name = i == 1 ? stem + ".md" : stem + " " + std::to_string(i) + ".md";
    const fs::path path = folder / name;
    const Json line{{"path", path.string()},
                    {"hash", hash},
                    {"dev", static_cast<uint64_t>(made.st_dev)},
                    {"ino", static_cast<uint64_t>(made.st_ino)}};
    if (auto r = journal.add(line); !r) {
      ::unlinkat(dir.fd(), part_name.c_str(), 0);
      return std::move(r).take_error();
    }
    err = rename_no_replace_at(dir.fd(), part_name, name);
    // A taken name moves on to the next number. On the last try EEXIST falls through to the error
    // below, so the copy is removed and the user is told the name that was refused.
    if (err == EEXIST && i < note_name_tries) continue;
    if (err != 0) {
      ::unlinkat(dir.fd(), part_name.c_str(), 0);
      return fail(name + ": " + std::strerror(err));
    }
    test_crash_point("import-note-written");
    return WrittenNote{path, name, hash};
  }
  ::unlinkat(dir.fd(), part_name.c_str(), 0);
  return fail(std::string("sem nome livre para a nota"));  // only with no tries at all
}

// --- the database work ---

// `s` is the run's one prepared `item_insert`.
// Each row the run made or completed records the moment that row was made, which tells it from a
// later row under the same id.
constexpr const char* item_insert =
    "INSERT INTO import_items (batch_id, tbl, row_id, prev, made_at) VALUES (?1, ?2, ?3, ?4, CASE ?2 WHEN "
    "'projects' THEN (SELECT created_at FROM projects WHERE id = ?3) WHEN 'tasks' THEN (SELECT created_at FROM "
    "tasks WHERE id = ?3) WHEN 'companies' THEN (SELECT created_at FROM companies WHERE id = ?3) WHEN 'contacts' "
    "THEN (SELECT created_at FROM contacts WHERE id = ?3) WHEN 'transactions' THEN (SELECT created_at FROM "
    "transactions WHERE id = ?3) END)";

Result<void> item_add(Stmt& s, int64_t batch, std::string_view tbl, int64_t row,
                      const std::optional<std::string>& prev) {
  // A failed prepare is reported here, which lets `import_apply` build the statement without
  // testing it. `prev` carries the rule that undo follows: none means the run created the row, and
  // text holds the former values of a merged company or the path and hash of a note.
  if (!s.ok()) return fail(s.error());
  s.reset();
  return s.bind(1, batch).bind(2, tbl).bind(3, row).bind(4, prev).run();
}

Result<int64_t> insert_id(Stmt& s, sqlite3* c) {
  // The row id must be read straight after the INSERT. `item_add` inserts on the same connection,
  // and after it this call would answer the id of the `import_items` row.
  if (auto r = s.run(); !r) return std::move(r).take_error();
  return static_cast<int64_t>(sqlite3_last_insert_rowid(c));
}

// SQLite's own lower(): ASCII letters only.
std::string ascii_lower(std::string_view t) {
  std::string out(t);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// The four values that make two transactions the same when their import keys differ. The unit
// separator keeps neighbouring fields from running together. The caller passes the description
// already lowered and the amount without its sign, because the direction is in `kind`.
std::string row_key(std::string_view due, int64_t amount, std::string_view kind, std::string_view lower_description) {
  std::string k(due);
  k += '\x1f';
  k += std::to_string(amount);
  k += '\x1f';
  k += kind;
  k += '\x1f';
  k += lower_description;
  return k;
}

// State of one import while the savepoint is open: the batch being filled, the counters that
// become the answer, and the shared `items` statement, owned by `import_apply`. `batch` has to be
// set before the first row is recorded.
struct Run {
  sqlite3* c;
  const Plan& plan;
  Stmt* items;
  int64_t batch = 0;
  ImportResult out{};
  std::unordered_map<int64_t, double> next_ord{};  // column id → ord of the next task placed there

  Result<void> projects() {
    for (const auto& p : plan.projects) {
      // A new project without tasks is left out and adds to no counter. An existing one goes on
      // even when its list is empty, so its scope is still checked.
      if (!p.existing_id && p.tasks.empty()) continue;
      int64_t project = 0;
      if (p.existing_id) {
        // The id comes from the plan, so the scope is tested together with it: tasks must not land
        // in a project of another scope.
        Stmt s(c, "SELECT id FROM projects WHERE id = ?1 AND scope = ?2");
        s.bind(1, *p.existing_id).bind(2, plan.scope);
        if (!s.step()) {
          if (s.failed()) return fail(s.error());
          return fail(std::string("projeto não encontrado neste escopo"));
        }
        project = *p.existing_id;
      } else {
        const std::string name = trim(p.name);
        if (name.empty()) return fail(std::string("projeto sem nome"));
        Stmt s(c, "INSERT INTO projects (scope, name) VALUES (?1, ?2)");
        s.bind(1, plan.scope).bind(2, name);
        auto id = insert_id(s, c);
        if (!id) return std::move(id).take_error();
        project = *id;
        // The plain board: no colours, unlike the default board of the project writer.
        struct Col {
          const char* name;
          std::optional<int64_t> wip;
          int64_t done;
        };
        for (const auto& [i, col] : {std::pair{1, Col{"A fazer", std::nullopt, 0}}, std::pair{2, Col{"Fazendo", 3, 0}},
                                     std::pair{3, Col{"Feito", std::nullopt, 1}}}) {
          Stmt b(c, "INSERT INTO board_columns (project_id, name, ord, wip, done) VALUES (?1, ?2, ?3, ?4, ?5)");
          if (auto r =
                  b.bind(1, project).bind(2, col.name).bind(3, int64_t{i}).bind(4, col.wip).bind(5, col.done).run();
              !r)
            return r;
        }
        // Recorded just for a project made here. An existing project gets no item, so undo takes
        // the imported tasks out of it and leaves the project itself.
        if (auto r = item_add(*items, batch, "projects", project, std::nullopt); !r) return r;
        ++out.projects;
      }
      if (auto r = tasks(project, p.tasks); !r) return r;
    }
    return {};
  }

  // Place of the next task at the end of a column. With a highest `ord` of 7 the first call reads
  // 8 and answers it, and the second answers 9 without a query. The column id alone is the cache
  // key because a column row belongs to a single project. An empty column starts at 1.
  Result<double> ord_for(int64_t project, int64_t column) {
    auto it = next_ord.find(column);
    if (it == next_ord.end()) {
      // Read once through the (project_id, column_id, ord) index, then counted on here.
      Stmt s(c, "SELECT COALESCE(MAX(ord), 0) + 1 FROM tasks WHERE project_id = ?1 AND column_id = ?2");
      s.bind(1, project).bind(2, column);
      if (!s.step()) return fail(s.failed() ? s.error() : std::string("sem linha"));
      it = next_ord.emplace(column, s.real(0)).first;
    }
    return it->second++;
  }

  Result<void> tasks(int64_t project, const std::vector<TaskIn>& list) {
    struct Column {
      int64_t id;
      bool done;
    };
    std::vector<Column> cols;
    {
      Stmt s(c, "SELECT id, done FROM board_columns WHERE project_id = ?1 ORDER BY ord");
      s.bind(1, project);
      while (s.step()) cols.push_back({s.int64(0), s.int64(1) != 0});
      if (s.failed()) return fail(s.error());
    }
    // The choices below use `cols.back()`, which needs at least one column.
    if (cols.empty()) return fail(std::string("projeto sem colunas"));
    std::vector<int64_t> open;
    std::optional<int64_t> first_done;
    for (const auto& col : cols) {
      if (!col.done)
        open.push_back(col.id);
      else if (!first_done)
        first_done = col.id;
    }
    const int64_t last = cols.back().id;
    const int64_t todo = open.empty() ? last : open[0];
    const int64_t doing = open.empty() ? last : open.size() == 1 ? open[0] : open[1];
    const int64_t done = first_done.value_or(last);

    Stmt ins(
        c,
        "INSERT INTO tasks (project_id, column_id, title, notes, priority, due, labels, checklist, ord, done_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, CASE WHEN ?10 THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now') END)");
    if (!ins.ok()) return fail(ins.error());
    for (const auto& t : list) {
      const std::string title = trim(t.title);
      if (title.empty()) {
        ++out.skipped;
        continue;
      }
      const int64_t column = t.column == "done" ? done : t.column == "doing" ? doing : todo;
      std::optional<std::string> due;
      // A date that fails the check is dropped and the task is imported without one.
      if (t.due && date_ymd_check(*t.due)) due = *t.due;
      // Clamped to 0..4: -1 becomes 0 and 9 becomes 4.
      const int64_t priority = t.priority < 0 ? 0 : t.priority > 4 ? 4 : t.priority;
      // Labels and checklist are stored as JSON text. Entries that are blank after trimming are
      // left out, and a list with none left is stored as an empty array.
      Json labels = Json::array();
      for (const auto& l : t.labels)
        if (auto v = trim(l); !v.empty()) labels.push_back(v);
      Json checklist = Json::array();
      for (const auto& item : t.checklist)
        if (auto v = trim(item.text); !v.empty()) checklist.push_back(Json{{"done", item.done}, {"text", v}});
      auto ord = ord_for(project, column);
      if (!ord) return std::move(ord).take_error();
      // SQLite refuses to bind to a statement that has been stepped and not reset. Old bindings
      // survive a reset, so each of the ten parameters is bound again for every task.
      ins.reset();
      ins.bind(1, project)
          .bind(2, column)
          .bind(3, title)
          .bind(4, trim(t.notes))
          .bind(5, priority)
          .bind(6, due)
          .bind(7, json_write(labels))
          .bind(8, json_write(checklist))
          .bind(9, *ord)
          .bind(10, int64_t{first_done && column == *first_done});
      auto id = insert_id(ins, c);
      if (!id) return std::move(id).take_error();
      if (auto r = item_add(*items, batch, "tasks", *id, std::nullopt); !r) return r;
      ++out.tasks;
    }
    return {};
  }

  // The company and contact statements, prepared once per run.
  std::optional<Stmt> merge_read{}, merge_write{}, company_add{}, contact_find{}, contact_add{};

  Result<void> companies() {
    // Leaves before preparing the five statements that only this part and `contacts` use.
    // `contacts` dereferences them unchecked, so it must be called from here.
    if (plan.companies.empty()) return {};
    merge_read.emplace(c, "SELECT segment, city, site, phone, notes FROM companies WHERE id = ?1 AND scope = ?2");
    merge_write.emplace(
        c, "UPDATE companies SET segment = ?1, city = ?2, site = ?3, phone = ?4, notes = ?5 WHERE id = ?6");
    company_add.emplace(c,
                        "INSERT INTO companies (scope, name, segment, city, site, phone, notes, source) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    contact_find.emplace(c,
                         "SELECT id FROM contacts WHERE company_id = ?1 AND ((?2 <> '' AND lower(email) = ?2) OR "
                         "(?2 = '' AND lower(name) = lower(?3)))");
    contact_add.emplace(
        c, "INSERT INTO contacts (company_id, name, role, phone, email, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (const auto* s : {&*merge_read, &*merge_write, &*company_add, &*contact_find, &*contact_add})
      if (!s->ok()) return fail(s->error());
    for (const auto& co : plan.companies) {
      const std::string name = trim(co.name);
      // A nameless or declined company takes its contacts with it: the loop moves on before they
      // are looked at, and the skipped count rises by one.
      if (name.empty() || co.decision == "skip") {
        ++out.skipped;
        continue;
      }
      int64_t company = 0;
      // Three outcomes: "skip" was handled above, "merge" completes a stored company, and any
      // other word creates a new one.
      if (co.decision == "merge") {
        if (!co.merge_id) return fail(std::string("juntar sem a empresa de destino"));
        Stmt& s = merge_read->reset();
        s.bind(1, *co.merge_id).bind(2, plan.scope);
        if (!s.step()) {
          if (s.failed()) return fail(s.error());
          return fail(std::string("empresa para juntar não encontrada"));
        }
        // Copied out before the reset, because a reset statement no longer has a current row.
        // `was` is needed twice more: for the comparison and for the undo record.
        const CompanyFields was{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)};
        s.reset();
        CompanyFields now{fill_if_blank(was.segment, co.segment), fill_if_blank(was.city, co.city),
                          fill_if_blank(was.site, co.site), fill_if_blank(was.phone, co.phone), was.notes};
        const std::string notes = trim(co.notes);
        // Imported notes are appended after a blank line, unless the stored text already contains
        // them. Importing the same file again therefore leaves the notes as they are.
        if (!notes.empty() && was.notes.find(notes) == std::string::npos)
          now.notes = blank(was.notes) ? notes : was.notes + "\n\n" + notes;
        company = *co.merge_id;
        // When the file adds nothing, neither an UPDATE nor an undo item is made, yet the company
        // still counts as merged. Its contacts are looked at either way.
        if (now != was) {
          Stmt& u = merge_write->reset();
          u.bind(1, now.segment)
              .bind(2, now.city)
              .bind(3, now.site)
              .bind(4, now.phone)
              .bind(5, now.notes)
              .bind(6, company);
          if (auto r = u.run(); !r) return r;
          const Json prev{{"segment", was.segment},
                          {"city", was.city},
                          {"site", was.site},
                          {"phone", was.phone},
                          {"notes", was.notes}};
          if (auto r = item_add(*items, batch, "companies", company, json_write(prev)); !r) return r;
        }
        ++out.merged;
      } else {
        Stmt& s = company_add->reset();
        s.bind(1, plan.scope)
            .bind(2, name)
            .bind(3, trim(co.segment))
            .bind(4, trim(co.city))
            .bind(5, trim(co.site))
            .bind(6, trim(co.phone))
            .bind(7, trim(co.notes))
            .bind(8, source_label(plan.source));
        auto id = insert_id(s, c);
        if (!id) return std::move(id).take_error();
        company = *id;
        if (auto r = item_add(*items, batch, "companies", company, std::nullopt); !r) return r;
        ++out.companies;
      }
      if (auto r = contacts(company, co.contacts); !r) return r;
    }
    return {};
  }

  Result<void> contacts(int64_t company, const std::vector<ContactIn>& list) {
    for (const auto& p : list) {
      const std::string name = trim(p.name);
      // The search statement lowers the stored address and compares it with this one, so it must
      // be lowered before it is bound.
      const std::string email = lower_full(trim(p.email));
      if (name.empty() && email.empty()) continue;
      Stmt& f = contact_find->reset();
      // A contact with an e-mail is looked for by that e-mail alone, and one without by name,
      // within this company. Contacts inserted earlier in the run are found as well, so a person
      // listed twice under the same e-mail is added once.
      f.bind(1, company).bind(2, email).bind(3, name);
      const bool known = f.step();
      if (f.failed()) return fail(f.error());
      f.reset();
      // A known contact is left as it is: nothing is completed and the skipped count does not
      // rise.
      if (known) continue;
      Stmt& s = contact_add->reset();
      // `name` falls back to the e-mail, so a contact known just by its address still has
      // something to show.
      s.bind(1, company)
          .bind(2, name.empty() ? email : name)
          .bind(3, trim(p.role))
          .bind(4, trim(p.phone))
          .bind(5, email)
          .bind(6, trim(p.notes));
      auto id = insert_id(s, c);
      if (!id) return std::move(id).take_error();
      if (auto r = item_add(*items, batch, "contacts", *id, std::nullopt); !r) return r;
      ++out.contacts;
    }
    return {};
  }

  Result<void> transactions() {
    if (plan.transactions.empty()) return {};
    const std::string account = trim(plan.account);
    // The key half of the duplicate test goes through its index; the other half has none, so the
    // scope's rows are read once and the run's own rows join them. The same pass keeps each
    // description's newest category (rows in id order); the run's own rows only ever repeat it.
    // NOT INDEXED: a scope is most of the table, and going through the scope index would fetch
    // its rows in date order, one page read per row once the table outgrows the cache.
    Stmt by_key(c, "SELECT id FROM transactions WHERE scope = ?1 AND import_key = ?2 LIMIT 1");
    // Holds a `row_key` for each transaction of the scope, stored or added by this run. It catches
    // rows whose import key is different or absent but whose date, amount, direction and
    // description agree.
    std::unordered_set<std::string> rows;
    std::unordered_map<std::string, std::string> categories;
    {
      Stmt s(c,
             "SELECT due, amount, kind, description, category FROM transactions NOT INDEXED WHERE scope = ?1 "
             "ORDER BY id");
      s.bind(1, plan.scope);
      while (s.step()) {
        std::string description = s.text(3);
        // Lowered with the ASCII rule on both sides: "PADARIA" equals "Padaria", while accented
        // letters that differ in case stay different.
        rows.insert(row_key(s.text(0), s.int64(1), s.text(2), ascii_lower(description)));
        // A later row overwrites an earlier one, so the newest non-empty category wins. It is
        // filed under the exact description, upper and lower case included, unlike the duplicate
        // test.
        if (std::string category = s.text(4); !category.empty())
          categories[std::move(description)] = std::move(category);
      }
      if (s.failed()) return fail(s.error());
    }
    Stmt ins(c,
             "INSERT INTO transactions (scope, kind, description, category, account, amount, due, paid_at, import_key, "
             "notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!by_key.ok()) return fail(by_key.error());
    if (!ins.ok()) return fail(ins.error());
    for (const auto& t : plan.transactions) {
      const std::string description = trim(t.description);
      // The smallest amount has no absolute value in 64 bits: unusable like a zero.
      if (!date_ymd_check(t.date) || t.amount == 0 || t.amount == std::numeric_limits<int64_t>::min() ||
          description.empty() || blank(t.key)) {
        ++out.skipped;
        continue;
      }
      // The sign of the plan's amount becomes the direction and the stored amount is positive:
      // -2590 is kept as "out" with 2590. The smallest 64-bit value was turned away above, so the
      // negation cannot overflow.
      const std::string kind = t.amount > 0 ? "in" : "out";
      const int64_t amount = t.amount > 0 ? t.amount : -t.amount;
      by_key.reset();
      by_key.bind(1, plan.scope).bind(2, t.key);
      // Either test is enough to skip the row. The key is asked first, and the set is consulted
      // when no stored row has that key.
      bool found = by_key.step();
      if (by_key.failed()) return fail(by_key.error());
      const std::string row = row_key(t.date, amount, kind, ascii_lower(description));
      if (!found) found = rows.contains(row);
      if (found) {
        ++out.skipped;
        continue;
      }
      // The file's own category comes first. An empty one is taken from an earlier transaction
      // with exactly the same description, and stays empty when there is none.
      std::string category = trim(t.category);
      if (category.empty())
        if (auto guess = categories.find(description); guess != categories.end()) category = guess->second;
      // The account of the row wins over the one chosen for the whole file.
      const std::string row_account = trim(t.account);
      ins.reset();
      ins.bind(1, plan.scope)
          .bind(2, kind)
          .bind(3, description)
          .bind(4, category)
          .bind(5, row_account.empty() ? account : row_account)
          .bind(6, amount)
          .bind(7, t.date);
      // `paid_at` tells planned from settled: null for a planned row, otherwise the payment date,
      // or the row's own date when that one does not pass the check.
      if (t.planned)
        ins.bind(8, nullptr);
      else
        ins.bind(8, date_ymd_check(t.paid_at) ? t.paid_at : t.date);
      ins.bind(9, t.key).bind(10, t.notes);
      auto id = insert_id(ins, c);
      if (!id) return std::move(id).take_error();
      // Added so that a later row of the same file with the same four values is skipped even under
      // another key.
      rows.insert(row);
      if (auto r = item_add(*items, batch, "transactions", *id, std::nullopt); !r) return r;
      ++out.transactions;
    }
    return {};
  }
};

// Counters at zero are left out: 2 notes and 1 task give "2 notas, 1 tarefa". An empty result
// means that nothing was made or merged, and `import_apply` turns it into a failure.
std::string summary_text(const ImportResult& r) {
  const std::array<std::tuple<int64_t, const char*, const char*>, 7> parts{{
      {r.notes, "nota", "notas"},
      {r.projects, "projeto", "projetos"},
      {r.tasks, "tarefa", "tarefas"},
      {r.companies, "empresa", "empresas"},
      {r.merged, "juntada", "juntadas"},
      {r.contacts, "pessoa", "pessoas"},
      {r.transactions, "lançamento", "lançamentos"},
  }};
  std::string out;
  for (const auto& [n, one, many] : parts) {
    if (n <= 0) continue;
    if (!out.empty()) out += ", ";
    out += count_phrase(n, one, many);
  }
  return out;
}

// Puts what the plan had already left out before the run's own count: "2 anexos" and 3 skipped
// rows give "2 anexos, 3 já existiam ou sem dados". Blank phrases are passed over, so no stray
// commas appear.
std::string skipped_text(const std::vector<std::string>& left_out, int64_t skipped) {
  std::string out;
  auto add = [&](const std::string& phrase) {
    if (!out.empty()) out += ", ";
    out += phrase;
  };
  for (const auto& l : left_out)
    if (auto t = trim(l); !t.empty()) add(t);
  if (skipped > 0) add(std::to_string(skipped) + " já existia" + (skipped != 1 ? "m" : "") + " ou sem dados");
  return out;
}

// Stores the whole run or nothing: each error leaves before `tx.commit`. The files in `notes` are
// on disk already, and taking them back on failure is the caller's part.
Result<ImportResult> import_apply(sqlite3* c, const Plan& plan, const std::vector<WrittenNote>& notes) {
  SqlSavepoint tx(c, "import_run");
  if (auto r = tx.begin(); !r) return std::move(r).take_error();
  Stmt items(c, item_insert);
  Run run{c, plan, &items};
  {
    // The batch row comes first because each item needs its id. The summary is filled in at the
    // end, when the counts are known.
    Stmt s(c, "INSERT INTO import_batches (scope, source, file, summary) VALUES (?1, ?2, ?3, '')");
    s.bind(1, plan.scope).bind(2, plan.source).bind(3, trim(plan.file));
    auto id = insert_id(s, c);
    if (!id) return std::move(id).take_error();
    run.batch = run.out.batch_id = *id;
  }
  if (auto r = run.projects(); !r) return std::move(r).take_error();
  if (auto r = run.companies(); !r) return std::move(r).take_error();
  if (auto r = run.transactions(); !r) return std::move(r).take_error();
  for (const auto& n : notes) {
    const Json prev{{"hash", n.hash}, {"path", n.path.string()}};
    // Notes have no table row, so the row id is 0 and the path and hash in `prev` identify the
    // file. The CASE in `item_insert` has no branch for "notes" and leaves `made_at` null.
    if (auto r = item_add(items, run.batch, "notes", 0, json_write(prev)); !r) return std::move(r).take_error();
    ++run.out.notes;
  }
  run.out.summary = summary_text(run.out);
  if (run.out.summary.empty()) return fail(std::string("nada para importar: tudo já existia ou ficou de fora"));
  // `at` is set again after the last insert. `import_batches_locked` counts rows with a later
  // `updated_at` as edited, and with the time of the batch's own INSERT the rows of a slow run
  // could count too.
  Stmt u(
      c,
      "UPDATE import_batches SET summary = ?1, skipped = ?2, at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?3");
  u.bind(1, run.out.summary).bind(2, skipped_text(plan.left_out, run.out.skipped)).bind(3, run.batch);
  if (auto r = u.run(); !r) return std::move(r).take_error();
  if (auto r = tx.commit(); !r) return std::move(r).take_error();
  return std::move(run.out);
}

Result<ImportResult> import_run_locked(sqlite3* c, const Plan& plan, const fs::path& tmp_dir) {
  fs::path vault;
  // The vault settings are read just when the plan has notes, so importing tasks or transactions
  // does not depend on them.
  if (!plan.notes.empty()) {
    auto v = vault_settings_read(c);
    if (!v) return std::move(v).take_error();
    vault = v->path;
  }
  if (!scope_key_check(plan.scope)) return fail(std::string("escopo inválido"));
  static constexpr std::array<std::string_view, 5> sources{"keep", "financas", "contatos", "notion", "trello"};
  if (std::find(sources.begin(), sources.end(), plan.source) == sources.end())
    return fail(std::string("fonte inválida"));

  // Pointers into `plan.notes`, which outlives them. Blank notes are dropped, and the size of the
  // rest is tested before the first file is made, so an oversized note leaves nothing to clean up.
  std::vector<const NoteIn*> to_write;
  for (const auto& n : plan.notes)
    if (!blank(n.content)) to_write.push_back(&n);
  for (const auto* n : to_write)
    if (n->content.size() > note_bytes_max) return fail(std::string("uma das notas é grande demais"));

  std::vector<WrittenNote> written;
  // Declared at this level so that the list outlives `import_apply`. A kill before the commit
  // leaves the list and files no batch knows, which the sweep removes; a kill after it leaves the
  // list too, but the batch then names the notes and the sweep keeps them.
  std::optional<NoteJournal> journal;
  std::optional<KeepFolder> folder_fd;
  if (!to_write.empty()) {
    auto j = NoteJournal::open(tmp_dir);
    if (!j) return std::move(j).take_error();
    journal.emplace(std::move(*j));
    std::error_code ec;
    if (!fs::is_directory(vault, ec))
      return fail(std::string("conecte uma base de conhecimento antes de importar notas"));
    // Made and opened as note files are, so a link in its place leads nowhere outside the base.
    auto opened = note_folder_open(vault, keep_folder);
    if (!opened) return std::move(opened).take_error();
    folder_fd.emplace(*opened);
    const fs::path folder = vault / keep_folder;
    for (const auto* n : to_write) {
      // If one note fails, `note_write` has dealt with its own temporary copy, and the notes
      // finished before it are removed here.
      auto w = note_write(folder, *folder_fd, *n, *journal);
      if (!w) {
        remove_notes(*folder_fd, written);
        return std::move(w).take_error();
      }
      written.push_back(std::move(*w));
    }
  }

  // Files go before rows because a file cannot be rolled back with the savepoint. Once this call
  // has succeeded the notes belong to the batch and must stay.
  auto result = import_apply(c, plan, written);
  if (!result) {
    if (folder_fd) remove_notes(*folder_fd, written);
    return result;
  }
  test_crash_point("import-committed");
  // The batch is stored: a failed audit entry must not make the page import it again.
  const Json detail{
      {"batch", result->batch_id}, {"scope", plan.scope}, {"source", plan.source}, {"summary", result->summary}};
  if (auto a = audit_write(c, "import.run", detail); !a)
    logger("app_lib")->error("auditoria da importação {} não gravada: {}", result->batch_id, a.error());
  return result;
}

// --- matching ---

struct CompanyKeys {
  // What one side of a match is compared by. The same type serves incoming probes, whose id is 0
  // and name empty, and stored companies; both must get their keys from the same functions, or
  // equal data would not meet.
  int64_t id;
  std::string name;
  std::string name_key;
  std::vector<std::string> emails, domains, phones;
};

void push_key(std::vector<std::string>& list, std::string key) {
  // Empty keys are kept out of the lists, since two records that merely lack a phone or a site
  // would otherwise match each other.
  if (!key.empty()) list.push_back(std::move(key));
}

CompanyKeys probe_keys(const Probe& p) {
  CompanyKeys in{0, "", name_key(p.name), {}, {}, {}};
  for (const auto& e : p.emails)
    if (auto k = email_key(e)) push_key(in.emails, *k);
  // An e-mail gives its domain as a second key, so a person can match a company through its site.
  // `site_domain` answers nothing for the free mailboxes.
  for (const auto& e : in.emails) push_key(in.domains, site_domain(e));
  push_key(in.domains, site_domain(p.site));
  for (const auto& ph : p.phones) push_key(in.phones, phone_key(ph));
  return in;
}

// The probes are few and the companies many, so the probes' keys are indexed and the companies
// walked once in query order: the first company to hit a probe is the one a walk per probe finds.
using ProbeIndex = std::unordered_map<std::string_view, std::vector<size_t>>;

struct Hits {
  // One slot per probe in each list, holding the index of the company that hit it. The optional is
  // needed because 0 is a valid index.
  std::vector<std::optional<size_t>> email, domain, alike, phone;
  explicit Hits(size_t n) : email(n), domain(n), alike(n), phone(n) {}
};

// Several probes may share a key, so it maps to a list. A filled slot is not overwritten, which is
// how the first company in query order stays the answer.
void hit(const ProbeIndex& ix, std::string_view key, size_t company, std::vector<std::optional<size_t>>& first) {
  if (auto it = ix.find(key); it != ix.end())
    for (size_t p : it->second)
      if (!first[p]) first[p] = company;
}

struct ProbeIndexes {
  ProbeIndex emails, domains, phones;
  // Two names are alike when their keys are equal, or the shorter, of five bytes or more, begins the
  // longer: the probes' whole keys, and each prefix of five bytes or more short of the whole.
  ProbeIndex whole, prefix;

  // The indexes hold views into the strings of `probes`, so that vector must outlive this object
  // and must not be changed or moved from meanwhile.
  explicit ProbeIndexes(const std::vector<CompanyKeys>& probes) {
    for (size_t p = 0; p < probes.size(); ++p) {
      for (const auto& k : probes[p].emails) emails[k].push_back(p);
      for (const auto& k : probes[p].domains) domains[k].push_back(p);
      for (const auto& k : probes[p].phones) phones[k].push_back(p);
      const std::string_view k = probes[p].name_key;
      if (k.empty()) continue;
      whole[k].push_back(p);
      // The key "ana souza prado" has 15 bytes and is filed under its first 5 to 14 bytes, "ana s"
      // up to "ana souza prad". A stored "ana souza" then finds it with one lookup.
      for (size_t n = 5; n < k.size(); ++n) prefix[k.substr(0, n)].push_back(p);
    }
  }

  // Files company `i` under the probes it matches, separately for each kind of key. Which kind
  // counts more is decided later, when the answer is built.
  void company(const CompanyKeys& k, size_t i, Hits& hits) const {
    for (const auto& e : k.emails) hit(emails, e, i, hits.email);
    for (const auto& d : k.domains) hit(domains, d, i, hits.domain);
    for (const auto& ph : k.phones) hit(phones, ph, i, hits.phone);
    const std::string_view name = k.name_key;
    if (name.empty()) return;
    hit(whole, name, i, hits.alike);
    // A probe key that begins this company's longer key, and a longer probe key that begins with it.
    for (size_t n = 5; n < name.size(); ++n) hit(whole, name.substr(0, n), i, hits.alike);
    // Under five bytes a key matches by equality alone, so a name such as "ana" does not hit every
    // longer name that begins with it.
    if (name.size() >= 5) hit(prefix, name, i, hits.alike);
  }
};

Result<OJson> import_matches_locked(sqlite3* c, const std::string& scope, const std::vector<Probe>& probes) {
  if (!scope_key_check(scope)) return fail(std::string("escopo inválido"));
  std::vector<CompanyKeys> in;
  in.reserve(probes.size());
  for (const auto& p : probes) in.push_back(probe_keys(p));
  // Built once `in` is complete, because growing that vector afterwards could leave the views in
  // the index pointing at freed memory.
  const ProbeIndexes ix(in);
  Hits hits(in.size());

  std::vector<CompanyKeys> companies;
  {
    Stmt s(c, "SELECT id, name, site, phone FROM companies WHERE scope = ?1");
    Stmt people(c, "SELECT email, phone FROM contacts WHERE company_id = ?1");
    if (!people.ok()) return fail(people.error());
    s.bind(1, scope);
    while (s.step()) {
      CompanyKeys k{s.int64(0), s.text(1), name_key(s.text(1)), {}, {}, {}};
      people.reset();
      people.bind(1, k.id);
      while (people.step()) {
        if (auto e = email_key(people.text(0))) push_key(k.emails, *e);
        push_key(k.phones, phone_key(people.text(1)));
      }
      if (people.failed()) return fail(people.error());
      // Derived after the contacts are read, so the domains of their e-mails count for the company
      // as well as that of its own site.
      for (const auto& e : k.emails) push_key(k.domains, site_domain(e));
      push_key(k.domains, site_domain(s.text(2)));
      push_key(k.phones, phone_key(s.text(3)));
      // `companies.size()` is the index this company gets from the `push_back` that follows, so
      // the call has to come before it.
      ix.company(k, companies.size(), hits);
      // Only the id and name are answered.
      companies.push_back({k.id, std::move(k.name), {}, {}, {}, {}});
    }
    if (s.failed()) return fail(s.error());
  }

  auto answer = [&](size_t i, const char* reason, const char* suggest) {
    return OJson{{"id", companies[i].id}, {"name", companies[i].name}, {"reason", reason}, {"suggest", suggest}};
  };
  // One element per probe, in the order given, with null where nothing matched; the caller pairs
  // them by position. The tests go from strongest to weakest: e-mail, domain, name, phone.
  OJson out = OJson::array();
  for (size_t p = 0; p < in.size(); ++p) {
    if (hits.email[p])
      out.push_back(answer(*hits.email[p], "mesmo e-mail", "merge"));
    else if (hits.domain[p])
      out.push_back(answer(*hits.domain[p], "mesmo domínio", "merge"));
    // A name that only begins the other may be another person ("Ana Souza", "Ana Souza Prado"):
    // offered, and chosen only when the phone is that company's too.
    else if (const auto a = hits.alike[p])
      out.push_back(answer(*a, "nome parecido",
                           name_key(companies[*a].name) == in[p].name_key || hits.phone[p] == a ? "merge" : "new"));
    else if (hits.phone[p])
      out.push_back(answer(*hits.phone[p], "mesmo telefone", "skip"));
    else
      out.push_back(nullptr);
  }
  return out;
}

// --- batches and undo ---

std::string json_text_field(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Result<OJson> import_batches_locked(sqlite3* c, const std::string& scope) {
  Stmt s(c,
         "SELECT id, scope, source, file, summary, skipped, at, undone_at FROM import_batches WHERE scope = ?1 "
         "ORDER BY at DESC, id DESC LIMIT ?2");
  s.bind(1, scope).bind(2, int64_t{batches_listed});
  OJson out = OJson::array();
  while (s.step()) {
    OJson b{{"id", s.int64(0)},  {"scope", s.text(1)},   {"source", s.text(2)},
            {"file", s.text(3)}, {"summary", s.text(4)}, {"skipped", s.text(5)},
            {"at", s.text(6)},   {"undoneAt", nullptr},  {"edited", 0}};
    if (!s.is_null(7)) b["undoneAt"] = s.text(7);
    out.push_back(std::move(b));
  }
  if (s.failed()) return fail(s.error());
  // Counts the imported tasks and transactions changed since the batch was stored. The joins leave
  // out rows that have been deleted in the meantime.
  Stmt count(c,
             "SELECT (SELECT COUNT(*) FROM import_items i JOIN tasks t ON t.id = i.row_id WHERE i.batch_id = ?1 AND "
             "i.tbl = 'tasks' AND t.updated_at > ?2) + (SELECT COUNT(*) FROM import_items i JOIN transactions x ON "
             "x.id = i.row_id WHERE i.batch_id = ?1 AND i.tbl = 'transactions' AND x.updated_at > ?2)");
  if (!count.ok()) return fail(count.error());
  for (auto& b : out) {
    // An undone batch keeps the 0 it was given above, without a query.
    if (!b["undoneAt"].is_null()) continue;
    count.reset();
    count.bind(1, b["id"].get<int64_t>()).bind(2, b["at"].get<std::string>());
    if (!count.step()) return fail(count.failed() ? count.error() : std::string("sem linha"));
    b["edited"] = count.int64(0);
  }
  return out;
}

// The whole file, or none when it cannot be read.
std::optional<std::string> read_whole(const std::string& path) {
  // None also covers an empty path, which is what `json_text_field` answers for a record without
  // one.
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Deletes the rows the run created, puts merged companies back to their former values and removes
// the notes that are unchanged. Rows and the undone mark change inside one savepoint, and a batch
// can be undone once.
Result<UndoResult> import_undo_locked(sqlite3* c, int64_t id) {
  SqlSavepoint tx(c, "import_undo");
  if (auto r = tx.begin(); !r) return std::move(r).take_error();
  {
    Stmt s(c, "SELECT undone_at FROM import_batches WHERE id = ?1");
    s.bind(1, id);
    if (!s.step()) {
      if (s.failed()) return fail(s.error());
      return fail(std::string("importação não encontrada"));
    }
    if (!s.is_null(0)) return fail(std::string("esta importação já foi desfeita"));
  }
  struct Item {
    std::string tbl;
    int64_t row;
    std::optional<std::string> prev, made_at;
  };
  std::vector<Item> items;
  {
    // Newest item first, so tasks and contacts go before the project or company they hang from. It
    // also matters when one company was merged twice in a run: the older record is applied last
    // and brings back the values from before the import.
    Stmt s(c, "SELECT tbl, row_id, prev, made_at FROM import_items WHERE batch_id = ?1 ORDER BY rowid DESC");
    s.bind(1, id);
    while (s.step()) items.push_back({s.text(0), s.int64(1), s.opt_text(2), s.opt_text(3)});
    if (s.failed()) return fail(s.error());
  }
  // Only these fixed statements ever delete: the table name never comes from the data. A row is the
  // one the run knew while it was made at the moment recorded (older runs record none).
  static const std::map<std::string, std::string, std::less<>> deletes{
      {"projects", "DELETE FROM projects WHERE id = ?1 AND (?2 IS NULL OR created_at IS ?2)"},
      {"tasks", "DELETE FROM tasks WHERE id = ?1 AND (?2 IS NULL OR created_at IS ?2)"},
      {"companies", "DELETE FROM companies WHERE id = ?1 AND (?2 IS NULL OR created_at IS ?2)"},
      {"contacts", "DELETE FROM contacts WHERE id = ?1 AND (?2 IS NULL OR created_at IS ?2)"},
      {"transactions", "DELETE FROM transactions WHERE id = ?1 AND (?2 IS NULL OR created_at IS ?2)"},
  };
  UndoResult out;
  for (const auto& item : items) {
    // No former value means that the run created the row, so undoing it is a delete.
    if (!item.prev) {
      auto d = deletes.find(item.tbl);
      if (d == deletes.end()) continue;
      Stmt s(c, d->second);
      if (auto r = s.bind(1, item.row).bind(2, item.made_at).run(); !r) return std::move(r).take_error();
      // Adds what the statement really deleted: 0 when the user had removed the row already, or
      // when its `created_at` shows another row under a reused id.
      out.removed += sqlite3_changes(c);
      continue;
    }
    if (item.tbl != "companies" && item.tbl != "notes") continue;
    auto prev = json_parse(*item.prev);
    if (!prev) return std::move(prev).take_error();
    if (item.tbl == "companies") {
      // Writes back the five fields recorded at the merge. The parameter order follows
      // `merge_write`, with the creation moment added to the condition.
      Stmt s(c,
             "UPDATE companies SET segment = ?1, city = ?2, site = ?3, phone = ?4, notes = ?5 WHERE id = ?6 AND (?7 IS "
             "NULL OR created_at IS ?7)");
      s.bind(1, json_text_field(*prev, "segment"))
          .bind(2, json_text_field(*prev, "city"))
          .bind(3, json_text_field(*prev, "site"))
          .bind(4, json_text_field(*prev, "phone"))
          .bind(5, json_text_field(*prev, "notes"))
          .bind(6, item.row)
          .bind(7, item.made_at);
      if (auto r = s.run(); !r) return std::move(r).take_error();
      out.restored += sqlite3_changes(c);
      continue;
    }
    const std::string path = json_text_field(*prev, "path");
    auto bytes = read_whole(path);
    // A note that is gone or cannot be read is passed over and enters neither count.
    if (!bytes) continue;
    // A different hash means that the user has edited the note since. It stays on disk and is
    // reported as kept.
    if (sha256_hex(*bytes) != json_text_field(*prev, "hash")) {
      ++out.kept;
      continue;
    }
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) return fail(ec.message());
    // Only an emptied folder goes; rmdir refuses any other.
    (void)::rmdir(fs::path(path).parent_path().c_str());
    ++out.removed;
  }
  Stmt u(c, "UPDATE import_batches SET undone_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1");
  if (auto r = u.bind(1, id).run(); !r) return std::move(r).take_error();
  if (auto r = tx.commit(); !r) return std::move(r).take_error();
  const Json detail{{"batch", id}, {"removed", out.removed}, {"restored", out.restored}, {"kept", out.kept}};
  if (auto a = audit_write(c, "import.undo", detail); !a) return std::move(a).take_error();
  return out;
}

}  // namespace

// --- text rules ---

std::string file_name_chars_clean(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  std::string out;
  out.reserve(text.size());
  for (int32_t i = 0; i < len;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, len, c);
    const bool control = (c >= 0 && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
    const bool forbidden = c >= 0 && c < 0x80 && std::strchr("/\\:*?\"<>|#^[]", static_cast<int>(c)) && c != 0;
    if (control || forbidden)
      out += ' ';
    else
      out.append(text.data() + start, static_cast<size_t>(i - start));
  }
  return out;
}

// Turns a title into a file name without its extension. A result put through the function again
// must come out the same, because `is_note_name` recognises the run's files by that test.
std::string note_file_stem(std::string_view name) {
  std::string joined;
  for (auto piece : split_white(file_name_chars_clean(name))) {
    // A part of dots only goes (".." would climb a folder) and a run of dots becomes one.
    if (piece.find_first_not_of('.') == std::string::npos) continue;
    // One dot is erased per round until no pair is left: "a...b" becomes "a..b" and then "a.b".
    for (size_t at; (at = piece.find("..")) != std::string::npos;) piece.erase(at, 1);
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  // A leading dot would hide the file.
  joined.erase(0, std::min(joined.find_first_not_of(". "), joined.size()));
  std::string stem = text_take_chars(joined, note_stem_chars);
  // The character limit does not bound the bytes: 63 characters of four bytes make 252, over the
  // 248 allowed. The cut moves back while it stands on a UTF-8 continuation byte, so no character
  // is split, and 62 remain.
  if (stem.size() > note_stem_bytes) {
    size_t cut = note_stem_bytes;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
  // Tested last, since the trimming above can leave nothing or a reserved name. "Nota" stands in
  // for both, and `note_write` numbers the repeats.
  if (stem.empty() || file_name_is_reserved(stem)) return "Nota";
  return stem;
}

// The trimmed, lower-case address, or none without an "@", so free text in an e-mail field does
// not become a key.
std::optional<std::string> email_key(std::string_view text) {
  std::string key = lower_full(trim(text));
  if (key.find('@') == std::string::npos) return std::nullopt;
  return key;
}

// Reduces a company name to its telling words: once folded, "padaria sol ltda" becomes "padaria
// sol". A name made up of the listed words alone gives an empty key, which the matching ignores.
std::string name_key(std::string_view text) {
  static constexpr std::array<std::string_view, 8> stop{"s", "a", "me", "sa", "epp", "cia", "ltda", "eireli"};
  std::string out;
  for (const auto& word : split_white(text_fold(text))) {
    if (std::find(stop.begin(), stop.end(), word) != stop.end()) continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string site_domain(std::string_view text) {
  // Personal mailboxes: two people at one of them are no company.
  static constexpr std::array<std::string_view, 22> free_mail{
      "gmail.com", "googlemail.com", "hotmail.com", "hotmail.com.br", "outlook.com",  "outlook.com.br",
      "live.com",  "live.com.br",    "msn.com",     "icloud.com",     "me.com",       "mac.com",
      "yahoo.com", "yahoo.com.br",   "uol.com.br",  "bol.com.br",     "terra.com.br", "ig.com.br",
      "globo.com", "globomail.com",  "aol.com",     "protonmail.com"};
  std::string t = lower_full(trim(text));
  if (auto at = t.find('@'); at != std::string::npos) {
    t = t.substr(at + 1);
  } else {
    while (t.starts_with("https://")) t.erase(0, 8);
    while (t.starts_with("http://")) t.erase(0, 7);
    if (auto slash = t.find('/'); slash != std::string::npos) t.resize(slash);
  }
  while (t.starts_with("www.")) t.erase(0, 4);
  if (t.empty() || t.find('.') == std::string::npos) return {};
  if (std::find(free_mail.begin(), free_mail.end(), t) != free_mail.end()) return {};
  return t;
}

// --- commands ---

namespace {

// The Keep folder of `vault`, opened one folder at a time from the root without following a link;
// -1 when a step is a link, missing or not a folder.
int keep_folder_open(const fs::path& vault) {
  // A relative path would depend on the working directory, and the walk below starts from the
  // root.
  if (!vault.is_absolute()) return -1;
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const auto& step : (vault / keep_folder).relative_path()) {
    const std::string name = step.string();
    if (name.empty() || name == ".") continue;
    // O_NOFOLLOW guards just the last part of a path, so each folder is opened by itself relative
    // to the one before. ".." is refused because it would leave the folder reached so far. The
    // parent descriptor is closed after each step, and the caller owns the one returned.
    int next = name == ".." ? -1 : ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    if (next < 0) return -1;
    fd = next;
  }
  return fd;
}

// ".<12 hex digits>.md.part", the name of a run's temporary copy.
bool is_part_name(std::string_view name) {
  constexpr std::string_view tail = ".md.part";
  // 1 + 12 + 8 makes 21 characters. The length test comes first, which keeps the iterator range
  // below inside the string.
  if (name.size() != 1 + 12 + tail.size() || name[0] != '.' || !name.ends_with(tail)) return false;
  return std::all_of(name.begin() + 1, name.begin() + 13,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "<stem>.md" or "<stem> N.md" (N from 2 to 500), the stem as note_file_stem makes it.
bool is_note_name(std::string_view name) {
  if (!name.ends_with(".md")) return false;
  const std::string_view stem = name.substr(0, name.size() - 3);
  // Covers plain names, and numbered ones too while they are short, since "Lista 2" is a valid
  // stem by itself. The number is looked at below because a stem of 80 characters grows past the
  // limit with " 2", and `note_file_stem` would shorten it.
  if (!stem.empty() && note_file_stem(stem) == stem) return true;
  const size_t space = stem.rfind(' ');
  if (space == std::string_view::npos) return false;
  const std::string_view n = stem.substr(space + 1);
  // At most three digits with no leading zero, so the conversion below can neither throw nor
  // overflow. The run writes no " 02" either.
  if (n.empty() || n.size() > 3 || n[0] == '0' || n.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  const int number = std::stoi(std::string(n));
  const std::string_view base = stem.substr(0, space);
  return number >= 2 && number <= note_name_tries && !base.empty() && note_file_stem(base) == base;
}

struct SweptLine {
  bool part = false;
  std::string path, hash;
  std::optional<std::pair<uint64_t, uint64_t>> identity;  // device and inode of the run's copy
  bool last_try = false;                                  // no later try of the same note follows
};

// None for a missing key or a value that is not an unsigned integer; the line then counts as
// having no identity.
std::optional<uint64_t> json_unsigned(const Json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

std::vector<SweptLine> journal_lines(std::string_view text) {
  std::vector<SweptLine> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A run killed while writing can leave a last line without its newline. It is parsed like the
    // others and skipped when it is not whole JSON.
    if (end == std::string::npos) end = text.size();
    auto line = json_parse(text.substr(at, end - at));
    at = end + 1;
    if (!line || !line->is_object()) continue;
    SweptLine l;
    if (l.path = json_text_field(*line, "part"); !l.path.empty()) {
      l.part = true;
    } else {
      l.path = json_text_field(*line, "path");
      l.hash = json_text_field(*line, "hash");
      auto dev = json_unsigned(*line, "dev"), ino = json_unsigned(*line, "ino");
      if (dev && ino) l.identity.emplace(*dev, *ino);
      if (l.path.empty()) continue;
    }
    out.push_back(std::move(l));
  }
  // The tries of one note stand between two "part" lines. For the sequence part, "A.md", "A 2.md",
  // part, the line "A 2.md" is marked as the last try and "A.md" is not.
  for (size_t i = 0; i < out.size(); ++i) out[i].last_try = !out[i].part && (i + 1 == out.size() || out[i + 1].part);
  return out;
}

// The file's bytes through the open folder, links not followed; none when it is larger than a note.
std::optional<std::string> file_read_at(int dir, const std::string& name) {
  // O_NONBLOCK keeps the open from waiting should the name turn out to be a pipe.
  int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && out.size() <= note_bytes_max) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  // Reading stops soon after the limit is passed, and too large a file is answered like an
  // unreadable one. The caller then leaves it alone.
  if (n < 0 || out.size() > note_bytes_max) return std::nullopt;
  return out;
}

}  // namespace

// Cleans up after runs that were killed and answers how many files it removed. A file goes when
// its place, its name and, for a finished note, its identity and content show that a run made it
// and no batch claims it; in doubt it stays.
size_t import_leftovers_sweep(sqlite3* c, const fs::path& tmp_dir) {
  std::vector<fs::path> lists;
  std::error_code ec;
  // With the error code overloads a missing folder ends the loop instead of throwing, and the
  // sweep answers 0.
  for (fs::directory_iterator it(tmp_dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with(import_journal_prefix)) lists.push_back(it->path());
  if (lists.empty()) return 0;
  Stmt recorded(c,
                "SELECT 1 FROM import_items WHERE tbl = 'notes' AND json_valid(prev) AND "
                "json_extract(prev, '$.path') = ?1");
  // Without this query a recorded note cannot be told from a leftover, so nothing is touched and
  // the lists wait for the next start.
  if (!recorded.ok()) return 0;
  // Only the current vault's Keep folder is a run's to clean, reached without a link.
  fs::path vault;
  if (auto v = vault_settings_read(c)) vault = v->path;
  const fs::path folder = vault.empty() ? fs::path() : vault / keep_folder;
  const int dir = folder.empty() ? -1 : keep_folder_open(vault);
  size_t removed = 0;
  for (const auto& list : lists) {
    int fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // A list still locked belongs to a run of another process that is still going.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    // When the Keep folder cannot be reached there are no lines to go through: the notes stay, and
    // the list itself is still removed below.
    for (const SweptLine& l : dir < 0 ? std::vector<SweptLine>() : journal_lines(text)) {
      const fs::path path(l.path);
      const std::string name = path.filename().string();
      // The path was read from a file, so it has to be in the folder opened above and the name has
      // to have the shape a run gives. A part line must carry a temporary name and a path line a
      // note name.
      if (path.parent_path() != folder || (l.part ? !is_part_name(name) : !is_note_name(name))) continue;
      struct stat f {};
      if (::fstatat(dir, name.c_str(), &f, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(f.st_mode)) continue;
      if (!l.part) {
        // The journal and the undo record store the same path text, so an exact comparison finds a
        // note whose batch was committed. Such a note is the user's now and stays.
        recorded.reset().bind(1, l.path);
        if (recorded.step()) continue;
        // The run's own file, as it wrote it: the copy it made under this very name, unchanged.
        // A line of an older build names no copy; of a note's tries only the last can have taken
        // its name, the ones before it were refused.
        if (l.identity ? *l.identity != std::pair<uint64_t, uint64_t>(f.st_dev, f.st_ino) : !l.last_try) continue;
        auto bytes = file_read_at(dir, name);
        // Edited since, too large or unreadable: the file is left where it is.
        if (!bytes || sha256_hex(*bytes) != l.hash) continue;
      }
      if (::unlinkat(dir, name.c_str(), 0) == 0) ++removed;
    }
    ::unlink(list.c_str());
    ::close(fd);
  }
  if (dir >= 0) ::close(dir);
  return removed;
}

Result<ImportResult> import_run(AppDb& db, const Plan& plan) {
  // The journals go to the `tmp` folder beside the database; `import_leftovers_sweep` must be
  // given that same folder to find them.
  const fs::path tmp_dir = path_tmp_sibling(db.db_path);
  return with_db_lock<ImportResult>(db, [&](sqlite3* c) { return import_run_locked(c, plan, tmp_dir); });
}

Result<OJson> import_matches(AppDb& db, const std::string& scope, const std::vector<Probe>& probes) {
  return with_db_lock<OJson>(db, [&](sqlite3* c) { return import_matches_locked(c, scope, probes); });
}

Result<OJson> import_batches(AppDb& db, const std::string& scope) {
  return with_db_lock<OJson>(db, [&](sqlite3* c) { return import_batches_locked(c, scope); });
}

Result<UndoResult> import_undo(AppDb& db, int64_t id) {
  return with_db_lock<UndoResult>(db, [&](sqlite3* c) { return import_undo_locked(c, id); });
}
