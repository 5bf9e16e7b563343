// The routine digest: the DATA text a bot reads, one section per area it may read, each with its
// attention points worked out beforehand.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>

#include "business/bots/bots.h"
#include "business/bots/internal.h"
#include "common/json.h"
#include "common/sql.h"
#include "common/text.h"

using bots_detail::rows_walk;

namespace {

// Portuguese plural endings: only 1 is singular, so zero gives "0 dias". The second form serves
// words such as melhor, which becomes melhores.
const char* s_if(int64_t n) { return n == 1 ? "" : "s"; }
const char* es_if(int64_t n) { return n == 1 ? "" : "es"; }
std::string num(int64_t n) { return std::to_string(n); }
std::string in_quotes(std::string_view t) { return "\"" + std::string(t) + "\""; }

// The open stages in funnel order. sales_section walks this list to write the funnel line, so a
// stage missing here does not show there. The closed stages ganho and perdido are absent on
// purpose of that line, which covers open opportunities only.
constexpr std::array<std::string_view, 8> digest_stage_order = {
    "identificado", "qualificado", "contato", "conversa", "reuniao", "diagnostico", "proposta", "negociacao"};

// For each stored stage key, the label shown to the bot and the step that would move the
// opportunity forward.
struct StageText {
  std::string_view key, label, next;
};
constexpr std::array<StageText, 8> stage_texts = {{
    {"identificado", "identificado", "qualificar: confirmar se tem o perfil"},
    {"qualificado", "qualificado", "fazer o primeiro contato"},
    {"contato", "primeiro contato", "conseguir uma resposta e abrir conversa"},
    {"conversa", "conversa", "marcar a reunião"},
    {"reuniao", "reunião", "fazer ou remarcar a reunião"},
    {"diagnostico", "diagnóstico", "montar e enviar a proposta"},
    {"proposta", "proposta enviada", "cobrar a resposta da proposta"},
    {"negociacao", "negociação", "fechar as condições e pedir o aceite"},
}};

// Null for a stage that is not in the table; digest_stage_label and stage_next_step each supply
// their own fallback.
const StageText* stage_find(std::string_view key) {
  for (const auto& s : stage_texts)
    if (same_name(s.key, key)) return &s;
  return nullptr;
}

// One row of integers from an aggregate; no row or a value of another kind fails.
Result<std::vector<int64_t>> row_ints(Stmt& s, int n) {
  if (!s.ok()) return fail(s.error());
  if (!s.step()) return fail(s.failed() ? s.error() : "a consulta não devolveu linha");
  std::vector<int64_t> out;
  for (int c = 0; c < n; ++c) {
    // The kind is checked first because SQLite would read NULL or plain text as 0 without an
    // error. An aggregate such as SUM gives NULL over no rows, which is why the queries read this
    // way wrap it in COALESCE.
    if (s.kind(c) != SQLITE_INTEGER) return fail("a consulta devolveu um valor que não é inteiro");
    out.push_back(s.int64(c));
  }
  return out;
}

Result<int64_t> one_int(Stmt& s) {
  auto r = row_ints(s, 1);
  if (!r) return std::move(r).take_error();
  // A successful row_ints with n of 1 holds exactly one value, so index 0 exists.
  return (*r)[0];
}

// Rows of an aggregate grouped by an integer key in the first column, each with `n` values after
// it. A key of another kind names no row and is left out; a value of another kind is kept as
// nullopt, so that only the groups actually read fail as their own one-row statement would.
using IntGroups = std::map<int64_t, std::optional<std::vector<int64_t>>>;
Result<IntGroups> grouped_ints(Stmt& s, int n) {
  if (!s.ok()) return fail(s.error());
  IntGroups out;
  while (s.step()) {
    // A NULL key turns up in practice: in the marketing query, a touch that belongs to no campaign
    // groups under NULL.
    if (s.kind(0) != SQLITE_INTEGER) continue;
    std::vector<int64_t> values;
    bool whole = true;
    for (int c = 1; c <= n && whole; ++c) {
      whole = s.kind(c) == SQLITE_INTEGER;
      if (whole) values.push_back(s.int64(c));
    }
    out[s.int64(0)] = whole ? std::optional(std::move(values)) : std::nullopt;
  }
  // The loop ends both when the rows run out and when a step fails, so the error has to be asked
  // for afterwards. Without this a broken query would pass for a short result.
  if (s.failed()) return fail(s.error());
  return out;
}

// The values of `key`'s group, or `empty` when the group has no row.
Result<std::vector<int64_t>> group_of(const IntGroups& groups, int64_t key, std::vector<int64_t> empty) {
  auto it = groups.find(key);
  // No row and a bad row are different outcomes: a campaign with no leads simply has no group and
  // gets the zeros passed in, while a group stored as nullopt is an error. A caller passes as many
  // zeros as the values it will index.
  if (it == groups.end()) return empty;
  if (!it->second) return fail("a consulta devolveu um valor que não é inteiro");
  return *it->second;
}

// Scope names looked up once per digest.
class Labels {
 public:
  explicit Labels(sqlite3* conn) : conn_(conn) {}
  // The first use of a scope runs the lookup and later ones read the map, so 40 entries in one
  // scope cost one query. The returned reference stays valid as more scopes are added, because
  // std::map does not move its nodes.
  const std::string& operator()(const std::string& scope) {
    auto it = seen_.find(scope);
    if (it == seen_.end()) it = seen_.emplace(scope, scope_label(conn_, scope)).first;
    return it->second;
  }

