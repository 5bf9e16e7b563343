// The window door without a window: its context, the rules it applies to addresses and messages,
// the hand-off of calls to the command thread, its hooks, the page bridge script (run under node),
// and the platform layers it uses for links and desktop notices. The window itself is checked on
// a virtual display by tests/fakes/window-smoke.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_opener.h"
#include "fixtures/live.h"
#include "lib/command_thread.h"
#include "platform/links.h"
#include "platform/notices.h"
#include "security.h"
#include "shell/assets.h"
#include "shell/window_context.h"
#include "shell/window_handoff.h"
#include "shell/window_hooks.h"
#include "shell/window_rules.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Polls `done` for up to `limit`.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 5000ms) {
  // A deadline on the steady clock, so a change of the system time neither cuts the wait short nor
  // stretches it. `done` is asked before the deadline is looked at: a condition that already holds
  // succeeds even with a limit of zero. `done` runs on the calling thread, so what it reads from
  // other threads has to be atomic or locked.
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// ---- context ----

TEST(WindowContext, MainWindowIsTheConfiguredFramelessWindow) {
  auto c = shell::app_context_build();
  // A failed build ends the test here with its message; the lines below dereference `c` and need a
  // value in it.
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->product_name, "Quorvelle");
  EXPECT_EQ(c->version, "0.3.1");
  EXPECT_EQ(c->identifier, "dev.quorvelle.app");
  // A reference into `c`, which lives to the end of the test, so nothing is copied and nothing
  // dangles.
  const shell::WindowConfig& w = c->main_window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Quorvelle");
  EXPECT_EQ(w.width, 1440);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.min_width, 1100);
  EXPECT_EQ(w.min_height, 700);
  EXPECT_TRUE(w.centred);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.transparent);
  EXPECT_TRUE(w.resizable && w.visible && w.focused);
  EXPECT_FALSE(w.maximised || w.fullscreen);
  // The entry page the window opens is in the catalogue.
  EXPECT_TRUE(shell::asset_find("/" + w.page));
  // The bridge is no connection: the policy names no channel beside the page's own origin.
  EXPECT_EQ(c->policy, shell::content_policy());
  EXPECT_EQ(c->policy.find("ipc:"), std::string::npos);
  EXPECT_NE(c->policy.find("connect-src 'self'"), std::string::npos);
}

// Three things are measured from inside the work itself: the stack size of the thread it runs on,
// that thread's id, and whether the caller was held until the end. The lambda writes to locals of
// this test by reference, which is sound only while run_on_large_stack does not return before the
// work is over.
TEST(WindowContext, BuiltOnAThreadWithAnEightMebibyteStackAndWaitedFor) {
  size_t stack = 0;
  std::thread::id ran_on;
  std::atomic<bool> finished = false;
  auto r = shell::run_on_large_stack([&] {
    pthread_attr_t attr;
    // An ASSERT in a lambda leaves the lambda, not the test. `stack` then stays 0 and `finished`
    // false, so the checks after the call still fail.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    ran_on = std::this_thread::get_id();
    // The pause comes before the flag is set: a caller that did not wait would get past the call
    // within these 20 ms and read `finished` as false.
    std::this_thread::sleep_for(20ms);
    finished = true;
  });
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(finished) << "returned before the work ended";
  EXPECT_NE(ran_on, std::this_thread::get_id());
  // 8 × 1024 × 1024 = 8388608 bytes. The size is read from the running thread as well as from the
  // constant, so a constant that is never applied to the thread would be noticed.
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_EQ(shell::context_stack_bytes, 8388608u);
}

