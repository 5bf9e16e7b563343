#include "index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "common/log.h"
#include "common/sql.h"
#include "db.h"
#include "lib/ai_settings.h"
#include "lib/orgs.h"
#include "lib/settings.h"
#include "notes.h"

namespace fs = std::filesystem;

void to_json(OJson& j, const IndexStats& s) {
  j = OJson::object();
  j["scanned"] = s.scanned;
  j["added"] = s.added;
  j["updated"] = s.updated;
  j["removed"] = s.removed;
  j["notes"] = s.notes;
  j["chunks"] = s.chunks;
  j["ms"] = s.ms;
  j["unreadable"] = s.unreadable;
}

void to_json(OJson& j, const SearchHit& h) {
  j = OJson::object();
  j["path"] = h.path;
  j["title"] = h.title;
  j["heading"] = h.heading;
  j["snippet"] = h.snippet;
}

void to_json(OJson& j, const BrainStats& s) {
  j = OJson::object();
  j["notes"] = s.notes;
  j["chunks"] = s.chunks;
}

// --- the walk ---

namespace {

bool is_md_name(std::string_view name) {
  if (name.size() < 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::string_view tail = name.substr(name.size() - 3);
  return tail[0] == '.' && lower(tail[1]) == 'm' && lower(tail[2]) == 'd';
}

// Lists the open folder `dirfd` (taken over and closed) into `out`; `prefix` is its path relative to
// the notes folder with a trailing "/" (empty for the notes folder itself). With `notes` it keeps
// the Markdown files of at most 2 MiB, else every file (without time or size).
void walk_folder(int dirfd, const std::string& prefix, bool sensitive, std::vector<NoteFile>& out, bool notes) {
  DIR* dir = ::fdopendir(dirfd);
  if (!dir) {
    ::close(dirfd);
    return;
  }
  const int fd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;  // hidden entries, ".obsidian", "." and ".."
    std::string name = utf8_lossy(e->d_name);
    std::replace(name.begin(), name.end(), '\\', '/');
    unsigned char type = e->d_type;
    if (type == DT_LNK) continue;  // links are never followed nor kept
    if (type == DT_REG && notes && !is_md_name(name)) continue;
    if (type == DT_REG && !notes) {
      out.push_back({prefix + name, 0, 0});
      continue;
    }
    struct stat st;
    if (type == DT_UNKNOWN || type == DT_REG) {
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      if (prefix.empty() && !sensitive) {
        std::string low = lower_full(name);
        if (low == "pessoal" || low == "financas") continue;
      }
      int sub = ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) walk_folder(sub, prefix + name + "/", sensitive, out, notes);
    } else if (type == DT_REG && !notes) {
      out.push_back({prefix + name, 0, 0});
    } else if (type == DT_REG && notes && is_md_name(name) && static_cast<uint64_t>(st.st_size) <= note_max_bytes) {
      out.push_back({prefix + name, st.st_mtim.tv_sec < 0 ? 0 : static_cast<int64_t>(st.st_mtim.tv_sec),
                     static_cast<uint64_t>(st.st_size)});
    }
  }
  ::closedir(dir);
}

}  // namespace

void vault_walk(const fs::path& root, bool sensitive, std::vector<NoteFile>& out) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) walk_folder(fd, "", sensitive, out, true);
}

std::vector<std::string> vault_files(const fs::path& root, bool sensitive) {
  std::vector<NoteFile> found;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) walk_folder(fd, "", sensitive, found, false);
  auto templates = index_template_folder(root);
  std::vector<std::string> out;
  out.reserve(found.size());
  for (auto& f : found)
    if (!index_path_excluded(f.path, templates)) out.push_back(std::move(f.path));
  return out;
}

