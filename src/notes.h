#pragma once
// The notes folder: what a note's text holds (title, passages, wiki links), the rules for note
// paths and file names, reading and saving note files without leaving the folder, daily notes,
// wiki-link resolution in memory, the note list, graph and links, and checking and creating a
// knowledge-base folder.
//
// The folder is the source of truth; the database only indexes it (index.h). File work never
// follows a symbolic link below the notes folder and never leaves it: every note file is opened
// one folder at a time from the notes folder itself, refusing links, and only regular files are
// read. The notes folder itself may be a link to a folder.
//
// Command bodies take AppDb and take db_lock only around their database steps; none holds it
// while it reads or writes files or walks the folder.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "common/text.h"
#include "db.h"

// --- analysis of a note's text ---

// One passage: a few paragraphs standing under one heading (none before the first heading).
struct Passage {
  std::optional<std::string> heading;
  std::string text;
};

// What the index keeps of a note.
struct ParsedNote {
  std::string title;               // the level-1 heading that opens the text, else the file name without ".md"
  std::vector<Passage> passages;   // never empty: a note without text has one empty passage
  std::vector<std::string> links;  // wiki-link targets in order of appearance, duplicates kept
};

// A note's name: the last part of its path without its ".md" endings (case-sensitive, so ".MD"
// stays): the title of a note that no heading names.
std::string note_name(std::string_view path);

// Analyses a note's whole text (UTF-8) and its path relative to the notes folder ("/" between
// folders). One leading byte-order mark is skipped, then front matter between "---" lines; headings inside ``` fences
// are text; passages are cut at headings and then at blank lines into pieces of at most about 1,200 characters (a
// longer paragraph stays whole); link targets lose their "|alias" and "#heading" and are kept when 1 to 199 bytes
// without a line feed (a "\" right before the "|" escapes it, as inside a table, and is dropped); a link inside code (a
// fenced block, ``` or ~~~, or a code span) is no link, as the page shows it. A heading other than the title that is
// directly followed by a deeper heading is a passage of its own with an empty text, so its words can be found. Pure;
// cannot fail.
ParsedNote note_parse(std::string_view text, std::string_view path);

// --- note paths and file names ---

// Largest note text, in bytes, that the system writes (2 MiB); the folder scan skips larger files.
inline constexpr uint64_t note_max_bytes = 2'097'152;

// The write rule for every note path the system creates or overwrites: trims Unicode white space,
// turns "\" into "/", and refuses (with "caminho de nota inválido: {normalised text}") an empty
// text, ":", more than 240 bytes, a name not ending in ".md" in any letter case, a leading "/", a
// first component ".", any "..", a component that begins with "." or is blank or ends in a space
// or ".", and a reserved device name. A control character (line feed, tab, escape, NUL, …) is
// refused with "o nome da nota não pode ter quebra de linha, tabulação nem outros caracteres de
// controle". Gives the normalised text, which stays inside the notes folder when joined to it.
Result<std::string> note_path_check(std::string_view path);

// The read rule for a note that is opened: false (the caller answers "caminho inválido") when
// the path holds a ".." part (between "/" or "\"), ":" or a NUL byte, or begins with "/" or "\";
// a name such as "a..b.md", which the write rule lets through, passes. An empty path passes.
bool note_read_path_ok(std::string_view path);

// True when `name` is a device name that Windows reserves (con, prn, aux, nul, conin$, conout$,
// com0-9 and lpt0-9 with the superscripts ¹²³), judged on the part before its first "." with
// trailing spaces and dots removed, in any letter case. False means it is never such a name.
// A notes folder may be shared with Windows, so such names are refused on every system.
bool file_name_is_reserved(std::string_view name);

// --- note files ---
// `rel` is a path relative to the notes folder with "/" between folders; "" and "." components
// are skipped and ".." is refused. Every folder on the way is opened without following links,
// so a link anywhere below the notes folder is refused. Failures are said in Portuguese where the
// cause is a usual one: "{pasta} é um atalho (link simbólico) ou um arquivo, não uma pasta: …",
// "{nota} é um atalho (link simbólico): …", "a nota foi apagada ou movida fora do Quorvelle", "a
// pasta {pasta} não existe: …", "sem permissão para abrir …"; otherwise as the system words them.

// Reads a regular file whole as UTF-8 text. Fails with the system's error text, with "o arquivo
// não é texto UTF-8 válido" for other bytes, and with "nota grande demais (mais de 2 MB)" when
// `max_bytes` is given and the file is larger.
Result<std::string> note_file_read(const std::filesystem::path& root, std::string_view rel,
                                   std::optional<uint64_t> max_bytes = std::nullopt);

