// The bot catalogue: the permission record, the built-in bots, the load, and the management
// commands.
#include <initializer_list>

#include "business/bots/bots.h"
#include "business/bots/internal.h"
#include "common/json.h"
#include "common/json_strict.h"
#include "common/sql.h"
#include "common/text.h"
#include "lib/settings.h"

using bots_detail::array_json;
using bots_detail::rows_walk;

namespace {

constexpr size_t max_name_chars = 40;
constexpr size_t max_instruction_chars = 4000;
constexpr size_t max_examples = 10;
constexpr size_t max_example_chars = 2000;

// This table ties each permission's JSON name to its field, and both perms_json and the strict
// reader below are driven by it. The order carries meaning, because the array form of a stored
// text is matched to the fields by position. Moving an entry would change what such a text grants,
// and a permission left out here would be neither written nor read.
constexpr std::array<std::pair<std::string_view, bool BotPerms::*>, 11> perm_fields = {{
    {"finance", &BotPerms::finance},
    {"tasks", &BotPerms::tasks},
    {"brain", &BotPerms::brain},
    {"app", &BotPerms::app},
    {"crm", &BotPerms::crm},
    {"prospect", &BotPerms::prospect},
    {"mkt", &BotPerms::mkt},
    {"docs", &BotPerms::docs},
    {"suggest", &BotPerms::suggest},
    {"external", &BotPerms::external},
    {"routine", &BotPerms::routine},
}};

}  // namespace

// A stored permission text reads strictly: every key (known or not) at most once, booleans only;
// the array form gives the fields in order.
template <>
struct JsonShape<BotPerms> {
  // Both lists are built from perm_fields at compile time, so entry i here and element i of
  // members always name the same permission. Adding a row to that table is enough to extend the
  // reader.
  static constexpr std::array<std::string_view, perm_fields.size()> keys = [] {
    std::array<std::string_view, perm_fields.size()> k{};
    for (size_t i = 0; i < perm_fields.size(); ++i) k[i] = perm_fields[i].first;
    return k;
  }();
  // The index sequence expands to one member pointer per row of perm_fields, in the same order as
  // keys.
  static constexpr auto members = []<size_t... I>(std::index_sequence<I...>) {
    return std::make_tuple(perm_fields[I].second...);
  }
  (std::make_index_sequence<perm_fields.size()>{});
  static constexpr bool any_repeat_fails = true;
};

namespace {

// A permission record with only the given fields true.
constexpr BotPerms perms_on(std::initializer_list<bool BotPerms::*> on) {
  BotPerms p{};
  for (auto field : on) p.*field = true;
  return p;
}

void bool_json(std::string& out, bool v) { out += v ? "true" : "false"; }

// The pointer goes into the static builtin_bots table, so it stays valid for the whole run. Null
// means that the key belongs to no built-in bot, which is how bot_reset_body tells a custom bot
// apart.
const BuiltinBot* builtin_find(std::string_view key) {
  for (const auto& b : builtin_bots)
    if (same_name(b.key, key)) return &b;
  return nullptr;
}

// Column numbers follow the SELECT in bots_load, so a column added or moved there has to be
// matched here.
Bot bot_row_read(RowReader& r) {
  Bot b{};
  b.id = r.integer(0);
  b.key = r.text(1);
  b.name = r.text(2);
  b.role = r.text(3);
  b.instructions = r.text(4);
  const std::string perms = r.text(5);
  // A permission text that does not parse leaves the bot with a default record instead of failing
  // the whole list. The check on r.ok() comes first because the text means nothing once the row
  // read has failed.
  if (r.ok()) b.perms = perms_parse(perms).value_or(BotPerms{});
  b.builtin = r.read<bool>(6);
  b.last_run = r.opt_text(7);
  b.new_recs = r.integer(8);
  const std::string examples = r.text(9);
  // An examples text that is not an array of strings gives a bot with no examples, and the rest of
  // the row is still used.
  if (r.ok() && !bots_detail::texts_parse(examples, b.examples)) b.examples.clear();
  return b;
}

}  // namespace

// --- records ---

std::string perms_text(const BotPerms& p) {
  std::string out;
  perms_json(p, out);
  return out;
}

// Appends to out without clearing it, so bot_json can embed the object in a larger one. All eleven
// fields are written, false ones too, as in {"finance":true,"tasks":false, and so on. Names go out
// unescaped, which holds as long as the names in perm_fields need no JSON escaping.
void perms_json(const BotPerms& p, std::string& out) {
  out += '{';
  for (size_t i = 0; i < perm_fields.size(); ++i) {
    if (i) out += ',';
    out += '"';
    out += perm_fields[i].first;
    out += "\":";
    bool_json(out, p.*(perm_fields[i].second));
  }
  out += '}';
}

