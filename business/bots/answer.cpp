// The AI's answer to a bot run: the JSON object read leniently, the recommendations that name no
// item of the data dropped, and one corrective exchange to redo them.
#include <algorithm>
#include <array>

#include "ai.h"
#include "business/bots/bots.h"
#include "common/text.h"

namespace {

// The em dash as its three UTF-8 bytes, so the search works on bytes and the skip in
// dashes_as_commas is three bytes long.
constexpr std::string_view em_dash = "\xE2\x80\x94";

// Copies the stretch before each dash, writes a comma in its place and resumes after it; the last
// stretch, with no dash left, ends the loop. "a—b" becomes "a,b", and spaces around a dash stay as
// they are.
std::string dashes_as_commas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0;;) {
    const size_t dash = text.find(em_dash, at);
    out += text.substr(at, dash == std::string_view::npos ? std::string_view::npos : dash - at);
    if (dash == std::string_view::npos) return out;
    out += ',';
    at = dash + em_dash.size();
  }
}

// The format's own texts, which a model sometimes copies back as if they were answers.
constexpr std::array<std::string_view, 5> placeholders = {"ação curta, começando com verbo", "motivo em uma frase",
                                                          "o que está registrado, com a origem", "dedução sua ou vazio",
                                                          "nome exato do projeto ou vazio"};

// Gives 1 to 3 only: any other text, an empty or missing priority included, counts as the middle
// value 2.
int64_t priority_of(const std::string& text) {
  const std::string p = lower_full(text);
  if (p == "alta" || p == "urgente") return 3;
  if (p == "baixa") return 1;
  return 2;
}

}  // namespace

// What a screen shows of the texts of an answer; the AI may write on and on, the card does not.
constexpr size_t summary_max_chars = 2000;
constexpr size_t rec_text_max_chars = 500;
constexpr size_t project_max_chars = 140;

// The placeholder comparison runs last, on the trimmed text with its dashes already replaced, and
// must match exactly. An array entry that is not an object gives "" too, so callers need no type
// check of their own.
std::string answer_field_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return "";
  auto it = object.find(std::string(key));
  if (it == object.end() || !it->is_string()) return "";
  std::string text = dashes_as_commas(trim_unicode_space(it->get_ref<const std::string&>()));
  for (auto p : placeholders)
    if (text == p) return "";
  return text;
}

ParsedAnswer bot_answer_parse(std::string_view reply, bool recs_allowed) {
  ParsedAnswer out;
  const size_t open = reply.find('{');
  const size_t close = reply.rfind('}');
  std::optional<Json> object;
  // Text around the object is cut away: in `ok {"resumo":"x"} fim` the braces sit at 3 and 16, so
  // 14 bytes are parsed. Requiring open < close keeps a "}" that comes before the first "{" from
  // wrapping the unsigned length.
  if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
    auto parsed = json_parse(reply.substr(open, close - open + 1));
    if (parsed && parsed->is_object()) object = std::move(*parsed);
  }
  if (!object) {
    out.summary = text_take_chars(dashes_as_commas(trim_unicode_space(utf8_lossy(reply))), summary_max_chars);
    return out;
  }
  out.summary = text_take_chars(answer_field_text(*object, "resumo"), summary_max_chars);
  if (recs_allowed) {
    auto list = object->find("recomendacoes");
    if (list != object->end() && list->is_array()) {
      // The limit counts entries looked at, not entries kept: one skipped for its empty title
      // still uses up one of the five.
      const size_t visited = std::min<size_t>(list->size(), 5);
      for (size_t i = 0; i < visited; ++i) {
        const Json& e = (*list)[i];
        RecDraft r;
        r.title = text_take_chars(answer_field_text(e, "titulo"), 140);
        if (r.title.empty()) continue;
        r.priority = priority_of(answer_field_text(e, "prioridade"));
        r.why = text_take_chars(answer_field_text(e, "porque"), rec_text_max_chars);
        r.fact = text_take_chars(answer_field_text(e, "fato"), rec_text_max_chars);
        r.inference = text_take_chars(answer_field_text(e, "inferencia"), rec_text_max_chars);
        r.project = text_take_chars(answer_field_text(e, "projeto"), project_max_chars);
        out.recs.push_back(std::move(r));
      }
    }
  }
  // Reached only when an object was parsed; a plain-text reply has already returned with its own
  // text as the summary.
  if (out.summary.empty() && out.recs.empty()) out.summary = "Nada a apontar agora.";
  return out;
}