TEST(WindowContext, PagesMayCallOnlyTheListedWindowOperationsFromOurTwoWindows) {
  // Label and operation are both compared whole and with case: "MINIMIZE", "Main", "main " with
  // its trailing space and "capture" for "captura" are each one small step from an allowed pair
  // and must be refused. An empty label or operation matches nothing.
  struct Case {
    const char* label;
    const char* op;
    bool allowed;
  };
  const Case cases[] = {
      {"main", "minimize", true},
      {"main", "toggleMaximize", true},
      {"main", "close", true},
      {"main", "destroy", true},
      {"main", "startDragging", true},
      {"main", "isMaximized", true},
      {"main", "holdClose", true},
      {"main", "documentDir", true},
      {"captura", "hide", true},
      {"captura", "setFocus", true},
      {"main", "setTitle", false},
      {"main", "setSize", false},
      {"main", "setPosition", false},
      {"main", "setDecorations", false},
      {"main", "setAlwaysOnTop", false},
      {"main", "MINIMIZE", false},
      {"main", "", false},
      {"outra", "minimize", false},
      {"Main", "minimize", false},
      {"main ", "minimize", false},
      {"", "close", false},
      {"capture", "hide", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::window_operation_allowed(c.label, c.op), c.allowed) << c.label << " / " << c.op;
  EXPECT_EQ(shell::window_operation_refusal("setTitle"), "operação de janela não permitida: setTitle");
  // The refused name comes from the page and can have any length. Here it is 10 × 2^20 = 10485760
  // characters, and the message keeps the first 200 and an ellipsis, so a refusal cannot be used
  // to fill memory or a log.
  EXPECT_EQ(shell::window_operation_refusal(std::string(10u << 20, 'x')),
            "operação de janela não permitida: " + std::string(200, 'x') + "…");
}

// ---- rules ----

TEST(WindowRules, APrintedPageIsSavedInDocumentsUnderItsTitle) {
  // The title becomes one file name and cannot choose a folder. In "Recibo 3/2026" the slash turns
  // into a space, which the URI writes as %20; in "../../etc/passwd" the leading dots and slashes
  // go and the inner slash becomes a space, giving "etc passwd". A title with nothing left, such
  // as "" or " . ", falls back to "documento". The other characters are kept and percent-encoded
  // from their UTF-8 bytes: º is C2 BA.
  struct Case {
    const char* title;
    const char* want;
  } cases[] = {
      {"Proposta nº 0012 · Site <novo>", "file:///home/ana/Documentos/Proposta%20n%C2%BA%200012%20%C2%B7%20Site%20%3Cnovo%3E.pdf"},
      {"Recibo 3/2026", "file:///home/ana/Documentos/Recibo%203%202026.pdf"},
      {"  ../../etc/passwd  ", "file:///home/ana/Documentos/etc%20passwd.pdf"},
      {"", "file:///home/ana/Documentos/documento.pdf"},
      {" . ", "file:///home/ana/Documentos/documento.pdf"},
      {"Linha\nquebrada", "file:///home/ana/Documentos/Linha%20quebrada.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::print_output_uri(c.title, "/home/ana/Documentos"), c.want) << c.title;
  // A long title is cut at a character's start, never inside one.
  std::string long_title;
  // Each é is two bytes in UTF-8, so the title is 100 characters but 200 bytes.
  for (int i = 0; i < 100; ++i) long_title += "é";
  std::string uri = shell::print_output_uri(long_title, "/d");
  // The wanted name holds 60 whole characters, 120 bytes, each written as the pair %C3%A9. Half a
  // character at the cut would show up as a lone %C3 before ".pdf".
  EXPECT_EQ(uri, "file:///d/" + [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += "%C3%A9";
    return s;
  }() + ".pdf");
}

TEST(WindowRules, OnlyOurOriginIsOurs) {
  // The host has to be exactly "app", followed by a slash or by the end of the address. A longer
  // host, a port or a user part ("app.evil", "app:80", "app@evil") makes another origin. The path
  // drops the query and the fragment, is "/" when the address stops at the host, and is not
  // percent-decoded: "/%69ndex.html" stays as written and does not become "/index.html".
  struct Case {
    const char* uri;
    bool ours;
    const char* path;  // null: none
  };
  const Case cases[] = {
      {"quorvelle://app/index.html", true, "/index.html"},
      {"quorvelle://app/assets/index-abc.js?v=1#x", true, "/assets/index-abc.js"},
      {"quorvelle://app/index.html#/configuracoes", true, "/index.html"},
      {"quorvelle://app", true, "/"},
      {"quorvelle://app/", true, "/"},
      {"quorvelle://app/%69ndex.html", true, "/%69ndex.html"},
      {"quorvelle://apps/index.html", false, nullptr},
      {"quorvelle://app.evil/index.html", false, nullptr},
      {"quorvelle://app@evil/index.html", false, nullptr},
      {"quorvelle://app:80/index.html", false, nullptr},
      {"quorvelle://other/index.html", false, nullptr},
      {"https://app/index.html", false, nullptr},
      {"file:///etc/passwd", false, nullptr},
      {"", false, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::uri_is_ours(c.uri), c.ours) << c.uri;
    auto path = shell::uri_asset_path(c.uri);
    // Both functions have to agree: an address that is not ours gives no path at all, rather than
    // an empty one that a caller might look up.
    if (c.path) {
      ASSERT_TRUE(path) << c.uri;
      EXPECT_EQ(*path, c.path) << c.uri;
    } else {
      EXPECT_FALSE(path) << c.uri;
    }
  }
}

TEST(WindowRules, NavigationStaysOnOurPagesAndHandsChosenWebAndMailLinksOut) {
  using shell::Navigation;
  // `gesture` says whether the user's own action caused the navigation. It matters for http, https
  // and mailto alone, where it chooses between opening outside and blocking; our pages load
  // without it, and "file:", "javascript:" or "data:" stay blocked even with it. The scheme is
  // read without regard to case ("HTTP:"), while of the about: pages in the table just "blank" and
  // "srcdoc" get through.
  struct Case {
    const char* uri;
    bool gesture;
    Navigation want;
  };
  const Case cases[] = {
      {"quorvelle://app/index.html#/horas", false, Navigation::allow},
      {"about:blank", false, Navigation::allow},
      {"about:srcdoc", false, Navigation::allow},
      {"https://example.invalid/a", true, Navigation::open_outside},
      {"HTTP://example.invalid/", true, Navigation::open_outside},
      {"mailto:someone@example.invalid", true, Navigation::open_outside},
      // Without the user's click a page cannot send the user anywhere.
      {"https://example.invalid/a", false, Navigation::block},
      {"mailto:someone@example.invalid", false, Navigation::block},
      {"file:///etc/passwd", true, Navigation::block},
      {"javascript:alert(1)", true, Navigation::block},
      {"data:text/html,<b>x</b>", true, Navigation::block},
      {"blob:quorvelle://app/123", true, Navigation::block},
      {"ftp://example.invalid/", true, Navigation::block},
      {"quorvelle://other/", true, Navigation::block},
      {"about:config", true, Navigation::block},
      {"", true, Navigation::block},
      {"no-scheme", true, Navigation::block},
  };
  // The enum values are cast to int so that a mismatch is printed as two plain numbers.
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<int>(shell::navigation_decide(c.uri, c.gesture)), static_cast<int>(c.want))
        << c.uri << " gesture " << c.gesture;
}

TEST(WindowRules, MessagesAreReadOnlyWithTheWindowsToken) {
  // A fixed token in place of a random one, so the refused variants can be chosen close to it: one
  // differs in the last digit alone, another is its first half. Both must fail, which rules out
  // comparing a prefix or stopping early.
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* name;
    std::string json;
    const char* error;  // null: read
  };
  const Case cases[] = {
      {"no token", R"({"kind":"invoke","cmd":"app_mode"})", "chamada recusada: a página não é do Quorvelle"},
      {"wrong token", R"({"t":"0123456789abcdef0123456789abcdee","kind":"invoke","cmd":"app_mode"})",
       "chamada recusada: a página não é do Quorvelle"},
      {"token prefix", R"({"t":"0123456789abcdef","kind":"invoke","cmd":"app_mode"})",
       "chamada recusada: a página não é do Quorvelle"},
      {"token not text", R"({"t":1,"kind":"invoke","cmd":"app_mode"})",
       "chamada recusada: a página não é do Quorvelle"},
      {"not JSON", "{", "mensagem inválida da página"},
      {"not an object", "[1]", "mensagem inválida da página"},
      {"unknown kind", R"({"t":")" + token + R"(","kind":"eval","cmd":"x"})", "mensagem inválida da página"},
      {"empty command", R"({"t":")" + token + R"(","kind":"invoke","cmd":""})", "mensagem inválida da página"},
      {"command not text", R"({"t":")" + token + R"(","kind":"invoke","cmd":7})", "mensagem inválida da página"},
      {"args a number", R"({"t":")" + token + R"(","kind":"invoke","cmd":"x","args":5})",
       "argumentos inválidos para x: esperado um objeto"},
      {"args a list", R"({"t":")" + token + R"(","kind":"invoke","cmd":"x","args":[1]})",
       "argumentos inválidos para x: esperado um objeto"},
  };
  for (const auto& c : cases) {
    // `m` holds either a message or an error. The ASSERT comes first because error() is meaningful
    // only when nothing was read.
    auto m = shell::bridge_message_read(c.json, token);
    ASSERT_FALSE(m) << c.name;
    EXPECT_EQ(m.error(), c.error) << c.name;
  }
  // A command name of 10485760 characters is repeated in the error with its first 200 and an
  // ellipsis, the same limit the refused window operations have.
  EXPECT_EQ(
      shell::bridge_message_read(
          R"({"t":")" + token + R"(","kind":"invoke","cmd":")" + std::string(10u << 20, 'x') + R"(","args":5})", token)
          .error(),
      "argumentos inválidos para " + std::string(200, 'x') + "…: esperado um objeto");
  // An empty token never matches, not even an empty one.
  EXPECT_FALSE(shell::bridge_message_read(R"({"t":"","kind":"invoke","cmd":"x"})", ""));

  // A call without "args" reads as an empty object, so whoever handles the command gets an object
  // in either case. "bytes" is false unless the message sets it.
  auto m = shell::bridge_message_read(R"({"t":")" + token + R"(","kind":"invoke","cmd":"app_mode"})", token);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->kind, shell::BridgeMessage::Kind::invoke);
  EXPECT_EQ(m->name, "app_mode");
  EXPECT_EQ(m->args, Json::object());
  EXPECT_FALSE(m->bytes);

  m = shell::bridge_message_read(
      R"({"t":")" + token + R"(","kind":"invoke","cmd":"task_save","args":{"task":{"id":1}}})", token);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->args, (Json{{"task", {{"id", 1}}}}));

  // An explicit null counts as no arguments and also becomes an empty object, unlike the number
  // and the list above, which are errors.
  m = shell::bridge_message_read(R"({"t":")" + token + R"(","kind":"invoke","cmd":"x","args":null})", token);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->args, Json::object());

  m = shell::bridge_message_read(R"({"t":")" + token + R"(","kind":"invoke","cmd":"import_run","bytes":true})", token);
  ASSERT_TRUE(m) << m.error();
  EXPECT_TRUE(m->bytes);

  // A window message names its operation in "op" where an invoke has "cmd"; both end up in `name`,
  // and `kind` tells the reader which of the two it is.
  m = shell::bridge_message_read(R"({"t":")" + token + R"(","kind":"window","op":"holdClose","args":{"hold":true}})",
                                 token);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->kind, shell::BridgeMessage::Kind::window);
  EXPECT_EQ(m->name, "holdClose");
  EXPECT_EQ(m->args, (Json{{"hold", true}}));
}

