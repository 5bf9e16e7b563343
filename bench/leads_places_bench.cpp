// The map scraper's result file of 20,000 places, each with a complete_address object, read into
// lead rows, beside the baseline of splitting the same text into rows and cells and parsing each
// complete_address cell once as JSON, measured in the same run (goal: within 2×).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "business/prospect.h"
#include "common/json.h"

namespace {

constexpr int places = 20000;

const std::string& result_file() {
  static const std::string text = [] {
    std::string t =
        "input_id,link,title,category,address,open_hours,popular_times,website,phone,plus_code,"
        "review_count,review_rating,reviews_per_rating,latitude,longitude,cid,status,descriptions,"
        "reviews_link,thumbnail,timezone,price_range,data_id,images,reservations,order_online,menu,"
        "owner,complete_address,about,user_reviews,emails\n";
    for (int i = 0; i < places; ++i) {
      const std::string n = std::to_string(i);
      t += "1,https://www.google.com/maps/place/x" + n + ",\"Academia Corpo " + n + "\",Academia,\"Rua " + n + ", " +
           n + " - Centro, Americana - SP, 13465-000\",\"{\"\"segunda\"\":[\"\"06–22\"\"]}\",{},https://academia" + n +
           ".com.br,(19) 3" + std::to_string(1000000 + i) + ",8QX2+2F," + std::to_string(i % 400) + ",4." +
           std::to_string(i % 10) + ",{},-22.7,-47.3," + n + ",Aberto,\"Academia de bairro\",,,America/Sao_Paulo,$$," +
           n + ",[],[],[],[],{},\"{\"\"borough\"\":\"\"Centro\"\",\"\"street\"\":\"\"Rua " + n +
           "\"\",\"\"city\"\":\"\"Americana\"\",\"\"postal_code\"\":\"\"13465-000\"\",\"\"state\"\":\"\"SP\"\","
           "\"\"country\"\":\"\"BR\"\"}\",{},[],\"contato" +
           n + "@academia.com.br\"\n";
    }
    return t;
  }();
  return text;
}

void BM_GmapsResultsRead(benchmark::State& state) {
  const std::string& text = result_file();
  for (auto _ : state) {
    auto rows = gmaps_results_read(text, "Americana, SP");
    benchmark::DoNotOptimize(rows.data());
    if (rows.size() != places) state.SkipWithError("rows");
  }
}
BENCHMARK(BM_GmapsResultsRead)->Unit(benchmark::kMillisecond);

// The baseline: the plain split into rows and cells (quotes honoured) and one JSON parse of the
// complete_address cell of each row.
void BM_GmapsResultsBaseline(benchmark::State& state) {
  const std::string& text = result_file();
  for (auto _ : state) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted) {
        if (c != '"')
          field += c;
        else if (i + 1 < text.size() && text[i + 1] == '"')
          field += '"', ++i;
        else
          quoted = false;
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        row.push_back(std::move(field));
        field.clear();
      } else if (c == '\n') {
        row.push_back(std::move(field));
        field.clear();
        rows.push_back(std::move(row));
        row.clear();
      } else {
        field += c;
      }
    }
    size_t objects = 0;
    for (size_t r = 1; r < rows.size(); ++r)
      if (auto j = json_parse(rows[r][28]); j && j->is_object()) ++objects;
    benchmark::DoNotOptimize(objects);
    if (objects != places) state.SkipWithError("objects");
  }
}
BENCHMARK(BM_GmapsResultsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
