/*
 * Turns device records into sealed text files and back, and works out from them which computers of
 * a set count. Writing goes from device_json through aead_seal and Base64 to file_write_replace;
 * device_open takes those steps in reverse and drops a file at the first one that fails. The list
 * this gives feeds the choice of removed, active and arriving computers. Nothing is cached, so
 * each listing reads the folder again.
 */
#include "business/sync/devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "business/cloud/file.h"
#include "business/cloud/keys.h"
#include "business/sync/state.h"
#include "common/base64.h"
#include "common/files.h"
#include "common/json_strict.h"
#include "common/text.h"

namespace fs = std::filesystem;

// device_json writes these key names a second time by hand. A key renamed here alone would be
// skipped on reading, and as no key is required the field would keep its default without an error.
template <>
struct JsonShape<Device> {
  static constexpr std::array<std::string_view, 8> keys = {"id",        "name",     "pairedAt", "open",
                                                           "heartbeat", "released", "revoked",  "baseFile"};
  static constexpr auto members =
      std::make_tuple(&Device::id, &Device::name, &Device::paired_at, &Device::open, &Device::heartbeat,
                      &Device::released, &Device::revoked, &Device::base_file);
  static constexpr bool object_only = true;
};

template <>
struct JsonShape<PairFile> {
  static constexpr std::array<std::string_view, 4> keys = {"set", "expires", "by", "wrap"};
  static constexpr auto members = std::make_tuple(&PairFile::set, &PairFile::expires, &PairFile::by, &PairFile::wrap);
  static constexpr std::array<bool, 4> required = {true, true, true, true};
  static constexpr bool object_only = true;
};

namespace {

constexpr std::string_view device_ending = ".qdev";
// A device file is a few hundred bytes; anything far larger is not one.
constexpr size_t device_file_max = 1 << 20;

std::string device_prefix(std::string_view set) { return "quorvelle-" + std::string(set) + "-dev-"; }

// The set goes in as associated data, so a file sealed for another set does not open here, even
// under the same key and a changed name.
std::optional<Device> device_open(const fs::path& path, std::string_view set, std::string_view key) {
  auto text = sync_folder_file_read(path, device_file_max);
  if (!text || !utf8_valid(*text)) return std::nullopt;
  auto sealed = base64_decode(trim_unicode_space(*text));
  if (!sealed) return std::nullopt;
  auto plain = aead_open(key, *sealed, set);
  if (!plain) return std::nullopt;
  auto d = device_parse(*plain);
  if (!d) return std::nullopt;
  return std::move(*d);
}

// The frame, the Meta and a length that holds the whole sealed body: magic and length (12), the
// header, then nonce (12), the database and the tag (16).
bool version_whole(const fs::path& file, std::string_view key) {
  auto checked = cloud_file_check(file);
  if (!checked) return false;
  auto meta = cloud_header_read(checked->header, key);
  // A negative length would wrap in the unsigned sum below: -28 would cancel the nonce and the tag
  // and match a file that ends after its header.
  if (!meta || meta->bytes < 0) return false;
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  // With a header of 200 bytes and a database of 4096, the file must have exactly 12 + 200 + 28 +
  // 4096 = 4336 bytes; a longer one fails as a shorter one does.
  return !ec && size == 12 + checked->raw.size() + 28 + static_cast<uintmax_t>(meta->bytes);
}

}  // namespace

std::optional<std::string> sync_folder_file_read(const fs::path& path, size_t max) {
  // A look first, so that nothing but a regular file is ever opened in the common case.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) <= max) {
    std::string text;
    char chunk[4096];
    bool whole = true;
    for (;;) {
      const ssize_t r = ::read(fd, chunk, sizeof chunk);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        // Zero is the end of the file; a negative result is a read error, and the part read so far
        // is then thrown away.
        whole = r == 0;
        break;
      }
      text.append(chunk, static_cast<size_t>(r));
      // A file that grows past the bound while it is read is no more one of ours than a larger one.
      if (text.size() > max) {
        whole = false;
        break;
      }
    }
    // An empty file gives an empty string, not none.
    if (whole) out = std::move(text);
  }
  ::close(fd);
  return out;
}

