// One bot run end to end: the run context, the AI that may answer, the exchange, the review and
// the stored, audited run. db_lock is taken around single database steps only: never across the
// AI, the embedding, the model list, the vault or the backups folder.
#include <array>

#include "ai.h"
#include "ai_local.h"
#include "backup.h"
#include "business/bots/bots.h"
#include "common/sql.h"
#include "common/text.h"
#include "lib/settings.h"

namespace {

// The facts that need no lock: the newest backup's age and the stored provider keys.
void outside_facts(const AppDb& db, AppStateFacts& facts) {
  const auto backups = backup_files_list(db.backups_dir);
  if (!backups.empty()) {
    const uint64_t now = unix_now_secs(), modified = backups.front().modified;
    // Age in whole days, so 100000 seconds give 1. A file time ahead of the clock gives 0, where
    // the unsigned subtraction would wrap to a huge number. With no backup the field is left
    // untouched.
    facts.backup_age_days = now > modified ? (now - modified) / 86400 : 0;
  }
  facts.provider_keys = 0;
  for (const char* account : {"groq", "gemini", "openrouter", "custom"}) {
    // A key that cannot be read counts as not stored. Only the number of keys goes on into the
    // facts, not the keys.
    auto key = credential_read(account);
    if (key && key->has_value()) ++facts.provider_keys;
  }
}

// A boolean setting, `fallback` when it is absent, of another JSON type or cannot be read.
bool setting_flag(sqlite3* conn, std::string_view key, bool fallback) {
  auto v = setting_get(conn, key);
  return v && v->has_value() && (*v)->is_boolean() ? (*v)->get<bool>() : fallback;
}

// Gives the five newest recommendations with this rating, as "title (fato citado: fact)" or the
// title alone when the fact is empty. Unlike rows_walk, a NULL column or an error while stepping
// fails the whole list.
Result<void> rated_list(sqlite3* conn, int64_t bot_id, int64_t rating, std::vector<std::string>& out) {
  Stmt s(conn, "SELECT title, fact FROM bot_recs WHERE bot_id = ?1 AND rating = ?2 ORDER BY id DESC LIMIT 5");
  if (!s.ok()) return fail(s.error());
  s.bind(1, bot_id).bind(2, rating);
  while (s.step()) {
    if (s.kind(0) != SQLITE_TEXT || s.kind(1) != SQLITE_TEXT) return fail("coluna de recomendação ilegível");
    std::string title = s.text(0), fact = s.text(1);
    out.push_back(fact.empty() ? title : title + " (fato citado: " + fact + ")");
  }
  if (s.failed()) return fail(s.error());
  return {};
}

// The text must open a new line with "(", because summary_review keeps such lines as notes without
// judging them. One gives "1 recomendação descartada: misturava", three give "3 recomendações
// descartadas: misturavam".
std::string mixed_note(uint64_t mixed) {
  const bool one = mixed == 1;
  return "\n\n(" + std::to_string(mixed) + " recomendaç" + (one ? "ão" : "ões") + " descartada" + (one ? "" : "s") +
         ": misturava" + (one ? "" : "m") + " dois itens dos dados.)";
}

}  // namespace

// Adds the notes found to the DATA, to the names and to the list of what was read. With no hits
// the DATA stays as it was, but the reads still tell the user that the search was made.
void knowledge_block_add(BotDigest& digest, const std::vector<ChunkHit>& hits) {
  if (hits.empty()) {
    digest.reads.push_back("Conhecimento: nenhum trecho relevante");
    return;
  }
  for (const auto& h : hits) {
    const std::string n = std::to_string(h.n);
    digest.data += "[Nota " + n + "] " + h.title + " (" + h.path + ")\n<<<\n" + h.text + "\n>>>\n";
    // Both the title and the "Nota n" label become names, so the later review can recognise an
    // item cited in either way.
    digest.names.push_back(h.title);
    digest.names.push_back("Nota " + n);
  }
  digest.reads.push_back("Conhecimento: " + std::to_string(hits.size()) + " trecho" + (hits.size() == 1 ? "" : "s") +
                         " de nota");
}

