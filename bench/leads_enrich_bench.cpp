// The contact readers of enrichment on a page of 1,500,000 bytes dense with "@" signs, Instagram
// and WhatsApp links, each beside the full lower-casing pass over the same page alone (goal:
// within 2×), and at a third of the size to show the time grows linearly with the page.
#include <benchmark/benchmark.h>

#include <string>

#include "business/prospect/enrich.h"
#include "common/text.h"

namespace {

// A page of `bytes` bytes made of one repeated block of markup, addresses and links.
std::string dense_page(size_t bytes) {
  const std::string block =
      "<li><img src=\"Logo@2x.png\"> Fale com Vendas@Padaria.com.br ou sac@outra.com.br, "
      "dsn 7f3a@o450.ingest.sentry.io, <a href=\"https://www.Instagram.com/p/CxYz9Q/\">post</a> "
      "<a href=\"https://instagram.com/explore/\">x</a> <a href=\"https://wa.me/%2B55199876\">zap</a> "
      "<a href=\"https://api.whatsapp.com/send?phone=123\">zap</a> @@ a@b @2x São João</li>\n";
  std::string page;
  page.reserve(bytes + block.size());
  while (page.size() < bytes) page += block;
  page.resize(bytes);
  return page;
}

const std::string& page_of(int64_t bytes) {
  static const std::string full = dense_page(1500000);
  static const std::string third = dense_page(500000);
  return bytes == 1500000 ? full : third;
}

void BM_EnrichLowerOnly(benchmark::State& state) {
  const std::string& page = page_of(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(lower_full(page));
}
BENCHMARK(BM_EnrichLowerOnly)->Arg(500000)->Arg(1500000)->Unit(benchmark::kMillisecond);

// The site's host is in no address of the page, so every "@" is read to the end.
void BM_EnrichContacts(benchmark::State& state) {
  const std::string& page = page_of(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(site_contacts_extract(page, "https://www.loja-sem-par.com.br/"));
}
BENCHMARK(BM_EnrichContacts)->Arg(500000)->Arg(1500000)->Unit(benchmark::kMillisecond);

void BM_EnrichWhatsApp(benchmark::State& state) {
  const std::string& page = page_of(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(site_whatsapp_extract(page));
}
BENCHMARK(BM_EnrichWhatsApp)->Arg(500000)->Arg(1500000)->Unit(benchmark::kMillisecond);

}  // namespace