TEST(WindowRules, RepliesCarryTheValueOrTheMessageExactly) {
  // The value is JSON text already and is wrapped, not quoted again. An empty string would leave
  // {"ok":} behind, which is not JSON, so it is sent as null.
  EXPECT_EQ(shell::bridge_reply_ok(R"({"a":[1,2]})"), R"({"ok":{"a":[1,2]}})");
  EXPECT_EQ(shell::bridge_reply_ok("null"), R"({"ok":null})");
  EXPECT_EQ(shell::bridge_reply_ok(""), R"({"ok":null})");
  // Past ASCII the value goes as escapes (a pair past U+FFFF) and reads back the same; bytes
  // that are not UTF-8 pass as they came.
  const struct {
    std::string value, reply;
  } texts[] = {
      {R"(["Clínica","Ótica"])", R"({"ok":["Cl\u00ednica","\u00d3tica"]})"},
      {R"({"s":"a\u00e9\"b"})", R"({"ok":{"s":"a\u00e9\"b"}})"},
      {"[\"\u2028 \U0001F600\"]", R"({"ok":["\u2028 \ud83d\ude00"]})"},
      {"\"\xC3\"", "{\"ok\":\"\xC3\"}"},
      {"\"\xE2\x82\"", "{\"ok\":\"\xE2\x82\"}"},
  };
  for (const auto& t : texts) EXPECT_EQ(shell::bridge_reply_ok(t.value), t.reply) << t.value;
  // The first three texts are valid UTF-8 and have to mean the same after the round trip. The last
  // two end in a cut character, so for them just the bytes are compared, above.
  for (size_t i = 0; i < 3; ++i) {
    auto back = json_parse(shell::bridge_reply_ok(texts[i].value));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["ok"], *json_parse(texts[i].value));
  }
  // Quotes, a backslash, a newline and U+2028 are the characters most likely to break a message on
  // its way through JSON and JavaScript. The reply is parsed before comparing, so the test fixes
  // what arrives and not how it was escaped.
  const std::string message = "não deu: \"aspas\", \\barra\nlinha \u2028 fim";
  auto parsed = json_parse(shell::bridge_reply_err(message));
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["err"], message);
}