// The outside facts are read first, without the lock, and then the settings and the digest under
// one lock. Bots whose digest has no brain_query stop there, and the others go on to search the
// notes.
Result<BotDigest> bot_context_gather(AppDb& db, const Bot& bot, const std::optional<std::string>& question,
                                     std::string_view today) {
  AppStateFacts facts{};
  outside_facts(db, facts);
  auto gathered = with_db_lock(db, [&](sqlite3* conn) -> Result<BotDigest> {
    facts.backup_auto = setting_flag(conn, "backup.auto", true);
    auto vault = setting_get_text(conn, "vault.path");
    if (!vault) return std::move(vault).take_error();
    facts.vault_connected = !vault->empty();
    facts.vault_sensitive = setting_flag(conn, "vault.sensitive", false);
    auto mode = setting_get_text(conn, "ai.mode");
    if (!mode) return std::move(mode).take_error();
    facts.ai_mode = std::move(*mode);
    return bot_digest(conn, bot, today, facts);
  });
  if (!gathered) return gathered;
  BotDigest digest = std::move(*gathered);
  if (!digest.brain_query) return digest;

  const std::string asked = question ? trim_unicode_space(*question) : "";
  // The user's question, when there is one, takes the place of the bot's own search text.
  const std::string search = asked.empty() ? *digest.brain_query : asked;
  auto counts = with_db_lock(db, [](sqlite3* conn) { return semantic_counts(conn, embed_model); });
  if (!counts) return std::move(counts).take_error();
  std::optional<Embedding> vec;
  // The embedding is asked for only when some vectors are stored to compare it with. Its failure
  // is no error: the search goes on with `vec` empty.
  if (counts->done > 0)
    if (auto e = ollama_embed({search})) vec = embeddings_first(std::move(*e));
  if (auto warm = semantic_cache_warm(db); !warm) return std::move(warm).take_error();
  auto hits = with_db_lock(db, [&](sqlite3* conn) { return semantic_retrieve(conn, search, vec, 5); });
  if (!hits) return std::move(hits).take_error();
  knowledge_block_add(digest, *hits);
  return digest;
}

// The bot's permission is checked after the choice, so an external provider is refused with a
// message, not swapped for another. The user's consent is a separate matter, checked in
// bot_run_body.
Result<AiChoice> bot_ai_route(const AiSettings& settings, const Bot& bot) {
  auto choice = ai_pick(settings);
  if (!choice) return choice;
  if (choice->kind == "external" && !bot.perms.external)
    return fail("O bot " + bot.name +
                " só usa IA local, e não há modelo local pronto. Instale um no Ollama ou libere \"Usar provedor "
                "externo\" nas permissões dele.");
  return choice;
}

// Only ratings 1 and -1 are read, so recommendations rated 0 do not influence the prompt.
Result<RatedRecs> rated_recs_load(sqlite3* conn, int64_t bot_id) {
  RatedRecs out;
  TRY(rated_list(conn, bot_id, 1, out.approved));
  TRY(rated_list(conn, bot_id, -1, out.refused));
  return out;
}

// Both keys are written in every case, with null for the one that has no value, so a reader need
// not test whether they exist.
void to_json(OJson& j, const BotPrep& p) {
  j = OJson::object();
  j["reads"] = p.reads;
  if (p.provider)
    j["provider"] = *p.provider;
  else
    j["provider"] = nullptr;
  if (p.providerError)
    j["providerError"] = *p.providerError;
  else
    j["providerError"] = nullptr;
}

// Looks through up to 500 runs of all bots. A run outside the ones runs_load returns is reported
// as not found, even if it is stored.
Result<BotRun> bot_run_find(sqlite3* conn, int64_t id) {
  auto runs = runs_load(conn, std::nullopt, 500);
  if (!runs) return std::move(runs).take_error();
  for (auto& r : *runs)
    if (r.id == id) return std::move(r);
  return fail("rodada não encontrada");
}

// Shows what a run would read and which AI would answer, without asking for an answer or saving a
// run.
Result<BotPrep> bot_prepare_body(AppDb& db, int64_t bot_id, const std::optional<std::string>& question,
                                 const std::string& today) {
  auto bot = with_db_lock(db, [&](sqlite3* conn) { return bot_get(conn, bot_id); });
  if (!bot) return std::move(bot).take_error();
  auto settings = with_db_lock(db, [](sqlite3* conn) { return ai_settings_read(conn); });
  if (!settings) return std::move(settings).take_error();
  auto digest = bot_context_gather(db, *bot, question, today);
  if (!digest) return std::move(digest).take_error();
  BotPrep prep;
  prep.reads = std::move(digest->reads);
  // Having no usable AI does not fail the call: the error goes into the result, so the user still
  // sees the reads.
  if (auto choice = bot_ai_route(*settings, *bot))
    prep.provider = std::move(*choice);
  else
    prep.providerError = choice.error();
  return prep;
}