 private:
  sqlite3* conn_;
  std::map<std::string, std::string> seen_;
};

// The state that the section functions share. Each one appends its text to out.data, a short line
// on what it read to out.reads, and the titles and references it mentioned to out.names. today has
// the form YYYY-MM-DD, checked by bot_digest, and the date comparisons in the sections are plain
// text comparisons that depend on it.
struct Digest {
  sqlite3* conn;
  std::string today;
  BotDigest out;
  Labels label;
};

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// --- Finanças ---

Result<void> finance_section(Digest& d) {
  // The list looks 14 days ahead, but only payments due within 7 become attention points. For
  // 2024-03-25 the limits are 2024-04-08 and 2024-04-01.
  const std::string horizon = date_add_days(d.today, 14), week_end = date_add_days(d.today, 7);
  const std::string month = d.today.substr(0, 7);
  struct Item {
    std::string scope, kind, description;
    int64_t amount;
    std::string due;
    int64_t days;
  };
  // There is no lower bound on due, so unpaid entries from long ago are included, and they come
  // first. The limit of 40 therefore cuts the entries furthest in the future. The day count is
  // today minus due: positive when overdue, negative when still to come.
  Stmt items_q(d.conn,
               "SELECT scope, kind, description, amount, due, CAST(julianday(?2) - julianday(due) AS INTEGER) FROM "
               "transactions\n       WHERE paid_at IS NULL AND due <= ?1 ORDER BY due LIMIT 40");
  items_q.bind(1, horizon).bind(2, d.today);
  auto items = rows_walk<Item>(items_q, [](RowReader& r) {
    return Item{r.text(0), r.text(1), r.text(2), r.integer(3), r.text(4), r.integer(5)};
  });
  if (!items) return std::move(items).take_error();

  struct Entry {
    std::string kind;
    int64_t amount;
    bool paid;
  };
  // An entry belongs to the month in which it was paid, or to the month it is due while unpaid.
  // One due on 30 March and paid on 2 April counts as April's money. An unpaid entry from an
  // earlier month is in the list above but not in this month's totals.
  Stmt month_q(d.conn,
               "SELECT kind, amount, paid_at IS NOT NULL FROM transactions WHERE substr(COALESCE(paid_at, due), 1, 7) "
               "= ?1");
  month_q.bind(1, month);
  auto entries = rows_walk<Entry>(month_q, [](RowReader& r) {
    return Entry{r.text(0), r.integer(1), r.read<bool>(2)};
  });
  if (!entries) return std::move(entries).take_error();
  int64_t received = 0, expected_in = 0, paid_out = 0, expected_out = 0;
  for (const auto& e : *entries) {
    // The kind "in" selects the incoming totals and any other kind goes to the outgoing ones.
    // Within each side, paid entries are kept apart from expected ones because the text reports
    // them separately.
    if (e.kind == "in")
      (e.paid ? received : expected_in) += e.amount;
    else
      (e.paid ? paid_out : expected_out) += e.amount;
  }
  // Where the month ends if everything expected happens. With 5000 received, 2000 still to come
  // in, 3000 paid and 4500 still to go out, the result is -500, and the last point below reports a
  // shortfall of 500.
  const int64_t close = received + expected_in - paid_out - expected_out;

  std::string body = "[Finanças] Hoje é " + d.today + ". Mês " + month + ": recebido " + money_text(received) +
                     ", pago " + money_text(paid_out) + ", ainda previsto entrar " + money_text(expected_in) +
                     ", previsto sair " + money_text(expected_out) + "; se tudo previsto acontecer, o mês fecha em " +
                     money_text(close) + ".\n";
  std::vector<std::string> points;
  int64_t overdue_in = 0, overdue_in_sum = 0;
  if (items->empty()) body += "Nenhum lançamento previsto vencido ou vencendo nos próximos 14 dias.\n";
  for (const auto& it : *items) {
    // The comparison is strict, so an entry due today still reads as "vence" and not as overdue.
    const bool overdue = it.due < d.today;
    const std::string status = overdue ? "VENCIDO há " + num(it.days) + " dia" + s_if(it.days) : "vence " + it.due;
    const std::string amount = money_text(it.amount);
    body += "- " + status + " (" + it.due + ") · " + (it.kind == "in" ? "a receber" : "a pagar") + " · " + amount +
            " · " + it.description + " · " + d.label(it.scope) + "\n";
    d.out.names.push_back(it.description);
    if (it.kind == "in" && overdue) {
      ++overdue_in;
      overdue_in_sum += it.amount;
      // Entries come ordered by due date, so the three named are the oldest debts. From the fourth
      // on they only add to the count and the sum, and a closing line gives the total: five
      // overdue entries yield three named points and one line for all five.
      if (overdue_in <= 3)
        points.push_back("cobrar " + in_quotes(it.description) + ": " + amount + " venceu em " + it.due + ", há " +
                         num(it.days) + " dia" + s_if(it.days));
    } else if (it.kind == "out" && overdue) {
      points.push_back("pagar " + in_quotes(it.description) + ": " + amount + " venceu em " + it.due +
                       " (multa e juros correndo)");
    } else if (it.kind == "out" && it.due <= week_end) {
      // Only payments get an early warning. One due in 8 to 14 days, or money to receive that is
      // not yet late, appears in the list without a point.
      points.push_back(in_quotes(it.description) + " (" + amount + ") vence em " + it.due + ": garantir o saldo");
    }
  }
  if (overdue_in > 3)
    points.push_back("ao todo, " + num(overdue_in) + " recebíveis vencidos a receber somando " +
                     money_text(overdue_in_sum));
  // The sign is turned round because the sentence already says that the month closes negative.
  if (close < 0)
    points.push_back("o mês " + month + " fecha negativo em " + money_text(0 - close) + " se tudo previsto acontecer");

  const auto n = static_cast<int64_t>(items->size());
  d.out.reads.push_back("Finanças: resumo do mês e " + num(n) + (n == 1 ? " lançamento" : " lançamentos") +
                        " pendente" + s_if(n));
  // Points go in front of the details, and the whole section is appended to whatever earlier
  // sections wrote.
  d.out.data += digest_section_write("Finanças", points) + body;
  return {};
}

// --- Vendas ---

Result<void> sales_section(Digest& d) {
  Stmt funnel_q(d.conn,
                "SELECT stage, COUNT(*), COALESCE(SUM(value), 0) FROM opportunities WHERE stage NOT IN ('ganho', "
                "'perdido') GROUP BY stage");
  auto funnel = rows_walk<FunnelEntry>(funnel_q, [](RowReader& r) {
    return FunnelEntry{r.text(0), r.integer(1), r.integer(2)};
  });
  if (!funnel) return std::move(funnel).take_error();
  std::vector<std::string> pieces;
  // GROUP BY promises no funnel order, so the pieces are picked stage by stage in the fixed order.
  // A stage without opportunities gives no piece.
  for (auto stage : digest_stage_order)
    if (auto piece = funnel_piece(stage, *funnel)) pieces.push_back(std::move(*piece));
  const std::string funnel_text = pieces.empty() ? "nenhuma oportunidade" : joined(pieces, "; ");

  // In SQLite a comparison yields 0 or 1, so summing it counts the matching rows. Open
  // opportunities with no closing date fail the WHERE test, since a comparison with NULL is not
  // true.
  Stmt closed_q(d.conn,
                "SELECT COALESCE(SUM(stage = 'ganho'), 0), COALESCE(SUM(stage = 'perdido'), 0) FROM opportunities "
                "WHERE closed_at >= date(?1, '-30 days')");
  closed_q.bind(1, d.today);
  auto closed = row_ints(closed_q, 2);
  if (!closed) return std::move(closed).take_error();
  const int64_t won = (*closed)[0], lost = (*closed)[1];
  std::string body = "[CRM] Funil aberto: " + funnel_text + ". Nos últimos 30 dias: " + num(won) + " ganha" +
                     s_if(won) + ", " + num(lost) + " perdida" + s_if(lost) + ".\n";

  struct Opp {
    int64_t id;
    std::string title, company, scope, stage;
    int64_t value;
    bool monthly;
    int64_t chance;
    std::string stage_at;
    int64_t days;
    std::optional<std::string> follow_up_at;
    std::string follow_up;
    std::optional<std::string> last_contact;
  };
  // The sort puts late follow-ups first, then opportunities long in their stage, then the highest
  // value, so the limit of 25 drops the least pressing ones. The last contact ignores interactions
  // of kind 'estagio', so that a change of stage does not pass for a conversation with the client.
  Stmt opps_q(d.conn,
              "SELECT o.id, o.title, co.name, co.scope, o.stage, o.value, o.monthly, o.chance, o.stage_at,\n"
              "              CAST(julianday(?1) - julianday(o.stage_at) AS INTEGER),\n"
              "              o.follow_up_at, o.follow_up,\n"
              "              (SELECT MAX(substr(i.at, 1, 10)) FROM interactions i WHERE i.opportunity_id = o.id AND "
              "i.kind != 'estagio')\n"
              "       FROM opportunities o JOIN companies co ON co.id = o.company_id\n"
              "       WHERE o.stage NOT IN ('ganho', 'perdido')\n"
              "       ORDER BY (o.follow_up_at IS NOT NULL AND substr(o.follow_up_at, 1, 10) < ?1) DESC,\n"
              "                (julianday(?1) - julianday(o.stage_at) > ?2) DESC, o.value DESC\n"
              "       LIMIT 25");
  // This 14 is the same threshold as the o.days > 14 test in the loop. Changing one alone would
  // sort by a different rule than the one that marks an opportunity as stalled.
  opps_q.bind(1, d.today).bind(2, int64_t{14});
  auto opps = rows_walk<Opp>(opps_q, [](RowReader& r) {
    Opp o{};
    o.id = r.integer(0);
    o.title = r.text(1);
    o.company = r.text(2);
    o.scope = r.text(3);
    o.stage = r.text(4);
    o.value = r.integer(5);
    o.monthly = r.read<bool>(6);
    o.chance = r.integer(7);
    o.stage_at = r.text(8);
    o.days = r.integer(9);
    o.follow_up_at = r.opt_text(10);
    o.follow_up = r.text(11);
    o.last_contact = r.opt_text(12);
    return o;
  });
  if (!opps) return std::move(opps).take_error();

  std::vector<std::string> points;
  int64_t late = 0, stalled = 0;
  for (const auto& o : *opps) {
    const std::string note = o.follow_up.empty() ? "" : ": " + in_quotes(o.follow_up);
    std::string follow;
    bool follow_late = false;
    if (!o.follow_up_at) {
      follow = "sem follow-up marcado";
    } else {
      const std::string day = date_part(o.follow_up_at);
      // Only the date part is compared, so a follow-up set for any hour of today is still
      // "próximo" and turns late tomorrow.
      if (day < d.today) {
        follow_late = true;
        ++late;
        points.push_back("fazer o follow-up da " + o.company + " (" + o.title + ")" + note + ", atrasado desde " + day);
        follow = "follow-up ATRASADO desde " + day + note;
      } else {
        follow = "próximo follow-up " + day + note;
      }
    }
    std::string marker;
    if (o.days > 14) {
      ++stalled;
      marker = " PARADA";
      // A stalled opportunity whose follow-up is late already has a point, so it gets no second
      // one. It is still counted and marked PARADA in its line. Day 14 does not count as stalled;
      // day 15 does.
      if (!follow_late)
        points.push_back("a " + o.company + " (" + o.title + ", " + money_text(o.value) + ") está parada há " +
                         num(o.days) + " dias em " + digest_stage_label(o.stage) + ": " + stage_next_step(o.stage));
    }
    body += "- [Oportunidade #" + num(o.id) + "] " + o.company + " · " + o.title + " · " + digest_stage_label(o.stage) +
            " desde " + o.stage_at + " (" + num(o.days) + " dias)" + marker +
            " · próximo passo do estágio: " + stage_next_step(o.stage) + " · " + money_text(o.value) +
            (o.monthly ? "/mês" : "") + " · chance " + num(o.chance) + "% · " + follow + " · último contato " +
            o.last_contact.value_or("nenhum registrado") + " · " + d.label(o.scope) + "\n";
    // These repeat the exact wording of the line above, so a recommendation can be matched to the
    // company, the title or the numbered reference.
    d.out.names.push_back(o.company);
    d.out.names.push_back(o.title);
    d.out.names.push_back("Oportunidade #" + num(o.id));
  }
  const auto n = static_cast<int64_t>(opps->size());
  // The numbers describe the rows read, so n stops at 25 even when the funnel line counts more.
  d.out.reads.push_back(n == 0 ? std::string("CRM: nenhuma oportunidade aberta")
                               : "CRM: " + num(n) + " oportunidade" + s_if(n) + " aberta" + s_if(n) + " (" + num(late) +
                                     " com follow-up atrasado, " + num(stalled) + " parada" + s_if(stalled) + ")");
  d.out.data += digest_section_write("Vendas", points) + body;
  return {};
}

// --- Prospecção ---

Result<void> prospect_section(Digest& d) {
  Stmt counts_q(d.conn, "SELECT COALESCE(SUM(status = 'new'), 0), COALESCE(SUM(status = 'crm'), 0) FROM leads");
  auto counts = row_ints(counts_q, 2);
  if (!counts) return std::move(counts).take_error();
  const int64_t fresh = (*counts)[0], taken = (*counts)[1];
  std::string body = "[Prospecção] " + num(fresh) + " lead" + s_if(fresh) + " sem abordagem, " + num(taken) +
                     " já levado" + s_if(taken) + " ao CRM.\n";
  struct Lead {
    int64_t id;
    std::string scope, name, category, city;
    int64_t score;
    std::string criteria;
    bool whatsapp, phone, email;
    std::string entered;
  };
  // Leads marked as duplicates of another are skipped, and among equal scores the oldest comes
  // first. The query asks only whether a WhatsApp, phone or e-mail is filled in, so the contact
  // details themselves never enter this section.
  Stmt leads_q(d.conn,
               "SELECT id, scope, name, category, city, score, criteria, whatsapp != '', phone != '', email != '', "
               "substr(created_at, 1, 10)\n"
               "       FROM leads WHERE status = 'new' AND dup_of IS NULL ORDER BY score DESC, created_at LIMIT 10");
  auto leads = rows_walk<Lead>(leads_q, [](RowReader& r) {
    return Lead{r.integer(0), r.text(1),       r.text(2),       r.text(3),       r.text(4), r.integer(5),
                r.text(6),    r.read<bool>(7), r.read<bool>(8), r.read<bool>(9), r.text(10)};
  });
  if (!leads) return std::move(leads).take_error();
  std::vector<std::string> points;
  for (const auto& l : *leads) {
    std::vector<std::string> met;
    // Criteria that cannot be read, or are not an array, leave the list of met criteria empty, and
    // the lead is still shown with its score.
    auto criteria = json_parse(l.criteria);
    if (criteria && criteria->is_array())
      for (const auto& c : *criteria) {
        if (met.size() >= 4) break;
        if (!c.is_object()) continue;
        auto state = c.find("state"), label = c.find("label");
        // Only criteria answered "yes" and carrying a text label count, up to four. From a "yes"
        // labelled A and a "no" labelled B, the line shows just A after the score.
        if (state != c.end() && label != c.end() && state->is_string() && *state == "yes" && label->is_string())
          met.push_back(label->get<std::string>());
      }
    // One channel is named, in this order of preference: WhatsApp, phone, e-mail.
    const std::string contact = l.whatsapp ? "WhatsApp do site"
                                : l.phone  ? "telefone"
                                : l.email  ? "e-mail"
                                           : "sem contato";
    body += "- [Lead #" + num(l.id) + "] " + l.name + " · " + l.category + " · " + l.city + " · nota ICP " +
            num(l.score) + (met.empty() ? "" : " (" + joined(met, ", ") + ")") + " · contato: " + contact +
            " · entrou em " + l.entered + " · " + d.label(l.scope) + "\n";
    d.out.names.push_back(l.name);
    d.out.names.push_back("Lead #" + num(l.id));
    // Rows arrive by falling score, so the at most two leads suggested are the best ones that can
    // be contacted. A score of 70 qualifies and 69 does not; a high score without any contact is
    // passed over for the next lead.
    if (points.size() < 2 && l.score >= 70 && contact != "sem contato")
      points.push_back("abordar o lead " + in_quotes(l.name) + " (nota ICP " + num(l.score) + ") pelo " + contact);
  }
  const auto n = static_cast<int64_t>(leads->size());
  d.out.reads.push_back("Prospecção: " + num(n) + " melhor" + es_if(n) + " lead" + s_if(n) + " sem abordagem");
  // With no lead to suggest, the heading is dropped entirely, unlike the finance and sales
  // sections, which then say that nothing is urgent.
  d.out.data += (points.empty() ? std::string() : digest_section_write("Prospecção", points)) + body;
  return {};
}

// --- Marketing and Social ---

std::string roas_text(double roas) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", roas);
  // The text uses the Portuguese decimal comma, so 2.54 becomes "2,5x".
  std::string t = buf;
  std::replace(t.begin(), t.end(), '.', ',');
  return t + "x";
}

