/*
 * Stores and serves marketing campaigns with their links, spend and customer touches, all kept per
 * scope. Each command body runs inside with_db_lock, checks its input before writing and answers
 * with a Result whose error text goes to the user in Portuguese. Campaigns are the centre: their
 * slug goes into every link address that is built, and the same slug, found again in a pasted
 * address, leads back to the campaign and perhaps to the link. Placements turn into a source and
 * medium pair on the way out and are looked up by that pair on the way in. Reads gather one scope
 * into a single MktData, which is written as JSON by hand.
 */
#include "business/mkt.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "common/rows.h"
#include "common/sql.h"
#include "common/text.h"
#include "finance.h"
#include "lib/orgs.h"
#include "lib/settings.h"

namespace {

// Compared with a strict greater-than, so exactly this amount is still accepted.
constexpr int64_t max_amount = 100'000'000'000;  // cents: one billion reais
// Counted in characters by text_take_chars, not in bytes.
constexpr size_t slug_max = 60;

// Loads `s` into `out` strictly: the first failing column or step is the answer, never a shortened
// list.
template <class T, class Read>
Result<void> rows_strict(Stmt& s, std::vector<T>& out, Read&& read) {
  // Rows are gathered in a separate result, so on failure `out` keeps what it held before.
  auto rows = rows_load_strict<T>(s, std::forward<Read>(read));
  if (!rows) return std::move(rows).take_error();
  out = std::move(*rows);
  return {};
}

// The column order here is the index order campaign_read uses; a column added or moved must change
// in both. It ends before any WHERE so that callers can append their own condition and order.
constexpr std::string_view campaign_select =
    "SELECT id, scope, name, slug, channel, paid, notes, archived FROM mkt_campaigns";

// Reads by position and does not report a bad column itself. A caller that steps the statement by
// hand must look at ok() on the reader afterwards, as mkt_campaign_load does.
Campaign campaign_read(RowReader& c) {
  Campaign out{};
  out.id = c.integer(0);
  out.scope = c.text(1);
  out.name = c.text(2);
  out.slug = c.text(3);
  out.channel = c.text(4);
  out.paid = c.integer(5) != 0;
  out.notes = c.text(6);
  out.archived = c.integer(7) != 0;
  return out;
}

// Walks the text by code point, so white space outside ASCII, such as a no-break space, counts
// too. U8_NEXT moves `i` forward itself, which is why the loop has no step of its own.
bool has_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto len = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U8_NEXT(s, i, len, c);
    // U8_NEXT gives a negative value for a malformed sequence; those bytes are passed over and do
    // not count as white space.
    if (c >= 0 && u_isUWhiteSpace(c)) return true;
  }
  return false;
}

// The pointer leads into the mkt_placements table itself, so nobody frees it. Null means an
// unknown id, which mkt_link_save_body refuses and mkt_link_url replaces with a fallback.
const MktPlacement* placement_find(std::string_view id) {
  for (const auto& p : mkt_placements)
    if (same_name(p.id, id)) return &p;
  return nullptr;
}

// The reverse of what mkt_link_url writes: both source and medium must fit the same entry. If two
// entries shared a pair, the first in the table would win.
const MktPlacement* placement_of(std::string_view source, std::string_view medium) {
  for (const auto& p : mkt_placements)
    if (same_name(p.source, source) && same_name(p.medium, medium)) return &p;
  return nullptr;
}

void bool_json(std::string& out, bool v) { out += v ? "true" : "false"; }

// Writes the brackets and commas and leaves each row to `one`, which takes the row first and the
// output second. An empty list becomes [].
template <class T, class F>
void list_json(std::string& out, const std::vector<T>& rows, F&& one) {
  out += '[';
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    one(rows[i], out);
  }
  out += ']';
}

void company_json(const MktCompany& c, std::string& out) {
  out += "{\"id\":";
  number_json(out, c.id);
  out += ",\"name\":";
  text_json(out, c.name);
  out += ",\"source\":";
  text_json(out, c.source);
  out += ",\"created\":";
  text_json(out, c.created);
  out += '}';
}

}  // namespace