// A file's last-write time in whole seconds since 1970-01-01 UTC, truncated; none when its
// metadata cannot be read or the time lies before 1970. note_file_mtime does not follow a link
// (below the notes folder); file_mtime_secs takes a full path and follows one.
std::optional<int64_t> note_file_mtime(const std::filesystem::path& root, std::string_view rel);
std::optional<int64_t> file_mtime_secs(const std::filesystem::path& path);

// A note's version: a digest of its file's bytes. Two different texts always differ in it, however
// close together they were written, which a file's time cannot promise.
std::string note_version(std::string_view bytes);

// What an editor last read or saved of a note, that a save is tested against: its version, or,
// from a caller that kept only the time, its whole-second time (which cannot tell apart two writes
// within one second).
using NoteBase = std::variant<std::string, int64_t>;

// A saved note: its file's new time (whole seconds) and the version of the text written.
struct NoteSaved {
  int64_t mtime = 0;
  std::string version;
};
void to_json(OJson& j, const NoteSaved& s);

// Saves `content` over the note at `path` (checked with note_path_check, then the 2 MiB limit:
// "nota grande demais (mais de 2 MB)"). With `base` given, writes nothing and refuses when the
// note is no longer the one the editor holds: "a nota mudou fora do Quorvelle; recarregue antes de
// salvar para não perder nada" when its version (or time) differs, "a nota mudou fora do
// Quorvelle: foi apagada ou movida" when it is not there any more; a deleted or moved note is
// written again only without a base. Creates missing folders, writes the sibling
// ".{name}.quorvelle-tmp", flushes it, renames it over the note and flushes the folder, so the
// note is never seen half-written; a note that is a link is refused, never replaced. An existing note keeps its
// permissions and, through note_line_ends_kept, its line ends (the limit counts the bytes written). A failed write
// removes the temporary file; a full disk fails with sql_full_message. Gives the new time ("não deu para ler a nota
// salva" when it cannot be read) and version. Touches no database.
Result<NoteSaved> note_file_save(const std::filesystem::path& root, std::string_view path, std::string_view content,
                                 const std::optional<NoteBase>& base);

// Creates a new note at `path` (same checks as note_file_save). Fails with "já existe uma nota em
// {path as passed}" when any entry of that name exists; the existing one is never touched. The
// text is written to a sibling temporary file, flushed and then linked into place only if the
// name is still free, so a failure leaves no partial note behind and can be retried.
Result<void> note_file_create(const std::filesystem::path& root, std::string_view path, std::string_view content);

// The folder `rel` of the notes folder, made with the missing folders above it, opened one
// folder at a time without following a link, as note files are: for any other writer of files
// into the notes folder. The descriptor is the caller's to close. Fails as note files say it.
Result<int> note_folder_open(const std::filesystem::path& root, std::string_view rel);

// Removes the temporary files that saves killed midway left below the notes folder (regular
// files named "." + a note's file name + ".quorvelle-tmp"; nothing else, no link followed, no
// hidden folder entered). Run at a start while no other program uses the data. Never fails;
// gives how many went.
size_t note_temporaries_remove(const std::filesystem::path& root);

// `typed` with the line ends of `old_text`, the file it replaces, when the typed text has none but
// "\n" and the file has others: the lines the edit left alone at the start and at the end keep
// their own ends, the others take the file's most common one. Otherwise `typed` as it is.
std::string note_line_ends_kept(std::string_view old_text, std::string_view typed);

// --- reading and saving notes: commands ---

// The note opened in the editor.
struct NoteDoc {
  std::string path;                                            // as the caller passed it
  std::string title;                                           // as the index holds it
  std::string content;                                         // the whole file
  std::vector<std::pair<std::string, std::string>> backlinks;  // (path, title), the first 50 by title
  std::optional<int64_t> mtime;                                // whole seconds, to show
  uint64_t backlinks_total = 0;                                // all of them, also past the first 50
  std::string version;                                         // of `content`: note_write's `version`
};
void to_json(OJson& j, const NoteDoc& d);

// `brain_read`: the note at `path` (read rule: "caminho inválido") as the index knows it ("nota
// não está no índice" when it does not; for a file there that the index passed over, why: "o
// arquivo não é texto UTF-8 válido" or "nota grande demais (mais de 2 MB)"; for a file that is
// gone, "a nota foi apagada ou movida fora do Quorvelle"), its file's text (the failure as note
// files say it, above, when it cannot be read) and its backlinks: the other notes holding a link
// that the link rule above resolves to it, by title then path, the first 50 and their number.
// Fails with "nenhuma base de conhecimento conectada" when no folder is connected.
Result<NoteDoc> brain_read(AppDb& db, const std::string& path);