Result<void> marketing_section(Digest& d) {
  // Both ends count, so 29 days back plus today makes a 30-day window: for 2024-03-30 it starts on
  // 2024-03-01.
  auto start = date_minus_days(d.conn, d.today, 29);
  if (!start) return std::move(start).take_error();
  std::string body = "[Marketing] Campanhas de " + *start + " a " + d.today + " (crédito pelo primeiro toque):\n";
  struct Campaign {
    int64_t id;
    std::string scope, name, channel;
    bool paid;
  };
  Stmt campaigns_q(d.conn, "SELECT id, scope, name, channel, paid FROM mkt_campaigns WHERE archived = 0 ORDER BY name");
  auto campaigns = rows_walk<Campaign>(campaigns_q, [](RowReader& r) {
    return Campaign{r.integer(0), r.text(1), r.text(2), r.text(3), r.read<bool>(4)};
  });
  if (!campaigns) return std::move(campaigns).take_error();

  Stmt spend_q(d.conn,
               "SELECT COALESCE(SUM(amount), 0) FROM mkt_spend WHERE campaign_id = ?1 AND day BETWEEN ?2 AND ?3");
  // Leads and clients by the campaign of their first touch, each in one pass over the companies
  // and the won opportunities rather than one pass per campaign.
  Stmt leads_q(d.conn,
               "SELECT campaign, COUNT(*) FROM (SELECT (SELECT t.campaign_id FROM mkt_touches t WHERE t.company_id = "
               "co.id ORDER BY t.at, t.id LIMIT 1) AS campaign, (SELECT MIN(t.at) FROM mkt_touches t WHERE "
               "t.company_id = co.id) AS first_at FROM companies co)\n"
               "       WHERE first_at BETWEEN ?1 AND ?2 GROUP BY campaign");
  // For a won opportunity the earliest touch on or before the closing day wins; a later touch is
  // credited only when the company has no earlier one. Clients are counted once while values add
  // up: two sales of 1000 and 500 to one company give 1 client and 1500 in revenue.
  Stmt won_q(d.conn,
             "SELECT campaign, COUNT(DISTINCT company_id), COALESCE(SUM(value), 0) FROM (\n"
             "         SELECT o.company_id, o.value, (SELECT t.campaign_id FROM mkt_touches t WHERE t.company_id = "
             "o.company_id\n"
             "                ORDER BY (t.at <= substr(o.closed_at, 1, 10)) DESC, t.at, t.id LIMIT 1) AS campaign\n"
             "         FROM opportunities o WHERE o.stage = 'ganho' AND substr(o.closed_at, 1, 10) BETWEEN ?1 AND ?2)\n"
             "       GROUP BY campaign");
  IntGroups leads_by, won_by;
  // Without campaigns nobody would read these groups, so both queries are skipped.
  if (!campaigns->empty()) {
    leads_q.bind(1, *start).bind(2, d.today);
    auto leads = grouped_ints(leads_q, 1);
    if (!leads) return std::move(leads).take_error();
    leads_by = std::move(*leads);
    won_q.bind(1, *start).bind(2, d.today);
    auto won = grouped_ints(won_q, 2);
    if (!won) return std::move(won).take_error();
    won_by = std::move(*won);
  }
  std::vector<std::string> points;
  std::optional<std::pair<std::string, double>> best;
  for (const auto& c : *campaigns) {
    // The same prepared statement serves every campaign, so it has to be reset before the new
    // values are bound.
    spend_q.reset().bind(1, c.id).bind(2, *start).bind(3, d.today);
    auto spend = one_int(spend_q);
    if (!spend) return std::move(spend).take_error();
    auto leads_row = group_of(leads_by, c.id, {0});
    if (!leads_row) return std::move(leads_row).take_error();
    const int64_t leads = (*leads_row)[0];
    auto won = group_of(won_by, c.id, {0, 0});
    if (!won) return std::move(won).take_error();
    const int64_t clients = (*won)[0], revenue = (*won)[1];
    std::string roas = "sem gasto", alert;
    // Return is worked out only when something was spent, which also keeps the division away from
    // zero. With 20000 spent and 50000 in revenue the text is "2,5x". An organic campaign without
    // spend stays at "sem gasto" and can raise no alert.
    if (*spend > 0) {
      const double value = static_cast<double>(revenue) / static_cast<double>(*spend);
      roas = roas_text(value);
      if (leads == 0) {
        alert = " · ALERTA: GASTO SEM NENHUM LEAD";
        points.push_back("a campanha " + in_quotes(c.name) + " gastou " + money_text(*spend) +
                         " e não trouxe nenhum lead");
      }
      // A campaign without revenue cannot be the best, even if it is the only one. The strict
      // comparison keeps the first in name order when two have the same return.
      if (revenue > 0 && (!best || value > best->second))
        best = {
            {"a campanha " + in_quotes(c.name) + " é a de melhor retorno (ROAS " + roas + "): vale manter ou reforçar",
             value}};
    }
    // Integer division drops the remainder, so 1000 spent on 3 leads gives 333. The checks before
    // it avoid dividing by zero and show "sem dado" in place of a misleading zero.
    const std::string per_lead = *spend > 0 && leads > 0 ? money_text(*spend / leads) : "sem dado";
    const std::string per_client = *spend > 0 && clients > 0 ? money_text(*spend / clients) : "sem dado";
    body += "- [Campanha #" + num(c.id) + "] " + c.name + " · " + c.channel + (c.paid ? "" : " (orgânica)") +
            " · gasto " + money_text(*spend) + " · " + num(leads) + " lead" + s_if(leads) + " · " + num(clients) +
            " cliente" + s_if(clients) + " · receita " + money_text(revenue) + " · custo por lead " + per_lead +
            " · custo por cliente " + per_client + " · ROAS " + roas + alert + " · " + d.label(c.scope) + "\n";
    d.out.names.push_back(c.name);
    d.out.names.push_back("Campanha #" + num(c.id));
  }
  if (campaigns->empty()) {
    body += "Nenhuma campanha cadastrada.\n";
  } else {
    // Companies added in the window that no campaign can claim: no touch at all and a blank
    // source.
    Stmt origin_q(d.conn,
                  "SELECT COUNT(*) FROM companies co WHERE substr(co.created_at, 1, 10) BETWEEN ?1 AND ?2 AND NOT "
                  "EXISTS (SELECT 1 FROM mkt_touches t WHERE t.company_id = co.id) AND trim(co.source) = ''");
    origin_q.bind(1, *start).bind(2, d.today);
    auto n = one_int(origin_q);
    if (!n) return std::move(n).take_error();
    if (*n > 0) body += num(*n) + " empresa" + s_if(*n) + " nova" + s_if(*n) + " no CRM sem origem registrada.\n";
  }

  auto since = date_minus_days(d.conn, d.today, 30);
  if (!since) return std::move(since).take_error();
  const std::string horizon = date_add_days(d.today, 14);
  struct Post {
    int64_t id;
    std::string scope, title, status;
    std::optional<std::string> scheduled_at, published_at;
    std::string networks, metrics;
  };
  // Two groups share the list: unpublished posts dated up to 14 days ahead, with no lower limit so
  // that late ones are included, and posts published in the last 30 days. An unpublished post
  // without a date matches neither; the query after this one counts those still at idea or draft.
  Stmt posts_q(d.conn,
               "SELECT id, scope, title, status, scheduled_at, published_at, networks, metrics FROM social_posts\n"
               "       WHERE (status != 'publicado' AND scheduled_at IS NOT NULL AND substr(scheduled_at, 1, 10) <= "
               "?1)\n"
               "          OR (status = 'publicado' AND substr(COALESCE(published_at, scheduled_at), 1, 10) >= ?2)\n"
               "       ORDER BY COALESCE(scheduled_at, published_at) LIMIT 30");
  posts_q.bind(1, horizon).bind(2, *since);
  auto posts = rows_walk<Post>(posts_q, [](RowReader& r) {
    return Post{r.integer(0), r.text(1), r.text(2), r.text(3), r.opt_text(4), r.opt_text(5), r.text(6), r.text(7)};
  });
  if (!posts) return std::move(posts).take_error();
  Stmt undated_q(d.conn,
                 "SELECT COUNT(*) FROM social_posts WHERE status IN ('ideia', 'rascunho') AND scheduled_at IS NULL");
  auto undated = one_int(undated_q);
  if (!undated) return std::move(undated).take_error();
  body += "[Social] " + num(*undated) + " ideia" + s_if(*undated) + " ou rascunho" + s_if(*undated) + " sem data.\n";

  int64_t late = 0, no_metrics = 0;
  for (const auto& p : *posts) {
    std::vector<std::string> networks;
    std::string networks_text = "sem rede";
    // A networks text that cannot be read is shown like an empty one, as "sem rede".
    if (bots_detail::texts_parse(p.networks, networks) && !networks.empty()) networks_text = joined(networks, ", ");
    std::string state;
    if (p.status == "publicado") {
      auto metrics = json_parse(p.metrics);
      // Metrics that do not parse are replaced by an empty object, so the post is reported as
      // having none noted and the digest goes on.
      const auto pieces = post_metric_pieces(metrics ? *metrics : Json::object());
      if (pieces.empty()) {
        ++no_metrics;
        points.push_back("o post " + in_quotes(p.title) + " foi publicado e não tem métricas anotadas");
      }
      // When the publishing date is missing the scheduled date stands in, the same fallback the
      // query uses to select the post.
      state = "publicado em " + date_part(p.published_at ? p.published_at : p.scheduled_at) + " · " +
              (pieces.empty() ? std::string("SEM MÉTRICAS anotadas") : joined(pieces, ", "));
    } else {
      const std::string day = date_part(p.scheduled_at);
      if (day < d.today) {
        ++late;
        points.push_back("o post " + in_quotes(p.title) + " estava marcado para " + day + " e ainda está em " +
                         p.status);
        state = "ATRASADO: era para " + day + " e está em " + p.status;
      } else {
        state = "agendado para " + day + " · está em " + p.status;
      }
    }
    body += "- [Post #" + num(p.id) + "] " + p.title + " · " + networks_text + " · " + state + " · " +
            d.label(p.scope) + "\n";
    d.out.names.push_back(p.title);
    d.out.names.push_back("Post #" + num(p.id));
  }
  // The good news goes last, after the problems, because the heading tells the bot to start from
  // the top.
  if (best) points.push_back(best->first);

  const auto nc = static_cast<int64_t>(campaigns->size()), np = static_cast<int64_t>(posts->size());
  d.out.reads.push_back("Marketing: " + num(nc) + " campanha" + s_if(nc) + ", " + num(np) + " post" + s_if(np) + " (" +
                        num(late) + " atrasado" + s_if(late) + ", " + num(no_metrics) + " publicado" +
                        s_if(no_metrics) + " sem métricas)");
  // Without points the section is its body alone: no "nada urgente" line.
  d.out.data += (points.empty() ? std::string() : digest_section_write("Marketing", points)) + body;
  return {};
}

