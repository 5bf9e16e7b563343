#pragma once
// Meaning vectors of the note passages and the searches that use them: the vector store
// (`chunk_vectors`), the embedding step, hybrid search (full text fused with vectors by
// reciprocal rank), retrieval of the passages a question is answered from, and a small scanner
// of e-mail local parts.
//
// Vectors are an index like the rest of the notes index: made by the local AI server with the
// model bge-m3, stored exactly as it returned them (32-bit floats, little-endian, no header), and
// thrown away with their passage. The services below take a connection whose db_lock the caller
// holds; the commands take the lock only around their database steps and never while they wait
// on the local AI server.
//
// Ranking keeps, per connection, the stored vectors of bge-m3 in memory in a layout that scans
// at memory speed, so a search does not read the encrypted table each time. The copy follows
// every change: semantic_store updates it, and before each use it is checked against the
// connection's change counters; after a write elsewhere it compares the passages' count and
// highest id, and when passages went (a re-index, a cleared index) it drops their vectors after
// one pass over the passage ids. A commit by another connection or a restore makes it read the
// table again. A writer of `chunk_vectors` other than semantic_store must call
// semantic_cache_drop. Counts and rankings are exactly those of the queries on the table.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "index.h"
#include "lib/ai_settings.h"

// --- the vector store ---

// The bytes stored in `vec`: each value as 4 little-endian bytes of an IEEE 754 single.
std::string vector_encode(const Embedding& v);
// The values of a stored BLOB; a trailing remainder of 1 to 3 bytes is ignored.
Embedding vector_decode(std::string_view bytes);

struct VectorCounts {
  int64_t done = 0;   // rows of chunk_vectors of the model
  int64_t total = 0;  // rows of chunks
};

// The number of passages and of stored vectors of `model`. Fails with the database's text.
Result<VectorCounts> semantic_counts(sqlite3* conn, std::string_view model);

// A passage still without a vector of the model, with the text to embed: the note's title, then
// " > " and the heading when the passage has one (even an empty one), a line feed and the
// passage text, cut to its first 2000 characters.
struct PendingPassage {
  int64_t chunk_id = 0;
  std::string text;
};

// Up to `n` pending passages, lowest chunk id first. Rows that cannot be read are skipped.
Result<std::vector<PendingPassage>> semantic_pending(sqlite3* conn, std::string_view model, int64_t n);

// Stores (or replaces) one vector per pair, under a savepoint: all or nothing. A pair whose
// passage no longer exists is skipped. Before anything is written the batch is refused when a
// vector is empty ("vetor vazio para o trecho {id}"), holds a value that is not finite ("vetor
// com valor não finito para o trecho {id}") or differs in length from the first ("vetores de
// tamanhos diferentes no mesmo lote"). Fails otherwise with the database's text.
Result<void> semantic_store(sqlite3* conn, std::string_view model,
                            const std::vector<std::pair<int64_t, Embedding>>& pairs);

// The `n` stored bge-m3 vectors most similar to `q`, most similar first, each with its cosine
// similarity computed in single precision with every sum taken in index order (0 when the
// lengths differ, `q` is empty or either norm is 0); equal similarities keep ascending chunk id.
// A stored value that is not a BLOB is skipped, and so is a vector whose similarity is not a
// finite number. Fails with the database's text.
Result<std::vector<std::pair<int64_t, float>>> semantic_nearest(sqlite3* conn, const Embedding& q, size_t n);

// Forgets the in-memory copy of the connection's vectors; the next ranking reads them again.
void semantic_cache_drop(sqlite3* conn);

// Brings the in-memory copy up to date, reading the table (when it must be read at all) in
// slices of 4,096 rows with db_lock taken for one slice at a time, so that the first search
// after a start or a restore does not hold the lock for the whole table. The caller must not
// hold the lock; call it before taking the lock for semantic_search_hybrid or semantic_retrieve.
// Fails with "banco indisponível" or the database's text.
Result<void> semantic_cache_warm(AppDb& db);

