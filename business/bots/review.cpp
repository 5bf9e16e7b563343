// The review of a bot's answer against the DATA it read: recommendations that mix two items,
// the attention points made into the first recommendations, and the summary's sentences that the
// DATA bears out. Texts in memory only.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "business/bots/bots.h"
#include "common/text.h"

namespace {

// Both data_index_build and recs_apply_attention find the block by this exact text, so it must
// match the header written in the DATA, capitals and accents included.
constexpr std::string_view block_header = "PONTOS DE ATENÇÃO (comece por aqui)";
constexpr std::string_view attention_why = "Ponto de atenção calculado pelo app a partir dos dados.";

// An empty `piece` is found in every text, so empty names must be dropped before they get here.
// The minimum of three characters on names does that.
bool has(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

// Lines split at "\n", one "\r" before it removed; a final "\n" opens no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so they are good only while its buffer lives. Empty lines in the
  // middle are kept, and they matter because they end the attention block.
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return out;
}

// The code point at `at` (advanced past it); U+FFFD for a byte that starts no sequence.
UChar32 next_char(std::string_view s, size_t& at) {
  UChar32 c;
  auto i = static_cast<int32_t>(at);
  // U8_NEXT moves at least one byte even on ill-formed UTF-8, so loops that run until `at` reaches
  // the end do finish. `at` must be below the size on entry.
  U8_NEXT(s.data(), i, static_cast<int32_t>(s.size()), c);
  at = static_cast<size_t>(i);
  return c < 0 ? 0xFFFD : c;
}

bool is_white(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

// Comma, period, hyphen and percent are not cuts, so "1.200,50" and "2030-05-14" stay whole, while
// "14/05/2030" falls into three pieces.
bool cuts_numbers(UChar32 c) {
  switch (c) {
    case 0xB7:  // ·
    case '(':
    case ')':
    case '[':
    case ']':
    case ':':
    case ';':
    case '"':
    case '\'':
    case '!':
    case '?':
    case '/':
      return true;
    default:
      return is_white(c);
  }
}

std::string rec_text_lower(const RecDraft& r) { return lower_full(r.title + " " + r.why + " " + r.fact); }

std::string names_key(const std::string& name) { return lower_full(trim_unicode_space(name)); }

}  // namespace

// Each row pairs the phrases that make a claim with the marker a DATA line must hold to bear it
// out. Both are sought in lowered text, so they must be in lower case. Stems such as "vencid"
// cover several endings, and the space in " 0 leads" keeps "10 leads" from counting as the marker.
// The row order matters: rec_contradicts_line treats index 2 apart.
const std::array<ClaimCheck, 7> CLAIM_CHECKS = {{
    {{"atrasad"}, "atrasad"},
    {{"sem métricas", "não tem métricas"}, "sem métricas"},
    {{"nenhum lead", "não trouxe leads", "não trouxe lead", "sem leads", "0 leads"}, " 0 leads"},
    {{"vencid", "venceu"}, "vencid"},
    {{"sem base legal"}, "sem base legal"},
    {{"sem assinatura", "não foi assinad", "não assinad"}, "sem assinatura"},
    {{"sem parcelas", "não tem parcelas"}, "sem parcelas"},
}};

// item_lines and item_lines_lower run in parallel, so one index serves both: the lowered text for
// comparing, the other for showing.
DataIndex data_index_build(std::string_view data, const std::vector<std::string>& names) {
  DataIndex index;
  bool in_block = false;
  for (auto line : lines_of(data)) {
    if (has(line, block_header)) {
      in_block = true;
      continue;
    }
    if (!line.starts_with("- ")) {
      in_block = false;
      continue;
    }
    // Lines of the attention block are not items. A point naming a company would otherwise be a
    // second line citing it, and the checks made for exactly one cited line would be skipped.
    if (in_block) continue;
    index.item_lines.emplace_back(line.substr(2));
  }
  for (const auto& l : index.item_lines) index.item_lines_lower.push_back(lower_full(l));
  for (const auto& n : names) {
    std::string key = names_key(n);
    // Names are sought as bare pieces of text, with no word borders, so very short ones could be
    // found inside other words.
    if (char_count(key) >= 3) index.names_lower.push_back(std::move(key));
  }
  return index;
}

// A line is cited when one same name appears both in it and in the text. With the name "acme", the
// text "cobrar acme" cites the lines that hold "acme" and no others. `text_lower` must already be
// lowered. The indexes come out in ascending order.
std::vector<size_t> lines_citing(const DataIndex& index, std::string_view text_lower) {
  std::vector<size_t> out;
  for (size_t i = 0; i < index.item_lines_lower.size(); ++i)
    for (const auto& n : index.names_lower)
      if (has(text_lower, n) && has(index.item_lines_lower[i], n)) {
        // One shared name is enough, and stopping here keeps a line with two shared names from
        // being listed twice, which would spoil the callers' count.
        out.push_back(i);
        break;
      }
  return out;
}

// True when the text says of line `at` something that the line does not bear out and that seems to
// belong to another item. `at` must be an index from lines_citing.
bool rec_contradicts_line(const DataIndex& index, std::string_view text_lower, size_t at) {
  const std::string& line = index.item_lines_lower[at];
  auto any_of = [&](std::initializer_list<std::string_view> phrases) {
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) { return has(text_lower, p); });
  };
  // Advice to record metrics fits only an item whose line says they are missing.
  if (any_of({"anotar métricas", "anotar as métricas", "registrar métricas", "registrar as métricas",
              "adicionar métricas"}) &&
      !has(line, "sem métricas"))
    return true;
  // Advice to publish makes no sense for an item whose line already gives a publication.
  if (any_of({"publicar o post", "publicar post", "publique o post", "ser publicado", "ser publicada"}) &&
      has(line, "publicado em"))
    return true;
  for (size_t row = 0; row < CLAIM_CHECKS.size(); ++row) {
    const auto& check = CLAIM_CHECKS[row];
    const bool claimed =
        std::any_of(check.phrases.begin(), check.phrases.end(), [&](std::string_view p) { return has(text_lower, p); });
    // A claim whose marker is on the cited line is borne out, so the next row is tried.
    if (!claimed || has(line, check.marker)) continue;
    bool elsewhere = false;
    // A missing marker counts against the text only when another line has it. If "beta" is called
    // "atrasado" and only the line of "acme" says so, the two were mixed. If no line says so, this
    // row proves nothing.
    for (size_t j = 0; j < index.item_lines_lower.size() && !elsewhere; ++j)
      elsewhere = j != at && has(index.item_lines_lower[j], check.marker);
    if (elsewhere) return true;
    // "no leads" is a claim the DATA would always show somewhere when it were true
    if (row == 2) return true;
  }
  return false;
}

