#pragma once
// How a window's calls leave the window thread and how their answers come back to it. The window
// thread (GTK's) only hands calls over and delivers answers; every command runs on the command
// thread or, for task commands, on a worker.
#include <functional>
#include <string>

#include "common/json.h"
#include "lib/app.h"
#include "lib/command_thread.h"

typedef struct _GMainContext GMainContext;

namespace shell {

// Runs `work` later on the thread that iterates `context` (null: the default context, GTK's).
// Never runs it at once, also when called from that thread; callable from any thread; works
// handed in from one thread run in the order they were handed in.
void run_on_context(GMainContext* context, std::function<void()> work);

// The call a page's message becomes. Whichever thread finishes the command answers it; the answer
// then reaches `answered` on the thread of `context`.
Call call_for_page(std::string name, Json args, bool bytes, GMainContext* context,
                   std::function<void(Answer)> answered);

// Runs `then` on the command thread once every call posted before it has been served (and before
// any call posted after it), by posting the cheapest call that passes the lock gate, `app_mode`,
// and running `then` in its responder.
void after_posted_calls(CommandThread& commands, std::function<void()> then);

}  // namespace shell
