#pragma once
// Core command bodies owned by the application core itself.
#include <cstdint>
#include <string>
#include <vector>

#include "common/decode.h"
#include "common/result.h"
#include "lib/app.h"

// One organization for the first-start seed, with the projects to create in its scope.
struct SeedOrg {
  std::string id;
  std::string name;
  std::vector<std::string> projects;
};

template <>
struct decode::Record<SeedOrg> {
  static constexpr std::string_view name = "SeedOrg";
  static constexpr auto fields = std::make_tuple(field("id", &SeedOrg::id), field("name", &SeedOrg::name),
                                                 field("projects", &SeedOrg::projects, Rule::defaulted));
};

// Installed physical memory in whole GiB, halves rounded up, capped at 2^32-1; 0 when unknown.
uint32_t ram_gib(uint64_t total_bytes);

// `ai_ram`: the machine's memory in whole GiB; never fails.
Result<uint32_t> ai_ram();

// `app_mode`: the start-up facts; only `freshInstall` changes, once the first opening is answered.
Result<AppMode> app_mode(AppMode& m);

// `app_welcome_done`: removes the fresh-install marker (a marker already gone is no error) and
// clears `fresh_install` for the rest of the run. Runs on the command thread, as app_mode does.
Result<void> app_welcome_done(AppMode& m);

// `app_notify`: one desktop notice (private while locked); the outcome is not reported.
Result<void> app_notify(App& app, const std::string& title, const std::string& body);

// `app_page_error`: an error of the page (a screen that failed to draw, an error or a rejection
// nobody caught) written to the log as an error of the target "app_lib::page": the route of the
// screen, the message and the stack, each cut (200, 200 and 4,000 characters) and stripped of
// control characters (the stack keeps its line breaks). Never fails.
Result<void> app_page_error(const std::string& screen, const std::string& message, const std::string& stack);
