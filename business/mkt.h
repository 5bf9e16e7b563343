#pragma once
// Marketing: campaigns of a scope with a slug fixed at creation, the tracked links of each
// campaign (their address rebuilt from the stored fields on every read), the money spent on a
// campaign (optionally written at once as a paid expense in the ledger), the first-contact
// touches of CRM companies, the reader of a pasted tracked address and the one read of the
// Campanhas screen.
//
// Spend and links have no scope of their own: they belong to their campaign's. A touch belongs to
// its company's scope. The system records no clicks: an origin is only what a touch says.
//
// Command bodies take db_lock first ("banco indisponível" when it is poisoned, before anything is
// read), run every check before their first write and answer one Portuguese message, or the
// database's own error text with no lead-in. Audit entries ("mkt.campaign.create",
// "mkt.campaign.delete", "mkt.spend.add") are written after the command's writes, outside any
// transaction; a failed one is the answer although those writes stay.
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

// --- records ---
// Read from the page with every key optional: an absent key takes the member's empty value,
// unknown keys are skipped, a value of another JSON type (or null where none is allowed) rejects
// the argument before the body runs. Written with every key in declared order, none as null.

// `slug` is the system's: ignored on input.
struct Campaign {
  std::optional<int64_t> id;
  std::string scope;
  std::string name;
  std::string slug;
  std::string channel;
  bool paid;
  std::string notes;
  bool archived;
};

// `url` and `createdAt` are filled on output and ignored on input; a save always creates.
struct Link {
  std::optional<int64_t> id;
  int64_t campaign_id;
  std::string destination;
  std::string placement;
  std::string content;
  std::string url;
  std::string created_at;
};

// `id` and `financeTx` are ignored by the add: the ledger link is set only by `toFinance`.
struct Spend {
  std::optional<int64_t> id;
  int64_t campaign_id;
  std::string day;
  int64_t amount;  // cents
  std::string note;
  std::optional<int64_t> finance_tx;
};

struct Touch {
  std::optional<int64_t> id;
  int64_t company_id;
  std::string channel;
  std::optional<int64_t> campaign_id;
  std::optional<int64_t> link_id;
  std::string at;
  std::string note;
};

template <>
struct decode::Record<Campaign> {
  static constexpr std::string_view name = "Campaign";
  static constexpr auto fields = std::make_tuple(
      field("id", &Campaign::id, Rule::optional_defaulted), field("scope", &Campaign::scope, Rule::defaulted),
      field("name", &Campaign::name, Rule::defaulted), field("slug", &Campaign::slug, Rule::defaulted),
      field("channel", &Campaign::channel, Rule::defaulted), field("paid", &Campaign::paid, Rule::defaulted),
      field("notes", &Campaign::notes, Rule::defaulted), field("archived", &Campaign::archived, Rule::defaulted));
};

template <>
struct decode::Record<Link> {
  static constexpr std::string_view name = "Link";
  static constexpr auto fields = std::make_tuple(
      field("id", &Link::id, Rule::optional_defaulted), field("campaignId", &Link::campaign_id, Rule::defaulted),
      field("destination", &Link::destination, Rule::defaulted), field("placement", &Link::placement, Rule::defaulted),
      field("content", &Link::content, Rule::defaulted), field("url", &Link::url, Rule::defaulted),
      field("createdAt", &Link::created_at, Rule::defaulted));
};

template <>
struct decode::Record<Spend> {
  static constexpr std::string_view name = "Spend";
  static constexpr auto fields = std::make_tuple(
      field("id", &Spend::id, Rule::optional_defaulted), field("campaignId", &Spend::campaign_id, Rule::defaulted),
      field("day", &Spend::day, Rule::defaulted), field("amount", &Spend::amount, Rule::defaulted),
      field("note", &Spend::note, Rule::defaulted), field("financeTx", &Spend::finance_tx, Rule::optional_defaulted));
};

template <>
struct decode::Record<Touch> {
  static constexpr std::string_view name = "Touch";
  static constexpr auto fields = std::make_tuple(
      field("id", &Touch::id, Rule::optional_defaulted), field("companyId", &Touch::company_id, Rule::defaulted),
      field("channel", &Touch::channel, Rule::defaulted),
      field("campaignId", &Touch::campaign_id, Rule::optional_defaulted),
      field("linkId", &Touch::link_id, Rule::optional_defaulted), field("at", &Touch::at, Rule::defaulted),
      field("note", &Touch::note, Rule::defaulted));
};

// What a pasted address points at: every member null but `utm_campaign` when no campaign of the
// scope has that slug; `link_id` null when no link of the campaign fits the address.
struct MktMatch {
  std::optional<int64_t> campaign_id;
  std::optional<int64_t> link_id;
  std::optional<std::string> channel;
  std::string utm_campaign;
};

// A CRM company as the marketing screen sees it; `created` is its creation day in UTC.
struct MktCompany {
  int64_t id;
  std::string name;
  std::string source;
  std::string created;
};

// The one read of the Campanhas screen; every element carries its stored id.
struct MktData {
  std::vector<Campaign> campaigns;  // active first, then by name (ASCII case folded)
  std::vector<Spend> spend;         // day descending, then id descending
  std::vector<Link> links;          // id descending, each with its address
  std::vector<Touch> touches;       // day ascending, then id ascending
  std::vector<MktCompany> companies;
};