// --- records ---

void campaign_to_json(const Campaign& c, std::string& out) {
  out += "{\"id\":";
  // The id is optional, hence value_json, while ids that a stored row must have go through
  // number_json in the writers below.
  value_json(out, c.id);
  out += ",\"scope\":";
  text_json(out, c.scope);
  out += ",\"name\":";
  text_json(out, c.name);
  out += ",\"slug\":";
  text_json(out, c.slug);
  out += ",\"channel\":";
  text_json(out, c.channel);
  out += ",\"paid\":";
  bool_json(out, c.paid);
  out += ",\"notes\":";
  text_json(out, c.notes);
  out += ",\"archived\":";
  bool_json(out, c.archived);
  out += '}';
}

void link_to_json(const Link& l, std::string& out) {
  out += "{\"id\":";
  value_json(out, l.id);
  out += ",\"campaignId\":";
  number_json(out, l.campaign_id);
  out += ",\"destination\":";
  text_json(out, l.destination);
  out += ",\"placement\":";
  text_json(out, l.placement);
  out += ",\"content\":";
  text_json(out, l.content);
  out += ",\"url\":";
  text_json(out, l.url);
  out += ",\"createdAt\":";
  text_json(out, l.created_at);
  out += '}';
}

void spend_to_json(const Spend& s, std::string& out) {
  out += "{\"id\":";
  value_json(out, s.id);
  out += ",\"campaignId\":";
  number_json(out, s.campaign_id);
  out += ",\"day\":";
  text_json(out, s.day);
  out += ",\"amount\":";
  number_json(out, s.amount);
  out += ",\"note\":";
  text_json(out, s.note);
  out += ",\"financeTx\":";
  // Holds the id of the finance entry made together with the spend, or no value when the spend was
  // not sent to finance.
  value_json(out, s.finance_tx);
  out += '}';
}

void touch_to_json(const Touch& t, std::string& out) {
  out += "{\"id\":";
  value_json(out, t.id);
  out += ",\"companyId\":";
  number_json(out, t.company_id);
  out += ",\"channel\":";
  text_json(out, t.channel);
  out += ",\"campaignId\":";
  value_json(out, t.campaign_id);
  out += ",\"linkId\":";
  value_json(out, t.link_id);
  out += ",\"at\":";
  text_json(out, t.at);
  out += ",\"note\":";
  text_json(out, t.note);
  out += '}';
}

// All four keys are set even when no campaign or link was found, so the reader can rely on their
// presence.
void to_json(OJson& j, const MktMatch& m) {
  j = OJson::object();
  j["campaignId"] = m.campaign_id;
  j["linkId"] = m.link_id;
  j["channel"] = m.channel;
  j["utmCampaign"] = m.utm_campaign;
}

void write_json(const MktData& d, std::string& out) {
  // A rough size per row to avoid repeated growth; it is no limit, and longer rows still fit. The
  // current size is added because the text is appended to whatever `out` already holds.
  out.reserve(out.size() + 64 + d.campaigns.size() * 160 + d.spend.size() * 100 + d.links.size() * 260 +
              d.touches.size() * 120 + d.companies.size() * 80);
  out += "{\"campaigns\":";
  list_json(out, d.campaigns, campaign_to_json);
  out += ",\"spend\":";
  list_json(out, d.spend, spend_to_json);
  out += ",\"links\":";
  list_json(out, d.links, link_to_json);
  out += ",\"touches\":";
  list_json(out, d.touches, touch_to_json);
  out += ",\"companies\":";
  list_json(out, d.companies, company_json);
  out += '}';
}

// --- slugs, placements and addresses ---

