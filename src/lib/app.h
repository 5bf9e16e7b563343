#pragma once
// The application handle, the start-up facts and the shape of one command call.
#include <functional>
#include <optional>
#include <string>

#include "common/json.h"
#include "platform/dialogs.h"

struct AppDb;
struct Sec;

// Facts about this installation taken at start-up, answered by `app_mode`; `fresh_install` is
// cleared by `app_welcome_done`, the rest stays as the start found it.
struct AppMode {
  bool test = false;
  std::string data_dir;
  bool fresh_install = false;
  std::optional<std::string> install_model;
};
void to_json(OJson& j, const AppMode& m);

// The handle every command, hook and background thread can hold a copy of: the registered state
// objects (null until the set-up registers them) and the shell's services.
struct App {
  AppDb* db = nullptr;
  Sec* sec = nullptr;
  AppMode* mode = nullptr;
  // Sends an event to every page. Without a shell, events go nowhere.
  std::function<void(const std::string& event, const Json& payload)> emit;
  // Shows a desktop notice; returns the error text, empty on success.
  std::function<std::string(const std::string& title, const std::string& body)> notify;
  std::function<void(int status)> exit;  // asks the shell to end the program; unset without a shell
  // Shows a system file dialog and waits for the user (platform/dialogs.h). Unset where no dialog
  // can be shown: a browser tab, a door without a display.
  platform::DialogService dialogs;
  // Brings up the quick-capture window, creating it the first time; returns at once, the window
  // thread doing the work. Unset without a window (`serve`, `call`, `repl`).
  std::function<void()> capture_open;
  // The backup made when the main window closes (`on_close` true) and by the timer; handed in by
  // the composition root, which chooses between a cloud backup and a sync pass. Unset: none.
  std::function<void(const App&, bool on_close)> backup_auto;
};

// One answer: the JSON text of the value, or a message for the user.
struct Answer {
  bool ok = false;
  std::string text;
};

// A command call as a door (window bridge, loopback server, harness) delivers it. `respond` is
// called exactly once, from whichever thread finishes the command.
struct Call {
  std::string name;
  Json args = Json::object();
  bool bytes_payload = false;  // the door delivered raw bytes instead of a JSON object
  std::function<void(Answer)> respond;
};