// --- Documentos and Jurídico ---

Result<void> documents_section(Digest& d) {
  struct Doc {
    int64_t id;
    std::string scope, kind;
    int64_t number;
    std::string title, status, client, issued_at;
    std::optional<std::string> sent_at;
    std::string valid_until;
    int64_t days;
    int64_t installments;
  };
  // Signed documents leave the list 60 days after closing, while open ones stay at any age. The
  // client comes from the document itself, then from the linked company, and otherwise reads 'sem
  // cliente'. Validity and age both run from the sending date, or from the issue date if it was
  // never sent: sent on 2024-03-01 with 15 valid days, it holds until 2024-03-16.
  Stmt docs_q(d.conn,
              "SELECT d.id, d.scope, d.kind, d.number, d.title, d.status, COALESCE(NULLIF(d.client_name, ''), co.name, "
              "'sem cliente'), d.issued_at, d.sent_at,\n"
              "              date(COALESCE(d.sent_at, d.issued_at), '+' || d.valid_days || ' days'),\n"
              "              CAST(julianday(?1) - julianday(COALESCE(d.sent_at, d.issued_at)) AS INTEGER),\n"
              "              (SELECT COUNT(*) FROM installments i WHERE i.document_id = d.id)\n"
              "       FROM documents d LEFT JOIN companies co ON co.id = d.company_id\n"
              "       WHERE d.kind IN ('proposta', 'contrato') AND d.status IN ('rascunho', 'enviada', 'aceita', "
              "'assinado')\n"
              "         AND (d.status != 'assinado' OR d.closed_at >= date(?1, '-60 days'))\n"
              "       ORDER BY d.issued_at DESC LIMIT 25");
  docs_q.bind(1, d.today);
  auto docs = rows_walk<Doc>(docs_q, [](RowReader& r) {
    Doc x{};
    x.id = r.integer(0);
    x.scope = r.text(1);
    x.kind = r.text(2);
    x.number = r.integer(3);
    x.title = r.text(4);
    x.status = r.text(5);
    x.client = r.text(6);
    x.issued_at = r.text(7);
    x.sent_at = r.opt_text(8);
    x.valid_until = r.text(9);
    x.days = r.integer(10);
    x.installments = r.integer(11);
    return x;
  });
  if (!docs) return std::move(docs).take_error();
  std::string body = "[Documentos] Propostas e contratos em aberto ou assinados nos últimos 60 dias:\n";
  if (docs->empty()) body += "Nenhum.\n";
  std::vector<std::string> points;
  for (const auto& x : *docs) {
    char number[32];
    // Numbers are padded to four digits, so 7 becomes 0007, and longer ones are kept whole.
    std::snprintf(number, sizeof number, "%04lld", static_cast<long long>(x.number));
    const std::string ref = std::string(x.kind == "proposta" ? "Proposta" : "Contrato") + " nº " + number;
    std::string alert;
    // The three cases exclude one another through kind and status, so a document carries at most
    // one alert. This one matters because finance_section reads only transactions, and the point
    // warns that the income will not be seen there.
    if (x.kind == "contrato" && x.status == "assinado" && x.installments == 0) {
      alert = " · SEM PARCELAS";
      points.push_back("o " + ref + " " + in_quotes(x.title) + " (" + x.client +
                       ") foi assinado e não tem parcelas: o recebimento não está em Finanças");
    } else if (x.kind == "proposta" && x.status == "enviada" && x.valid_until < d.today) {
      // A proposal that expires today is still valid; it counts as expired from tomorrow.
      alert = " · VENCIDA sem resposta";
      points.push_back("a " + ref + " " + in_quotes(x.title) + " (" + x.client + ") venceu em " + x.valid_until +
                       " sem resposta: renovar a validade ou encerrar");
    } else if (x.kind == "contrato" && (x.status == "enviada" || x.status == "rascunho") && x.days > 7) {
      // A contract has a week of grace: at 7 days as a draft or sent there is no alert, at 8 there
      // is.
      alert = " · SEM ASSINATURA";
      points.push_back("o " + ref + " " + in_quotes(x.title) + " (" + x.client + ") está há " + num(x.days) +
                       " dias como " + x.status + ", sem assinatura");
    }
    body += "- [" + ref + "] " + x.title + " · " + x.client + " · " + x.status + " · emitido " + x.issued_at +
            (x.sent_at ? " · enviado " + date_part(x.sent_at) : "") + " · validade até " + x.valid_until + " · " +
            num(x.installments) + " parcela" + s_if(x.installments) + alert + " · " + d.label(x.scope) + "\n";
    d.out.names.push_back(x.title);
    d.out.names.push_back(ref);
    // This form uses the row id, while ref above carries the document number, and the two can
    // differ.
    d.out.names.push_back("#" + num(x.id));
  }
  struct Unbased {
    std::string name;
    int64_t contacts;
  };
  // The inner join leaves out companies with no stored contact, since they hold no contact data
  // that would need a legal basis. Only the company name and the number of contacts are read, for
  // the first five by name.
  Stmt lgpd_q(d.conn,
              "SELECT co.name, COUNT(ct.id) FROM companies co JOIN contacts ct ON ct.company_id = co.id\n"
              "       WHERE trim(co.legal_basis) = '' GROUP BY co.id ORDER BY co.name LIMIT 5");
  auto unbased = rows_walk<Unbased>(lgpd_q, [](RowReader& r) { return Unbased{r.text(0), r.integer(1)}; });
  if (!unbased) return std::move(unbased).take_error();
  for (const auto& u : *unbased) {
    body += "- [LGPD] " + u.name + " · " + num(u.contacts) + (u.contacts == 1 ? " contato" : " contatos") +
            " guardado" + s_if(u.contacts) + " · SEM BASE LEGAL registrada\n";
    points.push_back("a empresa " + in_quotes(u.name) + " tem dados de contato sem base legal registrada (LGPD)");
    d.out.names.push_back(u.name);
  }
  const auto nd = static_cast<int64_t>(docs->size()), nu = static_cast<int64_t>(unbased->size());
  d.out.reads.push_back("Documentos: " + num(nd) + (nd == 1 ? " proposta ou contrato" : " propostas e contratos") +
                        ", " + num(nu) + (nu == 1 ? " cliente" : " clientes") + " sem base legal");
  d.out.data += digest_section_write("Jurídico", points) + body;
  return {};
}

