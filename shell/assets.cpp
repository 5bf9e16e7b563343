/*
 * Finds embedded page files by path and keeps their decompressed bodies. A lookup binary-searches
 * the sorted catalogue, then uses the entry's index to pick its slot in a parallel array. The
 * first caller for an entry decodes it there while others asking for the same one wait.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "common/log.h"

namespace shell {

namespace {

// The decompressed form of one entry, made once.
struct Decoded {
  std::once_flag once;
  std::string body;
  bool ok = false;
};

Decoded* decoded_slots() {
  // Sized once, since a std::once_flag can be neither copied nor moved.
  static std::unique_ptr<Decoded[]> slots(new Decoded[catalogue::entry_count]);
  return slots.get();
}

void decode(const PackedAsset& entry, Decoded& out) {
  out.body.resize(entry.plain_size);
  // Goes in as the buffer's room and comes back as the bytes written, so a short stream fails the
  // check below.
  size_t size = entry.plain_size;
  auto r = BrotliDecoderDecompress(entry.stored_size, reinterpret_cast<const uint8_t*>(entry.stored), &size,
                                   reinterpret_cast<uint8_t*>(out.body.data()));
  out.ok = r == BROTLI_DECODER_RESULT_SUCCESS && size == entry.plain_size;
  if (!out.ok) {
    // Only a broken build gets here; the page then sees the entry as missing.
    logger("app_lib")->error("recurso embutido corrompido: {}", entry.path);
    out.body.clear();
  }
}

bool is_html(std::string_view content_type) { return content_type.rfind("text/html", 0) == 0; }

}  // namespace

std::optional<Asset> asset_find(std::string_view path) {
  const PackedAsset* begin = catalogue::entries;
  const PackedAsset* end = begin + catalogue::entry_count;
  // Yields the first path not below the wanted one: "/b" among "/a" and "/c" lands on "/c", hence
  // the equality test.
  auto it = std::lower_bound(begin, end, path, [](const PackedAsset& e, std::string_view p) { return e.path < p; });
  if (it == end || std::string_view(it->path) != path) return std::nullopt;
  Decoded& slot = decoded_slots()[it - begin];
  std::call_once(slot.once, [&] { decode(*it, slot); });
  // A failed decode is remembered, not retried.
  if (!slot.ok) return std::nullopt;
  return Asset{slot.body, it->content_type, is_html(it->content_type), {it->stored, it->stored_size}};
}

std::vector<std::string_view> asset_paths() {
  std::vector<std::string_view> out;
  out.reserve(catalogue::entry_count);
  for (size_t i = 0; i < catalogue::entry_count; ++i) out.emplace_back(catalogue::entries[i].path);
  return out;
}

std::string content_policy(std::string_view bridge_origin) {
  std::string policy =
      "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; font-src 'self'; "
      "connect-src 'self'";
  if (!bridge_origin.empty() && bridge_origin != "'self'") {
    policy += ' ';
    policy += bridge_origin;
  }
  return policy;
}

}  // namespace shell
