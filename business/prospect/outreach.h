#pragma once
// The first prospecting message: what it is written from (the recipient, the user's template and
// notes, the offer, fact lines and the Vendas bot's example messages), the AI that may write it,
// and the writing itself.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "business/bots/bots.h"
#include "common/json.h"
#include "common/result.h"
#include "db.h"
#include "lib/ai_settings.h"

// What one message is written from, for a lead or a CRM company.
struct OutreachContext {
  std::string name;
  std::string city;
  std::string phone;          // empty when none is known
  std::string template_text;  // the profile's message with {empresa} and {cidade} filled
  std::string notes;          // the user's preferences for AI-written messages
  std::string offer;
  std::vector<std::string> facts;
  std::optional<int64_t> company_id;
  std::vector<std::string> examples;  // the Vendas bot's
};
void to_json(OJson& j, const OutreachContext& c);

// The context and the AI that would write the message, or why none can (exactly one is set).
struct OutreachPrepared {
  OutreachContext target;
  std::optional<AiChoice> provider;
  std::optional<std::string> provider_error;
};
void to_json(OJson& j, const OutreachPrepared& p);

// The context of the lead when one is given (the company id is then ignored), else of the
// company; "escolha um lead ou uma empresa" with neither, "lead não encontrado", "empresa não
// encontrada", the profile's "escopo inválido" or the database's text. The caller holds db_lock.
Result<OutreachContext> outreach_context_load(sqlite3* conn, std::optional<int64_t> lead_id,
                                              std::optional<int64_t> company_id);

// Every "{empresa}" replaced by `name`, then every "{cidade}" of the result by `city`.
std::string outreach_template_fill(std::string_view text, std::string_view name, std::string_view city);

// The active bot with the key "ven", none when it is archived; bots_load's failure.
Result<std::optional<Bot>> sales_bot_find(sqlite3* conn);

// The Vendas bot's route (which refuses an external choice the bot may not use), or the app-wide
// choice without that bot. Sends nothing; may ask the local AI server for its models: no db_lock.
Result<AiChoice> outreach_ai_route(const AiSettings& settings, const std::optional<Bot>& bot);

// The system message (the person's name, or "a pessoa", and the examples) and the user message
// (the offer, the template, the company's facts and the notes), as a JSON array of {role, content}.
Json outreach_prompt_build(const OutreachContext& context, std::string_view person);

// The AI's reply as a plain message: no "Mensagem:" lead-in, no surrounding quote marks, no em
// dash, at most 1,200 characters.
std::string outreach_reply_clean(std::string_view reply);

// True when `text` folds (text_fold) to the same non-empty text as the template.
bool outreach_is_echo(std::string_view text, std::string_view template_text);

// The context of the lead or company and the AI that would write, without asking any AI.
Result<OutreachPrepared> outreach_prepare(AppDb& db, const std::optional<int64_t>& lead_id,
                                          const std::optional<int64_t>& company_id);

// Writes the message with the AI of outreach_ai_route (an external one only with `consent`); a
// non-blank `template_arg` replaces the profile's template, filled. A reply that gives the
// template back is asked for once more. Audit "outreach.generate" {echoed, external, model,
// provider, tries} once a reply came; a final reply still equal to the template fails after it.
Result<std::string> outreach_generate(AppDb& db, const std::optional<int64_t>& lead_id,
                                      const std::optional<int64_t>& company_id,
                                      const std::optional<std::string>& template_arg, bool consent);
