#pragma once
// The two doors that carry the page's calls to the back end. Each one runs the set-up itself (at
// the moment its platform asks for it), serves calls through one CommandThread, delivers events
// to its pages, and returns the process's exit status.
//
// Both install the same page-side interface before any page script runs:
//   window.__QUORVELLE__.invoke(cmd, args) -> Promise  (resolves with the JSON value; rejects with
//                                                       the message text exactly as answered)
//   window.__QUORVELLE__.listen(event, handler) -> unlisten function  (handler gets the payload)
//   window.__QUORVELLE__.window   the window operations the page uses (label, minimise, toggle
//                                 maximise, close, drag, maximised state, resize and close events)
//   window.__QUORVELLE__.version  the running version
#include "lib/setup.h"

namespace shell {

// The desktop program: the frameless main window with the embedded page. Needs a display.
int window_main(Process& p, bool test_mode);

// `quorvelle serve`: the same page and bridge on 127.0.0.1 for a browser, with a per-start
// token; prints the address and serves until stopped.
int serve_main(Process& p, bool test_mode);

// True when a display the window can use is present.
bool display_available();

}  // namespace shell