// "Pago 1.200,50 (45%) em 3x" gives "1.200,50" and "45". Signs at the ends are stripped first, and
// "3x" is left with one digit and dropped. Pieces stay as text, so numbers are compared as
// written, not by value.
std::vector<std::string> number_tokens(std::string_view text) {
  std::vector<std::string> out;
  auto take = [&](std::string_view piece) {
    auto strip = [](char c) { return c == '%' || c == ',' || c == '.' || c == 'x'; };
    while (!piece.empty() && strip(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && strip(piece.back())) piece.remove_suffix(1);
    // Two digits are the minimum because a lone digit also turns up inside longer numbers and
    // would match unrelated lines.
    if (std::count_if(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }) >= 2)
      out.emplace_back(piece);
  };
  size_t start = 0, at = 0;
  while (at < text.size()) {
    const size_t here = at;
    const UChar32 c = next_char(text, at);
    if (cuts_numbers(c)) {
      take(text.substr(start, here - start));
      start = at;
    }
  }
  // The last piece has no cut after it, so it is taken here. An empty one falls to the digit
  // count.
  take(text.substr(start));
  return out;
}

// The recommendations that stay keep their order. One is dropped and counted when it contradicts
// its line, while a number taken from another line only gets its fact replaced.
MixedReview recs_review_mixed(std::vector<RecDraft> recs, std::string_view data,
                              const std::vector<std::string>& names) {
  const DataIndex index = data_index_build(data, names);
  MixedReview out;
  for (auto& r : recs) {
    const std::string t = rec_text_lower(r);
    const auto cited = lines_citing(index, t);
    // With no cited line there is nothing to compare against, and with several it is unclear which
    // one is meant, so both cases pass unchanged.
    if (cited.size() != 1) {
      out.recs.push_back(std::move(r));
      continue;
    }
    const size_t i = cited[0];
    if (rec_contradicts_line(index, t, i)) {
      ++out.mixed;
      continue;
    }
    // Say the fact gives "4.500" for acme, whose line has "1.200", and beta's line has "4.500":
    // the fact becomes acme's whole line. A number found in no line leaves the fact alone.
    for (const auto& token : number_tokens(r.fact)) {
      if (has(index.item_lines_lower[i], token)) continue;
      bool elsewhere = false;
      for (size_t j = 0; j < index.item_lines_lower.size() && !elsewhere; ++j)
        elsewhere = j != i && has(index.item_lines_lower[j], token);
      if (elsewhere) {
        // The tokens are copies, so the fact can be replaced inside the loop. One foreign number
        // is enough, since the whole fact is replaced at once.
        r.fact = index.item_lines[i];
        break;
      }
    }
    out.recs.push_back(std::move(r));
  }
  return out;
}