std::optional<std::string> index_template_folder(const fs::path& root) {
  auto text = note_file_read(root, ".obsidian/templates.json");
  if (!text) return std::nullopt;
  auto json = json_parse(*text);
  if (!json || !json->is_object()) return std::nullopt;
  auto it = json->find("folder");
  if (it == json->end() || !it->is_string()) return std::nullopt;
  std::string_view folder = it->get_ref<const std::string&>();
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  if (folder.empty()) return std::nullopt;
  std::string out(folder);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool index_path_excluded(std::string_view path, const std::optional<std::string>& template_folder) {
  if (template_folder &&
      (path == *template_folder || (path.starts_with(*template_folder) && path.size() > template_folder->size() &&
                                    path[template_folder->size()] == '/')))
    return true;
  for (size_t start = 0;;) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) return false;  // the rest is the file name
    std::string folder = lower_full(path.substr(start, end - start));
    if (folder == "templates" || folder == "_templates" || folder == "modelos" || folder == "plantillas") return true;
    start = end + 1;
  }
}

// --- the scan ---

namespace {

// Scans of one process run one at a time, so the state a scan reads before its walk is the state
// it writes over, unless the index was cleared or replaced meanwhile (which the scan detects).
std::mutex scan_mutex;

// Highest passage id this process has handed out. New passages continue above it and above the
// table's largest id, so an id freed by a re-indexed note is never given to other text.
std::atomic<int64_t> passage_id_floor{0};

struct Recorded {
  int64_t id = 0;
  int64_t mtime = 0;
  int64_t size = 0;
};
using RecordedMap = std::unordered_map<std::string, Recorded>;

Result<void> load_recorded(sqlite3* conn, RecordedMap& out) {
  out.clear();
  Stmt s(conn, "SELECT id, path, mtime, size FROM notes");
  if (!s.ok()) return fail(s.error());
  while (s.step()) out.emplace(s.text(1), Recorded{s.int64(0), s.int64(2), s.int64(3)});
  if (s.failed()) return fail(s.error());
  return {};
}

bool same_file(const Recorded& r, const NoteFile& f) {
  return r.mtime == f.mtime && r.size == static_cast<int64_t>(f.size);
}

// A file as read, at the time and size the walk found it.
struct ReadNote {
  int64_t mtime = 0;
  uint64_t size = 0;
  bool readable = false;  // unreadable or not UTF-8: its rows, if any, stay as they are
  ParsedNote note;
};
using ReadCache = std::unordered_map<std::string, ReadNote>;

ReadNote read_note(const fs::path& root, const NoteFile& f) {
  ReadNote r{f.mtime, f.size, false, {}};
  auto text = note_file_read(root, f.path, note_max_bytes);
  if (text) {
    r.readable = true;
    r.note = note_parse(*text, f.path);
  } else {
    logger("app_lib")->debug("nota não lida no índice: {}: {}", f.path, text.error());
  }
  return r;
}

const ReadNote* cached(const ReadCache& cache, const NoteFile& f) {
  auto it = cache.find(f.path);
  if (it == cache.end() || it->second.mtime != f.mtime || it->second.size != f.size) return nullptr;
  return &it->second;
}

// What the title column of a note's full-text rows holds: its title and, when that is another
// text, its file name, so that a note is always found by the name it has on disk.
std::string search_title(std::string_view title, std::string_view path) {
  std::string name = note_name(path);
  return name == title ? name : std::string(title) + " " + name;
}

// The prepared statements of one write transaction.
struct Writer {
  sqlite3* conn;
  Stmt note{conn, "INSERT INTO notes (path, title, mtime, size) VALUES (?1, ?2, ?3, ?4)"};
  Stmt chunk{conn, "INSERT INTO chunks (id, note_id, ord, heading, text) VALUES (?1, ?2, ?3, ?4, ?5)"};
  Stmt fts{conn, "INSERT INTO chunks_fts (rowid, title, heading, text) VALUES (?1, ?2, ?3, ?4)"};
  Stmt link{conn, "INSERT INTO note_links (note_id, target) VALUES (?1, ?2)"};
  int64_t next_passage = 0;

  Result<void> ready() {
    for (Stmt* s : {&note, &chunk, &fts, &link})
      if (!s->ok()) return fail(s->error());
    Stmt top(conn, "SELECT COALESCE(max(id), 0) FROM chunks");
    if (!top.ok()) return fail(top.error());
    int64_t table_top = top.step() ? top.int64(0) : 0;
    if (top.failed()) return fail(top.error());
    next_passage = std::max(table_top, passage_id_floor.load()) + 1;
    return {};
  }

