#pragma once
// Social media: the planner's posts, from the first idea to publication, and assisted publishing.
// The system never posts by itself: it opens the network's publishing page in the default browser
// and hands back the text to publish; the user posts by hand, marks the post published and types
// the figures in afterwards. No timer changes a post.
//
// Command bodies take db_lock first ("banco indisponível" when it is poisoned, before anything is
// read) and answer one Portuguese message, or the database's own error text with no lead-in. The
// audit entries ("social.post.create", "social.post.delete", "social.publish.open") are written
// after the row, outside any transaction; a failed one is the answer although the row stays.
//
// Caption variations are written in the voice of the built-in Marketing bot (`mkt`): its
// permissions decide whether an external provider may answer, its examples join the prompt.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decode.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/ai_settings.h"

// --- statuses and networks ---

// The five statuses in workflow order: `agendado` needs a planned time and a network, `publicado`
// always carries a publication time, the others none.
inline constexpr std::array<std::string_view, 5> post_statuses = {"ideia", "rascunho", "aprovacao", "agendado",
                                                                  "publicado"};

// One social network; `limit` is the longest caption it accepts, in characters.
struct SocialNetwork {
  std::string_view key;
  std::string_view name;
  std::string_view short_name;  // `short` on the page's compact cards
  int64_t limit;
  std::string_view publish_url;  // always https
};

// The six networks in their fixed order, which is also the order a post's networks are stored in.
inline constexpr std::array<SocialNetwork, 6> social_networks = {{
    {"instagram", "Instagram", "IG", 2200, "https://www.instagram.com/"},
    {"linkedin", "LinkedIn", "IN", 3000, "https://www.linkedin.com/feed/?shareActive=true"},
    {"tiktok", "TikTok", "TT", 2200, "https://www.tiktok.com/upload"},
    {"facebook", "Facebook", "FB", 63206, "https://www.facebook.com/"},
    {"x", "X", "X", 280, "https://x.com/compose/post"},
    {"youtube", "YouTube", "YT", 5000, "https://studio.youtube.com/"},
}};

// Keys are whole, case-sensitive texts: "Instagram" or " x" is no key.
std::optional<std::string> network_name(std::string_view key);
// The names of the keys that are networks, in the list's order; other keys are skipped.
std::vector<std::string> network_names(const std::vector<std::string>& keys);
// The network's publishing page; "rede desconhecida" for a text that is no key.
Result<std::string> network_publish_url(std::string_view key);

// --- the record ---

// Read with every key optional: an absent key takes its empty value (null `metrics`), unknown keys
// are skipped, and null is accepted only for `id`, `scheduledAt`, `publishedAt` and `metrics` (a
// free JSON value). `createdAt` is ignored by every write. Written with all thirteen keys in this
// order.
struct Post {
  std::optional<int64_t> id;
  std::string scope;
  std::string title;
  std::string caption;
  std::string hashtags;
  std::vector<std::string> networks;
  std::string status;
  std::optional<std::string> scheduled_at;  // local AAAA-MM-DDTHH:MM; none: not dated yet
  std::optional<std::string> published_at;
  std::vector<std::string> media;  // paths of files on the computer
  std::string approval_note;
  Json metrics;
  std::string created_at;
};

template <>
struct decode::Record<Post> {
  static constexpr std::string_view name = "Post";
  static constexpr auto fields = std::make_tuple(
      field("id", &Post::id, Rule::optional_defaulted), field("scope", &Post::scope, Rule::defaulted),
      field("title", &Post::title, Rule::defaulted), field("caption", &Post::caption, Rule::defaulted),
      field("hashtags", &Post::hashtags, Rule::defaulted), field("networks", &Post::networks, Rule::defaulted),
      field("status", &Post::status, Rule::defaulted),
      field("scheduledAt", &Post::scheduled_at, Rule::optional_defaulted),
      field("publishedAt", &Post::published_at, Rule::optional_defaulted),
      field("media", &Post::media, Rule::defaulted), field("approvalNote", &Post::approval_note, Rule::defaulted),
      field("metrics", &Post::metrics, Rule::defaulted), field("createdAt", &Post::created_at, Rule::defaulted));
};

// The object appended to `out` as compact text.
void post_to_json(const Post& p, std::string& out);
void write_json(const Post& p, std::string& out);

// A list answer of posts, written as a JSON array without building a tree first.
struct PostList {
  std::vector<Post> rows;
};
void write_json(const PostList& l, std::string& out);

// --- shapes and texts ---

// True for exactly AAAA-MM-DDTHH:MM (16 bytes) with ASCII digits where the letters stand; by shape
// only: 2025-13-45T99:99 passes.
bool date_time_check(std::string_view text);