// --- Segurança ---

Result<void> security_section(Digest& d, const AppStateFacts& f) {
  // This section lists no rows with titles of their own, so fixed terms take the place of the
  // names that other sections collect.
  for (auto t : security_terms) d.out.names.emplace_back(t);
  std::string backup;
  // No value means that no backup was found, which is not the same as 0, a backup made today.
  if (!f.backup_age_days)
    backup = "nenhum backup encontrado";
  else if (*f.backup_age_days == 0)
    backup = "último backup hoje";
  else
    backup = "último backup há " + std::to_string(*f.backup_age_days) + " dia" + (*f.backup_age_days == 1 ? "" : "s");
  // Counts audited chat answers and bot runs of the last 30 days that are flagged as external.
  // SQLite extracts a JSON true as 1, so the comparison matches it, and an entry without the flag
  // gives NULL and is not counted.
  Stmt sends_q(d.conn,
               "SELECT COUNT(*) FROM audit_log WHERE action IN ('chat.answer', 'bot.run') AND substr(at, 1, 10) >= "
               "date(?1, '-30 days') AND json_extract(detail, '$.external') = 1");
  sends_q.bind(1, d.today);
  auto sends = one_int(sends_q);
  if (!sends) return std::move(sends).take_error();

  std::vector<std::string> points;
  if (!f.backup_age_days)
    points.push_back("não há nenhum backup: fazer o primeiro agora");
  else if (*f.backup_age_days > 7)
    points.push_back("o último backup tem " + std::to_string(*f.backup_age_days) + " dias: fazer um novo");
  if (!f.backup_auto) points.push_back("o backup automático está desligado");
  if (f.vault_sensitive) points.push_back("as pastas sensíveis do Conhecimento entram na busca e podem ir para a IA");
  const auto keys = f.provider_keys;
  // Use comes before storage: if anything was sent out, the point asks to confirm it, and only
  // when nothing was sent does a stored key become a suggestion to delete it.
  if (*sends > 0)
    points.push_back(num(*sends) + (*sends == 1 ? " envio saiu" : " envios saíram") +
                     " para provedor externo nos últimos 30 dias: conferir se era o esperado");
  else if (keys > 0)
    points.push_back("há " + std::to_string(keys) + (keys == 1 ? " chave" : " chaves") +
                     " de provedor externo guardada" + (keys == 1 ? "" : "s") +
                     " sem uso nos últimos 30 dias: apagar se não for usar");
  d.out.reads.emplace_back("Estado do app: backups, IA e privacidade");
  // The state goes out as counts and yes or no answers; of the provider keys only the number is
  // written. An empty mode is shown as "auto".
  const std::string body = "[App] " + backup + "; backup automático " + (f.backup_auto ? "ligado" : "desligado") +
                           "; conhecimento " + (f.vault_connected ? "conectado" : "não conectado") +
                           "; pastas sensíveis na busca: " + (f.vault_sensitive ? "sim" : "não") +
                           "; modo de IA: " + (f.ai_mode.empty() ? std::string("auto") : f.ai_mode) +
                           "; chaves de provedor externo guardadas: " + std::to_string(keys) +
                           "; envios para provedor externo em 30 dias: " + num(*sends) + ".\n";
  d.out.data += digest_section_write("Segurança", points) + body;
  return {};
}

