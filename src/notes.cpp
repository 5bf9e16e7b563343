#include "notes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <numeric>
#include <set>
#include <span>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "common/crypto.h"
#include "common/files.h"
#include "common/log.h"
#include "common/sql.h"
#include "common/text.h"
#include "index.h"
#include "lib/ai_settings.h"
#include "lib/orgs.h"
#include "lib/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view too_big = "nota grande demais (mais de 2 MB)";
constexpr std::string_view not_utf8 = "o arquivo não é texto UTF-8 válido";
constexpr std::string_view note_gone = "a nota foi apagada ou movida fora do Quorvelle";

std::string_view trim_start(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < len) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, len, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  return text.substr(static_cast<size_t>(begin));
}

std::string_view strip_md_suffixes(std::string_view s) {
  while (s.ends_with(".md")) s.remove_suffix(3);
  return s;
}

bool ends_with_ci(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[s.size() - tail.size() + i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    if (c != static_cast<unsigned char>(tail[i])) return false;
  }
  return true;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string backslashes_to_slashes(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// --- files below the notes folder ---

std::string sys_error(int err) { return sys_error_text(err); }

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes now and reports the close's own failure.
  int close_checked() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// The folders and the final name of a relative path; "" and "." parts are dropped. False for a
// ".." part, a NUL byte or no name at all.
bool split_rel(std::string_view rel, std::vector<std::string>& parts) {
  if (rel.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view part = rel.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return !parts.empty();
}

// A failure to open the folder `shown` (relative to the notes folder) on the way to a note, said
// for the person: the usual causes by name, others as the system words them.
std::string folder_error(int err, std::string_view shown) {
  const std::string name = text_in_message(shown);
  if (err == ENOENT) return "a pasta " + name + " não existe: foi apagada ou movida fora do Quorvelle";
  if (err == ENOTDIR || err == ELOOP)
    return name +
           " é um atalho (link simbólico) ou um arquivo, não uma pasta: o Quorvelle só lê e grava notas em pastas de "
           "verdade dentro da base";
  if (err == EACCES || err == EPERM) return "sem permissão para abrir a pasta " + name;
  return sys_error(err);
}

// The same for the note's own file at `shown`.
std::string file_error(int err, std::string_view shown) {
  const std::string name = text_in_message(shown);
  if (err == ENOENT) return std::string(note_gone);
  if (err == ELOOP)
    return name +
           " é um atalho (link simbólico): o Quorvelle só lê e grava notas que são arquivos de verdade dentro da base";
  if (err == EACCES || err == EPERM) return "sem permissão para abrir " + name;
  if (err == EISDIR) return name + " é uma pasta, não uma nota";
  return sys_error(err);
}

// Opens `dirs` one below the other from the notes folder, never through a link; with `create`,
// makes the missing ones. On failure `*err`, when given, holds the system's error number.
Result<Fd> open_dirs(const fs::path& root, std::span<const std::string> dirs, bool create, int* err = nullptr) {
  Fd cur(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto failed = [&](int e, std::string message) {
    if (err) *err = e;
    return fail(std::move(message));
  };
  if (!cur.ok())
    return failed(errno, errno == ENOENT ? "pasta do Conhecimento não encontrada: " + text_in_message(root.string())
                                         : sys_error(errno));
  std::string shown;
  for (const auto& name : dirs) {
    shown += shown.empty() ? name : "/" + name;
    int fd = ::openat(cur.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
      // Readable as the umask says, but never writable by others, whatever it says.
      if (::mkdirat(cur.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
        return failed(errno, folder_error(errno, shown));
      fd = ::openat(cur.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return failed(errno, folder_error(errno, shown));
    cur = Fd(fd);
  }
  return cur;
}

// The folder that holds `rel`, opened, and the entry's name in it.
struct Place {
  Fd dir;
  std::string name;
};

Result<Place> open_place(const fs::path& root, std::string_view rel, bool create, int* err = nullptr) {
  std::vector<std::string> parts;
  if (!split_rel(rel, parts)) return fail(sys_error(EINVAL));
  std::string name = std::move(parts.back());
  parts.pop_back();
  auto dir = open_dirs(root, parts, create, err);
  if (!dir) return std::move(dir).take_error();
  return Place{std::move(*dir), std::move(name)};
}

std::optional<int64_t> secs_of(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtim.tv_sec);
}

bool entry_exists(const Place& p) {
  struct stat st;
  return ::fstatat(p.dir.get(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Result<void> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sys_error(errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// Flushes a folder so a rename in it survives a crash; file systems that cannot are left be.
void sync_dir(int dirfd) {
  if (::fsync(dirfd) != 0 && errno != EINVAL && errno != EROFS)
    logger("app_lib")->warn("não deu para gravar a pasta da nota no disco: {}", sys_error(errno));
}

// The rest of an open file, whatever its bytes; "nota grande demais (mais de 2 MB)" past `max_bytes`.
Result<std::string> read_bytes(int fd, std::optional<uint64_t> max_bytes) {
  std::string text;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(sys_error(errno));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (max_bytes && text.size() > *max_bytes) return fail(std::string(too_big));
  }
  return text;
}

// The rest of an open file as UTF-8 text.
Result<std::string> read_fd(int fd, std::optional<uint64_t> max_bytes) {
  auto text = read_bytes(fd, max_bytes);
  if (text && !utf8_valid(*text)) return fail(std::string(not_utf8));
  return text;
}

// A failed write's text: a full disk or a file-size limit as such (the temporary file is gone by
// then, so nothing of the save was kept), other failures naming the note `shown`.
std::string write_error(int err, std::string_view shown) {
  if (err == ENOSPC || err == EDQUOT) return std::string(sql_full_message);
  if (err == EFBIG) return "o arquivo ficaria maior do que este sistema permite (nada desta ação foi gravado)";
  return "não deu para gravar a nota " + text_in_message(shown) + ": " + sys_error_text(err) +
         " (nada desta ação foi gravado)";
}

// Writes `content` whole into `dir/tmp` (created or emptied, never through a link) and flushes it.
// With `mode`, the file gets those permissions before any byte is in it; otherwise a new file
// gets the umask's. On failure the temporary file is removed, so a failed save keeps no space.
Result<void> write_temporary(const Place& p, const std::string& tmp, std::string_view content, std::string_view shown,
                             std::optional<mode_t> mode = std::nullopt) {
  Fd fd(::openat(p.dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode ? 0600 : 0666));
  if (!fd.ok()) return fail(write_error(errno, shown));
  auto written = [&]() -> Result<void> {
    if (mode && ::fchmod(fd.get(), *mode) != 0) return fail(write_error(errno, shown));
    if (int err = fd_write_all(fd.get(), content)) return fail(write_error(err, shown));
    if (::fsync(fd.get()) != 0) return fail(write_error(errno, shown));
    if (fd.close_checked() != 0) return fail(write_error(errno, shown));
    return {};
  }();
  if (!written) ::unlinkat(p.dir.get(), tmp.c_str(), 0);
  return written;
}

// A line of a note's text and the end that closes it ("\r\n", "\n", "\r" or none for the last).
struct Line {
  std::string_view text, end;
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    size_t len = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    out.push_back({text.substr(start, i - start), text.substr(i, len)});
    i += len - 1;
    start = i + 1;
  }
  out.push_back({text.substr(start), {}});
  return out;
}

}  // namespace

std::string note_line_ends_kept(std::string_view old_text, std::string_view typed) {
  if (typed.find('\r') != std::string_view::npos || old_text.find('\r') == std::string_view::npos)
    return std::string(typed);
  const auto before = lines_of(old_text), after = lines_of(typed);
  // Lines the edit left alone keep their own ends; lines added take the file's usual end.
  size_t crlf = 0, lf = 0, cr = 0;
  for (const auto& l : before) {
    if (l.end == "\r\n") ++crlf;
    if (l.end == "\n") ++lf;
    if (l.end == "\r") ++cr;
  }
  const std::string_view usual = crlf >= lf && crlf >= cr ? "\r\n" : lf >= cr ? "\n" : "\r";
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head].text == after[head].text) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail].text == after[after.size() - 1 - tail].text)
    ++tail;
  std::string out;
  out.reserve(typed.size() + typed.size() / 16);
  for (size_t i = 0; i < after.size(); ++i) {
    out += after[i].text;
    if (after[i].end.empty()) continue;
    // A line changed in place keeps the end of the line it replaced.
    const size_t from_end = after.size() - i;
    const Line* kept = i < head                   ? &before[i]
                       : from_end <= tail         ? &before[before.size() - from_end]
                       : i < before.size() - tail ? &before[i]
                                                  : nullptr;
    out += kept && !kept->end.empty() ? kept->end : usual;
  }
  return out;
}

namespace {

std::string temporary_name(const std::string& name) { return "." + name + ".quorvelle-tmp"; }

// --- knowledge-base folder ---

constexpr std::string_view not_absolute = "escolha uma pasta completa (ex.: /home/voce/Documents/Base de conhecimento)";

std::string rel_path_error(std::string_view text) { return "caminho inválido: " + text_in_message(text); }

// The extension of a path's file name in lower case: after its last ".", none when the name has
// no "." or only a leading one.
std::string extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

// The text after a line's indentation and quote markers, where a fence would begin.
std::string_view fence_lead(std::string_view line) {
  line = trim_start(line);
  while (line.starts_with('>')) line = trim_start(line.substr(1));
  return line;
}

size_t run_of(std::string_view text, char ch) {
  size_t n = 0;
  while (n < text.size() && text[n] == ch) ++n;
  return n;
}

// Blanks the code spans of one paragraph, as CommonMark pairs them: a run of backticks closes at
// the next run of the same length; a run that never finds one is text. Each length's runs are
// walked once, so many openers that never close cost one pass.
void blank_code_spans(std::string& text, size_t begin, size_t end) {
  struct Run {
    size_t at, len;
  };
  std::vector<Run> runs;
  for (size_t i = begin; i < end;) {
    if (text[i] == '\\') {
      i += 2;  // an escaped backtick opens nothing
    } else if (text[i] == '`') {
      size_t n = run_of(std::string_view(text).substr(i, end - i), '`');
      runs.push_back({i, n});
      i += n;
    } else {
      ++i;
    }
  }
  std::unordered_map<size_t, size_t> next_of_len;  // length -> first run index still to look at
  for (size_t r = 0; r < runs.size(); ++r) {
    const Run open = runs[r];
    size_t& from = next_of_len[open.len];
    from = std::max(from, r + 1);
    while (from < runs.size() && runs[from].len != open.len) ++from;
    if (from == runs.size()) continue;
    const Run close = runs[from];
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(open.at),
              text.begin() + static_cast<std::ptrdiff_t>(close.at + close.len), ' ');
    r = from;
    ++from;
  }
}

// `body` with its code blanked out (fenced blocks with their fence lines, and code spans), so that
// a wiki link written there as an example is not collected. Lengths stay as they were.
std::string code_blanked(std::string_view body) {
  std::string out(body);
  char fence = 0;
  size_t fence_len = 0;
  size_t paragraph = std::string::npos;
  auto paragraph_end = [&](size_t at) {
    if (paragraph != std::string::npos) blank_code_spans(out, paragraph, at);
    paragraph = std::string::npos;
  };
  for (size_t pos = 0; pos < body.size();) {
    size_t nl = body.find('\n', pos);
    size_t end = nl == std::string_view::npos ? body.size() : nl;
    std::string_view lead = fence_lead(body.substr(pos, end - pos));
    auto blank_line = [&] {
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(pos), out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    };
    const size_t ticks = run_of(lead, '`');
    const size_t tildes = run_of(lead, '~');
    if (fence != 0) {
      const size_t n = run_of(lead, fence);
      if (n >= fence_len && trim_start(lead.substr(n)).empty()) fence = 0;
      blank_line();
    } else if ((ticks >= 3 && lead.substr(ticks).find('`') == std::string_view::npos) || tildes >= 3) {
      paragraph_end(pos);
      fence = ticks >= 3 ? '`' : '~';
      fence_len = ticks >= 3 ? ticks : tildes;
      blank_line();
    } else if (lead.empty() || trim_start(lead).empty()) {
      paragraph_end(pos);
    } else if (paragraph == std::string::npos) {
      paragraph = pos;
    }
    pos = end == body.size() ? end : end + 1;
  }
  paragraph_end(body.size());
  return out;
}

}  // namespace

// --- analysis ---

std::string note_name(std::string_view path) {
  if (size_t slash = path.rfind('/'); slash != std::string_view::npos) path = path.substr(slash + 1);
  return std::string(strip_md_suffixes(path));
}

ParsedNote note_parse(std::string_view text, std::string_view path) {
  // A byte-order mark (Windows editors write one) is no part of the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Front matter: skipped whole, never read.
  std::string_view body = text;
  std::optional<std::string_view> after_open;
  if (text.starts_with("---\r\n"))
    after_open = text.substr(5);
  else if (text.starts_with("---\n"))
    after_open = text.substr(4);
  if (after_open) {
    size_t close = after_open->find("\n---");
    if (close != std::string_view::npos) {
      body = after_open->substr(close + 4);
      size_t k = 0;
      while (k < body.size() && (body[k] == '\r' || body[k] == '\n')) ++k;
      body.remove_prefix(k);
    }
  }

  ParsedNote out;
  out.title = note_name(path);

  struct Section {
    std::optional<std::string> heading;
    std::string text;
    size_t level = 0;    // of its heading; 0 before the first heading
    bool title = false;  // its heading gave the note its title
  };
  std::vector<Section> sections(1);
  bool fenced = false;
  bool opening = true;  // no line with text met yet: a level-1 heading here is the title
  for (size_t pos = 0; pos < body.size();) {
    size_t nl = body.find('\n', pos);
    std::string_view line = nl == std::string_view::npos ? body.substr(pos) : body.substr(pos, nl - pos);
    pos = nl == std::string_view::npos ? body.size() : nl + 1;
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    std::string_view lead = trim_start(line);
    const bool first_text = opening && !lead.empty();
    if (!lead.empty()) opening = false;
    if (!fenced) {
      size_t level = 0;
      while (level < lead.size() && lead[level] == '#') ++level;
      if (level >= 1 && level <= 6 && level < lead.size() && lead[level] == ' ') {
        std::string heading = trim_unicode_space(lead.substr(level));
        // A level-1 heading further down heads a section; only the one that opens the note names it.
        const bool gives_title = level == 1 && first_text;
        if (gives_title) out.title = heading;
        sections.push_back({std::move(heading), {}, level, gives_title});
        continue;
      }
    }
    auto& current = sections.back().text;
    current.append(line);
    current += '\n';
    if (lead.starts_with("```")) fenced = !fenced;
  }

  constexpr size_t passage_chars = 1200;
  for (size_t k = 0; k < sections.size(); ++k) {
    const Section& section = sections[k];
    std::string trimmed = trim_unicode_space(section.text);
    if (trimmed.empty()) {
      // A heading over sub-headings holds no text of its own, but its words must still be found.
      // The title's words are in every passage already.
      if (section.heading && !section.heading->empty() && !section.title && k + 1 < sections.size() &&
          sections[k + 1].level > section.level)
        out.passages.push_back({section.heading, {}});
      continue;
    }
    std::string open;
    size_t open_chars = 0;
    auto close_open = [&] {
      out.passages.push_back({section.heading, std::move(open)});
      open.clear();
      open_chars = 0;
    };
    std::string_view rest = trimmed;
    while (true) {
      size_t cut = rest.find("\n\n");
      std::string_view piece = cut == std::string_view::npos ? rest : rest.substr(0, cut);
      if (!open.empty()) {
        if (open_chars + char_count(piece) <= passage_chars) {
          open += "\n\n";
          open_chars += 2;
        } else {
          close_open();
        }
      }
      std::string kept = trim_unicode_space(piece);
      open_chars += char_count(kept);
      open += kept;
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 2);
    }
    if (!trim_unicode_space(open).empty()) close_open();
  }
  if (out.passages.empty()) out.passages.push_back({std::nullopt, {}});

  const std::string linkable = code_blanked(body);
  for (size_t at = 0;;) {
    size_t open = linkable.find("[[", at);
    if (open == std::string::npos) break;
    size_t close = linkable.find("]]", open + 2);
    if (close == std::string::npos) break;
    std::string_view inner = std::string_view(linkable).substr(open + 2, close - open - 2);
    const size_t cut = inner.find_first_of("|#");
    inner = inner.substr(0, cut);
    if (cut != std::string_view::npos && linkable[open + 2 + cut] == '|' && inner.ends_with('\\'))
      inner.remove_suffix(1);  // "\|", the alias bar as a table cell must write it
    std::string target = trim_unicode_space(inner);
    if (!target.empty() && target.size() < 200 && target.find('\n') == std::string::npos)
      out.links.push_back(std::move(target));
    at = close + 2;
  }
  return out;
}

// --- paths ---

// True when `text` holds a control character: U+0000 to U+001F, U+007F, or U+0080 to U+009F.
static bool has_control(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

Result<std::string> note_path_check(std::string_view path) {
  std::string norm = backslashes_to_slashes(trim_unicode_space(path));
  // Said without repeating the name: a terminal or a log showing it would obey what it holds.
  if (has_control(norm))
    return fail(std::string("o nome da nota não pode ter quebra de linha, tabulação nem outros caracteres de controle"));
  auto refuse = [&] { return fail("caminho de nota inválido: " + text_in_message(norm)); };
  if (norm.empty() || norm.find(':') != std::string::npos || norm.find('\0') != std::string::npos) return refuse();
  if (norm.size() > 240 || !ends_with_ci(norm, ".md") || norm.front() == '/') return refuse();
  bool first = true;
  for (size_t start = 0; start <= norm.size();) {
    size_t end = norm.find('/', start);
    if (end == std::string::npos) end = norm.size();
    std::string_view part = std::string_view(norm).substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    bool was_first = first;
    first = false;
    if (part == "..") return refuse();
    if (part == ".") {
      if (was_first) return refuse();
      continue;
    }
    if (part.front() == '.' || trim_unicode_space(part).empty() || part.back() == ' ' || part.back() == '.' ||
        file_name_is_reserved(part))
      return refuse();
  }
  return norm;
}

bool note_read_path_ok(std::string_view path) {
  if (path.find(':') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return false;
  // As the write rule has it: ".." is a way up only as a whole part, so "Ideias... soltas.md" opens.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool file_name_is_reserved(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.remove_suffix(1);
  std::string low = lower_full(utf8_lossy(stem));
  for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
    if (low == device) return true;
  if (low.size() < 4 || !(low.starts_with("com") || low.starts_with("lpt"))) return false;
  std::string_view digit = std::string_view(low).substr(3);
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

// --- note files ---

Result<std::string> note_file_read(const fs::path& root, std::string_view rel, std::optional<uint64_t> max_bytes) {
  auto place = open_place(root, rel, false);
  if (!place) return std::move(place).take_error();
  Fd fd(::openat(place->dir.get(), place->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return fail(file_error(errno, rel));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(sys_error(errno));
  if (S_ISDIR(st.st_mode)) return fail(file_error(EISDIR, rel));
  if (!S_ISREG(st.st_mode)) return fail(sys_error(EINVAL));
  if (max_bytes && static_cast<uint64_t>(st.st_size) > *max_bytes) return fail(std::string(too_big));
  return read_fd(fd.get(), max_bytes);
}

std::optional<int64_t> note_file_mtime(const fs::path& root, std::string_view rel) {
  auto place = open_place(root, rel, false);
  if (!place) return std::nullopt;
  struct stat st;
  if (::fstatat(place->dir.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return secs_of(st);
}

std::optional<int64_t> file_mtime_secs(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return secs_of(st);
}

std::string note_version(std::string_view bytes) { return sha256_hex(bytes); }

void to_json(OJson& j, const NoteSaved& s) {
  j = OJson::object();
  j["mtime"] = s.mtime;
  j["version"] = s.version;
}

namespace {

// Whether the note at `rel` is still the one an editor read as `base`. A note that is not there
// any more was deleted or moved by another program: writing it again would bring back what the
// person removed, or leave a moved note twice.
Result<void> note_unchanged(const fs::path& root, const std::string& rel, const NoteBase& base) {
  const auto gone = [] { return fail("a nota mudou fora do Quorvelle: foi apagada ou movida"); };
  const auto changed = [] {
    return fail("a nota mudou fora do Quorvelle; recarregue antes de salvar para não perder nada");
  };
  int err = 0;
  auto place = open_place(root, rel, false, &err);
  if (!place) return err == ENOENT ? gone() : std::move(place).take_error();  // a folder on the way is gone too
  struct stat st;
  if (::fstatat(place->dir.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? gone() : fail(file_error(errno, rel));
  if (const int64_t* secs = std::get_if<int64_t>(&base)) {
    auto now = secs_of(st);
    return now && *now != *secs ? changed() : Result<void>{};
  }
  Fd fd(::openat(place->dir.get(), place->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return errno == ENOENT ? gone() : fail(file_error(errno, rel));
  auto bytes = read_bytes(fd.get(), std::nullopt);
  if (!bytes) return std::move(bytes).take_error();
  return note_version(*bytes) == std::get<std::string>(base) ? Result<void>{} : changed();
}

}  // namespace

Result<NoteSaved> note_file_save(const fs::path& root, std::string_view path, std::string_view content,
                                 const std::optional<NoteBase>& base) {
  auto norm = note_path_check(path);
  if (!norm) return std::move(norm).take_error();
  if (content.size() > note_max_bytes) return fail(std::string(too_big));
  if (base) TRY(note_unchanged(root, *norm, *base));

  auto place = open_place(root, *norm, true);
  if (!place) return std::move(place).take_error();
  // A link as the note would be replaced by a plain file, parting it from what it linked.
  if (struct stat st;
      ::fstatat(place->dir.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    return fail(file_error(ELOOP, *norm));
  // The note as it is now: the save keeps its permissions and its line ends (an editor's text box
  // hands every line back with "\n").
  std::optional<mode_t> mode;
  std::string text(content);
  if (Fd old(::openat(place->dir.get(), place->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      old.ok()) {
    struct stat st;
    if (::fstat(old.get(), &st) == 0 && S_ISREG(st.st_mode)) {
      mode = st.st_mode & 0777;
      if (content.find('\r') == std::string_view::npos && static_cast<uint64_t>(st.st_size) <= 2 * note_max_bytes) {
        auto before = read_fd(old.get(), 2 * note_max_bytes);
        if (before) text = note_line_ends_kept(*before, content);
      }
    }
  }
  if (text.size() > note_max_bytes) return fail(std::string(too_big));
  const std::string tmp = temporary_name(place->name);
  TRY(write_temporary(*place, tmp, text, *norm, mode));
  test_crash_point("note-temp-written");
  if (::renameat(place->dir.get(), tmp.c_str(), place->dir.get(), place->name.c_str()) != 0) {
    int err = errno;
    ::unlinkat(place->dir.get(), tmp.c_str(), 0);
    if (err == EISDIR || err == ENOTEMPTY || err == EEXIST) return fail(file_error(EISDIR, *norm));
    return fail("não deu para pôr a nota " + text_in_message(*norm) + " no lugar: " + sys_error_text(err) +
                " (a nota ficou como estava)");
  }
  sync_dir(place->dir.get());
  struct stat st;
  if (::fstatat(place->dir.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !secs_of(st))
    return fail("não deu para ler a nota salva");
  return NoteSaved{*secs_of(st), note_version(text)};
}

Result<void> note_file_create(const fs::path& root, std::string_view path, std::string_view content) {
  auto norm = note_path_check(path);
  if (!norm) return std::move(norm).take_error();
  if (content.size() > note_max_bytes) return fail(std::string(too_big));
  auto place = open_place(root, *norm, true);
  if (!place) return std::move(place).take_error();
  const std::string exists = "já existe uma nota em " + std::string(path);
  if (entry_exists(*place)) return fail(exists);

  const int dir = place->dir.get();
  const char* name = place->name.c_str();
  const std::string tmp = temporary_name(place->name);
  TRY(write_temporary(*place, tmp, content, *norm));
  auto drop_tmp = [&] { ::unlinkat(dir, tmp.c_str(), 0); };

  // Into place only while the name is free: an atomic no-replace rename, else a hard link, else
  // (file systems with neither) an exclusive create that removes its own partial file.
  if (::renameat2(dir, tmp.c_str(), dir, name, RENAME_NOREPLACE) == 0) {
    sync_dir(dir);
    return {};
  }
  int err = errno;
  if (err == EEXIST) {
    drop_tmp();
    return fail(exists);
  }
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP && err != EOPNOTSUPP) {
    drop_tmp();
    return fail(sys_error(err));
  }
  if (::linkat(dir, tmp.c_str(), dir, name, 0) == 0) {
    drop_tmp();
    sync_dir(dir);
    return {};
  }
  err = errno;
  drop_tmp();
  if (err == EEXIST) return fail(exists);
  Fd fd(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.ok()) return fail(errno == EEXIST ? exists : sys_error(errno));
  auto written = write_all(fd.get(), content);
  if (written && ::fsync(fd.get()) != 0) written = fail(sys_error(errno));
  if (written && fd.close_checked() != 0) written = fail(sys_error(errno));
  if (!written) {
    ::unlinkat(dir, name, 0);
    return written;
  }
  sync_dir(dir);
  return {};
}

namespace {

// A save's own temporary name: "." + a note's file name + ".quorvelle-tmp".
bool is_temporary_name(std::string_view name) {
  constexpr std::string_view tail = ".quorvelle-tmp";
  if (!name.starts_with('.') || !name.ends_with(tail)) return false;
  std::string_view note = name.substr(1, name.size() - 1 - tail.size());
  return note.size() > 3 && ends_with_ci(note, ".md");
}

// Removes the temporaries below the open folder `dirfd` (taken over and closed); links are
// never followed, hidden folders hold no notes. Adds to `removed`.
void temporaries_remove(int dirfd, size_t depth, size_t& removed) {
  DIR* dir = ::fdopendir(dirfd);
  if (!dir) {
    ::close(dirfd);
    return;
  }
  const int fd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && is_temporary_name(name)) {
      if (::unlinkat(fd, e->d_name, 0) == 0) ++removed;
    } else if (S_ISDIR(st.st_mode) && !name.starts_with('.') && depth < 64) {
      int sub = ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) temporaries_remove(sub, depth + 1, removed);
    }
  }
  ::closedir(dir);
}

}  // namespace

size_t note_temporaries_remove(const fs::path& root) {
  size_t removed = 0;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) temporaries_remove(fd, 0, removed);
  return removed;
}

// --- reading and saving: commands ---

void to_json(OJson& j, const NoteDoc& d) {
  j = OJson::object();
  j["path"] = d.path;
  j["title"] = d.title;
  j["content"] = d.content;
  OJson links = OJson::array();
  for (const auto& [path, title] : d.backlinks) links.push_back(OJson::array({path, title}));
  j["backlinks"] = std::move(links);
  j["mtime"] = d.mtime;
  j["backlinks_total"] = d.backlinks_total;
  j["version"] = d.version;
}

namespace {

// Every indexed note as (path, title), in the statement's order; unreadable rows are left out and
// a failed step ends the list.
Result<std::vector<NoteRef>> note_refs(sqlite3* conn, const char* sql, std::vector<int64_t>* ids = nullptr) {
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  std::vector<NoteRef> out;
  const int first = ids ? 1 : 0;
  while (s.step()) {
    if (s.is_null(first) || s.is_null(first + 1) || (ids && s.is_null(0))) continue;
    if (ids) ids->push_back(s.int64(0));
    out.push_back({s.text(first), s.text(first + 1)});
  }
  return out;
}

// The connected folder, read under a short hold of the lock.
Result<VaultSettings> connected_folder(AppDb& db) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return vault_settings_read(g->conn());
}

}  // namespace

namespace {

// The notes other than `path` holding a link that the link rule resolves to it, by title then
// path: the first 50 into `doc`, and their number. Requires db_lock held by the caller.
Result<void> backlinks_find(sqlite3* conn, const std::string& path, NoteDoc& doc) {
  // Every link is resolved by the one rule: a target is looked at once, however many notes hold it.
  auto notes = note_refs(conn, "SELECT path, title FROM notes");
  if (!notes) return std::move(notes).take_error();
  const LinkTable table = link_table_build(*notes);
  Stmt links(conn,
             "SELECT DISTINCT n.path, n.title, l.target FROM note_links l JOIN notes n ON n.id = l.note_id "
             "WHERE n.path <> ?1");
  if (!links.ok()) return fail(links.error());
  links.bind(1, path);
  std::unordered_map<std::string, bool> lands_here;
  std::set<std::pair<std::string, std::string>> from;  // (title, path)
  while (links.step()) {
    if (links.is_null(0) || links.is_null(1) || links.is_null(2)) continue;
    std::string target = links.text(2);
    auto it = lands_here.find(target);
    if (it == lands_here.end()) {
      auto at = link_table_lookup(table, target);
      it = lands_here.emplace(std::move(target), at && (*notes)[*at].path == path).first;
    }
    if (it->second) from.emplace(links.text(1), links.text(0));
  }
  if (links.failed()) return fail(links.error());
  doc.backlinks_total = from.size();
  for (const auto& [source_title, source] : from) {
    if (doc.backlinks.size() == 50) break;
    doc.backlinks.emplace_back(source, source_title);
  }
  return {};
}

}  // namespace

Result<NoteDoc> brain_read(AppDb& db, const std::string& path) {
  NoteDoc doc;
  doc.path = path;
  fs::path root;
  bool indexed = false;
  {
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    auto vault = vault_settings_read(g->conn());
    if (!vault) return std::move(vault).take_error();
    root = vault->path;
    if (!note_read_path_ok(path)) return fail("caminho inválido");
    Stmt title(g->conn(), "SELECT title FROM notes WHERE path = ?1");
    if (!title.ok()) return fail(title.error());
    title.bind(1, path);
    if (title.step()) {
      indexed = true;
      doc.title = title.text(0);
      TRY(backlinks_find(g->conn(), path, doc));
    } else if (title.failed()) {
      return fail(title.error());
    }
  }
  // The file is read without the lock.
  if (!indexed) {
    // A link may lead to a file the index passed over as no UTF-8 text or too large, or an old
    // address to a note deleted since: say which.
    auto probe = note_file_read(root, path, note_max_bytes);
    const bool known = !probe && (probe.error() == not_utf8 || probe.error() == too_big || probe.error() == note_gone);
    return fail(known ? probe.error() : "nota não está no índice");
  }
  auto content = note_file_read(root, path);
  if (!content) return std::move(content).take_error();
  doc.content = std::move(*content);
  doc.mtime = note_file_mtime(root, path);
  doc.version = note_version(doc.content);
  return doc;
}

Result<NoteSaved> note_write(AppDb& db, const std::string& path, const std::string& content,
                             const std::optional<int64_t>& base, const std::optional<std::string>& version) {
  auto vault = connected_folder(db);
  if (!vault) return std::move(vault).take_error();
  std::optional<NoteBase> against;
  if (version)
    against = *version;
  else if (base)
    against = *base;
  auto saved = note_file_save(vault->path, path, content, against);
  if (!saved) return saved;
  // The file is saved: that is the answer. The next scan catches up with an index that failed now.
  if (auto scan = index_scan(db); !scan)
    logger("app_lib")->warn("nota salva, mas o índice não foi atualizado: {}", scan.error());
  return saved;
}

Result<void> note_create(AppDb& db, const std::string& path, const std::string& content) {
  auto vault = connected_folder(db);
  if (!vault) return std::move(vault).take_error();
  TRY(note_file_create(vault->path, path, content));
  auto scan = index_scan(db);
  if (!scan) return std::move(scan).take_error();
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  return audit_write(g->conn(), "note.create", Json{{"path", path}});
}

// --- daily notes ---

Result<DailyNote> note_daily_ensure(const fs::path& root, std::string_view day) {
  if (!date_ymd_check(day)) return fail("data no formato AAAA-MM-DD");
  DailyNote note{"diario/" + std::string(day) + ".md", false};
  if (auto place = open_place(root, note.path, false); place && entry_exists(*place)) return note;

  std::optional<std::string> text;
  for (std::string_view place : {"referencias/modelos/diario.md", "modelos/diario.md", "templates/diario.md"}) {
    auto t = note_file_read(root, place);
    if (!t) continue;
    text = replace_all(replace_all(std::move(*t), "{{date}}", day), "{{title}}", day);
    break;
  }
  if (!text) text = "# " + std::string(day) + "\n\n## O que fiz\n\n## O que decidi\n\n## Para lembrar\n";
  TRY(note_file_create(root, note.path, *text));
  note.created = true;
  return note;
}

Result<std::string> note_daily(AppDb& db, const std::string& day) {
  auto vault = connected_folder(db);
  if (!vault) return std::move(vault).take_error();
  auto note = note_daily_ensure(vault->path, day);
  if (!note) return std::move(note).take_error();
  if (note->created) {
    auto scan = index_scan(db);
    if (!scan) return std::move(scan).take_error();
  }
  return note->path;
}

// --- wiki links in memory ---

namespace {

std::string_view strip_md_any_case(std::string_view s) {
  while (ends_with_ci(s, ".md")) s.remove_suffix(3);
  return s;
}

// A target as the link rule reads it: trimmed, "\" as "/", in normal form C, and for notes
// without its trailing ".md".
std::string target_spelling(std::string_view target, bool note) {
  std::string key = nfc(backslashes_to_slashes(trim_unicode_space(target)));
  return note ? std::string(strip_md_any_case(key)) : key;
}

// Positions 0..n-1 by path: shortest first, then in byte order.
std::vector<size_t> shortest_first(size_t n, const std::function<const std::string&(size_t)>& path_of) {
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const std::string &pa = path_of(a), &pb = path_of(b);
    return pa.size() != pb.size() ? pa.size() < pb.size() : pa < pb;
  });
  return order;
}

// Puts `spelling` as written and without case into `keys`, each only where no earlier (so
// shorter) path holds it.
void add_key(LinkKeys& keys, const std::string& spelling, size_t i) {
  keys.exact.try_emplace(spelling, i);
  keys.caseless.try_emplace(caseless(spelling), i);
}

// A path's key and each of its ends after a "/".
void add_path_keys(LinkKeys& by_path, LinkKeys& by_tail, const std::string& key, size_t i) {
  for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
    add_key(by_tail, key.substr(slash + 1), i);
  add_key(by_path, key, i);
}

// The first step of `steps` that holds the spelling, as written before without case.
std::optional<size_t> keys_lookup(std::initializer_list<const LinkKeys*> steps, const std::string& spelling) {
  if (spelling.empty()) return std::nullopt;
  const std::string folded = caseless(spelling);
  for (const LinkKeys* keys : steps) {
    if (auto it = keys->exact.find(spelling); it != keys->exact.end()) return it->second;
    if (auto it = keys->caseless.find(folded); it != keys->caseless.end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace

LinkTable link_table_build(const std::vector<NoteRef>& notes) {
  LinkTable table;
  for (size_t i : shortest_first(notes.size(), [&](size_t k) -> const std::string& { return notes[k].path; })) {
    add_path_keys(table.by_path, table.by_tail, std::string(strip_md_any_case(nfc(notes[i].path))), i);
    add_key(table.by_title, nfc(notes[i].title), i);
  }
  return table;
}

std::optional<size_t> link_table_lookup(const LinkTable& table, std::string_view target) {
  return keys_lookup({&table.by_path, &table.by_tail, &table.by_title}, target_spelling(target, true));
}

FileTable file_table_build(const std::vector<std::string>& paths) {
  FileTable table;
  for (const auto& path : paths) {
    if (ends_with_ci(path, ".md"))
      table.notes.push_back({path, {}});
    else
      table.paths.push_back(path);
  }
  table.note_keys = link_table_build(table.notes);
  for (size_t i : shortest_first(table.paths.size(), [&](size_t k) -> const std::string& { return table.paths[k]; }))
    add_path_keys(table.by_path, table.by_tail, nfc(table.paths[i]), i);
  return table;
}

std::optional<std::string> file_table_lookup(const FileTable& table, std::string_view target) {
  if (auto note = keys_lookup({&table.note_keys.by_path, &table.note_keys.by_tail}, target_spelling(target, true)))
    return table.notes[*note].path;
  auto at = keys_lookup({&table.by_path, &table.by_tail}, target_spelling(target, false));
  return at ? std::optional<std::string>(table.paths[*at]) : std::nullopt;
}

// --- note list, graph and links ---

void to_json(OJson& j, const NoteListItem& n) {
  j = OJson::object();
  j["path"] = n.path;
  j["title"] = n.title;
  j["mtime"] = n.mtime;
}

void write_json(const NoteGraph& g, std::string& out) {
  out.reserve(out.size() + 24 + g.nodes.size() * 64 + g.edges.size() * 12);
  out += "{\"nodes\":[";
  for (size_t i = 0; i < g.nodes.size(); ++i) {
    if (i) out += ',';
    out += '[';
    text_json(out, g.nodes[i].first);
    out += ',';
    text_json(out, g.nodes[i].second);
    out += ']';
  }
  out += "],\"edges\":[";
  for (size_t i = 0; i < g.edges.size(); ++i) {
    if (i) out += ',';
    out += '[';
    number_json(out, static_cast<int64_t>(g.edges[i].first));
    out += ',';
    number_json(out, static_cast<int64_t>(g.edges[i].second));
    out += ']';
  }
  out += "]}";
}

void to_json(OJson& j, const PluginReport& r) {
  j = OJson::object();
  j["notes"] = r.notes;
  j["canvas"] = r.canvas;
}

Result<int> note_folder_open(const fs::path& root, std::string_view rel) {
  std::vector<std::string> parts;
  if (!split_rel(rel, parts)) return fail(rel_path_error(rel));
  auto dir = open_dirs(root, parts, true);
  if (!dir) return std::move(dir).take_error();
  return dir->release();
}

Result<std::vector<NoteListItem>> notes_list(AppDb& db) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  Stmt s(g->conn(), "SELECT path, title, mtime FROM notes ORDER BY lower(path)");
  if (!s.ok()) return fail(s.error());
  std::vector<NoteListItem> out;
  while (s.step()) {
    if (s.is_null(0) || s.is_null(1) || s.is_null(2)) continue;
    out.push_back({s.text(0), s.text(1), s.int64(2)});
  }
  return out;
}

Result<NoteGraph> notes_graph(AppDb& db) {
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  std::vector<int64_t> ids;
  auto notes = note_refs(g->conn(), "SELECT id, path, title FROM notes ORDER BY id", &ids);
  if (!notes) return std::move(notes).take_error();
  std::unordered_map<int64_t, size_t> node_of;
  node_of.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) node_of.emplace(ids[i], i);
  LinkTable table = link_table_build(*notes);

  NoteGraph graph;
  Stmt links(g->conn(), "SELECT note_id, target FROM note_links");
  if (!links.ok()) return fail(links.error());
  // Most links name a note that others name too: each distinct target is resolved once.
  std::unordered_map<std::string, std::optional<size_t>> resolved;
  std::unordered_set<uint64_t> seen;
  while (links.step()) {
    if (links.is_null(0) || links.is_null(1)) continue;
    auto from = node_of.find(links.int64(0));
    if (from == node_of.end()) continue;
    std::string target = links.text(1);
    auto at = resolved.find(target);
    if (at == resolved.end()) {
      auto to = link_table_lookup(table, target);
      at = resolved.emplace(std::move(target), to).first;
    }
    const std::optional<size_t> to = at->second;
    if (!to || *to == from->second) continue;
    const uint64_t lo = std::min(from->second, *to), hi = std::max(from->second, *to);
    if (!seen.insert(lo << 32 | hi).second) continue;
    graph.edges.emplace_back(from->second, *to);
  }
  graph.nodes.reserve(notes->size());
  for (auto& n : *notes) graph.nodes.emplace_back(std::move(n.path), std::move(n.title));
  return graph;
}

Result<std::vector<OutgoingLink>> note_links(AppDb& db, const std::string& path) {
  std::vector<NoteRef> notes;
  std::vector<std::string> targets;
  std::optional<VaultSettings> vault;
  {
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    auto refs = note_refs(g->conn(), "SELECT path, title FROM notes");
    if (!refs) return std::move(refs).take_error();
    notes = std::move(*refs);
    Stmt s(g->conn(), "SELECT DISTINCT l.target FROM note_links l JOIN notes n ON n.id = l.note_id WHERE n.path = ?1");
    if (!s.ok()) return fail(s.error());
    s.bind(1, path);
    while (s.step())
      if (!s.is_null(0)) targets.push_back(s.text(0));
    if (auto v = vault_settings_read(g->conn())) vault = std::move(*v);
  }
  const LinkTable table = link_table_build(notes);
  std::optional<FileTable> files;  // walked for the first target that names no note
  std::vector<OutgoingLink> out;
  for (auto& target : targets) {
    std::optional<std::string> found;
    if (auto at = link_table_lookup(table, target)) {
      found = notes[*at].path;
    } else if (vault) {
      if (!files) files = file_table_build(vault_files(vault->path, vault->sensitive));
      found = file_table_lookup(*files, target);
    }
    out.emplace_back(std::move(target), std::move(found));
  }
  return out;
}

bool plugin_block_detect(std::string_view text) {
  for (size_t pos = 0; pos <= text.size();) {
    size_t nl = text.find('\n', pos);
    std::string_view line = nl == std::string_view::npos ? text.substr(pos) : text.substr(pos, nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    line = trim_start(line);
    // The markers are short: the start of the line decides, cut on a character boundary.
    size_t cut = std::min<size_t>(line.size(), 64);
    while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
    std::string low = lower_full(utf8_lossy(line.substr(0, cut)));
    for (std::string_view marker : {"```dataview", "```tasks", "```excalidraw", "excalidraw-plugin:"})
      if (low.starts_with(marker)) return true;
  }
  return false;
}

void canvas_count(const fs::path& folder, uint64_t& counter, int depth) {
  if (depth > 12) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code e2;
    auto st = it->symlink_status(e2);
    if (e2) continue;
    if (fs::is_directory(st))
      canvas_count(it->path(), counter, depth + 1);
    else if (ends_with_ci(name, ".canvas"))
      ++counter;
  }
}

Result<PluginReport> notes_plugins(AppDb& db) {
  fs::path root;
  std::vector<std::string> paths;
  {
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    auto vault = vault_settings_read(g->conn());
    if (!vault) return std::move(vault).take_error();
    root = vault->path;
    Stmt s(g->conn(), "SELECT path FROM notes ORDER BY lower(path)");
    if (!s.ok()) return fail(s.error());
    while (s.step())
      if (!s.is_null(0)) paths.push_back(s.text(0));
  }
  // Files are read and the folder walked without the lock.
  PluginReport report;
  for (auto& path : paths) {
    auto text = note_file_read(root, path);
    if (text && plugin_block_detect(*text)) report.notes.push_back(std::move(path));
  }
  canvas_count(root, report.canvas, 0);
  return report;
}

// --- knowledge-base folder ---

void to_json(OJson& j, const VaultCreated& v) {
  j = OJson::object();
  j["root"] = v.root;
  j["dirs"] = v.dirs;
  j["files"] = v.files;
}

void to_json(OJson& j, const VaultCheck& v) {
  j = OJson::object();
  j["exists"] = v.exists;
  j["obsidian"] = v.obsidian;
  j["notes"] = v.notes;
  j["capped"] = v.capped;
}

Result<std::string> vault_root_check(std::string_view root) {
  std::string path = trim_unicode_space(root);
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
    return fail(std::string(not_absolute));
  std::error_code ec;
  auto st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return path;  // missing: it will be created
  if (!fs::is_directory(st)) return fail("já existe um arquivo com esse nome");
  fs::directory_iterator it(path, ec);
  if (ec) return fail(ec.message());
  if (it != fs::directory_iterator()) return fail("a pasta já tem arquivos; escolha uma pasta vazia ou um nome novo");
  return path;
}

Result<std::string> vault_rel_path_check(std::string_view text) {
  if (text.empty() || text.find(':') != std::string_view::npos || text.find('\0') != std::string_view::npos ||
      text.size() > 240 || text.front() == '/' || text.front() == '\\')
    return fail(rel_path_error(text));
  std::string norm = backslashes_to_slashes(text);
  bool first = true;
  for (size_t start = 0; start <= norm.size();) {
    size_t end = norm.find('/', start);
    if (end == std::string::npos) end = norm.size();
    std::string_view part = std::string_view(norm).substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part == ".." || (part == "." && first)) return fail(rel_path_error(text));
    first = false;
  }
  return norm;
}

Result<VaultCreated> vault_create(std::string_view root, const std::vector<std::string>& dirs,
                                  const std::vector<BrainFile>& files) {
  auto folder = vault_root_check(root);
  if (!folder) return std::move(folder).take_error();
  std::vector<std::vector<std::string>> dir_parts;
  for (const auto& d : dirs) {
    auto rel = vault_rel_path_check(d);
    if (!rel) return std::move(rel).take_error();
    std::vector<std::string> parts;
    if (!split_rel(*rel, parts)) return fail(rel_path_error(d));
    dir_parts.push_back(std::move(parts));
  }
  std::vector<std::string> file_rels;
  for (const auto& f : files) {
    auto rel = vault_rel_path_check(f.path);
    if (!rel) return std::move(rel).take_error();
    std::vector<std::string> parts;
    if (!split_rel(*rel, parts)) return fail(rel_path_error(f.path));
    std::string ext = extension_of(parts.back());
    if (!(ext == "md" || (ext == "json" && parts.size() > 1 && parts.front() == ".obsidian")))
      return fail("tipo de arquivo não permitido: " + text_in_message(f.path));
    file_rels.push_back(std::move(*rel));
  }

  TRY(folders_create(*folder, 0755));
  for (const auto& parts : dir_parts) {
    auto dir = open_dirs(*folder, parts, true);
    if (!dir) return std::move(dir).take_error();
  }
  for (size_t i = 0; i < files.size(); ++i) {
    auto place = open_place(*folder, file_rels[i], true);
    if (!place) return std::move(place).take_error();
    Fd fd(::openat(place->dir.get(), place->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.ok()) return fail(text_in_message(files[i].path) + ": " + sys_error(errno));
    TRY(write_all(fd.get(), files[i].content));
    if (fd.close_checked() != 0) return fail(sys_error(errno));
  }
  return VaultCreated{*folder, dirs.size(), files.size()};
}

Result<void> brain_check_root(const std::string& root) {
  auto r = vault_root_check(root);
  if (!r) return std::move(r).take_error();
  return {};
}

Result<VaultCreated> brain_create(AppDb& db, const std::string& root, const std::vector<std::string>& dirs,
                                  const std::vector<BrainFile>& files) {
  auto made = vault_create(root, dirs, files);
  if (!made) return made;
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  TRY(setting_put(g->conn(), "vault.path", Json(made->root)));
  TRY(audit_write(g->conn(), "brain.create", Json{{"dirs", made->dirs}, {"files", made->files}, {"root", made->root}}));
  return made;
}

Result<VaultCheck> vault_check(const std::string& path) {
  VaultCheck out;
  fs::path folder = trim_unicode_space(path);
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return out;
  uint64_t count = 0;
  (void)vault_count_notes(folder, count);  // an unlistable folder counts nothing
  out.exists = true;
  out.obsidian = fs::is_directory(folder / ".obsidian", ec);
  out.notes = count;
  out.capped = count >= vault_count_cap;
  return out;
}