Result<BotRun> bot_run_body(AppDb& db, int64_t bot_id, const std::optional<std::string>& question,
                            const std::string& today, const std::vector<TextPair>& history, bool consent) {
  auto found = with_db_lock(db, [&](sqlite3* conn) { return bot_get(conn, bot_id); });
  if (!found) return std::move(found).take_error();
  // The bot and the settings are held as local copies. A change made while the AI is answering
  // does not affect this run.
  const Bot bot = std::move(*found);
  auto read = with_db_lock(db, [](sqlite3* conn) { return ai_settings_read(conn); });
  if (!read) return std::move(read).take_error();
  const AiSettings settings = std::move(*read);
  auto picked = bot_ai_route(settings, bot);
  if (!picked) return std::move(picked).take_error();
  const AiChoice choice = std::move(*picked);
  const bool external = choice.kind == "external";
  // Consent is given per call and comes on top of the bot's permission. It is checked before any
  // DATA is gathered, so a refusal costs nothing and sends nothing.
  if (external && !consent) return fail("envio para provedor externo sem consentimento");

  auto gathered = bot_context_gather(db, bot, question, today);
  if (!gathered) return std::move(gathered).take_error();
  const BotDigest digest = std::move(*gathered);
  auto rated = with_db_lock(db, [&](sqlite3* conn) { return rated_recs_load(conn, bot.id); });
  if (!rated) return std::move(rated).take_error();

  const Json messages = bot_messages_build(bot, settings_profile_name(settings), digest.data, question, history,
                                           rated->approved, rated->refused);
  auto reply = ai_ask(choice, settings, messages, true);
  if (!reply) return std::move(reply).take_error();
  BotAnswer answer = bot_answer_process(*reply, messages, digest.names, bot.perms.suggest, choice, settings);
  // Mixed recommendations must go before the attention points are applied, or a point could join
  // one that is then dropped and be lost with it.
  MixedReview reviewed = recs_review_mixed(std::move(answer.recs), digest.data, digest.names);
  std::string summary = std::move(answer.summary);
  if (reviewed.mixed > 0) summary += mixed_note(reviewed.mixed);

  const std::string asked = question ? trim_unicode_space(*question) : "";
  const bool routine = asked.empty();
  std::vector<RecDraft> recs = std::move(reviewed.recs);
  int64_t from_app = 0;
  // Attention points are added only to a routine. An answer to a question keeps to what was asked,
  // and a bot that may not suggest gets none from the app either.
  if (routine && bot.perms.suggest) {
    const auto before = static_cast<int64_t>(recs.size());
    recs = recs_apply_attention(std::move(recs), digest.data, digest.names);
    from_app = static_cast<int64_t>(recs.size()) - before;
  }
  // This needs the final recommendations, because a routine with no sentence left builds its
  // summary from their number and titles.
  const std::string text = summary_review(summary, recs, digest.data, digest.names, today, routine);
  const std::string kind = routine ? "routine" : "question";

  // Saving, auditing and reading back share one lock, so no other holder of it can come between
  // them. The run is read back so that the caller gets it as stored.
  return with_db_lock(db, [&](sqlite3* conn) -> Result<BotRun> {
    auto id = bot_run_save(conn, bot, kind, asked, text, choice.id, choice.model, digest.reads, recs);
    if (!id) return std::move(id).take_error();
    // The audit holds keys, counts and the provider and model used, but not the question or the
    // text of the answer.
    TRY(audit_write(conn, "bot.run",
                    Json{{"bot", bot.key},
                         {"dropped", answer.missing},
                         {"external", external},
                         {"fromApp", from_app},
                         {"kind", kind},
                         {"mixed", reviewed.mixed},
                         {"model", choice.model},
                         {"provider", choice.id},
                         {"recs", static_cast<int64_t>(recs.size())}}));
    return bot_run_find(conn, *id);
  });
}