bool rec_is_grounded(const RecDraft& rec, const std::vector<std::string>& names) {
  if (names.empty()) return true;
  // Only these three texts count as a citation; a name found just in the inference or the project
  // does not ground the recommendation.
  const std::string haystack = lower_full(rec.title + " " + rec.why + " " + rec.fact);
  for (const auto& name : names) {
    const std::string n = lower_full(trim_unicode_space(name));
    // Very short names would match inside unrelated words. When every name is this short, the list
    // is not empty and nothing is grounded.
    if (char_count(n) < 3) continue;
    if (haystack.find(n) != std::string::npos) return true;
  }
  return false;
}

std::string rec_retry_prompt(const std::vector<RecDraft>& dropped) {
  std::string out = "Estas recomendações não citam nenhum item real dos DADOS e vão ser descartadas:\n";
  for (size_t i = 0; i < dropped.size(); ++i) {
    if (i > 0) out += "\n";
    out += "- " + dropped[i].title;
  }
  out +=
      "\nRefaça cada uma nomeando a empresa, o lead, a tarefa, o lançamento ou a nota exatamente como está nos "
      "DADOS, ou retire. Responda no mesmo JSON, só com as refeitas.";
  return out;
}

// Titles taken from the redone list join the comparison list as well, so two redone entries with
// the same title add only one. The kept ones come first and are never displaced.
std::vector<RecDraft> recs_merge(std::vector<RecDraft> kept, const std::vector<RecDraft>& redone) {
  std::vector<std::string> titles;
  for (const auto& r : kept) titles.push_back(lower_full(r.title));
  for (const auto& r : redone) {
    if (kept.size() >= 5) break;
    std::string t = lower_full(r.title);
    if (std::find(titles.begin(), titles.end(), t) != titles.end()) continue;
    titles.push_back(std::move(t));
    kept.push_back(r);
  }
  return kept;
}

BotAnswer bot_answer_process(std::string_view reply, const Json& messages, const std::vector<std::string>& names,
                             bool suggest, const AiChoice& choice, const AiSettings& settings) {
  ParsedAnswer first = bot_answer_parse(reply, suggest);
  BotAnswer out;
  out.summary = std::move(first.summary);
  std::vector<RecDraft> dropped;
  for (auto& r : first.recs) (rec_is_grounded(r, names) ? out.recs : dropped).push_back(std::move(r));
  // With nothing dropped, the AI is not asked again.
  if (dropped.empty()) return out;

  // The correction goes on a copy of the conversation, followed by the model's own raw reply, so
  // that it can see what it is being asked to redo.
  Json retry = messages;
  retry.push_back(Json{{"role", "assistant"}, {"content", std::string(reply)}});
  retry.push_back(Json{{"role", "user"}, {"content", rec_retry_prompt(dropped)}});
  std::vector<RecDraft> redone;
  if (auto again = ai_ask(choice, settings, retry, true)) {
    // Redone entries face the same grounding test, and those that fail it are not sent back a
    // second time.
    for (auto& r : bot_answer_parse(*again, true).recs)
      if (rec_is_grounded(r, names)) redone.push_back(std::move(r));
  }
  // The comparison guards the unsigned subtraction, since the model may return more entries than
  // were dropped. With 3 dropped and 1 redone, 2 are missing; after a failed exchange, all 3 are.
  out.missing = dropped.size() > redone.size() ? dropped.size() - redone.size() : 0;
  if (out.missing > 0) {
    const bool one = out.missing == 1;
    // For 2 this reads "(2 recomendações genéricas descartadas: não citavam nenhum item dos
    // dados.)". It is added after the summary was cut to its limit, so the note itself is never
    // truncated here.
    out.summary += "\n\n(" + std::to_string(out.missing) + " recomendaç" + (one ? "ão" : "ões") + " genérica" +
                   (one ? "" : "s") + " descartada" + (one ? "" : "s") + ": não citava" + (one ? "" : "m") +
                   " nenhum item dos dados.)";
  }
  out.recs = recs_merge(std::move(out.recs), redone);
  return out;
}
