#include "semantic.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "ai_local.h"
#include "common/sql.h"
#include "common/text.h"

namespace {

// Kept vectors per block: the scan computes this many similarities side by side, each still
// summed in index order, so the block layout changes the speed and never the result.
constexpr size_t lanes = 32;

constexpr float similarity_floor = 0.35f;
constexpr double fusion_k = 60.0;
constexpr size_t search_candidates = 40;
constexpr size_t retrieve_candidates = 20;
constexpr size_t snippet_chars = 220;
constexpr size_t embed_text_chars = 2000;
constexpr int64_t embed_batch = 24;

// The first `n` characters (Unicode scalar values) of UTF-8 text.
std::string first_chars(std::string_view s, size_t n) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto len = static_cast<int32_t>(s.size());
  int32_t i = 0;
  for (size_t count = 0; i < len && count < n; ++count) {
    UChar32 c;
    U8_NEXT(p, i, len, c);
    (void)c;
  }
  return std::string(s.substr(0, static_cast<size_t>(i)));
}

// A prepared statement for the BLOB column of chunk_vectors, which the shared Stmt does not
// bind or read.
class VecStmt {
 public:
  VecStmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) {
      error_ = sql_error(db);
      sqlite3_finalize(s_);
      s_ = nullptr;
    }
  }
  ~VecStmt() { sqlite3_finalize(s_); }
  VecStmt(const VecStmt&) = delete;
  VecStmt& operator=(const VecStmt&) = delete;

  bool ok() const { return s_ != nullptr; }
  const std::string& error() const { return error_; }
  bool failed() const { return !error_.empty(); }
  VecStmt& reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    error_.clear();
    return *this;
  }
  VecStmt& bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  VecStmt& bind(int i, std::string_view v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  VecStmt& bind_blob(int i, std::string_view v) {
    sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  bool step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) error_ = sql_error(db_);
    return false;
  }
  Result<void> run() {
    while (step()) {
    }
    if (failed()) return fail(error_);
    return {};
  }
  int64_t int64(int col) const { return sqlite3_column_int64(s_, col); }
  bool is_blob(int col) const { return sqlite3_column_type(s_, col) == SQLITE_BLOB; }
  // Valid until the next step or reset.
  std::string_view blob(int col) const {
    const void* p = sqlite3_column_blob(s_, col);
    const int n = sqlite3_column_bytes(s_, col);
    return p ? std::string_view(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string_view();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  std::string error_;
};

// --- the arithmetic of similarity ---
// Products and sums are rounded to single precision one by one, as the plain loop would: no
// fused multiply-add, no reordering.

#define QV_NO_CONTRACT __attribute__((optimize("fp-contract=off")))

QV_NO_CONTRACT float squared_norm(const float* v, size_t dim) {
  float s = 0.0f;
  for (size_t i = 0; i < dim; ++i) {
    const float p = v[i] * v[i];
    s += p;
  }
  return s;
}

// out[l] = Σ q[i] · block[i][l] for each of the block's lanes, summed in index order. Inlined
// into one copy per instruction set.
QV_NO_CONTRACT inline __attribute__((always_inline)) void block_dots_body(const float* q, const float* block,
                                                                          size_t dim, float* out) {
  float acc[lanes];
  for (size_t l = 0; l < lanes; ++l) acc[l] = 0.0f;
  for (size_t i = 0; i < dim; ++i) {
    const float qi = q[i];
    const float* row = block + i * lanes;
    for (size_t l = 0; l < lanes; ++l) acc[l] += qi * row[l];
  }
  for (size_t l = 0; l < lanes; ++l) out[l] = acc[l];
}

QV_NO_CONTRACT __attribute__((target("avx"))) void block_dots_avx(const float* q, const float* block, size_t dim,
                                                                  float* out) {
  block_dots_body(q, block, dim, out);
}

QV_NO_CONTRACT void block_dots_plain(const float* q, const float* block, size_t dim, float* out) {
  block_dots_body(q, block, dim, out);
}

using BlockDots = void (*)(const float*, const float*, size_t, float*);

BlockDots block_dots() {
  static const BlockDots chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? &block_dots_avx : &block_dots_plain;
  }();
  return chosen;
}