// --- Tarefas ---

constexpr std::string_view open_tasks_clause =
    "FROM tasks t JOIN projects p ON p.id = t.project_id LEFT JOIN board_columns b ON b.id = t.column_id\n"
    "                  WHERE COALESCE(b.done, 0) = 0 AND p.archived_at IS NULL";

// Values outside 0 to 4 are pulled to the nearest end before they index the labels, so a stored 7
// reads "urgente" and -1 reads "sem prioridade".
std::string priority_label(int64_t p) {
  return std::string(task_priority_labels[static_cast<size_t>(std::clamp<int64_t>(p, 0, 4))]);
}

Result<void> tasks_section(Digest& d, const BotPerms& perms) {
  // True when no other data area is open to the bot; brain, suggest, external and routine do not
  // count. The built-in tec bot, with tasks and brain, qualifies, while ven does not because of
  // crm. It decides whether tasks are the main subject, with points and extra lists, or just
  // background.
  const bool tasks_only = !(perms.finance || perms.crm || perms.prospect || perms.mkt || perms.docs || perms.app);
  const std::string horizon = date_add_days(d.today, 14);
  struct Item {
    std::string title;
    std::optional<std::string> due;
    int64_t priority;
    std::string project, column;
    bool no_estimate;
    std::optional<std::string> updated_at;
    std::optional<int64_t> days;
  };
  // A high priority brings a task in even with no date or a distant one. Dated tasks come first,
  // then those without a date, so the limit of 40 cuts undated ones before late ones.
  Stmt items_q(d.conn,
               "SELECT t.title, t.due, t.priority, p.name, COALESCE(b.name, ''), t.estimate_min IS NULL, "
               "t.updated_at, CAST(julianday(?2) - julianday(t.due) AS INTEGER)\n       " +
                   std::string(open_tasks_clause) +
                   " AND (t.due <= ?1 OR t.priority >= 3)\n       ORDER BY t.due IS NULL, t.due, t.priority "
                   "DESC LIMIT 40");
  items_q.bind(1, horizon).bind(2, d.today);
  auto items = rows_walk<Item>(items_q, [](RowReader& r) {
    return Item{r.text(0), r.opt_text(1),   r.integer(2),  r.text(3),
                r.text(4), r.read<bool>(5), r.opt_text(6), r.opt_integer(7)};
  });
  if (!items) return std::move(items).take_error();

  struct Stalled {
    std::string title, project, column;
    int64_t days;
  };
  struct Waiting {
    std::string title, project, who, since;
  };
  std::vector<Stalled> stalled;
  std::vector<Waiting> waiting;
  if (tasks_only) {
    // The NOT clause mirrors the filter of items_q, so a task already listed is not repeated as
    // stalled. COALESCE is needed for tasks with no date: their comparison is NULL, and NOT NULL
    // would silently drop them from this list.
    Stmt stalled_q(d.conn,
                   "SELECT t.title, p.name, COALESCE(b.name, ''), CAST(julianday(?1) - "
                   "julianday(substr(t.updated_at, 1, 10)) AS INTEGER)\n       " +
                       std::string(open_tasks_clause) +
                       " AND julianday(?1) - julianday(substr(t.updated_at, 1, 10)) > ?2 AND NOT "
                       "(COALESCE(t.due <= ?3, 0) OR t.priority >= 3)\n       ORDER BY t.updated_at LIMIT 5");
    stalled_q.bind(1, d.today).bind(2, int64_t{14}).bind(3, horizon);
    auto s = rows_walk<Stalled>(stalled_q, [](RowReader& r) {
      return Stalled{r.text(0), r.text(1), r.text(2), r.integer(3)};
    });
    if (!s) return std::move(s).take_error();
    stalled = std::move(*s);
    // Tasks waiting for someone for a week or more; one that began waiting exactly seven days ago
    // is included.
    Stmt waiting_q(d.conn, "SELECT t.title, p.name, COALESCE(t.waiting_for, ''), t.waiting_since " +
                               std::string(open_tasks_clause) +
                               " AND t.gtd_list = 'waiting' AND t.waiting_since IS NOT NULL AND t.waiting_since <= "
                               "date(?1, '-7 days')\n       ORDER BY t.waiting_since LIMIT 5");
    waiting_q.bind(1, d.today);
    auto w = rows_walk<Waiting>(waiting_q, [](RowReader& r) {
      return Waiting{r.text(0), r.text(1), r.text(2), r.text(3)};
    });
    if (!w) return std::move(w).take_error();
    waiting = std::move(*w);
  }
  Stmt projects_q(d.conn, "SELECT name FROM projects WHERE archived_at IS NULL ORDER BY name");
  auto projects = rows_walk<std::string>(projects_q, [](RowReader& r) { return r.text(0); });
  if (!projects) return std::move(projects).take_error();
  // Counts every open task, so the text can say how many of the total are listed.
  Stmt open_q(d.conn, "SELECT COUNT(*) " + std::string(open_tasks_clause));
  auto open = one_int(open_q);
  if (!open) return std::move(open).take_error();

  std::string body = "[Tarefas] " + num(*open) + " tarefa" + s_if(*open) + " aberta" + s_if(*open) +
                     ". Projetos: " + (projects->empty() ? std::string("nenhum") : joined(*projects, ", ")) + ".\n";
  if (items->empty()) body += "Nenhuma tarefa aberta com prazo nos próximos 14 dias ou de prioridade alta.\n";
  std::vector<std::string> points;
  for (const auto& t : *items) {
    std::string status;
    if (!t.due) {
      status = "sem prazo";
    } else if (*t.due < d.today) {
      status = "ATRASADA desde " + *t.due;
      const int64_t days = t.days.value_or(0);
      points.push_back("a tarefa " + in_quotes(t.title) + " (" + t.project + ") está atrasada há " + num(days) +
                       " dia" + s_if(days));
    } else {
      status = "prazo " + *t.due;
    }
    // This is independent of the date check, so one task can yield two points, for being late and
    // for lacking an estimate. Priority 3 is "alta" and 4 is "urgente".
    if (t.priority >= 3 && t.no_estimate)
      points.push_back("a tarefa " + in_quotes(t.title) + " (" + t.project + ") é de prioridade " +
                       priority_label(t.priority) + " e não tem estimativa");
    body += "- " + t.title + " · " + t.project + " · " + t.column + " · " + status + " · " +
            priority_label(t.priority) + (t.no_estimate ? " · sem estimativa" : "") +
            (t.updated_at ? task_moved_text(*t.updated_at) : "") + "\n";
    d.out.names.push_back(t.title);
  }
  for (const auto& s : stalled) {
    body +=
        "- " + s.title + " · " + s.project + " · " + s.column + " · PARADA: sem mudança há " + num(s.days) + " dias\n";
    points.push_back("a tarefa " + in_quotes(s.title) + " (" + s.project + ") está parada há " + num(s.days) + " dias" +
                     (s.column.empty() ? "" : " em " + s.column));
    d.out.names.push_back(s.title);
  }
  for (const auto& w : waiting) {
    const std::string who = w.who.empty() ? "alguém" : w.who;
    body += "- " + w.title + " · " + w.project + " · ESPERANDO " + who + " desde " + w.since + "\n";
    points.push_back("a tarefa " + in_quotes(w.title) + " espera " + who + " desde " + w.since +
                     ": cobrar ou destravar");
    d.out.names.push_back(w.title);
  }
  // Every active project is added, even one without listed tasks, because the first line of the
  // body names them all.
  for (const auto& p : *projects) d.out.names.push_back(p);

  const auto n = static_cast<int64_t>(items->size());
  if (*open == 0)
    d.out.reads.emplace_back("Tarefas: nenhuma aberta");
  else if (n > 0)
    d.out.reads.push_back("Tarefas: " + num(n) + " de " + num(*open) +
                          " abertas, com prazo próximo ou prioridade alta");
  else
    d.out.reads.push_back("Tarefas: " + num(*open) + " aberta" + s_if(*open) +
                          ", nenhuma com prazo próximo ou prioridade alta");
  // For a bot with other areas the points gathered above are not written. It still sees the same
  // facts in the task lines, marked ATRASADA or "sem estimativa", without a second heading
  // competing with its main one.
  d.out.data += (tasks_only ? digest_section_write("Tarefas", points) : std::string()) + body;
  return {};
}

}  // namespace