// Reads back what perms_text wrote. Nullopt means that the text broke the strict rules, and the
// caller decides what that is worth; bot_row_read turns it into a default record.
std::optional<BotPerms> perms_parse(std::string_view text) {
  auto p = json_record_parse<BotPerms>(text);
  if (!p) return std::nullopt;
  return *p;
}

// All or nothing: one element that is not a string fails the call, and out is replaced only on
// success. The text ["a","b"] gives two entries, while ["a",1] returns false and leaves out as it
// was. The digest also uses it, for the networks of a post.
bool bots_detail::texts_parse(const std::string& text, std::vector<std::string>& out) {
  auto v = json_parse(text);
  if (!v || !v->is_array()) return false;
  std::vector<std::string> texts;
  texts.reserve(v->size());
  for (const auto& e : *v) {
    if (!e.is_string()) return false;
    texts.push_back(e.get<std::string>());
  }
  out = std::move(texts);
  return true;
}

void bot_json(const Bot& b, std::string& out) {
  out += "{\"id\":";
  number_json(out, b.id);
  out += ",\"key\":";
  text_json(out, b.key);
  out += ",\"name\":";
  text_json(out, b.name);
  out += ",\"role\":";
  text_json(out, b.role);
  out += ",\"instructions\":";
  text_json(out, b.instructions);
  out += ",\"perms\":";
  perms_json(b.perms, out);
  out += ",\"builtin\":";
  bool_json(out, b.builtin);
  out += ",\"lastRun\":";
  value_json(out, b.last_run);
  out += ",\"newRecs\":";
  number_json(out, b.new_recs);
  out += ",\"examples\":";
  // The small lambda only swaps the arguments: array_json calls with the item first and the output
  // second, while text_json takes them the other way round.
  array_json(b.examples, out, [](const std::string& t, std::string& o) { text_json(o, t); });
  out += '}';
}

void write_json(const BotList& l, std::string& out) { array_json(l.rows, out, bot_json); }

// --- the catalogue ---

// clang-format off
const std::array<BuiltinBot, 6> builtin_bots = {{
    {"seg", "Segurança", "backups, acessos e privacidade",
     "Você é o bot de Segurança. Olhe o estado do app: idade do último backup, se o backup automático está ligado, "
     "se há provedor externo de IA configurado e se as pastas sensíveis entram na busca. Aponte riscos por "
     "severidade (alta, média, baixa). Nunca peça nem mostre senha, chave ou token. Se estiver tudo em ordem, diga "
     "isso em uma linha.",
     perms_on({&BotPerms::app, &BotPerms::suggest, &BotPerms::routine})},
    {"jur", "Jurídico", "contratos, termos e LGPD",
     "Você é o bot Jurídico. Olhe as propostas vencidas sem resposta, os contratos sem assinatura ou sem parcelas e "
     "os clientes com dados de contato sem base legal registrada (LGPD); nas notas, procure termos e cláusulas com "
     "prazo. Cada recomendação nomeia o documento ou o cliente exatamente como está nos dados. Toda sugestão de "
     "texto sai com o aviso \"revisar com advogado\". Você não dá parecer jurídico.",
     perms_on({&BotPerms::tasks, &BotPerms::brain, &BotPerms::docs, &BotPerms::suggest, &BotPerms::routine})},
    {"mkt", "Marketing", "campanhas e conteúdo",
     "Você é o bot de Marketing. Olhe as campanhas (gasto, leads, clientes, custo por lead, custo por cliente e "
     "ROAS), os posts atrasados ou agendados e as métricas anotadas dos publicados. Cada recomendação nomeia a "
     "campanha ou o post exatamente como está nos dados e diz o próximo passo concreto (pausar, aumentar verba, "
     "anotar métricas, publicar, repetir o formato que funcionou). Métrica que não está registrada não existe: peça "
     "o número em vez de supor.",
     perms_on({&BotPerms::tasks, &BotPerms::brain, &BotPerms::mkt, &BotPerms::suggest, &BotPerms::routine})},
    {"ven", "Vendas", "funil, propostas e follow-ups",
     "Você é o bot de Vendas. Olhe o funil do CRM, as oportunidades paradas, os follow-ups atrasados e os melhores "
     "leads da Prospecção ainda não abordados. Cada recomendação nomeia a empresa ou o lead exatamente como está "
     "nos dados e diz o próximo passo concreto (ligar, mandar mensagem, marcar reunião, enviar proposta). Comece "
     "pelo que está atrasado e pelo que vale mais. Desconto, prazo ou condição nova é decisão da pessoa: só aponte. "
     "Nunca escreva para cliente: prepare a sugestão.",
     perms_on({&BotPerms::tasks, &BotPerms::brain, &BotPerms::crm, &BotPerms::prospect, &BotPerms::suggest,
               &BotPerms::routine})},
    {"fin", "Finanças", "contas, recebíveis e fluxo",
     "Você é o bot de Finanças. Olhe recebíveis vencidos ou vencendo em 7 dias, contas a pagar e o saldo do mês. "
     "Valor que não está registrado é \"a confirmar\": nunca invente. Nunca mova dinheiro. Para cada problema, "
     "sugira uma tarefa com prazo.",
     perms_on({&BotPerms::finance, &BotPerms::tasks, &BotPerms::suggest, &BotPerms::routine})},
    {"tec", "Tecnologia", "projetos e prazos técnicos",
     "Você é o bot de Tecnologia. Olhe as tarefas técnicas abertas, prazos estourados, trabalho parado e o que está "
     "sem estimativa. Não afirme que algo funciona sem teste registrado. Sugira o próximo passo concreto de cada "
     "projeto atrasado.",
     perms_on({&BotPerms::tasks, &BotPerms::brain, &BotPerms::suggest, &BotPerms::routine})},
}};
// clang-format on