QV_NO_CONTRACT float cosine(float dot, float norm_v, float norm_q) {
  const float denominator = norm_v * norm_q;
  return dot / denominator;
}

// --- the in-memory copy of the vectors ---

// The vectors of one length, in blocks of `lanes` slots stored value-major:
// block[i * lanes + lane] is value i of that slot's vector.
struct Group {
  size_t dim = 0;
  std::vector<int64_t> ids;
  std::vector<float> norms;  // √(Σ v²) of each slot; 0 when the sum is 0
  std::vector<uint8_t> alive;
  std::vector<float*> blocks;  // each inside one of the arenas
  std::vector<std::unique_ptr<float[]>> arenas;
  size_t arena_free = 0;        // blocks still unused in the last arena
  float* next_block = nullptr;  // the first of them
  size_t dead = 0;

  // Blocks are carved from arenas that double up to 64 blocks, so the scan streams through few
  // long runs of memory while a small index stays small.
  static constexpr size_t arena_blocks_max = 64;

  size_t put(int64_t id, const float* v) {
    const size_t slot = ids.size();
    if (slot % lanes == 0 && dim > 0) {
      const size_t block_floats = dim * lanes;
      if (arena_free == 0) {
        arena_free = std::min(arena_blocks_max, std::max<size_t>(1, blocks.size()));
        arenas.emplace_back(new float[block_floats * arena_free]());
        next_block = arenas.back().get();
      }
      blocks.push_back(next_block);
      next_block += block_floats;
      --arena_free;
    }
    ids.push_back(id);
    norms.push_back(0.0f);
    alive.push_back(1);
    write(slot, v);
    return slot;
  }
  void write(size_t slot, const float* v) {
    float nv = squared_norm(v, dim);
    norms[slot] = nv == 0.0f ? 0.0f : std::sqrt(nv);
    if (dim == 0) return;
    float* block = blocks[slot / lanes];
    const size_t lane = slot % lanes;
    for (size_t i = 0; i < dim; ++i) block[i * lanes + lane] = v[i];
  }
  std::vector<float> read(size_t slot) const {
    std::vector<float> v(dim);
    const float* block = dim ? blocks[slot / lanes] : nullptr;
    for (size_t i = 0; i < dim; ++i) v[i] = block[i * lanes + slot % lanes];
    return v;
  }
};

struct Place {
  size_t dim;
  size_t slot;
};

// Where the database stood when the copy was last checked against it.
struct Stamp {
  int64_t changes = -1;         // rows this connection changed since it opened
  int64_t data_version = -1;    // moves when another connection commits
  int64_t schema_version = -1;  // moves with a restore over this connection, among others
  bool operator==(const Stamp&) const = default;
};

// The rows read per slice when the copy is filled without holding the lock throughout.
constexpr int64_t slice_rows = 4096;

struct VectorCache {
  std::map<size_t, Group> groups;  // by vector length
  std::unordered_map<int64_t, Place> where;
  int64_t rows = 0;         // rows of the model read so far, BLOB or not
  int64_t chunks = -1;      // rows of chunks at the last check
  int64_t chunks_top = -1;  // their highest id then
  bool complete = false;    // every row is read; otherwise those with a chunk id up to read_to
  int64_t read_to = 0;
  std::optional<Stamp> seen;  // none: nothing of the copy can be trusted