const std::array<std::string_view, 9> security_terms = {"backup",
                                                        "último backup",
                                                        "backup automático",
                                                        "nenhum backup",
                                                        "pastas sensíveis",
                                                        "provedor externo",
                                                        "conhecimento",
                                                        "chave",
                                                        "senha"};

// The position is the stored priority, from 0 to 4, and the task queries treat 3 and above as
// high, so the order must not change.
const std::array<std::string_view, 5> task_priority_labels = {"sem prioridade", "baixa", "média", "alta", "urgente"};

// The heading says whether there is anything to do, then each point takes a line of its own. The
// final line break matters because the callers append the body straight after it.
std::string digest_section_write(std::string_view title, const std::vector<std::string>& points) {
  if (points.empty()) return "[" + std::string(title) + "] PONTOS DE ATENÇÃO: nada urgente.\n";
  std::string out = "[" + std::string(title) + "] PONTOS DE ATENÇÃO (comece por aqui):\n";
  for (size_t i = 0; i < points.size(); ++i) {
    if (i) out += "\n";
    out += "- " + points[i];
  }
  return out + "\n";
}

// Expects YYYY-MM-DD with digits in place, since the characters are read by position and not
// checked; bot_digest verifies the shape and the month of today before any section calls this. It
// only moves forward: a negative count is treated as 0. As an example, 2023-02-30 is taken as 2
// March, so adding 1 gives 2023-03-03.
std::string date_add_days(std::string_view date, int64_t days) {
  using namespace std::chrono;
  auto field = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (date[i] - '0');
    return v;
  };
  // A day past its month's end counts on into the next month: <chrono> defines the days of such
  // a date that way, from the first of its month.
  const year_month_day from{year{field(0, 4)}, month{static_cast<unsigned>(field(5, 2))},
                            day{static_cast<unsigned>(field(8, 2))}};
  const year_month_day to{sys_days{from} + std::chrono::days{std::max<int64_t>(days, 0)}};
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(to.year()), static_cast<unsigned>(to.month()),
                static_cast<unsigned>(to.day()));
  return buf;
}