void campaign_to_json(const Campaign& c, std::string& out);
void link_to_json(const Link& l, std::string& out);
void spend_to_json(const Spend& s, std::string& out);
void touch_to_json(const Touch& t, std::string& out);
void to_json(OJson& j, const MktMatch& m);
// The answer written straight as compact JSON text, keys campaigns, spend, links, touches,
// companies.
void write_json(const MktData& d, std::string& out);

// --- slugs, placements and addresses ---

// The slug of a text: trimmed and fully lower-cased; à-ä, ç, è-ë, ì-ï, ñ, ò-ö and ù-ü folded to
// their ASCII letter, ASCII letters and digits kept, every other character (å, ß, letters outside
// Latin-1 included) a separator that adds one "-" between kept characters; at most 60 characters,
// never ending in "-". May be empty. The `utm_campaign` of a campaign and the `utm_content` of a
// link.
std::string mkt_slug(std::string_view text);

// Where a tracked link is shown, with the UTM source and medium its address carries.
struct MktPlacement {
  std::string_view id;
  std::string_view label;
  std::string_view source;
  std::string_view medium;
};

// The seven placements a link may be saved with, in the order the page offers them.
inline constexpr std::array<MktPlacement, 7> mkt_placements = {{
    {"instagram-bio", "Bio do Instagram", "instagram", "social"},
    {"instagram-ads", "Anúncio no Instagram", "instagram", "cpc"},
    {"google-ads", "Google Ads", "google", "cpc"},
    {"email", "E-mail", "newsletter", "email"},
    {"whatsapp", "WhatsApp", "whatsapp", "mensagem"},
    {"linkedin", "LinkedIn", "linkedin", "social"},
    {"impresso", "Impresso (QR code)", "impresso", "qrcode"},
}};

// The tracked address: the trimmed destination up to its first "#", then "?" (or "&" when it
// already has a query, nothing when that ends in "?" or "&"), utm_source, utm_medium,
// utm_campaign and, for a non-empty content, utm_content, then the fragment. Nothing is escaped;
// a placement not in the table gives "outro" for source and medium. Never fails.
std::string mkt_link_url(std::string_view destination, std::string_view slug, std::string_view placement,
                         std::string_view content);

// --- operations (the caller holds db_lock) ---

// The campaign with that id, of any scope; "campanha não encontrada" when no row has it.
Result<Campaign> mkt_campaign_load(sqlite3* conn, int64_t id);

// --- command bodies ---

// Creates (no id) or updates (an id of the same scope) a campaign; answers its id. In order:
// "escopo inválido", "dê um nome à campanha", "escolha o canal da campanha"; an update of no row
// of that scope: "campanha não encontrada"; a creation: "o nome precisa ter letras ou números"
// (an empty slug), "já existe uma campanha com esse nome neste escopo". An update never changes
// the slug nor the scope; a creation always starts active. Audit "mkt.campaign.create" {id,
// scope} after a creation only.
Result<int64_t> mkt_campaign_save_body(AppDb& db, const Campaign& campaign);
// Its links and spend go with it, touches keep their rows without campaign and link, ledger rows
// stay. Audit "mkt.campaign.delete" {id}, also when no row had the id.
Result<void> mkt_campaign_delete_body(AppDb& db, int64_t id);

// Always a new link; answers its id. In order: the trimmed destination beginning "https://" or
// "http://", at least 12 bytes and without any white space ("a página de destino precisa ser um
// endereço completo (https://…)"), a placement id of mkt_placements as sent ("escolha onde o
// link vai aparecer"), the campaign ("campanha não encontrada"). The content is stored as its
// slug.
Result<int64_t> mkt_link_save_body(AppDb& db, const Link& link);
Result<void> mkt_link_delete_body(AppDb& db, int64_t id);

// Adds a spend entry; answers its id. In order: "data no formato AAAA-MM-DD", an amount of 1 to
// 100,000,000,000 cents ("o valor precisa ser maior que zero", above it one naming the limit in
// reais), the campaign; with `to_finance`,
// a paid expense of the campaign's scope ("Marketing: " + its name, category "Marketing", due and
// paid on the day) is written first by finance_tx_upsert, with its messages. Expense and entry
// are all or nothing. Audit "mkt.spend.add" {campaign, finance, id} after the commit.
Result<int64_t> mkt_spend_add_body(AppDb& db, const Spend& spend, bool to_finance);
// Its ledger expense stays.
Result<void> mkt_spend_delete_body(AppDb& db, int64_t id);

// Creates (no id) or rewrites whole (an id) a touch; answers its id. In order: "data no formato
// AAAA-MM-DD", "empresa não encontrada", "campanha não encontrada", "a campanha precisa ser do
// mesmo escopo da empresa", "diga o canal (de onde veio)" (a blank channel takes the campaign's),
// "o link precisa ser da campanha escolhida" (a link needs its own campaign named beside it),
// "toque não encontrado".
Result<int64_t> mkt_touch_save_body(AppDb& db, const Touch& touch);
Result<void> mkt_touch_delete_body(AppDb& db, int64_t id);

// Reads the UTM values of the address's query (trimmed and fully lower-cased, not decoded; the
// last of a repeated name wins) and finds the campaign of the scope with that slug and, through
// the placement of its source and medium, the newest link with that content. "esse link não tem
// utm_campaign" when the value is missing or empty. Writes nothing.
Result<MktMatch> mkt_match_url_body(AppDb& db, const std::string& scope, const std::string& url);

// The scope's companies, campaigns, spend, links and touches under one lock. Every column is read
// as its declared kind: a stored value of another kind fails the whole read with a text naming
// the column. The scope is not checked.
Result<MktData> mkt_data_body(AppDb& db, const std::string& scope);