  void restart() {
    groups.clear();
    where.clear();
    rows = 0;
    chunks = chunks_top = -1;
    complete = false;
    read_to = 0;
    seen.reset();
  }
  void kill(int64_t id) {
    auto it = where.find(id);
    if (it == where.end()) return;
    Group& g = groups[it->second.dim];
    g.alive[it->second.slot] = 0;
    ++g.dead;
    where.erase(it);
  }
  void put(int64_t id, const float* v, size_t dim) {
    if (auto it = where.find(id); it != where.end()) {
      if (it->second.dim == dim) {
        groups[dim].write(it->second.slot, v);
        return;
      }
      kill(id);
    }
    Group& g = groups[dim];
    g.dim = dim;
    where[id] = Place{dim, g.put(id, v)};
  }
  // Whether a vector stored now for `id` belongs in the copy yet (a later slice reads it otherwise).
  bool covers(int64_t id) const { return complete || id <= read_to; }
  // Rebuilds a group without its dead slots once they are a quarter of it.
  void compact() {
    for (auto& [dim, g] : groups) {
      if (g.dead == 0 || g.dead * 4 < g.ids.size()) continue;
      Group fresh;
      fresh.dim = dim;
      for (size_t s = 0; s < g.ids.size(); ++s) {
        if (!g.alive[s]) continue;
        auto v = g.read(s);
        where[g.ids[s]] = Place{dim, fresh.put(g.ids[s], v.data())};
      }
      g = std::move(fresh);
    }
  }
};

constexpr const char* cache_name = "quorvelle.vector_cache";

VectorCache* cache_of(sqlite3* conn) { return static_cast<VectorCache*>(sqlite3_get_clientdata(conn, cache_name)); }

Result<VectorCache*> cache_made(sqlite3* conn) {
  if (VectorCache* c = cache_of(conn)) return c;
  auto* c = new VectorCache();
  if (sqlite3_set_clientdata(conn, cache_name, c, [](void* p) { delete static_cast<VectorCache*>(p); }) != SQLITE_OK) {
    delete c;
    return fail("sem memória para os vetores");
  }
  return c;
}

Result<int64_t> single_int(sqlite3* conn, const char* sql) {
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  if (!s.step()) return fail(s.failed() ? s.error() : "consulta sem resultado");
  return s.int64(0);
}

Result<Stamp> stamp_now(sqlite3* conn) {
  Stamp st;
  st.changes = sqlite3_total_changes64(conn);
  auto dv = single_int(conn, "PRAGMA data_version");
  if (!dv) return std::move(dv).take_error();
  auto sv = single_int(conn, "PRAGMA schema_version");
  if (!sv) return std::move(sv).take_error();
  st.data_version = *dv;
  st.schema_version = *sv;
  return st;
}

// The passages' count and highest id. Passage ids only grow within a process, so any change to
// the set of passages moves one of the two.
Result<std::pair<int64_t, int64_t>> chunks_mark(sqlite3* conn) {
  auto n = single_int(conn, "SELECT count(*) FROM chunks");
  if (!n) return std::move(n).take_error();
  auto top = single_int(conn, "SELECT COALESCE(max(id), 0) FROM chunks");
  if (!top) return std::move(top).take_error();
  return std::pair{*n, *top};
}

// Checks the copy against the database. Writes of this connection can only have removed vectors
// together with their passages (semantic_store keeps the copy in step itself), so when the
// passages changed the copy drops those whose passage is gone; anything else (another connection,
// a restore, a copy never checked) starts the copy afresh.
Result<void> cache_sync(sqlite3* conn, VectorCache& c) {
  auto now = stamp_now(conn);
  if (!now) return std::move(now).take_error();
  if (c.seen && *c.seen == *now) return {};
  auto mark = chunks_mark(conn);
  if (!mark) return std::move(mark).take_error();
  if (!c.seen || c.seen->data_version != now->data_version || c.seen->schema_version != now->schema_version) {
    c.restart();
  } else if (mark->first != c.chunks || mark->second != c.chunks_top) {
    std::vector<int64_t> ids;
    ids.reserve(static_cast<size_t>(mark->first));
    Stmt s(conn, "SELECT id FROM chunks");
    if (!s.ok()) return fail(s.error());
    while (s.step()) ids.push_back(s.int64(0));
    if (s.failed()) return fail(s.error());
    std::sort(ids.begin(), ids.end());
    std::vector<int64_t> gone;
    for (const auto& [id, _] : c.where)
      if (!std::binary_search(ids.begin(), ids.end(), id)) gone.push_back(id);
    for (int64_t id : gone) c.kill(id);
    c.rows -= static_cast<int64_t>(gone.size());
    c.compact();
  }
  c.chunks = mark->first;
  c.chunks_top = mark->second;
  // Inside an open transaction the caller may still roll back what the copy now mirrors.
  if (sqlite3_get_autocommit(conn))
    c.seen = *now;
  else
    c.seen.reset();
  return {};
}