  Result<void> insert(const NoteFile& f, const ParsedNote& p) {
    TRY(note.reset().bind(1, f.path).bind(2, p.title).bind(3, f.mtime).bind(4, static_cast<int64_t>(f.size)).run());
    const int64_t note_id = sqlite3_last_insert_rowid(conn);
    int64_t ord = 0;
    for (const auto& passage : p.passages) {
      const int64_t id = next_passage++;
      TRY(chunk.reset()
              .bind(1, id)
              .bind(2, note_id)
              .bind(3, ord++)
              .bind(4, passage.heading)
              .bind(5, passage.text)
              .run());
      TRY(fts.reset()
              .bind(1, id)
              .bind(2, search_title(p.title, f.path))
              .bind(3, passage.heading ? std::string_view(*passage.heading) : std::string_view())
              .bind(4, passage.text)
              .run());
    }
    for (const auto& target : p.links) TRY(link.reset().bind(1, note_id).bind(2, target).run());
    return {};
  }
};

// Writes the full-text rows of every passage of the notes that stay (not in temp.scan_dropped)
// into an empty chunks_fts.
Result<void> fts_refill(sqlite3* conn) {
  Stmt rows(conn,
            "SELECT c.id, n.title, n.path, c.heading, c.text FROM chunks c JOIN notes n ON n.id = c.note_id\n"
            "WHERE c.note_id NOT IN (SELECT id FROM temp.scan_dropped)");
  Stmt fts(conn, "INSERT INTO chunks_fts (rowid, title, heading, text) VALUES (?1, ?2, ?3, ?4)");
  if (!rows.ok()) return fail(rows.error());
  if (!fts.ok()) return fail(fts.error());
  while (rows.step())
    TRY(fts.reset()
            .bind(1, rows.int64(0))
            .bind(2, search_title(rows.text(1), rows.text(2)))
            .bind(3, rows.opt_text(3))
            .bind(4, rows.text(4))
            .run());
  if (rows.failed()) return fail(rows.error());
  return {};
}

// Deletes the notes `ids` with their full-text rows, vectors, links and passages: one statement per
// table over a temporary table of the ids. The cascades would do the same one note at a time, and
// note_links has no index on note_id, so each note would cost a scan of every link; the caller
// therefore runs this with foreign keys off (see ForeignKeysOff) and nothing is left behind.
Result<void> drop_notes(sqlite3* conn, const std::vector<int64_t>& ids) {
  if (ids.empty()) return {};
  TRY(sql_exec(
      conn, "CREATE TEMP TABLE IF NOT EXISTS scan_dropped (id INTEGER PRIMARY KEY); DELETE FROM temp.scan_dropped;"));
  {
    Stmt add(conn, "INSERT OR IGNORE INTO temp.scan_dropped (id) VALUES (?1)");
    if (!add.ok()) return fail(add.error());
    for (int64_t id : ids) TRY(add.reset().bind(1, id).run());
  }
  // Deleting a full-text row costs about as much as writing it (its words are read back out of the
  // index), so when most passages go the table is made anew with the ones that stay.
  Stmt counts(conn,
              "SELECT (SELECT count(*) FROM chunks WHERE note_id IN (SELECT id FROM temp.scan_dropped)),\n"
              "       (SELECT count(*) FROM chunks),\n"
              "       (SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'chunks_fts')");
  if (!counts.ok()) return fail(counts.error());
  if (!counts.step()) return fail(counts.failed() ? counts.error() : "contagem sem resultado");
  const int64_t going = counts.int64(0), all = counts.int64(1);
  const std::string fts_table = counts.text(2);
  counts.reset();
  Result<void> r;
  if (going * 2 > all && !fts_table.empty()) {
    r = sql_exec(conn, "DROP TABLE chunks_fts");
    if (r) r = sql_exec(conn, fts_table);
    if (r) r = fts_refill(conn);
  } else {
    r = sql_exec(conn,
                 "DELETE FROM chunks_fts WHERE rowid IN\n"
                 "  (SELECT c.id FROM temp.scan_dropped d JOIN chunks c ON c.note_id = d.id)");
  }
  if (r)
    r = sql_exec(conn,
                 "DELETE FROM chunk_vectors WHERE chunk_id IN\n"
                 "  (SELECT c.id FROM temp.scan_dropped d JOIN chunks c ON c.note_id = d.id);\n"
                 "DELETE FROM note_links WHERE note_id IN (SELECT id FROM temp.scan_dropped);\n"
                 "DELETE FROM chunks WHERE note_id IN (SELECT id FROM temp.scan_dropped);\n"
                 "DELETE FROM notes WHERE id IN (SELECT id FROM temp.scan_dropped);");
  (void)sql_exec(conn, "DELETE FROM temp.scan_dropped");
  return r;
}

// Foreign keys off while it lives, on again after. Only outside a transaction does the switch take
// effect, so it is made before BEGIN and undone after COMMIT or ROLLBACK.
struct ForeignKeysOff {
  sqlite3* conn;
  explicit ForeignKeysOff(sqlite3* c) : conn(c) { (void)sql_exec(conn, "PRAGMA foreign_keys = OFF"); }
  ~ForeignKeysOff() {
    if (auto r = sql_exec(conn, "PRAGMA foreign_keys = ON"); !r)
      logger("app_lib")->error("chaves estrangeiras não religadas: {}", r.error());
  }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
};

// Every write of one scan, inside the caller's transaction: first the notes that changed, became
// templates or are gone are deleted all at once, then the new and changed ones are written.
Result<void> write_scan(sqlite3* conn, const fs::path& root, const std::vector<NoteFile>& files, RecordedMap& state,
                        ReadCache& cache, IndexStats& stats) {
  Writer w{conn};
  TRY(w.ready());
  std::vector<int64_t> dropped;
  std::vector<std::pair<const NoteFile*, const ReadNote*>> written;
  for (const auto& f : files) {
    std::optional<Recorded> entry;
    if (auto it = state.find(f.path); it != state.end()) {
      entry = it->second;
      state.erase(it);
    }
    if (entry && same_file(*entry, f)) continue;
    const ReadNote* r = cached(cache, f);
    if (!r) r = &(cache[f.path] = read_note(root, f));  // only when the index changed during the walk
    if (!r->readable) {
      stats.unreadable.push_back(f.path);
      continue;
    }
    if (r->note.title.find("{{") != std::string::npos) {  // a template
      if (entry) {
        dropped.push_back(entry->id);
        ++stats.removed;
      }
      continue;
    }
    if (entry) {
      dropped.push_back(entry->id);
      ++stats.updated;
    } else {
      ++stats.added;
    }
    written.emplace_back(&f, r);
  }
  for (const auto& [path, entry] : state) {
    dropped.push_back(entry.id);
    ++stats.removed;
  }
  Result<void> result = drop_notes(conn, dropped);
  for (size_t i = 0; result && i < written.size(); ++i) result = w.insert(*written[i].first, written[i].second->note);
  int64_t floor = passage_id_floor.load();
  while (w.next_passage - 1 > floor && !passage_id_floor.compare_exchange_weak(floor, w.next_passage - 1)) {
  }
  return result;
}

}  // namespace