// What `brain_embed_step` answers, in this order.
struct EmbedProgress {
  int64_t done = 0;       // passages with a bge-m3 vector after the step
  int64_t total = 0;      // passages of the index
  uint64_t embedded = 0;  // passages sent in this step whose vector came back
};
void to_json(OJson& j, const EmbedProgress& p);

// `brain_embed_step`: embeds the (up to) 24 pending passages with the lowest chunk ids and
// stores their vectors; db_lock is taken for the read, for the write and for the counts, and
// released while the local AI server works. With nothing pending it calls no server and answers
// `embedded` 0. A batch is stored only when every vector is present, numeric, finite and of one
// length; otherwise nothing is stored and the step fails with the reason. Fails with "banco
// indisponível", the local AI server's message or the database's text.
Result<EmbedProgress> brain_embed_step(AppDb& db);

// --- hybrid search and retrieval ---

// One passage retrieved for a question, written with the keys in this order.
struct ChunkHit {
  uint64_t n = 0;  // position in the returned list, from 1
  int64_t chunk_id = 0;
  std::string path;
  std::string title;
  std::optional<std::string> heading;
  std::string text;  // the whole passage
};
void to_json(OJson& j, const ChunkHit& h);

// What `brain_search_hybrid` answers: the hits, then whether vectors took part.
struct HybridHits {
  std::vector<SearchHit> hits;
  bool semantic = false;
};
void to_json(OJson& j, const HybridHits& h);

// The chunk ids of the `n` best full-text matches of `query` (bm25 with title 8, heading 3, text
// 1), best first; empty without running anything when the query has no searchable word.
Result<std::vector<int64_t>> semantic_text_ids(sqlite3* conn, std::string_view query, int64_t n);

// Reciprocal-rank fusion with the constant 60: each id gets 1 / (60 + rank) from every list it is
// in (double precision, in list order); highest score first, equal scores by lower id.
std::vector<int64_t> semantic_fuse(const std::vector<std::vector<int64_t>>& lists);

// The search step of `brain_search_hybrid`: 40 vector candidates above similarity 0.35 and 40
// full-text candidates, fused; one hit per note (its best passage), with the passage text as
// snippet (white space runs as single spaces, first 220 characters); at most `limit` hits.
Result<std::vector<SearchHit>> semantic_search_hybrid(sqlite3* conn, std::string_view query, const Embedding& vec,
                                                      uint64_t limit);

// `brain_search_hybrid`: `limit` (20 when absent, at most 100) hits for `query`. When vectors are
// stored and the trimmed query has at least 3 characters, the query is embedded without the lock
// and semantic_search_hybrid answers with `semantic` true; when there are none, the query is
// shorter, or the local AI server fails (its error is dropped), the answer is index_search_text's
// with `semantic` false. Fails with "banco indisponível" or the database's text.
Result<HybridHits> brain_search_hybrid(AppDb& db, const std::string& query, const std::optional<uint64_t>& limit);

// The `count` passages a question is answered from: 20 full-text candidates and, when `vec` is
// given, 20 vector candidates above similarity 0.35, fused; at most two passages per note;
// numbered from 1. Callers pass a vector only when vectors are stored and the question's
// embedding succeeded. Requires db_lock held by the caller. Fails with the database's text.
Result<std::vector<ChunkHit>> semantic_retrieve(sqlite3* conn, std::string_view question,
                                                const std::optional<Embedding>& vec, size_t count);

// The passages of `ids` in that order, numbered from 1 over those found; missing ids are skipped
// without a gap and an id given twice gives two entries. Requires db_lock held by the caller.
Result<std::vector<ChunkHit>> semantic_chunks(sqlite3* conn, const std::vector<int64_t>& ids);

// --- e-mail addresses in running text ---

// The local part of the address whose at sign stands at byte offset `at` of `text`: the run of
// ASCII letters, digits and "._%+-" directly before it (an offset past the end counts as the
// end). Any other character, every non-ASCII one included, ends the run; empty when the at sign
// opens the text or follows such a character.
std::string email_local_part_scan(std::string_view text, size_t at);