// Reads the next `limit` rows of the model (every remaining row when `limit` is 0), in chunk id
// order, into the copy.
Result<void> cache_read(sqlite3* conn, VectorCache& c, int64_t limit) {
  VecStmt s(conn,
            "SELECT chunk_id, vec FROM chunk_vectors WHERE model = ?1 AND chunk_id > ?2 ORDER BY chunk_id LIMIT ?3");
  if (!s.ok()) return fail(s.error());
  s.bind(1, embed_model).bind(2, c.read_to).bind(3, limit > 0 ? limit : int64_t{-1});
  int64_t n = 0;
  while (s.step()) {
    ++n;
    ++c.rows;
    const int64_t id = s.int64(0);
    c.read_to = id;
    if (!s.is_blob(1)) continue;
    Embedding v = vector_decode(s.blob(1));
    c.put(id, v.data(), v.size());
  }
  if (s.failed()) {
    c.restart();
    return fail(s.error());
  }
  if (limit <= 0 || n < limit) c.complete = true;
  return {};
}

// The connection's copy, checked and complete; made and read whole when needed.
Result<VectorCache*> cache_ready(sqlite3* conn) {
  auto c = cache_made(conn);
  if (!c) return c;
  if (auto r = cache_sync(conn, **c); !r) {
    (*c)->restart();
    return std::move(r).take_error();
  }
  if (!(*c)->complete) TRY(cache_read(conn, **c, 0));
  return c;
}

struct Ranked {
  float sim;
  int64_t id;
};
// Higher similarity first; equal ones by lower chunk id (the table's order).
bool ranks_before(const Ranked& a, const Ranked& b) { return a.sim > b.sim || (a.sim == b.sim && a.id < b.id); }

// Keeps the `n` best entries offered, the worst of them on top of a heap.
struct Best {
  size_t n;
  std::vector<Ranked> heap;
  void offer(float sim, int64_t id) {
    if (!std::isfinite(sim)) return;
    Ranked r{sim, id};
    if (heap.size() < n) {
      heap.push_back(r);
      std::push_heap(heap.begin(), heap.end(), ranks_before);
    } else if (ranks_before(r, heap.front())) {
      std::pop_heap(heap.begin(), heap.end(), ranks_before);
      heap.back() = r;
      std::push_heap(heap.begin(), heap.end(), ranks_before);
    }
  }
  bool could_take(float sim) const { return heap.size() < n || !(sim < heap.front().sim); }
};

std::vector<std::pair<int64_t, float>> rank(const VectorCache& c, const Embedding& q, size_t n) {
  Best best{n, {}};
  if (n == 0) return {};
  const size_t dim = q.size();
  const float nq = dim ? squared_norm(q.data(), dim) : 0.0f;
  const float norm_q = std::sqrt(nq);
  const BlockDots dots = block_dots();
  for (const auto& [gdim, g] : c.groups) {
    const bool computed = dim > 0 && gdim == dim && nq != 0.0f;
    if (!computed) {
      for (size_t s = 0; s < g.ids.size(); ++s)
        if (g.alive[s]) best.offer(0.0f, g.ids[s]);
      continue;
    }
    float out[lanes];
    for (size_t b = 0; b < g.blocks.size(); ++b) {
      dots(q.data(), g.blocks[b], dim, out);
      const size_t first = b * lanes;
      const size_t count = std::min(lanes, g.ids.size() - first);
      for (size_t l = 0; l < count; ++l) {
        const size_t s = first + l;
        const float norm_v = g.norms[s];
        const float sim = norm_v == 0.0f ? 0.0f : cosine(out[l], norm_v, norm_q);
        if (!best.could_take(sim) || !g.alive[s]) continue;
        best.offer(sim, g.ids[s]);
      }
    }
  }
  std::sort(best.heap.begin(), best.heap.end(), ranks_before);
  std::vector<std::pair<int64_t, float>> out;
  out.reserve(best.heap.size());
  for (const auto& r : best.heap) out.emplace_back(r.id, r.sim);
  return out;
}