std::string mkt_slug(std::string_view text) {
  // Leading separators add nothing, so the fold needs no trimming of its own.
  std::string out = slug_fold(trim_unicode_space(text));
  // The cut can land just after a separator, so the trailing dashes are dropped after it and not
  // before. A fold whose 60th character is a dash comes back with at most 59. Text that folds to
  // nothing gives an empty slug, which a new campaign refuses but a link's content may have.
  out = text_take_chars(out, slug_max);
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Adds the campaign parameters to a destination while keeping its own query and fragment. Slug and
// content are appended without escaping, so they must already be in slug form, as the save bodies
// store them.
std::string mkt_link_url(std::string_view destination, std::string_view slug, std::string_view placement,
                         std::string_view content) {
  const MktPlacement* p = placement_find(placement);
  // A placement that is not in the table still yields a complete address, with "outro" for both
  // values.
  const std::string_view source = p ? p->source : "outro";
  const std::string_view medium = p ? p->medium : "outro";
  const std::string dest = trim_unicode_space(destination);
  const size_t hash = dest.find('#');
  // The fragment has to stay last, since parameters placed after "#" would not be part of the
  // query. `base` and `fragment` are views into `dest`, which must outlive them. For "/p?x=1#top"
  // they are "/p?x=1" and "#top", and the parameters go between them, joined by "&".
  const std::string_view base = std::string_view(dest).substr(0, hash);
  const std::string_view fragment =
      hash == std::string::npos ? std::string_view() : std::string_view(dest).substr(hash);
  std::string_view sep = "?";
  // An address ending in "?" or "&" already has its separator and gets none. back() is only
  // reached when a "?" was found, so `base` is not empty there.
  if (base.find('?') != std::string_view::npos) sep = (base.back() == '?' || base.back() == '&') ? "" : "&";

  std::string out;
  out.reserve(dest.size() + slug.size() + content.size() + 80);
  out.append(base).append(sep);
  out.append("utm_source=").append(source);
  out.append("&utm_medium=").append(medium);
  out.append("&utm_campaign=").append(slug);
  if (!content.empty()) out.append("&utm_content=").append(content);
  out.append(fragment);
  return out;
}

// --- operations ---

Result<Campaign> mkt_campaign_load(sqlite3* conn, int64_t id) {
  // Runs on the caller's connection and takes no lock, so it can be used inside a body that
  // already holds db_lock.
  Stmt s(conn, std::string(campaign_select) + " WHERE id = ?1");
  if (!s.ok()) return fail(s.error());
  s.bind(1, id);
  if (!s.step()) {
    // step() is false both for no row and for an error; failed() tells them apart, so a database
    // fault is not reported as a missing campaign.
    if (s.failed()) return fail(s.error());
    return fail("campanha não encontrada");
  }
  RowReader c(s);
  Campaign out = campaign_read(c);
  if (!c.ok()) return fail(c.fault());
  return out;
}

// --- command bodies ---

Result<int64_t> mkt_campaign_save_body(AppDb& db, const Campaign& campaign) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    if (!scope_key_check(campaign.scope)) return fail("escopo inválido");
    const std::string name = trim_unicode_space(campaign.name);
    if (name.empty()) return fail("dê um nome à campanha");
    const std::string channel = trim_unicode_space(campaign.channel);
    if (channel.empty()) return fail("escolha o canal da campanha");
    const std::string notes = trim_unicode_space(campaign.notes);
    const int64_t paid = campaign.paid ? 1 : 0;

    // With an id this is an edit, and the slug is left as it was. Renaming a campaign therefore
    // does not change the addresses of its links, and those already handed out still match.
    if (campaign.id) {
      Stmt w(conn,
             "UPDATE mkt_campaigns SET name = ?3, channel = ?4, paid = ?5, notes = ?6, archived = ?7 "
             "WHERE id = ?1 AND scope = ?2");
      TRY(w.bind(1, *campaign.id)
              .bind(2, campaign.scope)
              .bind(3, name)
              .bind(4, channel)
              .bind(5, paid)
              .bind(6, notes)
              .bind(7, int64_t{campaign.archived ? 1 : 0})
              .run());
      // SQLite counts matched rows even if their values stay the same, so zero means no campaign
      // has this id in this scope. A campaign cannot be moved to another scope this way.
      if (sqlite3_changes(conn) == 0) return fail("campanha não encontrada");
      return *campaign.id;
    }

    // Uniqueness is judged on the slug, not the name, so two names that fold to the same slug
    // clash. `archived` is used only by the edit above, not by the insert.
    const std::string slug = mkt_slug(name);
    if (slug.empty()) return fail("o nome precisa ter letras ou números");
    Stmt taken(conn, "SELECT 1 FROM mkt_campaigns WHERE scope = ?1 AND slug = ?2");
    taken.bind(1, campaign.scope).bind(2, slug);
    if (!taken.ok()) return fail(taken.error());
    const bool clash = taken.step();
    if (taken.failed()) return fail(taken.error());
    if (clash) return fail("já existe uma campanha com esse nome neste escopo");

    Stmt w(conn, "INSERT INTO mkt_campaigns (scope, name, slug, channel, paid, notes) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    TRY(w.bind(1, campaign.scope).bind(2, name).bind(3, slug).bind(4, channel).bind(5, paid).bind(6, notes).run());
    // Read before audit_write, because any insert made there on this connection would replace the
    // value.
    const int64_t id = sqlite3_last_insert_rowid(conn);
    TRY(audit_write(conn, "mkt.campaign.create", Json{{"id", id}, {"scope", campaign.scope}}));
    return id;
  });
}

