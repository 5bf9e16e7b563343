#include "business/cloud/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "business/cloud/keys.h"
#include "common/base64.h"
#include "common/files.h"
#include "common/json.h"
#include "common/json_strict.h"

template <>
struct JsonShape<Header> {
  static constexpr std::array<std::string_view, 5> keys = {"v", "set", "wrapPw", "wrapRk", "meta"};
  static constexpr auto members =
      std::make_tuple(&Header::v, &Header::set, &Header::wrap_pw, &Header::wrap_rk, &Header::meta);
  static constexpr std::array<bool, 5> required = {true, true, true, true, true};
};

template <>
struct JsonShape<Meta> {
  static constexpr std::array<std::string_view, 17> keys = {
      "at",        "device",    "schema",       "bytes",    "hash",     "projects", "openTasks", "doneTasks",
      "companies", "documents", "transactions", "hoursMin", "deviceId", "base",     "utc",       "chain",
      "writer"};
  static constexpr auto members =
      std::make_tuple(&Meta::at, &Meta::device, &Meta::schema, &Meta::bytes, &Meta::hash, &Meta::projects,
                      &Meta::open_tasks, &Meta::done_tasks, &Meta::companies, &Meta::documents, &Meta::transactions,
                      &Meta::hours_min, &Meta::device_id, &Meta::base, &Meta::utc, &Meta::chain, &Meta::writer);
};

namespace {

const std::string bad_file = "arquivo de backup inválido";

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  uint64_t size = 0;  // as the open file's fstat gave it
  Fd() = default;
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)), size(o.size) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to `n` bytes; fewer only at the end of the file. False on a read error.
bool read_upto(int fd, std::string& out, size_t n) {
  out.assign(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, out.data() + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += size_t(r);
  }
  out.resize(got);
  return true;
}

// Opens a regular file for reading, links followed. A FIFO or device is refused before it is
// opened, so that no open can wait on a writer; the open itself does not block either, and the
// opened file is checked again in case the name changed in between.
// `listed_regular`: the folder's listing already named it a regular file, links followed.
Result<Fd> open_regular(const std::filesystem::path& path, bool listed_regular = false) {
  struct stat st {};
  if (!listed_regular) {
    if (::stat(path.c_str(), &st) != 0) return fail(sys_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail(bad_file);
  }
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (f.fd < 0) return fail(sys_error_text(errno));
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(bad_file);
  f.size = static_cast<uint64_t>(st.st_size);
  // Reads may block again: of the flags F_SETFL changes, O_NONBLOCK is the only one it was opened with.
  ::fcntl(f.fd, F_SETFL, 0);
  return f;
}

uint32_t le32(std::string_view b) {
  return uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 | uint32_t(uint8_t(b[2])) << 16 |
         uint32_t(uint8_t(b[3])) << 24;
}

}  // namespace

std::string header_json(const Header& h) {
  OJson j = OJson::object();
  j["v"] = h.v;
  j["set"] = h.set;
  j["wrapPw"] = h.wrap_pw;
  j["wrapRk"] = h.wrap_rk;
  j["meta"] = h.meta;
  return json_write(j);
}

std::string meta_json(const Meta& m) {
  OJson j = OJson::object();
  j["at"] = m.at;
  j["device"] = m.device;
  j["schema"] = m.schema;
  j["bytes"] = m.bytes;
  j["hash"] = m.hash;
  j["projects"] = m.projects;
  j["openTasks"] = m.open_tasks;
  j["doneTasks"] = m.done_tasks;
  j["companies"] = m.companies;
  j["documents"] = m.documents;
  j["transactions"] = m.transactions;
  j["hoursMin"] = m.hours_min;
  j["deviceId"] = m.device_id;
  j["base"] = m.base;
  // Left out when empty, so a version written without sync reads as before.
  if (m.utc != 0) j["utc"] = m.utc;
  if (!m.chain.empty()) j["chain"] = m.chain;
  if (!m.writer.empty()) j["writer"] = m.writer;
  return json_write(j);
}

Result<Header> header_parse(std::string_view text) { return json_record_parse<Header>(text); }

Result<Meta> meta_parse(std::string_view text) { return json_record_parse<Meta>(text); }