// `note_write`: note_file_save into the connected folder, tested against `version` when given,
// else against the whole-second `base`, then a scan of the folder (index_scan) so the saved note
// is searchable. Gives the file's new time and version. Once the file is saved the answer is
// success even when the scan fails (logged; the next scan catches up). No audit entry.
Result<NoteSaved> note_write(AppDb& db, const std::string& path, const std::string& content,
                             const std::optional<int64_t>& base, const std::optional<std::string>& version);

// `note_create`: note_file_create into the connected folder, a scan, then the audit entry
// `note.create` {path as passed}. A failed scan is the answer (the note stays on disk).
Result<void> note_create(AppDb& db, const std::string& path, const std::string& content);

// --- daily notes ---

// The daily note of one day: "diario/AAAA-MM-DD.md".
struct DailyNote {
  std::string path;
  bool created = false;  // made by this call
};

// Gives the daily note of `day` ("data no formato AAAA-MM-DD" unless it is four digits, "-", two
// digits, "-", two digits; the calendar is not checked). An existing entry of that name is
// neither read nor changed. Otherwise the note is created (note_file_create) from the first
// readable template among "referencias/modelos/diario.md", "modelos/diario.md" and
// "templates/diario.md", with every "{{date}}" and then every "{{title}}" replaced by the day,
// or from the built-in outline.
Result<DailyNote> note_daily_ensure(const std::filesystem::path& root, std::string_view day);

// `note_daily`: note_daily_ensure in the connected folder and, when the note was created now, a
// scan (whose failure is the answer). Gives the note's path.
Result<std::string> note_daily(AppDb& db, const std::string& day);

// --- wiki links resolved in memory ---
//
// One rule says where a wiki link goes, wherever it is followed: the graph, a note's outgoing
// links and its backlinks, and a click on the page (brain_resolve, index.h). The target is
// trimmed, "\" read as "/", put in Unicode normal form C and cut of its trailing ".md" (any case);
// it names, in this order:
//   1. the note whose path, cut the same way, equals it;
//   2. the note whose path ends with "/" and it: a file name, or its last folders and file name;
//   3. the note whose title equals it;
//   4. a file of the notes folder: a Markdown file the index lacks (one that cannot be read, or
//      written since the last scan) as in steps 1 and 2, else a file that is no note (an
//      attachment such as "foto.png") by its whole path or by its end after a "/", extension
//      included. A link to a file that is there never counts as a link to nothing.
// In each step the spelling as written wins, then one that differs in letter case only (Unicode
// case folding), so of "Caso.md" and "caso.md" each is reached. Where several notes or files
// qualify, the shortest path (in bytes) wins, then the first in byte order, so the answer never
// depends on the order in which notes were indexed. Names are compared, never changed on disk.

// One step of the rule: keys as written (normal form C), and keys without letter case.
struct LinkKeys {
  std::unordered_map<std::string, size_t> exact;
  std::unordered_map<std::string, size_t> caseless;
};

// Dictionaries of a list of notes for the rule above. Lives for one request.
struct LinkTable {
  LinkKeys by_path;
  LinkKeys by_tail;  // every end of a path after a "/"
  LinkKeys by_title;
};

// One indexed note as the link table sees it.
struct NoteRef {
  std::string path;
  std::string title;
};

LinkTable link_table_build(const std::vector<NoteRef>& notes);

// The position, in the list the table was built from, of the note a wiki-link target names by
// steps 1 to 3 of the rule. None when no note matches.
std::optional<size_t> link_table_lookup(const LinkTable& table, std::string_view target);

// The files of a notes folder (vault_files, index.h), for step 4 of the rule.
struct FileTable {
  std::vector<std::string> paths;  // files that are no notes
  LinkKeys by_path;
  LinkKeys by_tail;
  std::vector<NoteRef> notes;  // Markdown files, without titles
  LinkTable note_keys;
};

FileTable file_table_build(const std::vector<std::string>& paths);

// The path of the file a wiki-link target names by step 4 of the rule; none when none does.
std::optional<std::string> file_table_lookup(const FileTable& table, std::string_view target);

// --- note list, graph and links ---

struct NoteListItem {
  std::string path;
  std::string title;
  int64_t mtime = 0;
};
void to_json(OJson& j, const NoteListItem& n);

// Nodes are (path, title) in note id order; an edge is (from, to) node numbers, one per pair of
// linked notes, in the direction of the first link met, never from a note to itself.
struct NoteGraph {
  std::vector<std::pair<std::string, std::string>> nodes;
  std::vector<std::pair<uint64_t, uint64_t>> edges;
};
// Written as text: 5,000 notes and their links built as a tree first cost more than the query.
void write_json(const NoteGraph& g, std::string& out);