// An id that does not exist is no error: the statement removes nothing and the audit entry is
// still written.
Result<void> mkt_campaign_delete_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<void> {
    Stmt s(conn, "DELETE FROM mkt_campaigns WHERE id = ?1");
    TRY(s.bind(1, id).run());
    return audit_write(conn, "mkt.campaign.delete", Json{{"id", id}});
  });
}

Result<int64_t> mkt_link_save_body(AppDb& db, const Link& link) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    const std::string dest = trim_unicode_space(link.destination);
    const bool web = dest.starts_with("https://") || dest.starts_with("http://");
    if (!web || dest.size() < 12 || has_white_space(dest))
      return fail("a página de destino precisa ser um endereço completo (https://…)");
    if (!placement_find(link.placement)) return fail("escolha onde o link vai aparecer");
    // Loaded only to give a clear error when the campaign does not exist; nothing of it is stored.
    auto campaign = mkt_campaign_load(conn, link.campaign_id);
    if (!campaign) return std::move(campaign).take_error();
    // Each call adds a new link, as `id` is not looked at. The full address is not stored either:
    // mkt_data_body builds it from these columns and the campaign's slug. The content is saved as
    // a slug so that it can go into the address unescaped and be compared again by
    // mkt_match_url_body.
    Stmt w(conn, "INSERT INTO mkt_links (campaign_id, destination, placement, content) VALUES (?1, ?2, ?3, ?4)");
    TRY(w.bind(1, link.campaign_id).bind(2, dest).bind(3, link.placement).bind(4, mkt_slug(link.content)).run());
    return sqlite3_last_insert_rowid(conn);
  });
}

Result<void> mkt_link_delete_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) {
    Stmt s(conn, "DELETE FROM mkt_links WHERE id = ?1");
    return s.bind(1, id).run();
  });
}

