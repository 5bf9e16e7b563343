#pragma once
// The notes index: the tables that mirror the notes folder for search (notes, chunks, their
// full-text table chunks_fts and the wiki links note_links). Everything in them can be thrown
// away and rebuilt from the folder.
//
// Invariants every writer here keeps: each note has at least one chunk; each chunk has exactly one
// chunks_fts row with its id as rowid and chunks_fts holds no other rows; a note's path is unique
// and is the key a file is matched by. Passage ids are never handed out twice by one process, so
// a vector computed for a passage can never be stored against another passage's text.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db.h"

// One Markdown file found by the walk.
struct NoteFile {
  std::string path;   // relative to the notes folder, "/" between folders
  int64_t mtime = 0;  // last write, whole seconds since 1970 (0 when earlier)
  uint64_t size = 0;  // bytes
};

// What a scan did; written with the keys in this order.
struct IndexStats {
  int64_t scanned = 0;  // files found after the exclusions, read or not
  int64_t added = 0;
  int64_t updated = 0;
  int64_t removed = 0;
  int64_t notes = 0;                    // rows of notes after the scan
  int64_t chunks = 0;                   // rows of chunks after the scan
  int64_t ms = 0;                       // duration of the scan
  std::vector<std::string> unreadable;  // notes found but not read (not UTF-8, no access), by path
};
void to_json(OJson& j, const IndexStats& s);

// Appends to `out`, depth first in listing order, every regular file under `root` whose name ends
// in ".md" (any letter case) and whose size is at most 2 MiB. Entries whose name begins with "."
// are skipped at every depth (so ".obsidian"); without `sensitive`, so are the top-level folders
// named "pessoal" and "financas" (exactly, in any letter case). Symbolic links are never
// followed and never kept, files or folders. Unlistable folders and unreadable entries are passed
// over; nothing is reported.
void vault_walk(const std::filesystem::path& root, bool sensitive, std::vector<NoteFile>& out);

// The paths of every file under `root`, of any size, Markdown or not (attachments), found by the
// rules of vault_walk and left out by index_path_excluded as notes are. Reports nothing.
std::vector<std::string> vault_files(const std::filesystem::path& root, bool sensitive);

// The template folder named by the key `folder` of ".obsidian/templates.json", without leading and
// trailing "/" and with "\" as "/"; none when the file is missing, unreadable, not JSON, without a
// text `folder`, or names an empty folder.
std::optional<std::string> index_template_folder(const std::filesystem::path& root);

// True when `path` must stay out of the index: it is the template folder or lies inside it
// (compared exactly), or one of its folders is named templates, _templates, modelos or plantillas
// in any letter case.
bool index_path_excluded(std::string_view path, const std::optional<std::string>& template_folder);

// Brings the index up to date with the connected folder (vault_settings_read): files that are new
// or whose time or size changed are read, analysed (note_parse) and written anew with new ids;
// notes whose title holds "{{" (templates) and notes the walk no longer finds are removed; all
// writes in one transaction. The old rows of every changed or removed note go with one statement
// per table, with foreign keys off for that transaction only (on again after it); when most
// passages go, chunks_fts is made anew from its own definition instead of emptied row by row.
// The folder is walked, read and analysed without db_lock; the lock is taken briefly to read the
// recorded state and then for the write transaction, so the caller must not hold it. Scans of one
// process never overlap. Fails with "nenhuma base de conhecimento conectada", "pasta do
// Conhecimento não encontrada: {folder}" (nothing written), or the database's text (the
// transaction rolled back; a failure of the final counts comes after the commit).
Result<IndexStats> index_scan(AppDb& db);

// Deletes one note's full-text rows, then the note, whose chunks, links and vectors go with it.
// Requires db_lock held by the caller.
Result<void> index_drop_note(sqlite3* conn, int64_t note_id);

// Empties the whole notes index: the full-text rows, the links, the chunks and the notes, all or
// nothing (under a savepoint, so it also works inside the caller's transaction). Touches neither
// the notes folder nor any setting. Requires db_lock held by the caller. Fails with the database's
// message.
Result<void> index_clear(sqlite3* conn);

// Row counts of notes and chunks. Require db_lock held by the caller.
Result<int64_t> notes_count(sqlite3* conn);
Result<int64_t> chunks_count(sqlite3* conn);

// `brain_index`: index_scan, then the audit entry `brain.index` {added, removed, updated} when the
// scan changed anything (a failed entry is the answer although the scan was committed).
Result<IndexStats> brain_index(AppDb& db);

// --- full-text search ---

// One note found by words; written with the keys in this order.
struct SearchHit {
  std::string path;
  std::string title;
  std::optional<std::string> heading;  // of the best passage; none before the first heading
  std::string snippet;                 // up to 14 tokens, matches between U+0002 and U+0003, "…" for cuts
};
void to_json(OJson& j, const SearchHit& h);

// The FTS5 match expression for a text: its first 12 words (runs of Unicode alphabetic or numeric
// characters) each between double quotes, joined by one space, the last followed by "*". Needs no
// further quoting and never makes FTS5 report a syntax error. None when the text has no word.
std::optional<std::string> fts_match_query(std::string_view text);

// At most `n` notes, best first, one per note with its best passage, among the 3 × n best
// passages by bm25 (title weighs 8, heading 3, text 1). Empty without running anything when the
// query has no word. Requires db_lock held by the caller. Fails with the database's text.
Result<std::vector<SearchHit>> index_search_text(sqlite3* conn, std::string_view query, uint64_t n);

// `brain_search`: index_search_text with 20 hits, or `limit` capped at 100.
Result<std::vector<SearchHit>> brain_search(AppDb& db, const std::string& query, const std::optional<uint64_t>& limit);

// --- wiki links resolved against the index ---

// The path of the note a wiki-link target names by the link rule of notes.h (steps 1 to 3: path,
// end of a path, title, in Unicode case folding), against the indexed notes. None for a blank
// target or no match. Requires db_lock held by the caller.
Result<std::optional<std::string>> index_resolve_link(sqlite3* conn, std::string_view target);

// `brain_resolve`: index_resolve_link under db_lock; when no note matches and a folder is
// connected, the file of the folder that the target names (step 4), looked for without the lock.
Result<std::optional<std::string>> brain_resolve(AppDb& db, const std::string& target);

// The counts that `brain_stats` answers, in this order.
struct BrainStats {
  int64_t notes = 0;
  int64_t chunks = 0;
};
void to_json(OJson& j, const BrainStats& s);

// `brain_stats`: the rows of notes and chunks.
Result<BrainStats> brain_stats(AppDb& db);