// A target as stored, and the path of the note it resolves to (none when it resolves to none).
using OutgoingLink = std::pair<std::string, std::optional<std::string>>;

struct PluginReport {
  std::vector<std::string> notes;  // notes holding a plugin block, by path without ASCII case
  uint64_t canvas = 0;             // ".canvas" files in the folder, 12 folders deep at most
};
void to_json(OJson& j, const PluginReport& r);

// `notes_list`: every indexed note, by path without regard to ASCII letter case.
Result<std::vector<NoteListItem>> notes_list(AppDb& db);
// `notes_graph`: the indexed notes and the links between them, resolved with a LinkTable.
Result<NoteGraph> notes_graph(AppDb& db);
// `note_links`: the distinct link targets of the note stored exactly at `path`, each with the note
// or other file it resolves to by the link rule; empty for a path the index does not hold. The
// folder is walked for files only when a target names no note, and without db_lock.
Result<std::vector<OutgoingLink>> note_links(AppDb& db, const std::string& path);
// `notes_plugins`: which indexed notes hold a plugin block (read from their files; unreadable
// ones are left out) and how many ".canvas" files the connected folder holds. Fails with
// "nenhuma base de conhecimento conectada" when no folder is connected.
Result<PluginReport> notes_plugins(AppDb& db);

// True when a line of `text`, with its leading white space removed and in lower case, begins with
// "```dataview", "```tasks", "```excalidraw" or "excalidraw-plugin:".
bool plugin_block_detect(std::string_view text);

// Adds to `counter` the files named "*.canvas" (any letter case) in `folder` and its sub-folders
// down to 12 below depth 0; names beginning with "." and links to folders are never entered.
void canvas_count(const std::filesystem::path& folder, uint64_t& counter, int depth);

// --- knowledge-base folder: check and creation ---

// One file a new knowledge base is created with.
struct BrainFile {
  std::string path;     // relative, "/" or "\" between folders
  std::string content;  // written as its bytes
};

template <>
struct decode::Record<BrainFile> {
  static constexpr std::string_view name = "BrainFile";
  static constexpr auto fields =
      std::make_tuple(field("path", &BrainFile::path), field("content", &BrainFile::content));
};

struct VaultCreated {
  std::string root;
  uint64_t dirs = 0;
  uint64_t files = 0;
};
void to_json(OJson& j, const VaultCreated& v);

struct VaultCheck {
  bool exists = false;    // an existing folder
  bool obsidian = false;  // it holds a folder ".obsidian"
  uint64_t notes = 0;     // Markdown notes counted, at most 50,000
  bool capped = false;    // the count stopped at 50,000
};
void to_json(OJson& j, const VaultCheck& v);

// A folder proposed for a new knowledge base: `root` trimmed must be absolute (begin with "/")
// and must be missing or an empty folder. Fails with "escolha uma pasta completa (ex.:
// /home/voce/Documents/Base de conhecimento)", "a pasta já tem arquivos; escolha uma pasta vazia
// ou um nome novo", "já existe um arquivo com esse nome" or the system's text for a folder that
// cannot be listed. Gives the trimmed path.
Result<std::string> vault_root_check(std::string_view root);

// A folder or file path inside a new knowledge base: refused with "caminho inválido: {text as
// received}" when empty, holding ":" or a NUL byte, longer than 240 bytes, beginning with "/" or
// "\", with a first component "." or any "..". Gives it with "/" between folders.
Result<std::string> vault_rel_path_check(std::string_view text);

// Checks everything first (root, every folder, every file path and type: ".md", or ".json" under
// a first folder ".obsidian"; "tipo de arquivo não permitido: {path}"), then creates the folder,
// the folders and each file exclusively ("{path}: {system text}" when it exists). A failure while
// creating leaves what was made.
Result<VaultCreated> vault_create(std::string_view root, const std::vector<std::string>& dirs,
                                  const std::vector<BrainFile>& files);

// `brain_check_root`: vault_root_check alone.
Result<void> brain_check_root(const std::string& root);

// `brain_create`: vault_create without the database lock, then, under it, stores `vault.path` and
// writes the audit entry `brain.create` {dirs, files, root}. Neither indexes nor clears the index.
Result<VaultCreated> brain_create(AppDb& db, const std::string& root, const std::vector<std::string>& dirs,
                                  const std::vector<BrainFile>& files);

// `vault_check`: whether `path` (trimmed; relative to the working folder when relative) is an
// existing folder, whether it holds a ".obsidian" folder, and how many notes it holds. Reads no
// setting, takes no lock, never fails.
Result<VaultCheck> vault_check(const std::string& path);