Result<int64_t> count_of(sqlite3* conn, const char* sql, std::optional<std::string_view> param = std::nullopt) {
  Stmt s(conn, sql);
  if (!s.ok()) return fail(s.error());
  if (param) s.bind(1, *param);
  if (!s.step()) return fail(s.failed() ? s.error() : "contagem sem resultado");
  return s.int64(0);
}

// Ids of the vector candidates: the `n` nearest, kept while strictly above the threshold.
Result<std::vector<int64_t>> vector_ids(sqlite3* conn, const Embedding& vec, size_t n) {
  auto nearest = semantic_nearest(conn, vec, n);
  if (!nearest) return std::move(nearest).take_error();
  std::vector<int64_t> ids;
  for (const auto& [id, sim] : *nearest)
    if (sim > similarity_floor) ids.push_back(id);
  return ids;
}

struct Loaded {
  std::string path;
  std::string title;
  std::optional<std::string> heading;
  std::string text;
};

Result<std::unordered_map<int64_t, Loaded>> chunks_load(sqlite3* conn, const std::vector<int64_t>& ids) {
  std::unordered_map<int64_t, Loaded> out;
  Stmt s(conn,
         "SELECT ch.id, n.path, n.title, ch.heading, ch.text FROM chunks ch JOIN notes n ON n.id = ch.note_id "
         "WHERE ch.id = ?1");
  if (!s.ok()) return fail(s.error());
  for (int64_t id : ids) {
    s.reset().bind(1, id);
    if (!s.step()) continue;
    if (s.is_null(1) || s.is_null(2) || s.is_null(4)) continue;
    out[s.int64(0)] = Loaded{s.text(1), s.text(2), s.opt_text(3), s.text(4)};
  }
  return out;
}

// The text with its white-space runs as single spaces, cut to its first 220 characters.
std::string snippet_of(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  std::string out;
  bool pending_space = false;
  size_t chars = 0;
  int32_t i = 0;
  while (i < len && chars < snippet_chars) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    if (c >= 0 && u_isUWhiteSpace(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      out += ' ';
      pending_space = false;
      if (++chars == snippet_chars) break;
    }
    out.append(text.substr(static_cast<size_t>(at), static_cast<size_t>(i - at)));
    ++chars;
  }
  return out;
}

}  // namespace

// --- the vector store ---

std::string vector_encode(const Embedding& v) {
  std::string out(v.size() * 4, '\0');
  for (size_t i = 0; i < v.size(); ++i) {
    uint32_t bits;
    std::memcpy(&bits, &v[i], 4);
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<char>((bits >> (8 * b)) & 0xFF);
  }
  return out;
}

Embedding vector_decode(std::string_view bytes) {
  Embedding v(bytes.size() / 4);
  for (size_t i = 0; i < v.size(); ++i) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i * 4 + b])) << (8 * b);
    std::memcpy(&v[i], &bits, 4);
  }
  return v;
}

Result<VectorCounts> semantic_counts(sqlite3* conn, std::string_view model) {
  VectorCounts out;
  if (VectorCache* c = model == embed_model ? cache_of(conn) : nullptr) {
    if (auto r = cache_sync(conn, *c); !r) {
      c->restart();
      return std::move(r).take_error();
    }
    if (c->complete) return VectorCounts{c->rows, c->chunks};
  }
  auto total = count_of(conn, "SELECT count(*) FROM chunks");
  if (!total) return std::move(total).take_error();
  out.total = *total;
  auto done = count_of(conn, "SELECT count(*) FROM chunk_vectors WHERE model = ?1", model);
  if (!done) return std::move(done).take_error();
  out.done = *done;
  return out;
}