// Records money spent on a campaign and, when `to_finance` is set, the matching expense. The
// amount is in cents and must lie between 1 and max_amount, both included.
Result<int64_t> mkt_spend_add_body(AppDb& db, const Spend& spend, bool to_finance) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    if (!date_ymd_check(spend.day)) return fail("data no formato AAAA-MM-DD");
    if (spend.amount < 1) return fail("o valor precisa ser maior que zero");
    if (spend.amount > max_amount) return fail("o valor precisa ser de no máximo R$ 1.000.000.000,00");
    auto campaign = mkt_campaign_load(conn, spend.campaign_id);
    if (!campaign) return std::move(campaign).take_error();
    const std::string note = trim_unicode_space(spend.note);

    // The finance entry and the spend row are written together or not at all; a failed spend
    // insert must not leave an expense behind that no spend points to.
    auto id = sql_atomically<int64_t>(conn, [&]() -> Result<int64_t> {
      // Stays empty without `to_finance`, and the spend row then has no finance entry.
      std::optional<int64_t> tx_id;
      if (to_finance) {
        Tx tx{};
        tx.scope = campaign->scope;
        tx.kind = "out";
        tx.description = "Marketing: " + campaign->name;
        tx.category = "Marketing";
        tx.amount = spend.amount;
        // Due and paid on the same day, so the expense enters finance as already settled.
        tx.due = spend.day;
        tx.paid_at = spend.day;
        tx.notes = note;
        auto written = finance_tx_upsert(conn, tx);
        if (!written) return std::move(written).take_error();
        tx_id = *written;
      }
      Stmt w(conn, "INSERT INTO mkt_spend (campaign_id, day, amount, note, finance_tx) VALUES (?1, ?2, ?3, ?4, ?5)");
      TRY(w.bind(1, spend.campaign_id).bind(2, spend.day).bind(3, spend.amount).bind(4, note).bind(5, tx_id).run());
      // Taken after the spend insert; the finance write may have set an earlier row id on the same
      // connection.
      return sqlite3_last_insert_rowid(conn);
    });
    if (!id) return id;
    TRY(audit_write(conn, "mkt.spend.add",
                    Json{{"campaign", spend.campaign_id}, {"finance", to_finance}, {"id", *id}}));
    return id;
  });
}

// Issues a delete for the spend row only, none for the finance entry it may name.
Result<void> mkt_spend_delete_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) {
    Stmt s(conn, "DELETE FROM mkt_spend WHERE id = ?1");
    return s.bind(1, id).run();
  });
}

// Creates a touch, or edits one when it has an id. The checks run from the company down: its scope
// limits the campaign, and the campaign limits the link.
Result<int64_t> mkt_touch_save_body(AppDb& db, const Touch& touch) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<int64_t> {
    if (!date_ymd_check(touch.at)) return fail("data no formato AAAA-MM-DD");

    Stmt company(conn, "SELECT scope FROM companies WHERE id = ?1");
    if (!company.ok()) return fail(company.error());
    company.bind(1, touch.company_id);
    if (!company.step()) {
      if (company.failed()) return fail(company.error());
      return fail("empresa não encontrada");
    }
    const std::string scope = company.text(0);

    std::optional<Campaign> campaign;
    if (touch.campaign_id) {
      auto loaded = mkt_campaign_load(conn, *touch.campaign_id);
      if (!loaded) return std::move(loaded).take_error();
      // The scope comes from the stored company and not from the caller, so a company cannot be
      // tied to another scope's campaign.
      if (!same_name(loaded->scope, scope)) return fail("a campanha precisa ser do mesmo escopo da empresa");
      campaign = std::move(*loaded);
    }

    // A channel given by the caller wins; the campaign's channel is used only when the text is
    // blank. Without either there is nothing to record as the origin.
    std::string channel = trim_unicode_space(touch.channel);
    if (channel.empty()) {
      if (!campaign) return fail("diga o canal (de onde veio)");
      channel = campaign->channel;
    }

    if (touch.link_id) {
      Stmt link(conn, "SELECT campaign_id FROM mkt_links WHERE id = ?1");
      if (!link.ok()) return fail(link.error());
      link.bind(1, *touch.link_id);
      const bool found = link.step();
      if (link.failed()) return fail(link.error());
      // A link without a campaign is refused as well. The order of the tests matters: the column
      // is read only after a row was found, and the campaign id only after it is known to be set.
      if (!found || !touch.campaign_id || link.int64(0) != *touch.campaign_id)
        return fail("o link precisa ser da campanha escolhida");
    }

    // Both statements share parameters 1 to 6 in the same order, so one chain of binds serves
    // them. Only the update has a seventh, which is why the id is bound separately.
    Stmt w(conn, touch.id ? "UPDATE mkt_touches SET company_id = ?1, channel = ?2, campaign_id = ?3, link_id = ?4, "
                            "at = ?5, note = ?6 WHERE id = ?7"
                          : "INSERT INTO mkt_touches (company_id, channel, campaign_id, link_id, at, note) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!w.ok()) return fail(w.error());
    w.bind(1, touch.company_id)
        .bind(2, channel)
        .bind(3, touch.campaign_id)
        .bind(4, touch.link_id)
        .bind(5, touch.at)
        .bind(6, trim_unicode_space(touch.note));
    if (touch.id) w.bind(7, *touch.id);
    TRY(w.run());
    if (!touch.id) return sqlite3_last_insert_rowid(conn);
    if (sqlite3_changes(conn) == 0) return fail("toque não encontrado");
    return *touch.id;
  });
}