Result<IndexStats> index_scan(AppDb& db) {
  std::lock_guard one_scan(scan_mutex);
  const auto start = std::chrono::steady_clock::now();
  ReadCache cache;
  constexpr int attempts = 5;
  for (int attempt = 1;; ++attempt) {
    // 1. The folder and what the index recorded, under a short hold of the lock.
    VaultSettings vault;
    RecordedMap recorded;
    {
      auto g = db_lock(db);
      if (!g) return std::move(g).take_error();
      auto v = vault_settings_read(g->conn());
      if (!v) return std::move(v).take_error();
      vault = std::move(*v);
      TRY(load_recorded(g->conn(), recorded));
    }

    // 2. Walk, read and analyse without the lock.
    std::error_code ec;
    if (!fs::is_directory(vault.path, ec))
      return fail("pasta do Conhecimento não encontrada: " + text_in_message(vault.path.string()));
    std::vector<NoteFile> files;
    vault_walk(vault.path, vault.sensitive, files);
    auto templates = index_template_folder(vault.path);
    std::erase_if(files, [&](const NoteFile& f) { return index_path_excluded(f.path, templates); });
    for (const auto& f : files) {
      auto it = recorded.find(f.path);
      if ((it != recorded.end() && same_file(it->second, f)) || cached(cache, f)) continue;
      cache[f.path] = read_note(vault.path, f);
    }

    // 3. The writes, in one transaction under the lock.
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    sqlite3* conn = g->conn();
    auto now = vault_settings_read(conn);
    if (!now) return std::move(now).take_error();
    if (now->path != vault.path || now->sensitive != vault.sensitive) {
      if (attempt < attempts) continue;  // another folder was connected meanwhile: scan that one
      return fail("a pasta do Conhecimento mudou durante a leitura; tente de novo");
    }
    RecordedMap state;
    TRY(load_recorded(conn, state));
    // The index was cleared or replaced during the walk: read what it now lacks, without the lock.
    bool lacking = std::any_of(files.begin(), files.end(), [&](const NoteFile& f) {
      auto it = state.find(f.path);
      return !(it != state.end() && same_file(it->second, f)) && !cached(cache, f);
    });
    if (lacking && attempt < attempts) continue;

    IndexStats stats;
    stats.scanned = static_cast<int64_t>(files.size());
    {
      ForeignKeysOff no_cascades(conn);
      TRY(sql_begin(conn));
      auto written = write_scan(conn, vault.path, files, state, cache, stats);
      if (written) written = sql_exec(conn, "COMMIT");
      if (!written) {
        (void)sql_exec(conn, "ROLLBACK");
        return std::move(written).take_error();
      }
    }
    // A large scan leaves a log as big as what it wrote; give that space back now.
    if (stats.added + stats.updated + stats.removed >= 500) db_wal_trim(conn);
    auto notes = notes_count(conn);
    if (!notes) return std::move(notes).take_error();
    auto chunks = chunks_count(conn);
    if (!chunks) return std::move(chunks).take_error();
    stats.notes = *notes;
    stats.chunks = *chunks;
    std::sort(stats.unreadable.begin(), stats.unreadable.end());
    stats.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return stats;
  }
}