TEST(WindowRules, TokensAreFreshAndHexadecimal) {
  std::string a = shell::bridge_token_new(), b = shell::bridge_token_new();
  // 32 hexadecimal digits carry 128 bits, so two equal tokens in a row would mean that they are
  // not freshly drawn.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(WindowRules, ARenderNodeMeansAGpuToDrawWith) {
  TempDir dev("dri");
  struct Case {
    std::vector<std::string> files;
    bool gpu;
  };
  const Case cases[] = {
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
      {{"card0"}, false},  // a display device without a render node
      {{}, false},
  };
  for (const auto& c : cases) {
    // Every row starts from an empty folder; without this, renderD128 from the first row would
    // still be there for the row with card0 alone. Plain files serve as devices here, since the
    // names decide the answer.
    fs::remove_all(dev.path);
    fs::create_directories(dev.path);
    for (const auto& f : c.files) std::ofstream(dev.path / f).put('\n');
    EXPECT_EQ(shell::render_node_present(dev.path.string()), c.gpu) << testing::PrintToString(c.files);
  }
  // A folder that does not exist has to read as "no GPU" and must not end in an exception.
  EXPECT_FALSE(shell::render_node_present((dev.path / "missing").string()));
}

TEST(WindowRules, AnX11SessionFromTheDisplayAndGdkBackend) {
  // `wayland` is the Wayland display and `backend` GDK's list of wanted backends; null means not
  // set, and an empty display counts as none. The list is read in order and the first backend that
  // can be used wins: "wayland,x11" is Wayland with a display but X11 without one. "*" or no list
  // leaves the choice to the display, and "broadway" in front settles it as not X11.
  struct Case {
    const char* wayland;
    const char* backend;
    bool x11;
  };
  const Case cases[] = {
      {nullptr, nullptr, true},
      {"", nullptr, true},
      {"wayland-0", nullptr, false},
      {"wayland-0", "x11", true},
      {"wayland-0", "x11,wayland", true},
      {"wayland-0", "*", false},
      {nullptr, "*", true},
      {nullptr, "wayland", false},
      {nullptr, "wayland,x11", true},
      {"wayland-0", "wayland,x11", false},
      {nullptr, "broadway", false},
      {nullptr, "broadway,x11", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::x11_session(c.wayland, c.backend), c.x11)
        << (c.wayland ? c.wayland : "(none)") << " / " << (c.backend ? c.backend : "(none)");
}

// Compares the text built into the program with the script in the source tree. After a change to
// the script this fails until the program is built again.
TEST(WindowRules, TheCompiledBridgeIsTheSourceFile) {
  EXPECT_EQ(shell::bridge_source(), file_text(fs::path(QUORVELLE_SOURCE_DIR) / "shell/bridge_webkit.js"));
}

// ---- the page bridge, run under node with a stand-in for the web view ----

// A stand-in web view: records every message, answers as the shell would.
const char* bridge_harness = R"JS(
"use strict";
globalThis.window = globalThis;
globalThis.Element = class Element {};
const posted = [];
const windowListeners = {};
window.addEventListener = (type, fn) => { windowListeners[type] = fn; };
const answers = {
  ok_cmd: '{"ok":{"a":1,"b":[true,null]}}',
  bad_cmd: '{"err":"o comando `bad_cmd` não existe"}',
  quoted: '{"err":"não: \\"x\\"\\nlinha"}',
};
window.webkit = { messageHandlers: { quorvelle: { postMessage(m) {
  posted.push(JSON.parse(JSON.stringify(m)));
  if (m.kind === "invoke") return Promise.resolve(answers[m.cmd] || '{"ok":null}');
  if (m.op === "isMaximized") return Promise.resolve('{"ok":true}');
  if (m.op === "setTitle") return Promise.resolve('{"err":"operação de janela não permitida: setTitle"}');
  return Promise.resolve('{"ok":null}');
} } } };
const lines = [];
const out = (k, v) => lines.push(k + "=" + v);
const last = () => posted[posted.length - 1];
const tick = () => new Promise((r) => setTimeout(r, 0));
)JS";