Result<std::vector<Bot>> bots_load(sqlite3* conn) {
  // Every load first offers the built-in rows again, so a new entry in builtin_bots reaches an
  // existing database on the next load. OR IGNORE relies on the table refusing a repeated key: a
  // bot already stored keeps the user's name, instructions and permissions, and only missing ones
  // are added.
  Stmt ins(conn,
           "INSERT OR IGNORE INTO bots (key, name, role, instructions, perms, builtin, ord) "
           "VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6)");
  if (!ins.ok()) return fail(ins.error());
  // The position in the array becomes ord, so the six built-ins take 0 to 5 and head the list in
  // that order.
  for (size_t i = 0; i < builtin_bots.size(); ++i) {
    const auto& b = builtin_bots[i];
    ins.reset()
        .bind(1, b.key)
        .bind(2, b.name)
        .bind(3, b.role)
        .bind(4, b.instructions)
        .bind(5, perms_text(b.perms))
        .bind(6, static_cast<double>(i));
    TRY(ins.run());
  }
  // Archived bots are left out here, and bot_get inherits that. The last run is NULL for a bot
  // that has never run, hence the optional in Bot, and the count covers only recommendations still
  // in status 'new'. The id breaks ties between bots with the same ord.
  Stmt s(conn,
         "SELECT b.id, b.key, b.name, b.role, b.instructions, b.perms, b.builtin, "
         "(SELECT MAX(created_at) FROM bot_runs r WHERE r.bot_id = b.id), "
         "(SELECT COUNT(*) FROM bot_recs x WHERE x.bot_id = b.id AND x.status = 'new'), b.examples "
         "FROM bots b WHERE b.archived_at IS NULL ORDER BY b.ord, b.id");
  return rows_walk<Bot>(s, bot_row_read);
}

// Goes through the full load, so the built-ins are added first and the derived columns are filled
// the same way as in the list. An archived bot counts as not found.
Result<Bot> bot_get(sqlite3* conn, int64_t id) {
  auto list = bots_load(conn);
  if (!list) return std::move(list).take_error();
  for (auto& b : *list)
    if (b.id == id) return std::move(b);
  return fail("bot não encontrado");
}

// With an id it rewrites that bot, and without one it creates a custom bot; both return the bot's
// id. Name and instructions are checked after trimming, so a name of spaces is refused, while the
// role may end up empty. Examples are not touched here: they have their own command.
Result<int64_t> bot_upsert(sqlite3* conn, std::optional<int64_t> id, std::string_view name, std::string_view role,
                           std::string_view instructions, const BotPerms& perms) {
  const std::string n = trim_unicode_space(name);
  if (n.empty() || char_count(n) > max_name_chars) return fail("dê um nome ao bot (até 40 letras)");
  const std::string text = trim_unicode_space(instructions);
  if (text.empty()) return fail("escreva as instruções do bot");
  if (char_count(text) > max_instruction_chars) return fail("instruções longas demais (até 4000 caracteres)");
  const std::string r = trim_unicode_space(role);
  const std::string p = perms_text(perms);
  if (id) {
    Stmt s(conn,
           "UPDATE bots SET name = ?1, role = ?2, instructions = ?3, perms = ?4, "
           "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?5 AND archived_at IS NULL");
    TRY(s.bind(1, n).bind(2, r).bind(3, text).bind(4, p).bind(5, *id).run());
    // SQLite counts the rows matched, even when the new values equal the old ones. Zero therefore
    // means that the id does not exist or is archived, not that nothing changed.
    if (sqlite3_changes(conn) == 0) return fail("bot não encontrado");
    return *id;
  }
  // Archived rows are counted too, so archiving a bot does not lower the number in the next key.
  // With the six built-ins and two custom bots, one of them archived, the count is 8 and the new
  // key is custom-9. The highest ord plus one places the new bot at the end of the list.
  Stmt count(conn, "SELECT COUNT(*), COALESCE(MAX(ord), 0) + 1 FROM bots");
  if (!count.ok()) return fail(count.error());
  if (!count.step()) return fail(count.failed() ? count.error() : sql_error(conn));
  const int64_t rows = count.int64(0);
  const double ord = count.real(1);
  Stmt s(conn,
         "INSERT INTO bots (key, name, role, instructions, perms, builtin, ord) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)");
  TRY(s.bind(1, "custom-" + std::to_string(rows + 1))
          .bind(2, n)
          .bind(3, r)
          .bind(4, text)
          .bind(5, p)
          .bind(6, ord)
          .run());
  return sqlite3_last_insert_rowid(conn);
}