Result<std::vector<PendingPassage>> semantic_pending(sqlite3* conn, std::string_view model, int64_t n) {
  Stmt s(conn,
         "SELECT ch.id, n.title || COALESCE(' > ' || ch.heading, '') || char(10) || ch.text\n"
         "FROM chunks ch JOIN notes n ON n.id = ch.note_id\n"
         "LEFT JOIN chunk_vectors v ON v.chunk_id = ch.id AND v.model = ?1\n"
         "WHERE v.chunk_id IS NULL ORDER BY ch.id LIMIT ?2");
  if (!s.ok()) return fail(s.error());
  s.bind(1, model).bind(2, n);
  std::vector<PendingPassage> out;
  while (s.step()) {
    if (s.is_null(0) || s.is_null(1)) continue;
    out.push_back(PendingPassage{s.int64(0), first_chars(s.text(1), embed_text_chars)});
  }
  if (s.failed()) return fail(s.error());
  return out;
}

Result<void> semantic_store(sqlite3* conn, std::string_view model,
                            const std::vector<std::pair<int64_t, Embedding>>& pairs) {
  for (const auto& [id, v] : pairs) {
    if (v.empty()) return fail("vetor vazio para o trecho " + std::to_string(id));
    for (float x : v)
      if (!std::isfinite(x)) return fail("vetor com valor não finito para o trecho " + std::to_string(id));
    if (v.size() != pairs.front().second.size()) return fail("vetores de tamanhos diferentes no mesmo lote");
  }
  VectorCache* c = model == embed_model ? cache_of(conn) : nullptr;
  bool in_step = false;  // the copy matches the database just before this write
  if (c) {
    if (auto synced = cache_sync(conn, *c); !synced) c->restart();
    in_step = c->seen.has_value();
  }
  std::vector<size_t> written;
  auto r = sql_atomically<void>(conn, [&]() -> Result<void> {
    Stmt exists(conn, "SELECT EXISTS(SELECT 1 FROM chunks WHERE id = ?1)");
    if (!exists.ok()) return fail(exists.error());
    VecStmt put(conn, "INSERT OR REPLACE INTO chunk_vectors (chunk_id, model, vec) VALUES (?1, ?2, ?3)");
    if (!put.ok()) return fail(put.error());
    for (size_t k = 0; k < pairs.size(); ++k) {
      const auto& [id, v] = pairs[k];
      exists.reset().bind(1, id);
      if (!exists.step()) return fail(exists.failed() ? exists.error() : "consulta sem resultado");
      if (exists.int64(0) == 0) continue;
      const std::string bytes = vector_encode(v);
      TRY(put.reset().bind(1, id).bind(2, model).bind_blob(3, bytes).run());
      written.push_back(k);
    }
    return {};
  });
  if (!c) return r;
  if (!sqlite3_get_autocommit(conn)) {
    // Inside the caller's transaction, which may still roll back: read everything again later.
    c->restart();
    return r;
  }
  if (!r) return r;  // rolled back: the copy still matches
  // The copy takes the vectors just written; its rows count only follows while it was in step.
  for (size_t k : written) {
    const auto& [id, v] = pairs[k];
    if (!c->covers(id)) continue;
    if (!c->where.count(id)) ++c->rows;
    c->put(id, v.data(), v.size());
  }
  if (in_step) {
    if (auto after = stamp_now(conn))
      c->seen = *after;
    else
      c->restart();
  } else {
    c->restart();
  }
  return r;
}

Result<std::vector<std::pair<int64_t, float>>> semantic_nearest(sqlite3* conn, const Embedding& q, size_t n) {
  auto c = cache_ready(conn);
  if (!c) return std::move(c).take_error();
  return rank(**c, q, n);
}

void semantic_cache_drop(sqlite3* conn) { sqlite3_set_clientdata(conn, cache_name, nullptr, nullptr); }

Result<void> semantic_cache_warm(AppDb& db) {
  for (bool first = true;; first = false) {
    // The lock is not fair: a pause between slices lets a waiting command have its turn.
    if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    auto c = cache_made(g->conn());
    if (!c) return std::move(c).take_error();
    if (auto r = cache_sync(g->conn(), **c); !r) {
      (*c)->restart();
      return r;
    }
    if ((*c)->complete) return {};
    TRY(cache_read(g->conn(), **c, slice_rows));
  }
}