// The checks, with the shell's event scripts spliced in at @EVENT@, @EVENT_AFTER@ and @CLOSE@.
const char* bridge_checks = R"JS(
(async () => {
  const q = window.__QUORVELLE__;
  out("version", q.version);
  out("label", q.window.label);
  out("frozen", Object.isFrozen(q) && Object.isFrozen(q.window));
  out("ok", JSON.stringify(await q.invoke("ok_cmd", { x: 1 })));
  out("sent", JSON.stringify(last()));
  for (const cmd of ["bad_cmd", "quoted"]) {
    try { await q.invoke(cmd); out("resolved", cmd); } catch (e) { out("rejected", typeof e + ":" + JSON.stringify(e)); }
  }
  out("no-args", JSON.stringify(last().args));
  await q.invoke("raw", new Uint8Array([1, 2]));
  out("bytes", last().bytes === true && !("args" in last()));
  try { await q.invoke("x", 5); } catch (e) { out("number-args", e); }
  try { await q.invoke(""); } catch (e) { out("empty-cmd", e); }
  out("maximized", await q.window.isMaximized());
  await q.window.minimize();
  out("op", JSON.stringify(last()));
  out("join", await q.paths.join("/home/u/Documentos", "", "Base de conhecimento"));

  const seen = [];
  const stop = q.listen("sync-changed", (p) => seen.push(p));
  q.listen("sync-changed", () => { throw new Error("a broken listener"); });
  const silence = console.error;
  console.error = () => {};
  @EVENT@
  stop();
  @EVENT_AFTER@
  console.error = silence;
  out("events", JSON.stringify(seen));

  const before = posted.length;
  const unhold = q.window.onCloseRequested(async (e) => { out("close-handler", typeof e.preventDefault); await tick(); });
  out("hold", JSON.stringify(posted.slice(before).map((m) => [m.op, m.args.hold])));
  @CLOSE@
  await tick(); await tick(); await tick();
  out("after-close", JSON.stringify(posted.slice(before + 1).map((m) => m.op)));
  unhold();
  out("unhold", JSON.stringify(last().args));

  const keep = q.window.onCloseRequested((e) => e.preventDefault());
  const mark = posted.length;
  @CLOSE@
  await tick(); await tick();
  out("prevented", JSON.stringify(posted.slice(mark).map((m) => m.op)));
  keep();

  // A drag region: a press moves the window, a double press toggles maximise, a press on a button
  // inside it does neither.
  const region = Object.assign(new Element(), { closest: (s) => (s === "[data-drag-region]" ? region : null), contains: () => true });
  const button = Object.assign(new Element(), { closest: (s) => (s === "[data-drag-region]" ? region : button) });
  const press = (target, detail) => windowListeners.mousedown({ button: 0, target, detail, preventDefault() {} });
  const dragMark = posted.length;
  press(region, 1);
  press(region, 2);
  press(button, 1);
  await tick();
  out("drag", JSON.stringify(posted.slice(dragMark).map((m) => m.op)));
  out("all-tokens", posted.every((m) => m.t === "tok123"));
  console.log(lines.join("\n"));
})().catch((e) => { console.log("failed=" + e); });
)JS";

// Works on its own copy of the text. The search goes on after the inserted text, so a replacement
// that contains the marker is not replaced again without end. `from` must not be empty: an empty
// string is found at every position and the loop would not finish.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Builds one program for node, runs it, and compares everything it printed with the expected
// lines. Without node on the machine the test is skipped and does not fail.
TEST(WindowBridge, PageSideInstallsTheInterfaceAndCarriesCallsAndEvents) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  TempDir dir;
  std::string checks = bridge_checks;
  // The markers are replaced by what the shell itself would run in the page, so the shell's event
  // scripts and the page's listeners are tested against each other. The second event comes after
  // stop() and must not be seen; the close script goes in at two places, once for a handler that
  // lets the window close and once for one that prevents it.
  checks = replace_all(checks, "@EVENT@", shell::event_script("sync-changed", Json{{"action", "pull"}, {"n", 2}}));
  checks = replace_all(checks, "@EVENT_AFTER@", shell::event_script("sync-changed", Json{{"action", "late"}}));
  checks = replace_all(checks, "@CLOSE@", shell::window_event_script("close-requested", Json::object()));
  // The order counts. The harness sets up `window` and the message handler that the bridge posts
  // to, the bridge then installs its interface, and the checks use that interface.
  std::string program =
      std::string(bridge_harness) + shell::bridge_user_script("tok123", "main", "0.3.1") + "\n" + checks;
  // The unnamed stream is closed at the end of this statement, so the file is complete on disk
  // before node reads it.
  std::ofstream(dir.path / "bridge.js") << program;
  // Errors go into the same file as the output, so an exception in the script shows in the message
  // of the failed comparison.
  std::string cmd = "node '" + (dir.path / "bridge.js").string() + "' >'" + (dir.path / "out.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << file_text(dir.path / "out.txt");
  std::string got = file_text(dir.path / "out.txt");
  // A failure inside the checks is caught there and printed as "failed=…" with exit code 0, so it
  // is this comparison that notices it. The single entry in "events" shows that the listener that
  // throws does not disturb the others; "after-close" ends in destroy because the handler did not
  // prevent it, while "prevented" stays empty; "drag" has two entries for three presses, as the
  // one on the button sends nothing.
  const std::string want =
      "version=0.3.1\n"
      "label=main\n"
      "frozen=true\n"
      "ok={\"a\":1,\"b\":[true,null]}\n"
      "sent={\"kind\":\"invoke\",\"cmd\":\"ok_cmd\",\"args\":{\"x\":1},\"t\":\"tok123\"}\n"
      "rejected=string:\"o comando `bad_cmd` não existe\"\n"
      "rejected=string:\"não: \\\"x\\\"\\nlinha\"\n"
      "no-args={}\n"
      "bytes=true\n"
      "number-args=argumentos inválidos para x: esperado um objeto\n"
      "empty-cmd=comando inválido\n"
      "maximized=true\n"
      "op={\"kind\":\"window\",\"op\":\"minimize\",\"args\":{},\"t\":\"tok123\"}\n"
      "join=/home/u/Documentos/Base de conhecimento\n"
      "events=[{\"action\":\"pull\",\"n\":2}]\n"
      "hold=[[\"holdClose\",true]]\n"
      "close-handler=function\n"
      "after-close=[\"destroy\"]\n"
      "unhold={\"hold\":false}\n"
      "prevented=[]\n"
      "drag=[\"startDragging\",\"toggleMaximize\"]\n"
      "all-tokens=true\n";
  EXPECT_EQ(got, want);
}

// ---- hand-off to the command thread ----