// Each point joins the first recommendation that mentions its chosen name, or becomes a
// recommendation of its own. Joined ones come first, then the created ones, then the rest.
std::vector<RecDraft> recs_apply_attention(std::vector<RecDraft> recs, std::string_view data,
                                           const std::vector<std::string>& names) {
  std::vector<std::string> points;
  bool in_block = false;
  for (auto line : lines_of(data)) {
    if (has(line, block_header))
      in_block = true;
    else if (in_block && line.starts_with("- "))
      points.push_back(trim_unicode_space(line.substr(2)));
    else
      in_block = false;
  }
  std::vector<std::string> lowered;
  for (const auto& p : points) lowered.push_back(lower_full(p));
  std::vector<std::string> keys;
  for (const auto& n : names) keys.push_back(names_key(n));

  std::vector<bool> matched(recs.size(), false);
  std::vector<uint64_t> positions;
  std::vector<RecDraft> created;
  for (size_t k = 0; k < points.size(); ++k) {
    const std::string& pl = lowered[k];
    const std::string* chosen = nullptr;
    size_t chosen_freq = 0, chosen_len = 0;
    for (const auto& key : keys) {
      const size_t len = char_count(key);
      if (len < 3 || !has(pl, key)) continue;
      // The count is at least 1, because the point itself is among those searched.
      const auto freq = static_cast<size_t>(
          std::count_if(lowered.begin(), lowered.end(), [&](const std::string& q) { return has(q, key); }));
      // The name found in the fewest points wins, and the longer one on a tie. With the points
      // "Site Acme sem tarefa" and "Acme com fatura", "acme" is in two and "site acme" in one, so
      // the first point is matched by "site acme".
      if (!chosen || freq < chosen_freq || (freq == chosen_freq && len > chosen_len)) {
        chosen = &key;
        chosen_freq = freq;
        chosen_len = len;
      }
    }
    bool joined = false;
    if (chosen) {
      for (size_t i = 0; i < recs.size(); ++i) {
        if (!has(rec_text_lower(recs[i]), *chosen)) continue;
        // Several points may join the same recommendation. Only an empty fact is filled, so the
        // first point stays, and `matched` keeps the position from being listed twice.
        if (recs[i].fact.empty()) recs[i].fact = points[k];
        if (!matched[i]) {
          matched[i] = true;
          positions.push_back(i);
        }
        joined = true;
        break;
      }
    }
    if (joined) continue;
    RecDraft r;
    // The title is cut at 140 characters, but the fact below keeps the full point.
    r.title = text_take_chars(points[k], 140);
    if (!r.title.empty() && r.title[0] >= 'a' && r.title[0] <= 'z') r.title[0] = static_cast<char>(r.title[0] - 32);
    r.why = std::string(attention_why);
    r.fact = points[k];
    r.priority = 2;
    created.push_back(std::move(r));
  }
  // Positions were gathered in the order of the points, and sorting puts the joined
  // recommendations back in the order of the answer.
  ids_sort(positions);

  std::vector<RecDraft> out;
  for (auto i : positions) out.push_back(std::move(recs[i]));
  for (auto& r : created) out.push_back(std::move(r));
  // The joined entries were already moved out above, so the `matched` test also keeps emptied
  // drafts out of the result.
  for (size_t i = 0; i < recs.size(); ++i)
    if (!matched[i]) out.push_back(std::move(recs[i]));
  // The rest stand last and are cut first: with 2 joined, 2 created and 4 others, only one of the
  // others stays.
  if (out.size() > 5) out.resize(5);
  return out;
}