Result<void> index_drop_note(sqlite3* conn, int64_t note_id) {
  Stmt fts(conn, "DELETE FROM chunks_fts WHERE rowid IN (SELECT id FROM chunks WHERE note_id = ?1)");
  TRY(fts.bind(1, note_id).run());
  Stmt note(conn, "DELETE FROM notes WHERE id = ?1");
  return note.bind(1, note_id).run();
}

Result<void> index_clear(sqlite3* conn) {
  SqlSavepoint sp(conn, "index_clear");
  TRY(sp.begin());
  TRY(sql_exec(conn, "DELETE FROM chunks_fts; DELETE FROM note_links; DELETE FROM chunks; DELETE FROM notes;"));
  return sp.commit();
}

namespace {

Result<int64_t> count_of(sqlite3* conn, const char* sql) {
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  if (!s.step()) return fail(s.failed() ? s.error() : "contagem sem resultado");
  return s.int64(0);
}

}  // namespace

Result<int64_t> notes_count(sqlite3* conn) { return count_of(conn, "SELECT count(*) FROM notes"); }
Result<int64_t> chunks_count(sqlite3* conn) { return count_of(conn, "SELECT count(*) FROM chunks"); }

Result<IndexStats> brain_index(AppDb& db) {
  auto stats = index_scan(db);
  if (!stats) return stats;
  if (stats->added + stats->updated + stats->removed > 0) {
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    TRY(audit_write(g->conn(), "brain.index",
                    Json{{"added", stats->added}, {"removed", stats->removed}, {"updated", stats->updated}}));
  }
  return stats;
}

// --- full-text search ---