Result<void> mkt_touch_delete_body(AppDb& db, int64_t id) {
  return with_db_lock(db, [&](sqlite3* conn) {
    Stmt s(conn, "DELETE FROM mkt_touches WHERE id = ?1");
    return s.bind(1, id).run();
  });
}

// Finds the campaign, and if possible the link, behind a pasted address. An address without
// utm_campaign is an error, but an unknown campaign is not: the answer then carries only the slug
// that was read.
Result<MktMatch> mkt_match_url_body(AppDb& db, const std::string& scope, const std::string& url) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<MktMatch> {
    // The first "?" opens the query, even inside a fragment; the first "#" after it closes it.
    std::string_view query;
    // Without a "?" the query stays empty, the loop below runs once over an empty piece, and the
    // call ends in the missing utm_campaign error.
    if (size_t q = url.find('?'); q != std::string::npos) {
      query = std::string_view(url).substr(q + 1);
      query = query.substr(0, query.find('#'));
    }
    std::string source, medium, content;
    MktMatch out;
    // Takes one piece up to each "&". "UTM_Campaign=Verao" gives the name "utm_campaign" and the
    // value "verao", as both sides are trimmed and lower-cased. Only the first "=" splits, so
    // later ones stay in the value, and a piece without one has an empty value. When a name is
    // repeated, the last value stands.
    while (true) {
      const size_t amp = query.find('&');
      const std::string_view piece = query.substr(0, amp);
      const size_t eq = piece.find('=');
      const std::string name = lower_full(trim_unicode_space(piece.substr(0, eq)));
      std::string value =
          eq == std::string_view::npos ? std::string() : lower_full(trim_unicode_space(piece.substr(eq + 1)));
      if (name == "utm_source")
        source = std::move(value);
      else if (name == "utm_medium")
        medium = std::move(value);
      else if (name == "utm_campaign")
        out.utm_campaign = std::move(value);
      else if (name == "utm_content")
        content = std::move(value);
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
    if (out.utm_campaign.empty()) return fail("esse link não tem utm_campaign");

    Stmt found(conn, "SELECT id, channel FROM mkt_campaigns WHERE scope = ?1 AND slug = ?2");
    if (!found.ok()) return fail(found.error());
    found.bind(1, scope).bind(2, out.utm_campaign);
    if (!found.step()) {
      if (found.failed()) return fail(found.error());
      return out;
    }
    RowReader c(found);
    const int64_t campaign_id = c.integer(0);
    std::string channel = c.text(1);
    if (!c.ok()) return fail(c.fault());
    out.campaign_id = campaign_id;
    out.channel = std::move(channel);

    // A source and medium that fit no placement leave the link unset, yet the campaign match is
    // still returned.
    if (const MktPlacement* p = placement_of(source, medium)) {
      Stmt link(conn,
                "SELECT id FROM mkt_links WHERE campaign_id = ?1 AND placement = ?2 AND content = ?3 "
                "ORDER BY id DESC LIMIT 1");
      if (!link.ok()) return fail(link.error());
      // Without utm_content the content compared is empty, the counterpart of mkt_link_url leaving
      // that parameter out. Several links can share campaign, placement and content; the highest
      // id is taken.
      link.bind(1, campaign_id).bind(2, p->id).bind(3, content);
      if (link.step()) out.link_id = link.int64(0);
      if (link.failed()) return fail(link.error());
    }
    return out;
  });
}