void to_json(OJson& j, const EmbedProgress& p) {
  j = OJson::object();
  j["done"] = p.done;
  j["total"] = p.total;
  j["embedded"] = p.embedded;
}

Result<EmbedProgress> brain_embed_step(AppDb& db) {
  std::vector<PendingPassage> pending;
  {
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    auto p = semantic_pending(g->conn(), embed_model, embed_batch);
    if (!p) return std::move(p).take_error();
    pending = std::move(*p);
  }
  EmbedProgress out;
  if (!pending.empty()) {
    std::vector<std::string> texts;
    texts.reserve(pending.size());
    for (const auto& p : pending) texts.push_back(p.text);
    auto vectors = ollama_embed_checked(texts);
    if (!vectors) return std::move(vectors).take_error();
    std::vector<std::pair<int64_t, Embedding>> pairs;
    const size_t n = std::min(pending.size(), vectors->size());
    for (size_t i = 0; i < n; ++i) pairs.emplace_back(pending[i].chunk_id, std::move((*vectors)[i]));
    out.embedded = pairs.size();
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    TRY(semantic_store(g->conn(), embed_model, pairs));
  }
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto counts = semantic_counts(g->conn(), embed_model);
  if (!counts) return std::move(counts).take_error();
  out.done = counts->done;
  out.total = counts->total;
  return out;
}

// --- hybrid search and retrieval ---

void to_json(OJson& j, const ChunkHit& h) {
  j = OJson::object();
  j["n"] = h.n;
  j["chunk_id"] = h.chunk_id;
  j["path"] = h.path;
  j["title"] = h.title;
  j["heading"] = h.heading;
  j["text"] = h.text;
}

void to_json(OJson& j, const HybridHits& h) {
  j = OJson::object();
  j["hits"] = h.hits;
  j["semantic"] = h.semantic;
}

Result<std::vector<int64_t>> semantic_text_ids(sqlite3* conn, std::string_view query, int64_t n) {
  std::vector<int64_t> ids;
  auto match = fts_match_query(query);
  if (!match) return ids;
  Stmt s(conn,
         "SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH ?1 ORDER BY bm25(chunks_fts, 8.0, 3.0, 1.0) LIMIT ?2");
  if (!s.ok()) return fail(s.error());
  s.bind(1, *match).bind(2, n);
  while (s.step())
    if (!s.is_null(0)) ids.push_back(s.int64(0));
  if (s.failed()) return fail(s.error());
  return ids;
}

std::vector<int64_t> semantic_fuse(const std::vector<std::vector<int64_t>>& lists) {
  std::unordered_map<int64_t, double> score;
  for (const auto& list : lists)
    for (size_t r = 0; r < list.size(); ++r) score[list[r]] += 1.0 / (fusion_k + static_cast<double>(r + 1));
  std::vector<std::pair<int64_t, double>> order(score.begin(), score.end());
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.second > b.second || (a.second == b.second && a.first < b.first);
  });
  std::vector<int64_t> out;
  out.reserve(order.size());
  for (const auto& [id, _] : order) out.push_back(id);
  return out;
}

Result<std::vector<SearchHit>> semantic_search_hybrid(sqlite3* conn, std::string_view query, const Embedding& vec,
                                                      uint64_t limit) {
  auto by_vector = vector_ids(conn, vec, search_candidates);
  if (!by_vector) return std::move(by_vector).take_error();
  auto by_text = semantic_text_ids(conn, query, static_cast<int64_t>(search_candidates));
  if (!by_text) return std::move(by_text).take_error();
  const auto fused = semantic_fuse({*by_text, *by_vector});
  auto loaded = chunks_load(conn, fused);
  if (!loaded) return std::move(loaded).take_error();
  std::vector<SearchHit> hits;
  std::unordered_set<std::string> notes;
  for (int64_t id : fused) {
    if (hits.size() >= limit) break;
    auto it = loaded->find(id);
    if (it == loaded->end()) continue;
    const Loaded& p = it->second;
    if (!notes.insert(p.path).second) continue;
    // A heading over sub-headings is a passage without text: its heading is what shows.
    const std::string_view shown = p.text.empty() && p.heading ? std::string_view(*p.heading) : p.text;
    hits.push_back(SearchHit{p.path, p.title, p.heading, snippet_of(shown)});
  }
  return hits;
}