std::optional<std::string> fts_match_query(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  std::vector<std::string_view> words;
  int32_t i = 0;
  int32_t word_start = -1;
  auto close_word = [&](int32_t end) {
    if (word_start >= 0)
      words.push_back(text.substr(static_cast<size_t>(word_start), static_cast<size_t>(end - word_start)));
    word_start = -1;
  };
  while (i < len && words.size() < 12) {
    int32_t at = i;
    UChar32 c;
    U8_NEXT(s, i, len, c);
    bool alnum = false;
    if (c >= 0) {
      int8_t type = u_charType(c);
      alnum = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
              type == U_OTHER_NUMBER;
    }
    if (alnum) {
      if (word_start < 0) word_start = at;
    } else {
      close_word(at);
    }
  }
  if (words.size() < 12) close_word(i);
  if (words.empty()) return std::nullopt;
  std::string out;
  for (size_t k = 0; k < words.size(); ++k) {
    if (k) out += ' ';
    out += '"';
    out += words[k];
    out += '"';
  }
  out += '*';
  return out;
}

Result<std::vector<SearchHit>> index_search_text(sqlite3* conn, std::string_view query, uint64_t n) {
  std::vector<SearchHit> hits;
  auto match = fts_match_query(query);
  if (!match) return hits;
  // The best passages are ranked and cut inside the full-text table, and only they are joined to
  // their notes: joining every match before the sort costs several times the search itself. A
  // heading that holds only sub-headings is a passage without text: its heading is the snippet.
  Stmt s(conn,
         "SELECT n.path, n.title, ch.heading, f.snippet\n"
         "       FROM (SELECT rowid AS id, snippet(chunks_fts, CASE WHEN text = '' THEN 1 ELSE 2 END,\n"
         "                                         char(2), char(3), '…', 14) AS snippet,\n"
         "                    bm25(chunks_fts, 8.0, 3.0, 1.0) AS score\n"
         "             FROM chunks_fts WHERE chunks_fts MATCH ?1 ORDER BY score LIMIT ?2) f\n"
         "       JOIN chunks ch ON ch.id = f.id JOIN notes n ON n.id = ch.note_id\n"
         "       ORDER BY f.score");
  if (!s.ok()) return fail(s.error());
  const uint64_t rows = n > static_cast<uint64_t>(INT64_MAX) / 3 ? static_cast<uint64_t>(INT64_MAX) : 3 * n;
  s.bind(1, *match).bind(2, static_cast<int64_t>(rows));
  std::unordered_set<std::string> seen;
  while (hits.size() < n && s.step()) {
    if (s.is_null(0) || s.is_null(1) || s.is_null(3)) continue;
    std::string path = s.text(0);
    if (!seen.insert(path).second) continue;
    hits.push_back({std::move(path), s.text(1), s.opt_text(2), s.text(3)});
  }
  if (s.failed()) return fail(s.error());
  return hits;
}

Result<std::vector<SearchHit>> brain_search(AppDb& db, const std::string& query, const std::optional<uint64_t>& limit) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return index_search_text(g->conn(), query, limit ? std::min<uint64_t>(*limit, 100) : 20);
}

// --- wiki links against the index ---

Result<std::optional<std::string>> index_resolve_link(sqlite3* conn, std::string_view target) {
  if (trim_unicode_space(target).empty()) return std::optional<std::string>();
  Stmt s(conn, "SELECT path, title FROM notes");
  if (!s.ok()) return fail(s.error());
  std::vector<NoteRef> notes;
  while (s.step())
    if (!s.is_null(0) && !s.is_null(1)) notes.push_back({s.text(0), s.text(1)});
  if (s.failed()) return fail(s.error());
  auto at = link_table_lookup(link_table_build(notes), target);
  return at ? std::optional<std::string>(std::move(notes[*at].path)) : std::nullopt;
}

Result<std::optional<std::string>> brain_resolve(AppDb& db, const std::string& target) {
  std::optional<VaultSettings> vault;
  {
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    auto note = index_resolve_link(g->conn(), target);
    if (!note || *note) return note;
    if (auto v = vault_settings_read(g->conn())) vault = std::move(*v);
  }
  if (!vault) return std::optional<std::string>();
  return file_table_lookup(file_table_build(vault_files(vault->path, vault->sensitive)), target);
}

Result<BrainStats> brain_stats(AppDb& db) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto notes = notes_count(g->conn());
  if (!notes) return std::move(notes).take_error();
  auto chunks = chunks_count(g->conn());
  if (!chunks) return std::move(chunks).take_error();
  return BrainStats{*notes, *chunks};
}
