// Cost of the command boundary: a small command through the gate and dispatcher, and the
// decoding of a large record.
#include <benchmark/benchmark.h>

#include "business/crm.h"
#include "lib/gate.h"
#include "lib/setup.h"

namespace {


void BM_GateRoundTrip(benchmark::State& state) {
  static AppMode mode{false, "/tmp", false, std::nullopt};
  static Sec sec;
  static App app;
  app.mode = &mode;
  app.sec = &sec;
  for (auto _ : state) {
    Call call;
    call.name = "app_mode";
    Answer out;
    call.respond = [&out](Answer a) { out = std::move(a); };
    serve_call(app, std::move(call));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GateRoundTrip);

// Baseline in the same run: what the round trip costs without the gate and catalogue.
void BM_BaselineEncodeOnly(benchmark::State& state) {
  AppMode mode{false, "/tmp", false, std::nullopt};
  for (auto _ : state) {
    auto text = json_write(OJson(mode));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_BaselineEncodeOnly);

void BM_DecodeLargeRecordList(benchmark::State& state) {
  Json rows = Json::array();
  for (int i = 0; i < 1000; ++i)
    rows.push_back({{"id", i}, {"scope", "personal"}, {"name", "Empresa " + std::to_string(i)},
                    {"segment", "Serviços"}, {"city", "São Paulo"}, {"site", "https://exemplo.com.br"},
                    {"instagram", "@empresa"}, {"phone", "+55 11 99999-0000"}, {"notes", std::string(200, 'x')},
                    {"icpScore", 80}, {"openValue", 150000}, {"lastContact", "2026-12-01"}});
  for (auto _ : state) {
    auto r = decode::read<std::vector<Company>>(rows);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DecodeLargeRecordList);

}  // namespace