std::string device_json(const Device& d) {
  OJson j = OJson::object();
  j["id"] = d.id;
  j["name"] = d.name;
  j["pairedAt"] = d.paired_at;
  j["open"] = d.open;
  j["heartbeat"] = d.heartbeat;
  j["released"] = d.released;
  j["revoked"] = d.revoked;
  j["baseFile"] = d.base_file;
  return j.dump();
}

std::string pair_file_json(const PairFile& p) {
  OJson j = OJson::object();
  j["set"] = p.set;
  j["expires"] = p.expires;
  j["by"] = p.by;
  j["wrap"] = p.wrap;
  return j.dump();
}

Result<Device> device_parse(std::string_view text) { return json_record_parse<Device>(text); }

Result<PairFile> pair_file_parse(std::string_view text) { return json_record_parse<PairFile>(text); }

std::string sync_device_file_name(std::string_view set, std::string_view id) {
  return device_prefix(set) + std::string(id) + std::string(device_ending);
}

std::string sync_pair_file_name(std::string_view set) { return "quorvelle-" + std::string(set) + "-pair.qpair"; }

std::vector<Device> sync_devices_list(const fs::path& folder, std::string_view set, std::string_view key) {
  const std::string prefix = device_prefix(set);
  std::vector<Device> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!utf8_valid(name) || name.size() < prefix.size() || !name.starts_with(prefix) || !name.ends_with(device_ending))
      continue;
    // A copy the folder's client made ("… (conflicted copy).qdev", another case) is no computer:
    // each counts once, by the id inside, under exactly its own name.
    auto d = device_open(it->path(), set, key);
    if (!d || name != sync_device_file_name(set, d->id)) continue;
    out.push_back(std::move(*d));
  }
  // The pairing times are compared as text, and equal ones fall back to the id, so the result does
  // not depend on the order in which the folder lists its files.
  std::stable_sort(out.begin(), out.end(), [](const Device& a, const Device& b) {
    if (a.paired_at != b.paired_at) return a.paired_at < b.paired_at;
    return a.id < b.id;
  });
  return out;
}

Result<void> sync_device_write(const fs::path& folder, std::string_view set, std::string_view key, const Device& d) {
  auto sealed = aead_seal(key, device_json(d), set);
  if (!sealed) return std::move(sealed).take_error();
  return file_write_replace(folder / sync_device_file_name(set, d.id), base64_encode(*sealed));
}

// Two passes, since a computer may be named by one that comes later in the list. If A names B and
// B names C, only B is removed: B is named itself, so its word on C does not count. If A and B
// name each other, neither is removed. A computer that names itself loses its say in the same way
// and stays.
std::set<std::string> sync_revoked_ids(const std::vector<Device>& devices) {
  std::set<std::string> named;
  for (const auto& d : devices) named.insert(d.revoked.begin(), d.revoked.end());
  std::set<std::string> out;
  for (const auto& d : devices)
    if (!named.contains(d.id)) out.insert(d.revoked.begin(), d.revoked.end());
  return out;
}

std::vector<Device> sync_active_devices(const std::vector<Device>& devices) {
  const auto revoked = sync_revoked_ids(devices);
  std::vector<Device> out;
  for (const auto& d : devices)
    if (!revoked.contains(d.id)) out.push_back(d);
  return out;
}

std::optional<Device> sync_arriving_device(const std::vector<Device>& devices, std::string_view me,
                                           const fs::path& folder, std::string_view key) {
  for (const auto& d : sync_active_devices(devices)) {
    if (d.id == me || d.base_file.empty()) continue;
    const fs::path file = folder / d.base_file;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return d;
    // Without the key, presence is enough. With it, a file whose header cannot be read under the
    // key also counts as not arrived.
    if (!key.empty() && !version_whole(file, key)) return d;
  }
  return std::nullopt;
}

std::set<std::string> sync_base_files_in_use(sqlite3* conn, const fs::path& folder, std::string_view set,
                                             std::string_view key) {
  std::set<std::string> keep;
  // The whole list is walked, not only the active computers, so the version of a removed one is
  // spared as well.
  for (const auto& d : sync_devices_list(folder, set, key))
    if (!d.base_file.empty()) keep.insert(d.base_file);
  // This computer's version is also taken from its database, so it is spared even when its device
  // file is missing or does not open.
  const SyncState s = sync_state_read(conn);
  if (!s.base_file.empty()) keep.insert(s.base_file);
  return keep;
}