struct Handoff : ::testing::Test {
  // `app` points to `sec` and `mode` and does not own them. They are declared before it and so are
  // destroyed after it.
  Sec sec;
  AppMode mode;
  App app;
  // A main context, not a thread: it stands for the window's event loop, and work queued on it
  // runs when the test iterates it. That lets a test hold the "window" still for as long as it
  // likes.
  GMainContext* window_thread = nullptr;
  void SetUp() override {
    mode.data_dir = "/tmp/quorvelle-sem-dados";
    app.sec = &sec;
    app.mode = &mode;
    window_thread = g_main_context_new();
  }
  void TearDown() override {
    // Iterating with FALSE does not block and returns false once nothing was ready, so the loop
    // runs what is still queued and then stops. After that the reference taken in SetUp is given
    // back.
    while (g_main_context_iteration(window_thread, FALSE)) {
    }
    g_main_context_unref(window_thread);
  }
  // Iterates the stand-in window thread's context (this thread) until `done`.
  template <class F>
  bool serve_until(F done) {
    // `eventually` would time out here, as it just sleeps: the answers are delivered by iterating
    // the context, and that has to happen on this thread. The iteration does not block, so the
    // deadline is still looked at when nothing arrives.
    auto until = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      g_main_context_iteration(window_thread, FALSE);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

TEST_F(Handoff, SyncAndTaskCommandsRunOffTheWindowThreadAndAnswerOnIt) {
  CommandThread commands(app);
  const auto window_id = std::this_thread::get_id();
  std::mutex m;
  std::thread::id sync_ran, task_ran, sync_answered, task_answered;
  // Atomic because `responded` is raised on the threads that finish the commands while this thread
  // polls it.
  std::atomic<int> responded = 0, answered = 0;
  Answer sync_answer, task_answer;

  // Builds a call whose two ends are both watched: `ran` gets the thread on which the command
  // finished, `delivered` the one on which the page's callback ran. Both are references to
  // variables of the test, so they stay valid after `make` has returned.
  auto make = [&](const char* name, Json args, std::thread::id& ran, std::thread::id& delivered, Answer& got) {
    Call call = shell::call_for_page(name, std::move(args), false, window_thread, [&](Answer a) {
      delivered = std::this_thread::get_id();
      got = std::move(a);
      ++answered;
    });
    // The responder runs on the thread that finished the command.
    auto inner = call.respond;
    // Puts the recorder in front of the responder that call_for_page made. `inner` is copied into
    // the lambda, as the local variable is gone by the time the command finishes.
    call.respond = [&, inner](Answer a) {
      {
        // The two commands finish on different threads and the test reads the ids later, so
        // writing and reading take the same lock. It is released before `inner` runs.
        std::lock_guard g(m);
        ran = std::this_thread::get_id();
      }
      ++responded;
      inner(std::move(a));
    };
    return call;
  };
  commands.post(make("app_mode", Json::object(), sync_ran, sync_answered, sync_answer));
  commands.post(make("vault_check", Json{{"path", "/nao/existe/quorvelle"}}, task_ran, task_answered, task_answer));

  // Both commands finish while the window thread does nothing at all...
  ASSERT_TRUE(eventually([&] { return responded == 2; }));
  {
    std::lock_guard g(m);
    EXPECT_NE(sync_ran, window_id);
    EXPECT_NE(task_ran, window_id);
    // the task left the command thread for a worker.
    EXPECT_NE(task_ran, sync_ran);
  }
  // The context has not been iterated so far, so an answer counted here would have come straight
  // from the thread that ran the command.
  EXPECT_EQ(answered, 0) << "an answer reached the page without the window thread";
  EXPECT_TRUE(g_main_context_pending(window_thread));

  // ...and their answers reach the page on the window thread.
  ASSERT_TRUE(serve_until([&] { return answered == 2; }));
  EXPECT_EQ(sync_answered, window_id);
  EXPECT_EQ(task_answered, window_id);
  EXPECT_TRUE(sync_answer.ok) << sync_answer.text;
  // rfind with position 0 looks for a match at the very start, so this checks a prefix and leaves
  // the rest of the answer open.
  EXPECT_EQ(sync_answer.text.rfind("{\"test\":false,", 0), 0u) << sync_answer.text;
  EXPECT_FALSE(task_answer.text.empty());
}

TEST_F(Handoff, CallsAnswerInTheOrderTheyWereSentAndTheBarrierWaitsForThem) {
  CommandThread commands(app);
  // `delivered` needs no lock, because the callbacks that fill it run on this thread while it
  // serves the context. `on_command_thread` is filled by the responders on another thread and is
  // guarded by `m`.
  std::vector<std::string> delivered;
  std::mutex m;
  std::vector<std::string> on_command_thread;
  for (int i = 0; i < 20; ++i) {
    // Commands that exist and commands that do not take turns: even numbers are unknown, odd ones
    // are app_mode. A refusal that skipped the queue would arrive before its neighbours and break
    // the order.
    std::string tag = i % 2 ? "app_mode" : "sec_nao_existe";
    Call call = shell::call_for_page(tag, Json::object(), false, window_thread,
                                     [&delivered, i](Answer) { delivered.push_back(std::to_string(i)); });
    auto inner = call.respond;
    call.respond = [&, inner, i](Answer a) {
      {
        std::lock_guard g(m);
        on_command_thread.push_back(std::to_string(i));
      }
      inner(std::move(a));
    };
    commands.post(std::move(call));
  }
  std::atomic<bool> barrier_done = false;
  // A plain variable is enough: it is written before the atomic flag is set and read after the
  // flag was seen.
  size_t seen_before_barrier = 0;
  // Posted behind the twenty calls, so when it runs all twenty responders must have recorded
  // themselves. A smaller count would mean that the barrier overtook a call.
  shell::after_posted_calls(commands, [&] {
    std::lock_guard g(m);
    seen_before_barrier = on_command_thread.size();
    barrier_done = true;
  });
  ASSERT_TRUE(serve_until([&] { return delivered.size() == 20 && barrier_done; }));
  std::vector<std::string> want;
  for (int i = 0; i < 20; ++i) want.push_back(std::to_string(i));
  EXPECT_EQ(delivered, want);
  EXPECT_EQ(seen_before_barrier, 20u);
}

TEST_F(Handoff, RunOnContextNeverRunsAtOnceEvenOnItsOwnThread) {
  // Makes this thread the owner of the context. In that state g_main_context_invoke would run a
  // function at once, inside the call, which is the behaviour that run_on_context must not have.
  ASSERT_TRUE(g_main_context_acquire(window_thread));
  std::vector<int> order;
  shell::run_on_context(window_thread, [&] { order.push_back(1); });
  // If the first function ran at once, the order would be 1, 0, 2. Queued, both wait for the loop
  // below and the result is 0, 1, 2, with the two functions in the order they were handed over.
  order.push_back(0);
  shell::run_on_context(window_thread, [&] { order.push_back(2); });
  while (g_main_context_iteration(window_thread, FALSE)) {
  }
  g_main_context_release(window_thread);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// ---- hooks ----

TEST(WindowHooks, OnlyClosingTheMainWindowRunsTheOnCloseStep) {
  App app;
  int runs = 0;
  auto count = [&](const App&) { ++runs; };
  // Seven near misses come first: four labels that are not exactly "main", though the event is the
  // right one, and three other events on the right label. The count must still be 0 after them, so
  // the 1 at the end can come from the last call alone.
  shell::main_window_event(app, "captura", shell::WindowEvent::close_requested, count);
  shell::main_window_event(app, "Main", shell::WindowEvent::close_requested, count);
  shell::main_window_event(app, "main ", shell::WindowEvent::close_requested, count);
  shell::main_window_event(app, "mai", shell::WindowEvent::close_requested, count);
  shell::main_window_event(app, "main", shell::WindowEvent::resized, count);
  shell::main_window_event(app, "main", shell::WindowEvent::focused, count);
  shell::main_window_event(app, "main", shell::WindowEvent::destroyed, count);
  EXPECT_EQ(runs, 0);
  shell::main_window_event(app, "main", shell::WindowEvent::close_requested, count);
  EXPECT_EQ(runs, 1);
}

TEST(WindowHooks, OnlyPressingTheCaptureShortcutOpensTheCaptureWindow) {
  App app;
  int opened = 0;
  auto open = [&](const App&) { ++opened; };
  // A key press is reported twice, as pressed and as released. Acting on both would open the
  // window two times for one use of the shortcut.
  shell::capture_shortcut_handler(app, "CommandOrControl+Shift+Space", shell::ShortcutState::released, open);
  EXPECT_EQ(opened, 0);
  shell::capture_shortcut_handler(app, "CommandOrControl+Shift+Space", shell::ShortcutState::pressed, open);
  // The handler goes by the state and does not compare the shortcut's text, so this press counts
  // as well and the total is 2.
  shell::capture_shortcut_handler(app, "any other", shell::ShortcutState::pressed, open);
  EXPECT_EQ(opened, 2);
}

// ---- links ----

struct Links : ::testing::Test {
  // Declared before `opener`, which is built from its path; members are initialised in the order
  // of declaration.
  TempDir dir;
  FakeOpener opener{dir.path};
  std::string opened(size_t lines) { return opener.wait(lines); }
};

TEST_F(Links, TheAddressReachesTheOpenerAsOneArgumentUntouched) {
  // Spaces, both kinds of quotes, a semicolon and two forms of command substitution. If a shell
  // read the address, $(touch …) would create the file "pwned", which is looked for at the end.
  const std::string tricky =
      "https://example.invalid/a b?q='x'&y=\"z\";$(touch " + (dir.path / "pwned").string() + ")`id`";
  ASSERT_TRUE(platform::link_open(tricky));
  // Each recorded line is the number of arguments, a colon and the first argument. The leading
  // "1:" therefore shows that the spaces did not split the address.
  EXPECT_EQ(opened(1), "1:" + tricky + "\n");
  ASSERT_TRUE(platform::link_open("mailto:alguem@example.invalid?subject=Olá"));
  EXPECT_EQ(opened(2), "1:" + tricky + "\n1:mailto:alguem@example.invalid?subject=Olá\n");
  EXPECT_FALSE(fs::exists(dir.path / "pwned")) << "a shell read the address";
}

TEST_F(Links, RefusesWhatTheOpenerWouldMisreadAndSaysWhenItCannotStart) {
  struct Case {
    std::string target;
    const char* error;
  };
  const Case cases[] = {
      {"", "endereço vazio"},
      {"--help", "endereço inválido: --help"},
      {"-x", "endereço inválido: -x"},
      {"https://example.invalid/\nsegunda", "endereço inválido: contém quebra de linha ou caractere nulo"},
      {std::string("https://a\0b", 11), "endereço inválido: contém quebra de linha ou caractere nulo"},
  };
  for (const auto& c : cases) {
    auto r = platform::link_open(c.target);
    ASSERT_FALSE(r) << c.target;
    EXPECT_EQ(r.error(), c.error);
  }
  // The dash counts towards the limit: one dash and 199 x make the 200 characters that are kept
  // before the ellipsis.
  EXPECT_EQ(platform::link_open("-" + std::string(10u << 20, 'x')).error(),
            "endereço inválido: -" + std::string(199, 'x') + "…");
  EXPECT_TRUE(opener.untouched()) << "a refused address reached the opener";

  opener.without();
  auto r = platform::link_open("https://example.invalid/");
  ASSERT_FALSE(r);
  // Just the beginning is compared; what follows is the reason the opener could not be started.
  EXPECT_EQ(r.error().rfind("não foi possível iniciar o xdg-open: ", 0), 0u) << r.error();
}

TEST_F(Links, AnOpenerThatFindsNoProgramIsAFailureInPortuguese) {
  opener.failing();
  // The second argument goes in front of the reason, so a caller can say what it was trying to do.
  // The address did reach the opener, as the record below shows; it is the opener's exit code that
  // makes this a failure.
  auto r = platform::link_open("https://example.invalid/", "não deu para abrir o navegador: ");
  ASSERT_FALSE(r) << "the opener ended with code 3 and the link counted as opened";
  EXPECT_EQ(r.error(), "não deu para abrir o navegador: nenhum programa deste computador abre este endereço");
  EXPECT_EQ(opened(1), "1:https://example.invalid/\n");
}

TEST_F(Links, AnOpenerStillRunningCountsAsOpened) {
  // Some desktops' openers stay in the foreground as long as the browser they started.
  std::ofstream(opener.bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >>'" << opener.record.string()
                                         << "'\nexec sleep 10\n";
  EXPECT_TRUE(platform::link_open("https://example.invalid/"));
  EXPECT_EQ(opened(1), "1:https://example.invalid/\n");
}

// ---- desktop notices ----

// A notification service of our own on the test's private session bus: records each notice.
struct FakeNoticeService {
  // Guards `notices`, which the service's thread fills and the test reads.
  std::mutex m;
  std::vector<std::string> notices;  // "app|title|body"
  std::atomic<bool> owned = false;
  // The service has a context and a loop of its own, so it can answer on its thread while the
  // test's thread is busy inside notice_show.
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;
  guint owner = 0;

  // Handles the calls to the registered object, on the service's thread. Each branch ends in a
  // reply or an error, because a caller without either would wait until its call times out.
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                      GDBusMethodInvocation* call, gpointer data) {
    auto* self = static_cast<FakeNoticeService*>(data);
    if (std::string(method) == "Notify") {
      const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      // The format "&s" lends a pointer into `params` and copies nothing; the text is copied when
      // the strings are joined below. Arguments 0 to 4 are the application, the replaced id, the
      // icon, the title and the body; the actions, hints and timeout after them are not read.
      g_variant_get_child(params, 0, "&s", &app);
      g_variant_get_child(params, 1, "u", &replaces);
      g_variant_get_child(params, 2, "&s", &icon);
      g_variant_get_child(params, 3, "&s", &summary);
      g_variant_get_child(params, 4, "&s", &body);
      {
        std::lock_guard g(self->m);
        self->notices.push_back(std::string(app) + "|" + summary + "|" + body);
      }
      g_dbus_method_invocation_return_value(call, g_variant_new("(u)", 7u));
    } else if (std::string(method) == "GetCapabilities") {
      const char* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", caps));
    } else if (std::string(method) == "GetServerInformation") {
      g_dbus_method_invocation_return_value(call, g_variant_new("(ssss)", "fake", "quorvelle", "1", "1.2"));
    } else {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }

  void start() {
    thread = std::thread([this] {
      // Has to come before the object is registered and the name is requested: GDBus delivers
      // method calls and name callbacks to the context that was the thread's default at that
      // moment. Otherwise they would go to the global default context, which this loop does not
      // run.
      g_main_context_push_thread_default(context);
      // GDBus checks incoming arguments against this description before it calls on_call, so the
      // types read there can be relied on. A change to one needs the same change in the other.
      static const char* xml =
          "<node><interface name='org.freedesktop.Notifications'>"
          "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
          "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
          "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
          "<arg type='u' direction='out'/></method>"
          "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
          "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
          "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
          "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
          "</interface></node>";
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      // The name is requested after the object is registered, so whoever sees the name also finds
      // the object. `owned` is set by the callback once the bus has granted the name, and the loop
      // below has to be running for that.
      owner = g_bus_own_name_on_connection(
          bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const char*, gpointer data) { static_cast<FakeNoticeService*>(data)->owned = true; },
          nullptr, this, nullptr);
      // Blocks until the destructor quits the loop. The name, the description and the connection
      // are then given up on the same thread that took them.
      g_main_loop_run(loop);
      g_bus_unown_name(owner);
      g_dbus_node_info_unref(info);
      g_object_unref(bus);
      g_main_context_pop_thread_default(context);
    });
  }
  ~FakeNoticeService() {
    // Quit first, then join: the thread uses the loop and the context to its last line, so both
    // may be released only once it has ended. If start() was never called there is no thread to
    // join.
    g_main_loop_quit(loop);
    if (thread.joinable()) thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
};

TEST(DesktopNotices, ShownThroughTheSessionServiceOrSayWhyNot) {
  // Only on the private bus of tests/fakes/with-keyring: never the user's own desktop.
  if (!std::getenv("QUORVELLE_TEST_KEYRING_HOME") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
    GTEST_SKIP() << "needs the private session of tests/fakes/with-keyring";

  // Has to run before the fake service exists, as this is the case with nobody to take the notice.
  // notice_show returns the reason as text, and an empty string means that the notice was shown.
  std::string why = platform::notice_show("Quorvelle", "sem serviço");
  EXPECT_FALSE(why.empty()) << "a notice was shown without a notification service";

  FakeNoticeService service;
  service.start();
  // start() returns as soon as its thread exists, while the name is granted some time later; a
  // notice sent in between would find no service.
  ASSERT_TRUE(eventually([&] { return service.owned.load(); }));
  EXPECT_EQ(platform::notice_show("Parcela atrasada", "Cliente \"A\" <b>deve</b> R$ 10,00"), "");
  EXPECT_EQ(platform::notice_show("Segundo", ""), "");
  std::lock_guard g(service.m);
  // Quotes and markup in the body arrive exactly as given, the application's name is added by
  // notice_show, and an empty body is sent as an empty string, which leaves the second entry
  // ending in a bar.
  EXPECT_EQ(service.notices, (std::vector<std::string>{"Quorvelle|Parcela atrasada|Cliente \"A\" <b>deve</b> R$ 10,00",
                                                       "Quorvelle|Segundo|"}));
}

}  // namespace
