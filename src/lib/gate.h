#pragma once
// The single entry of every command call: the lock gate, then routing to one of two sets.
#include <span>
#include <string_view>

#include "lib/app.h"
#include "lib/command.h"

// The 115 core commands, in catalogue order.
std::span<const CommandRow> core_commands();

// The two command sets the gate routes to. The business set lives on a higher floor
// (business/commands.h), so the composition root hands both to the gate.
struct CommandSets {
  std::span<const CommandRow> core;
  std::span<const CommandRow> business;
  // The routing list: the names that go to the business dispatcher, searched first to last.
  std::span<const std::string_view> business_names;
};

// Registers the command sets. Called once, before any call is served; until then the gate takes
// no call.
void commands_register(CommandSets sets);

// Lock gate and routing. While the app is locked only `app_mode` and names beginning with
// `sec_` pass; everything else is answered "o Quorvelle está travado". Returns whether the call
// was taken (answered now or later by a task); a call not taken was left unanswered and
// untouched.
bool invoke_gate(App& app, Call& call);

// The two dispatchers; each takes only the names of its own set.
bool dispatch_base(App& app, Call& call);
bool dispatch_business(App& app, Call& call);

// What every door does with a call: the gate, and "o comando `{}` não existe" for a call no
// dispatcher took.
void serve_call(App& app, Call call);

// Runs a task command on the shared worker pool, created on first use.
void run_task(std::function<void()> work);