// All five lists are read under one hold of the lock, so no other command body can write between
// them and leave, say, a touch naming a campaign that is not in the answer. The first list that
// fails ends the call, with no partial data.
Result<MktData> mkt_data_body(AppDb& db, const std::string& scope) {
  return with_db_lock(db, [&](sqlite3* conn) -> Result<MktData> {
    MktData out;

    Stmt companies(conn,
                   "SELECT id, name, source, created_at FROM companies WHERE scope = ?1 ORDER BY name COLLATE NOCASE");
    companies.bind(1, scope);
    TRY(rows_strict(companies, out.companies, [](RowReader& c) {
      // Ten characters are the length of a YYYY-MM-DD day, so a time of day after it is cut off.
      return MktCompany{c.integer(0), c.text(1), c.text(2), text_take_chars(c.text(3), 10)};
    }));

    Stmt campaigns(conn, std::string(campaign_select) + " WHERE scope = ?1 ORDER BY archived, name COLLATE NOCASE");
    // Sorting by `archived` first puts the active campaigns, stored as 0, ahead of the archived
    // ones.
    campaigns.bind(1, scope);
    TRY(rows_strict(campaigns, out.campaigns, campaign_read));

    // Through the scope's campaigns, never over every spend row or link.
    Stmt spend(conn,
               "SELECT s.id, s.campaign_id, s.day, s.amount, s.note, s.finance_tx FROM mkt_campaigns c "
               "CROSS JOIN mkt_spend s ON s.campaign_id = c.id WHERE c.scope = ?1 ORDER BY s.day DESC, s.id DESC");
    // SQLite keeps the written order of a CROSS JOIN, so the scope's campaigns form the outer
    // loop. A plain JOIN would let the planner start from the spend table.
    spend.bind(1, scope);
    TRY(rows_strict(spend, out.spend, [](RowReader& c) {
      // The values fill the members in declaration order, so the SELECT, these indexes and the
      // struct must stay in step.
      return Spend{c.integer(0), c.integer(1), c.text(2), c.integer(3), c.text(4), c.opt_integer(5)};
    }));

    Stmt links(conn,
               "SELECT l.id, l.campaign_id, l.destination, l.placement, l.content, l.created_at, c.slug "
               "FROM mkt_campaigns c CROSS JOIN mkt_links l ON l.campaign_id = c.id WHERE c.scope = ?1 "
               "ORDER BY l.id DESC");
    links.bind(1, scope);
    TRY(rows_strict(links, out.links, [](RowReader& c) {
      Link l{};
      l.id = c.integer(0);
      l.campaign_id = c.integer(1);
      l.destination = c.text(2);
      l.placement = c.text(3);
      l.content = c.text(4);
      l.created_at = c.text(5);
      const std::string slug = c.text(6);
      // Built on each read from the campaign's slug, the seventh column, which is fetched for this
      // purpose alone.
      l.url = mkt_link_url(l.destination, slug, l.placement, l.content);
      return l;
    }));

    // Through the scope's companies, never over every touch.
    Stmt touches(conn,
                 "SELECT t.id, t.company_id, t.channel, t.campaign_id, t.link_id, t.at, t.note FROM companies co "
                 "CROSS JOIN mkt_touches t ON t.company_id = co.id WHERE co.scope = ?1 ORDER BY t.at, t.id");
    // Touches come oldest first, unlike spend and links; the id settles the order within one day.
    touches.bind(1, scope);
    TRY(rows_strict(touches, out.touches, [](RowReader& c) {
      return Touch{c.integer(0), c.integer(1), c.text(2), c.opt_integer(3), c.opt_integer(4), c.text(5), c.text(6)};
    }));
    return out;
  });
}