// The counterpart of date_add_days, worked out by the database from a modifier such as "-29 days".
// The minus sign is added here, so days has to be given as a positive number.
Result<std::string> date_minus_days(sqlite3* conn, std::string_view date, int64_t days) {
  Stmt s(conn, "SELECT date(?1, ?2)");
  s.bind(1, date).bind(2, "-" + std::to_string(days) + " days");
  if (!s.ok()) return fail(s.error());
  if (!s.step()) return fail(s.failed() ? s.error() : "a consulta não devolveu linha");
  // The database answers NULL, with no error text, for a text it cannot read as a date.
  if (s.kind(0) != SQLITE_TEXT) return fail("data no formato AAAA-MM-DD");
  return s.text(0);
}

// Cuts a date with a time down to its day so that it compares with today; a missing value becomes
// an empty text.
std::string date_part(const std::optional<std::string>& text) { return text ? text->substr(0, 10) : std::string(); }

// Turns a stored scope into a readable name: "personal" has a fixed one, and "org:5" looks up
// organization 5.
std::string scope_label(sqlite3* conn, std::string_view scope) {
  if (scope == "personal") return "Pessoal";
  std::string_view id = scope;
  if (id.substr(0, 4) == "org:") id.remove_prefix(4);
  Stmt s(conn, "SELECT name FROM organizations WHERE id = ?1");
  s.bind(1, id);
  if (s.step() && s.kind(0) == SQLITE_TEXT) return s.text(0);
  // An organization that is not found, or a lookup that fails, shows the raw scope, so a missing
  // name never stops the digest.
  return std::string(scope);
}

std::string digest_stage_label(std::string_view stage) {
  const StageText* s = stage_find(stage);
  // A stage that is not in the table is shown by its stored key.
  return std::string(s ? s->label : stage);
}

std::string stage_next_step(std::string_view stage) {
  const StageText* s = stage_find(stage);
  return s ? std::string(s->next) : "definir o próximo passo";
}

// One stage of the funnel line as label, count and sum, such as "proposta enviada 3" followed by
// the amount in brackets. Nullopt lets the caller leave out a stage with no opportunities.
std::optional<std::string> funnel_piece(std::string_view stage, const std::vector<FunnelEntry>& entries) {
  for (const auto& e : entries)
    if (same_name(e.stage, stage))
      return digest_stage_label(stage) + " " + num(e.count) + " (" + money_text(e.sum) + ")";
  return std::nullopt;
}

// Picks the known metrics in a fixed order, whatever their order in the stored object. Texts,
// fractions and unknown keys are skipped. A zero is kept: a post with "cliques" at 0 has been
// measured, and marketing_section does not flag it as lacking metrics.
std::vector<std::string> post_metric_pieces(const Json& metrics) {
  static constexpr std::string_view keys[] = {"alcance", "curtidas", "comentarios", "salvos", "cliques"};
  std::vector<std::string> out;
  if (!metrics.is_object()) return out;
  for (auto key : keys) {
    auto it = metrics.find(std::string(key));
    if (it == metrics.end()) continue;
    // The JSON library keeps signed and unsigned integers apart, and parsed numbers without a
    // minus sign are unsigned, so both branches are needed. An unsigned value above the int64_t
    // maximum is skipped because the conversion could not hold it.
    if (it->is_number_integer() && !it->is_number_unsigned())
      out.push_back(std::string(key) + " " + num(it->get<int64_t>()));
    else if (it->is_number_unsigned() && it->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
      out.push_back(std::string(key) + " " + num(static_cast<int64_t>(it->get<uint64_t>())));
  }
  return out;
}

std::string task_moved_text(std::string_view updated_at) {
  return " · mexida em " + std::string(updated_at.substr(0, 10));
}

// Builds the whole digest for one bot: each permission opens its section, in this fixed order, and
// the first section to fail ends the digest with its error, so no partial text is returned. The
// suggest, external and routine permissions add no section.
Result<BotDigest> bot_digest(sqlite3* conn, const Bot& bot, std::string_view today, const AppStateFacts& facts) {
  // The shape is checked before positions 5 and 6 are read, so a short text is never indexed. A
  // wrong shape gives month 0, which the next test refuses together with values such as 13.
  const auto month = date_ymd_shape(today) ? (today[5] - '0') * 10 + (today[6] - '0') : 0;
  // A month outside 01..12 has no length for the day arithmetic to use.
  if (month < 1 || month > 12) return fail("data no formato AAAA-MM-DD");
  Digest d{conn, std::string(today), BotDigest{}, Labels(conn)};
  const BotPerms& p = bot.perms;
  if (p.finance) TRY(finance_section(d));
  if (p.crm) TRY(sales_section(d));
  if (p.prospect) TRY(prospect_section(d));
  if (p.mkt) TRY(marketing_section(d));
  if (p.docs) TRY(documents_section(d));
  if (p.app) TRY(security_section(d, facts));
  // The tasks section needs the whole permission record, because its content depends on which
  // other areas the bot has.
  if (p.tasks) TRY(tasks_section(d, p));
  // Brain adds no text of its own; it only leaves a search query for the caller, made of the bot's
  // name and role, such as "Vendas funil, propostas e follow-ups".
  if (p.brain) d.out.brain_query = bot.name + " " + bot.role;
  return std::move(d.out);
}
