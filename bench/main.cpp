// The benchmarks' entry: every case runs three times unless --benchmark_repetitions says otherwise,
// and after Google Benchmark's own lines a table gives each case's mean beside its median, since
// one burst of load on a shared machine moves a mean and seldom a median. Run a case interleaved
// with its baseline with --benchmark_filter='Case|CaseBaseline' --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Figures {
  double mean = -1, median = -1;
  const char* unit = "";
};

// The console's lines, and the aggregates kept for the table at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Aggregate || r.error_occurred) continue;
      const std::string name = r.run_name.str();
      auto [it, fresh] = figures_.try_emplace(name);
      if (fresh) order_.push_back(name);
      it->second.unit = benchmark::GetTimeUnitString(r.time_unit);
      if (r.aggregate_name == "mean") it->second.mean = r.GetAdjustedRealTime();
      if (r.aggregate_name == "median") it->second.median = r.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (order_.empty()) return;
    size_t width = 4;
    for (const auto& n : order_) width = std::max(width, n.size());
    std::printf("\n%-*s %14s %14s\n", static_cast<int>(width), "case", "mean", "median");
    for (const auto& n : order_) {
      const Figures& f = figures_[n];
      std::printf("%-*s %11.3f %-2s %11.3f %-2s\n", static_cast<int>(width), n.c_str(), f.mean, f.unit, f.median,
                  f.unit);
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, Figures> figures_;
  std::vector<std::string> order_;
};

bool given(const std::vector<char*>& args, const char* flag) {
  for (char* a : args)
    if (std::strncmp(a, flag, std::strlen(flag)) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char repetitions[] = "--benchmark_repetitions=3";
  static char aggregates[] = "--benchmark_display_aggregates_only=true";
  if (!given(args, "--benchmark_repetitions")) args.push_back(repetitions);
  if (!given(args, "--benchmark_display_aggregates_only") && !given(args, "--benchmark_report_aggregates_only"))
    args.push_back(aggregates);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