// --- command bodies ---

Result<BotList> bots_list_body(AppDb& db) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<BotList> {
    auto list = bots_load(conn);
    if (!list) return std::move(list).take_error();
    return BotList{std::move(*list)};
  });
}

Result<int64_t> bot_save_body(AppDb& db, const std::optional<int64_t>& id, const std::string& name,
                              const std::string& role, const std::string& instructions, const BotPerms& perms) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    // The change and its audit entry are written under one hold of the database lock. The audit
    // entry needs the id that bot_upsert returns, because a new bot has none before the insert.
    auto saved = bot_upsert(conn, id, name, role, instructions, perms);
    if (!saved) return saved;
    TRY(audit_write(conn, id ? "bot.update" : "bot.create", Json{{"id", *saved}}));
    return saved;
  });
}

Result<void> bot_reset_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    Stmt s(conn, "SELECT key FROM bots WHERE id = ?1");
    s.bind(1, id);
    if (!s.step() || s.kind(0) != SQLITE_TEXT) return fail("bot não encontrado");
    // The factory text is found by key and not by name, since the user may have renamed the bot.
    const BuiltinBot* factory = builtin_find(s.text(0));
    if (!factory) return fail("só os bots padrão têm instruções de fábrica");
    // Name, role, instructions and permissions all go back to the built-in values, while saved
    // examples stay because bot_upsert does not write them. An archived bot passes the SELECT
    // above but is refused here as not found.
    auto saved = bot_upsert(conn, id, factory->name, factory->role, factory->instructions, factory->perms);
    if (!saved) return std::move(saved).take_error();
    return audit_write(conn, "bot.reset", Json{{"id", id}});
  });
}

Result<void> bot_archive_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    Stmt s(conn, "SELECT builtin FROM bots WHERE id = ?1");
    s.bind(1, id);
    if (!s.step()) return fail("bot não encontrado");
    // An archived built-in would not come back by itself: the insert in bots_load skips a key that
    // is already present, and the list hides the row.
    if (s.kind(0) == SQLITE_INTEGER && s.int64(0) == 1)
      return fail("os bots padrão não saem da lista; desligue a rotina dele se não quiser usar");
    // updated_at moves too: the two-computer merge keeps the newer side of a row by it.
    Stmt archive(conn,
                 "UPDATE bots SET archived_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), "
                 "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1");
    TRY(archive.bind(1, id).run());
    return audit_write(conn, "bot.archive", Json{{"id", id}});
  });
}

Result<std::vector<std::string>> bot_examples_save_body(AppDb& db, int64_t id,
                                                        const std::vector<std::string>& examples) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<std::vector<std::string>> {
    std::vector<std::string> kept;
    // Blank entries are dropped before the limit is checked, so twelve examples with three blank
    // ones count as nine and pass. The length limit also applies to the trimmed text.
    for (const auto& e : examples) {
      std::string t = trim_unicode_space(e);
      if (!t.empty()) kept.push_back(std::move(t));
    }
    if (kept.size() > max_examples) return fail("no máximo 10 modelos");
    for (const auto& e : kept)
      if (char_count(e) > max_example_chars) return fail("cada modelo pode ter até 2.000 caracteres");
    std::string text;
    array_json(kept, text, [](const std::string& t, std::string& o) { text_json(o, t); });
    Stmt s(conn,
           "UPDATE bots SET examples = ?1, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
           "WHERE id = ?2 AND archived_at IS NULL");
    TRY(s.bind(1, text).bind(2, id).run());
    if (sqlite3_changes(conn) == 0) return fail("bot não encontrado");
    TRY(audit_write(conn, "bot.examples", Json{{"count", kept.size()}, {"id", id}}));
    // The caller gets the list as stored, trimmed and without blanks, which may differ from what
    // it sent.
    return kept;
  });
}
