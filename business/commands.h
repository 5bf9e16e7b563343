#pragma once
// The business command set, which the composition root registers with the gate (lib/gate.h).
#include <span>
#include <string_view>

#include "lib/command.h"

// The 160 business commands, grouped by the subsystem that owns their bodies.
std::span<const CommandRow> business_commands();

// The routing list: the names that go to the business dispatcher, in catalogue order.
std::span<const std::string_view> business_command_names();