// The caption trimmed and, when the trimmed hashtags are not empty, one blank line and them.
std::string publish_text(const Post& p);

// --- operations (the caller holds db_lock) ---

// The stored post; "post não encontrado" when no row has the id. Stored JSON that does not parse
// reads as empty lists and an empty `metrics` object.
Result<Post> social_post_load(sqlite3* conn, int64_t id);

// Validates and inserts (no id) or updates one post; answers its id. The checks, in order, the
// first failure writing nothing: "escopo inválido", "dê um título ao post" (blank once trimmed),
// "etapa desconhecida", "rede desconhecida", "data e hora no formato AAAA-MM-DDTHH:MM" (a present
// scheduledAt), and for `agendado` "para agendar, escolha o dia e a hora" then "para agendar,
// escolha pelo menos uma rede". Title, hashtags and approval note are stored trimmed, the caption
// as sent; networks in table order without repeats; the first ten non-blank media entries as
// sent; metrics when an object, else {}. A `publicado` post keeps its publishedAt or takes `now`;
// any other status stores none. A new post goes after every other (`ord`, over all scopes); an
// update sets updated_at and fails with "post não encontrado" when no row has the id. One
// statement, no transaction, no audit entry.
Result<int64_t> social_post_write(sqlite3* conn, const Post& p, std::string_view now);

// --- command bodies ---

// The scope's posts by planned time (undated ones last), then creation order. Rows that cannot be
// read as a Post are left out; a failure while stepping ends the list there.
Result<PostList> social_posts_body(AppDb& db, const std::string& scope);
// Audit "social.post.create" {id, scope} after an insert only.
Result<int64_t> social_post_save_body(AppDb& db, const Post& post, const std::string& now);
// The post with its status replaced, every rule of the write applied; answers it as stored.
Result<Post> social_post_move_body(AppDb& db, int64_t id, const std::string& status, const std::string& now);
// The post planned on `day` at its own time of day (09:00 for an undated one); "dia no formato
// AAAA-MM-DD" when that is no date-time. The status stays; answers the post as stored.
Result<Post> social_post_reschedule_body(AppDb& db, int64_t id, const std::string& day);
// Audit "social.post.delete" {id}, also when no row had the id.
Result<void> social_post_delete_body(AppDb& db, int64_t id);
// Opens the network's publishing page in the default browser and answers the text to publish. The
// post is looked up (under the lock) before the network; the lock is not held while the opener
// starts. "não deu para abrir o navegador: " + the system's text when it cannot start, with no
// audit entry; otherwise audit "social.publish.open" {id, network}. The post is not changed.
Result<std::string> social_publish_open_body(AppDb& db, int64_t id, const std::string& network);

// --- caption variations ---

// Which AI would answer the caption variations, or why none can, and how many examples the
// Marketing bot holds (0 without one). Exactly one of `provider` and `providerError` is set;
// written as {provider, providerError, examples}, the unset one as null.
struct VariationsPrep {
  std::optional<AiChoice> provider;
  std::optional<std::string> providerError;
  int64_t examples = 0;
};
void to_json(OJson& j, const VariationsPrep& p);

// The system message in the Marketing bot's voice (the author from `profile_name` trimmed, the
// networks' names or "Instagram" for an empty list, the examples block) and the user message with
// the trimmed title and caption; a JSON array of {content, role}.
Json variations_prompt(std::string_view profile_name, std::string_view title, std::string_view caption,
                       const std::vector<std::string>& networks, const std::vector<std::string>& examples);

// The texts of the `variacoes` array of the JSON object between the answer's first "{" and last
// "}": non-texts and blank ones skipped, each trimmed, a spaced em dash made ", " and a bare one
// ",", at most three. Empty when the answer holds no such object.
std::vector<std::string> variations_parse(std::string_view answer);

// The settings and the Marketing bot under db_lock, then the choice without it (it may ask the
// local server for its models). An AI that cannot answer is `providerError`, not an error.
Result<VariationsPrep> social_variations_prepare_body(AppDb& db);

// Up to three rewrites of the caption. The caption trimmed must hold at least ten characters
// before anything is read. An external provider is asked only with `consent` ("envio para
// provedor externo sem consentimento", before its key is read). Once the AI answered, audit
// "social.variations" {external, provider}; then "a IA não devolveu variações; tente de novo"
// when nothing usable came back. db_lock is never held during the choice or the request.
Result<std::vector<std::string>> social_variations_body(AppDb& db, const std::string& title, const std::string& caption,
                                                        const std::vector<std::string>& networks, bool consent);