Result<std::string> cloud_file_assemble(std::string_view plain, std::string_view set, std::string_view wrap_pw,
                                        std::string_view wrap_rk, const Meta& meta, std::string_view data_key) {
  auto sealed_meta = aead_seal(data_key, meta_json(meta), set);
  if (!sealed_meta) return std::move(sealed_meta).take_error();
  Header h{1, std::string(set), std::string(wrap_pw), std::string(wrap_rk), base64_encode(*sealed_meta)};
  std::string head = header_json(h);
  auto body = aead_seal(data_key, plain, head);
  if (!body) return std::move(body).take_error();
  std::string out(cloud_magic);
  uint32_t len = static_cast<uint32_t>(head.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>((len >> (8 * i)) & 0xff);
  out += head;
  out += *body;
  return out;
}

namespace {

Result<CheckedFile> file_check(const std::filesystem::path& path, bool listed_regular) {
  auto f = open_regular(path, listed_regular);
  if (!f) return std::move(f).take_error();
  // The start and, in most files, the whole header in one read; the rest of a longer header after.
  std::string start;
  if (!read_upto(f->fd, start, 4096) || start.size() < 12) return fail(bad_file);
  if (std::string_view(start).substr(0, 8) != cloud_magic) return fail("não é um backup do Quorvelle");
  uint32_t len = le32(std::string_view(start).substr(8, 4));
  if (len > cloud_header_max) return fail(bad_file);
  CheckedFile out;
  out.bytes = f->size;
  out.raw = start.substr(12, len);
  if (out.raw.size() < len && start.size() == 4096) {
    std::string rest;
    if (!read_upto(f->fd, rest, len - out.raw.size())) return fail("arquivo de backup incompleto");
    out.raw += rest;
  }
  if (out.raw.size() < len) return fail("arquivo de backup incompleto");
  auto h = header_parse(out.raw);
  if (!h) return fail(bad_file);
  out.header = std::move(*h);
  return out;
}

}  // namespace

Result<CheckedFile> cloud_file_check(const std::filesystem::path& path) { return file_check(path, false); }

Result<CheckedFile> cloud_file_check(const std::filesystem::directory_entry& entry) {
  // The type the listing keeps spares a look of its own; a link or an unknown type is looked up.
  std::error_code ec;
  const bool regular = entry.is_regular_file(ec);
  if (ec) return fail(ec.message());
  if (!regular) return fail(bad_file);
  return file_check(entry.path(), true);
}

std::optional<Meta> cloud_header_read(const Header& h, std::string_view data_key) {
  auto sealed = base64_decode(h.meta);
  if (!sealed) return std::nullopt;
  auto plain = aead_open(data_key, *sealed, h.set);
  if (!plain) return std::nullopt;
  auto m = meta_parse(*plain);
  if (!m) return std::nullopt;
  return std::move(*m);
}

namespace {

constexpr uint64_t seal_overhead = 12 + 16;  // nonce and tag

struct Framed {
  CheckedFile checked;
  Meta meta;
  Fd file;
  uint64_t body_at = 0, body_len = 0;
};

// The file checked, its Meta opened, and the file open again with its header read once more and
// found the same; the body is next to read. The body may not be longer than the database the
// Meta gives the length of, sealed.
Result<Framed> framed_open(const std::filesystem::path& path, std::string_view data_key) {
  auto checked = cloud_file_check(path);
  if (!checked) return std::move(checked).take_error();
  auto f = open_regular(path);
  if (!f) return std::move(f).take_error();
  // The header as this read has it: the body must open with these very bytes.
  const uint64_t body_at = 12 + checked->raw.size();
  std::string head;
  if (!read_upto(f->fd, head, body_at)) return fail(sys_error_text(errno));
  if (head.size() < body_at || std::string_view(head).substr(12) != checked->raw)
    return fail("o arquivo foi alterado ou está corrompido");
  auto meta = cloud_header_read(checked->header, data_key);
  if (!meta) return fail("chave errada para este backup");
  const uint64_t body_len = f->size - body_at;
  if (meta->bytes < 0 || body_len > static_cast<uint64_t>(meta->bytes) + seal_overhead)
    return fail("o arquivo foi alterado ou está corrompido");
  return Framed{std::move(*checked), std::move(*meta), std::move(*f), body_at, body_len};
}

}  // namespace

Result<OpenedFile> cloud_file_open(const std::filesystem::path& path, std::string_view data_key) {
  auto framed = framed_open(path, data_key);
  if (!framed) return std::move(framed).take_error();
  std::string body;
  try {
    if (!read_upto(framed->file.fd, body, static_cast<size_t>(framed->body_len))) return fail(sys_error_text(errno));
  } catch (const std::bad_alloc&) {
    return fail("memória insuficiente para abrir o backup");
  }
  auto plain = aead_open(data_key, body, framed->checked.raw);
  if (!plain) return fail("o arquivo foi alterado ou está corrompido");
  return OpenedFile{std::move(framed->checked.header), std::move(framed->meta), std::move(*plain)};
}

Result<VerifiedFile> cloud_file_verify(const std::filesystem::path& path, std::string_view data_key) {
  auto framed = framed_open(path, data_key);
  if (!framed) return std::move(framed).take_error();
  if (!aead_check_fd(data_key, framed->file.fd, framed->body_len, framed->checked.raw))
    return fail("o arquivo foi alterado ou está corrompido");
  return VerifiedFile{std::move(framed->checked.header), std::move(framed->meta)};
}