Result<HybridHits> brain_search_hybrid(AppDb& db, const std::string& query, const std::optional<uint64_t>& limit) {
  const uint64_t l = limit ? std::min<uint64_t>(*limit, 100) : 20;
  VectorCounts counts;
  {
    auto g = db_lock(db);
    if (!g) return std::move(g).take_error();
    auto c = semantic_counts(g->conn(), embed_model);
    if (!c) return std::move(c).take_error();
    counts = *c;
  }
  if (counts.done >= 1 && char_count(trim_unicode_space(query)) >= 3) {
    auto vectors = ollama_embed({query});
    std::optional<Embedding> vec = vectors ? embeddings_first(std::move(*vectors)) : std::nullopt;
    if (vec) {
      TRY(semantic_cache_warm(db));
      auto g = db_lock(db);
      if (!g) return std::move(g).take_error();
      auto hits = semantic_search_hybrid(g->conn(), query, *vec, l);
      if (!hits) return std::move(hits).take_error();
      return HybridHits{std::move(*hits), true};
    }
  }
  auto g = db_lock(db);
  if (!g) return std::move(g).take_error();
  auto hits = index_search_text(g->conn(), query, l);
  if (!hits) return std::move(hits).take_error();
  return HybridHits{std::move(*hits), false};
}

Result<std::vector<ChunkHit>> semantic_retrieve(sqlite3* conn, std::string_view question,
                                                const std::optional<Embedding>& vec, size_t count) {
  auto by_text = semantic_text_ids(conn, question, static_cast<int64_t>(retrieve_candidates));
  if (!by_text) return std::move(by_text).take_error();
  std::vector<std::vector<int64_t>> lists{std::move(*by_text)};
  if (vec) {
    auto by_vector = vector_ids(conn, *vec, retrieve_candidates);
    if (!by_vector) return std::move(by_vector).take_error();
    lists.push_back(std::move(*by_vector));
  }
  const auto fused = semantic_fuse(lists);
  auto loaded = chunks_load(conn, fused);
  if (!loaded) return std::move(loaded).take_error();
  std::vector<ChunkHit> out;
  std::unordered_map<std::string, int> per_note;
  for (int64_t id : fused) {
    if (out.size() >= count) break;
    auto it = loaded->find(id);
    if (it == loaded->end()) continue;
    const Loaded& p = it->second;
    int& used = per_note[p.path];
    if (used >= 2) continue;
    ++used;
    out.push_back(ChunkHit{out.size() + 1, id, p.path, p.title, p.heading, p.text});
  }
  return out;
}

Result<std::vector<ChunkHit>> semantic_chunks(sqlite3* conn, const std::vector<int64_t>& ids) {
  auto loaded = chunks_load(conn, ids);
  if (!loaded) return std::move(loaded).take_error();
  std::vector<ChunkHit> out;
  for (int64_t id : ids) {
    auto it = loaded->find(id);
    if (it == loaded->end()) continue;
    const Loaded& p = it->second;
    out.push_back(ChunkHit{out.size() + 1, id, p.path, p.title, p.heading, p.text});
  }
  return out;
}

// --- e-mail addresses ---

std::string email_local_part_scan(std::string_view text, size_t at) {
  size_t start = std::min(at, text.size());
  size_t i = start;
  while (i > 0) {
    const unsigned char c = static_cast<unsigned char>(text[i - 1]);
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '_' || c == '%' || c == '+' || c == '-';
    if (!allowed) break;
    --i;
  }
  return std::string(text.substr(i, start - i));
}
