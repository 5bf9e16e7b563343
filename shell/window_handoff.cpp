#include "shell/window_handoff.h"

#include <glib.h>

#include <memory>
#include <mutex>

namespace shell {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void drop(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_context(GMainContext* context, std::function<void()> work) {
  GSource* source = g_idle_source_new();
  // Answers and events go before redraws and idle work, but after input.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, new std::function<void()>(std::move(work)), drop);
  g_source_attach(source, context);
  g_source_unref(source);
}

Call call_for_page(std::string name, Json args, bool bytes, GMainContext* context,
                   std::function<void(Answer)> answered) {
  Call call;
  call.name = std::move(name);
  call.args = std::move(args);
  call.bytes_payload = bytes;
  // One answer: the responder moves `answered` out, so that only the work on the window thread
  // owns it afterwards (what it holds may only be released there).
  struct Pending {
    std::mutex m;
    std::function<void(Answer)> answered;
  };
  auto pending = std::make_shared<Pending>();
  pending->answered = std::move(answered);
  if (context) g_main_context_ref(context);
  auto held = std::shared_ptr<GMainContext>(context, [](GMainContext* c) {
    if (c) g_main_context_unref(c);
  });
  call.respond = [pending, held](Answer a) {
    std::function<void(Answer)> target;
    {
      std::lock_guard g(pending->m);
      target.swap(pending->answered);
    }
    if (!target) return;
    run_on_context(held.get(), [target = std::move(target), a = std::move(a)]() mutable { target(std::move(a)); });
  };
  return call;
}

void after_posted_calls(CommandThread& commands, std::function<void()> then) {
  Call barrier;
  barrier.name = "app_mode";
  barrier.respond = [then = std::move(then)](Answer) { then(); };
  commands.post(std::move(barrier));
}

}  // namespace shell
