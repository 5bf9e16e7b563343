#pragma once
// Inside the window door (GTK 3 + WebKitGTK): the state the window thread keeps, shared by
// window.cpp (start-up order, the windows, closing, events, the end) and window_gtk_view.cpp (one
// window's web view: the page scheme, the bridge, navigation). Everything here is touched on the
// window thread only, except where a comment says otherwise.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/command_thread.h"
#include "lib/setup.h"
#include "shell/window_context.h"
#include "shell/window_rules.h"

namespace shell {

struct Door;

// The windows' icon: the page's emblem as PNG bytes, compiled in.
std::string_view window_icon_png();

// One open window with its page.
struct Window {
  Door* door = nullptr;
  WindowConfig config;
  GtkWidget* gtk = nullptr;       // the GtkWindow
  WebKitWebView* view = nullptr;  // owned by gtk
  std::string token;              // proves a message comes from a frame the bridge is in
  bool holds_close = false;       // the page has close handlers: a close request goes to it
  bool closing = false;           // the on-close step of a close request is under way
  int crashes = 0;                // times the page's process ended on its own
  int last_width = 0, last_height = 0;
  bool last_maximised = false;
};

// The process's window door.
struct Door {
  Process& process;
  bool test_mode = false;
  AppContext context;
  WebKitWebContext* web = nullptr;                         // shared by every window's view
  std::map<std::string, std::unique_ptr<Window>> windows;  // the open ones, by label
  std::vector<std::unique_ptr<Window>> closed;
  std::unique_ptr<CommandThread> commands;  // made once the set-up has finished
  std::vector<Call> waiting;                // calls that arrived before that
  int exit_status = 0;
  std::string test_pages;  // in test mode only: a folder served instead of the catalogue
  std::string test_script;  // in test mode only: a script every page of ours runs once loaded

  Door(Process& p, bool test, AppContext c) : process(p), test_mode(test), context(std::move(c)) {}
  Window* find(const std::string& label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
};

// window_gtk_view.cpp

// Makes the web context every view shares: browser storage under `data_dir`/webview, the page
// scheme served from the catalogue (secure, CORS-enabled).
WebKitWebContext* web_context_new(Door& door);

// Makes the web view of `w` (its bridge, its navigation rules) and starts loading its page.
WebKitWebView* web_view_new(Window& w);

// Hands a script to the page of `w`, if the page is ours.
void page_run(Window& w, const std::string& script);

// window.cpp

// A close request of `w` (the system's or the page's): the window-event hook (off the window
// thread, after every call already posted), then the page's close handlers or the end of the
// window.
void window_close_request(Window& w);

// Ends `w` for good, without a close request.
void window_destroy(Window& w);

// Carries out one window operation of the page of `w`; `answer` gets {"ok":…} or {"err":…}.
void window_operation(Window& w, const BridgeMessage& m, const std::function<void(std::string)>& answer);

// Hands a page's command call to the command thread (or keeps it until the set-up has finished).
void door_invoke(Door& d, const BridgeMessage& m, std::function<void(std::string)> answer);

}  // namespace shell