// Sentences are judged one at a time, and those the DATA does not bear out are left out. Lines
// that open with "(" are notes: they skip the judging and return at the end, which is how the text
// of mixed_note gets through.
std::string summary_review(std::string_view summary, const std::vector<RecDraft>& recs, std::string_view data,
                           const std::vector<std::string>& names, std::string_view today, bool routine) {
  const std::string data_lower = lower_full(data);
  const DataIndex index = data_index_build(data, names);
  std::vector<std::string> notes, sentences;
  for (auto raw : lines_of(summary)) {
    const std::string line = trim_unicode_space(raw);
    if (line.empty()) continue;
    if (line.starts_with("(")) {
      notes.push_back(line);
      continue;
    }
    size_t start = 0, at = 0;
    while (at < line.size()) {
      const UChar32 c = next_char(line, at);
      if (c != '.' && c != '!' && c != '?') continue;
      size_t after = at;
      // A mark ends a sentence only before white space or at the end of the line, so "1.200" is
      // not split. `after` is a separate position, so looking ahead does not move `at`.
      if (at < line.size() && !is_white(next_char(line, after))) continue;
      sentences.push_back(trim_unicode_space(std::string_view(line).substr(start, at - start)));
      start = at;
    }
    // What follows the last mark is a sentence too, even without one. It is empty when the line
    // ended in a mark, and the next loop skips it.
    sentences.push_back(trim_unicode_space(std::string_view(line).substr(start)));
  }

  std::vector<std::string> kept;
  for (auto& s : sentences) {
    if (s.empty()) continue;
    const std::string sl = lower_full(s);
    const auto cited = lines_citing(index, sl);
    bool stays;
    if (cited.size() == 1) {
      stays = !rec_contradicts_line(index, sl, cited[0]);
    } else if (cited.size() >= 2) {
      stays = true;
      // With several cited lines a claim need only be borne out by one of them, but each claim the
      // sentence makes must pass.
      for (const auto& check : CLAIM_CHECKS) {
        const bool claimed =
            std::any_of(check.phrases.begin(), check.phrases.end(), [&](std::string_view p) { return has(sl, p); });
        if (!claimed) continue;
        const bool borne = std::any_of(cited.begin(), cited.end(),
                                       [&](size_t i) { return has(index.item_lines_lower[i], check.marker); });
        if (!borne) {
          stays = false;
          break;
        }
      }
    } else if (!routine) {
      // An answer to a question may rightly say things that name no item, so such sentences stay.
      stays = true;
    } else {
      const auto tokens = number_tokens(sl);
      // In a routine, a sentence that names no item must hold a number found in the DATA. Today's
      // date does not count, as it says nothing about any item.
      stays = std::any_of(tokens.begin(), tokens.end(),
                          [&](const std::string& t) { return t != today && has(data_lower, t); });
    }
    if (stays) kept.push_back(std::move(s));
  }

  std::string text;
  // A question takes this branch even with nothing kept. `text` is then empty and the step further
  // down fills it.
  if (!kept.empty() || !routine) {
    for (size_t i = 0; i < kept.size(); ++i) text += (i ? " " : "") + kept[i];
  } else if (recs.empty()) {
    text = "Nada pede atenção nos dados de hoje.";
  } else {
    // Four recommendations A, B, C and D give "4 pontos para hoje: A; B; C; e mais 1." Periods
    // closing a title are removed so that none stands before a semicolon.
    const size_t n = recs.size();
    text = (n == 1 ? std::string("1 ponto") : std::to_string(n) + " pontos") + " para hoje: ";
    for (size_t i = 0; i < std::min<size_t>(n, 3); ++i) {
      std::string title = trim_unicode_space(recs[i].title);
      while (!title.empty() && title.back() == '.') title.pop_back();
      text += (i ? "; " : "") + title;
    }
    if (n >= 4) text += "; e mais " + std::to_string(n - 3);
    text += ".";
  }
  // This happens only for a question with no sentence kept. The summary's own lines come back
  // instead of an empty answer, without the notes, which are added just below and would otherwise
  // appear twice.
  if (text.empty()) {
    std::string kept_lines;
    bool first = true;
    for (auto line : lines_of(summary)) {
      if (trim_unicode_space(line).starts_with("(")) continue;
      if (!first) kept_lines += "\n";
      kept_lines += line;
      first = false;
    }
    text = trim_unicode_space(kept_lines);
  }
  for (const auto& n : notes) text += "\n\n" + n;
  return text;
}

void ids_sort(std::vector<uint64_t>& ids) { std::sort(ids.begin(), ids.end()); }
