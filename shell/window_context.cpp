/*
 * Builds the fixed application context on a helper thread and decides which window operations a
 * page may call. app_context_create hands a lambda to run_on_large_stack, the new thread runs
 * app_context_build, and the outcome returns through a local variable of the waiting caller.
 * Failures travel up as Result values until app_context_create turns them into an exit. The
 * permission check needs nothing from the built context.
 */
#include "shell/window_context.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "shell/assets.h"
#include "shell/doors.h"

namespace shell {

namespace {

// Accepts exactly three dot-separated runs of digits. "0.3.1" gives parts ending at 1, 3 and 5,
// then i becomes 6 and the loop stops with parts == 3.
bool dotted_version(std::string_view v) {
  int parts = 0;
  size_t i = 0;
  // `<=` lets a trailing dot be seen: in "1.2." i reaches 4, the size, and the empty last part is
  // rejected.
  while (i <= v.size()) {
    size_t end = v.find('.', i);
    if (end == std::string_view::npos) end = v.size();
    std::string_view part = v.substr(i, end - i);
    // The empty test is needed because all_of is true for an empty range.
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    ++parts;
    i = end + 1;
  }
  return parts == 3;
}

struct LargeStackJob {
  const std::function<void()>* work;
};

void* large_stack_entry(void* arg) {
  auto* job = static_cast<LargeStackJob*>(arg);
  (*job->work)();
  return nullptr;
}

}  // namespace

bool display_available() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable set to an empty string counts as unset.
  return (x && *x) || (w && *w);
}

Result<AppContext> app_context_build() {
  AppContext c;
  c.product_name = "Quorvelle";
  c.version = QUORVELLE_VERSION;
  c.identifier = "dev.quorvelle.app";
  if (!dotted_version(c.version)) return fail("versão malformada: " + c.version);

  WindowConfig& w = c.main_window;
  w.label = "main";
  w.page = "index.html";
  w.title = c.product_name;
  w.width = 1440;
  w.height = 900;
  w.min_width = 1100;
  w.min_height = 700;
  if (!asset_find("/" + w.page)) return fail("o catálogo de páginas não tem /" + w.page);

  // The bridge answers through script messages, not connections, so only the page's own origin
  // is a connection source.
  c.policy = content_policy();
  return c;
}

WindowConfig capture_window_config() {
  WindowConfig w;
  w.label = "captura";
  w.page = "index.html";
  w.title = "Captura · Quorvelle";
  w.width = 660;
  w.height = 340;
  w.resizable = false;
  w.transparent = false;
  w.keep_above = true;
  w.skip_taskbar = true;
  return w;
}

Result<void> run_on_large_stack(const std::function<void()>& work) {
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr))
    return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(e));
  int e = pthread_attr_setstacksize(&attr, context_stack_bytes);
  pthread_t thread;
  // `job` lives on this stack and points at the caller's `work`; the join below keeps both alive
  // while the thread uses them.
  LargeStackJob job{&work};
  if (!e) e = pthread_create(&thread, &attr, large_stack_entry, &job);
  // Destroyed before the error check so both outcomes release it; a thread already created is
  // unaffected.
  pthread_attr_destroy(&attr);
  if (e) return fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(e));
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  return {};
}

AppContext app_context_create() {
  // Stays empty until the thread fills it; the join makes that write visible here.
  std::optional<Result<AppContext>> built;
  auto started = run_on_large_stack([&] { built.emplace(app_context_build()); });
  if (!started) {
    std::fprintf(stderr, "quorvelle: %s\n", started.error().c_str());
    std::exit(101);
  }
  if (!built || !*built) {
    std::fprintf(stderr, "quorvelle: failed to create the generated application context: %s\n",
                 built ? built->error().c_str() : "no result");
    std::exit(101);
  }
  return std::move(**built);
}

bool window_operation_allowed(std::string_view label, std::string_view operation) {
  return std::find(window_labels.begin(), window_labels.end(), label) != window_labels.end() &&
         std::find(window_operations.begin(), window_operations.end(), operation) != window_operations.end();
}

std::string window_operation_refusal(std::string_view operation) {
  return "operação de janela não permitida: " + text_in_message(operation);
}

}  // namespace shell
