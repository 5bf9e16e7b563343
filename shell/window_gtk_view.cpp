// One window's web view: the page scheme, the bridge with replies, and navigation rules.
#include <libsoup/soup.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/log.h"
#include "platform/links.h"
#include "shell/assets.h"
#include "shell/window_gtk.h"
#include "shell/window_handoff.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

constexpr const char* handler_name = "quorvelle";
// The page's process at rest on the busiest screen stays well under this.
constexpr unsigned web_memory_limit_mb = 150;

void finish_plain(WebKitURISchemeRequest* request, int status, const char* reason, const char* text) {
  GInputStream* stream = g_memory_input_stream_new_from_data(text, static_cast<gssize>(std::strlen(text)), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(std::strlen(text)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Answers with `body` (taken); a page carries the policy.
void finish_asset(WebKitURISchemeRequest* request, const Door& door, GBytes* body, const std::string& type, bool html) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  g_bytes_unref(body);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (html) soup_message_headers_append(headers, "Content-Security-Policy", door.context.policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Window tests only: the file at `path` inside `folder` and its content type, when it is a
// regular file there (no hidden part, so no "..").
std::optional<std::pair<GBytes*, std::string>> test_page_read(const std::string& folder, const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path.find("/.") != std::string::npos) return std::nullopt;
  fs::path file = fs::path(folder) / path.substr(1);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  gchar* bytes = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(file.c_str(), &bytes, &size, nullptr)) return std::nullopt;
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
  };
  std::string type = "application/octet-stream";
  for (auto [ext, t] : types)
    if (file.extension() == ext) type = t;
  return std::make_pair(g_bytes_new_take(bytes, size), std::move(type));
}

// Serves the catalogue under the pages' origin. Runs on the window thread; an entry is
// decompressed once, on its first request.
void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  auto* door = static_cast<Door*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  auto path = uri_asset_path(uri ? uri : "");
  if (method && std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    finish_plain(request, 405, "Method Not Allowed", "método não permitido");
    return;
  }
  if (!door->test_pages.empty()) {
    auto file = path ? test_page_read(door->test_pages, *path) : std::nullopt;
    if (!file) return finish_plain(request, 404, "Not Found", "não encontrado");
    return finish_asset(request, *door, file->first, file->second, file->second.rfind("text/html", 0) == 0);
  }
  auto asset = path ? asset_find(*path) : std::nullopt;
  if (!asset) {
    finish_plain(request, 404, "Not Found", "não encontrado");
    return;
  }
  // The catalogue's bodies live until the process ends.
  finish_asset(request, *door, g_bytes_new_static(asset->body.data(), asset->body.size()),
               std::string(asset->content_type), asset->html);
}

// A reply kept until the answer arrives; answered once, on the window thread.
struct Reply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  Reply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  // Released on the window thread, wherever the last holder lets go.
  ~Reply() {
    auto release = [r = reply, c = js] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    };
    if (g_main_context_is_owner(g_main_context_default()))
      release();
    else
      run_on_context(nullptr, release);
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  void answer(const std::string& envelope) {
    JSCValue* value = jsc_value_new_string(js, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<Window*>(data);
  auto kept = std::make_shared<Reply>(reply, jsc_value_get_context(value));
  auto answer = [kept](std::string envelope) { kept->answer(envelope); };

  const char* page = w->view ? webkit_web_view_get_uri(w->view) : nullptr;
  if (!page || !uri_is_ours(page)) {
    answer(bridge_reply_err("chamada recusada: a página não é do Quorvelle"));
    return TRUE;
  }
  char* text = jsc_value_to_json(value, 0);
  auto message = bridge_message_read(text ? text : "", w->token);
  g_free(text);
  if (!message) {
    answer(bridge_reply_err(message.error()));
    return TRUE;
  }
  if (message->kind == BridgeMessage::Kind::invoke)
    door_invoke(*w->door, *message, answer);
  else
    window_operation(*w, *message, answer);
  return TRUE;
}

const char* decision_uri(WebKitPolicyDecision* decision, bool* gesture) {
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  *gesture = webkit_navigation_action_is_user_gesture(action);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  return request ? webkit_uri_request_get_uri(request) : nullptr;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Nothing is downloaded or shown as a file: only what the web view can display loads.
    if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  bool gesture = false;
  const char* uri = decision_uri(decision, &gesture);
  std::string target = uri ? uri : "";
  Navigation what = navigation_decide(target, gesture);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || what != Navigation::allow) {
    webkit_policy_decision_ignore(decision);
    if (what == Navigation::open_outside) {
      // The opener's answer can take seconds; the window's thread never waits for it.
      std::thread([target] {
        if (auto r = platform::link_open(target); !r)
          logger("app_lib")->warn("não deu para abrir o link: {}", r.error());
      }).detach();
    } else if (what == Navigation::block) {
      logger("app_lib")->info("navegação bloqueada: {}", target.substr(0, 200));
    }
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

// No page opens a window of its own.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document has none of the old one's close handlers.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Window*>(data)->holds_close = false;
}

void on_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->holds_close = false;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memória" : "falha";
  // A page that keeps failing as it loads is not reloaded for ever.
  if (++w->crashes > 3) {
    logger("app_lib")->error("a página da janela {} parou ({}) de novo; não será recarregada", w->config.label, why);
    return;
  }
  logger("app_lib")->error("a página da janela {} parou ({}); recarregando", w->config.label, why);
  webkit_web_view_reload(view);
}

// The print dialog saves to the user's Documents under the printed page's title (the page names
// it as the document's title while it prints), instead of "output.pdf" in the working folder.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation* op, gpointer) {
  const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  std::string dir = docs ? docs : std::string(g_get_home_dir()) + "/Documents";
  if (!g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) dir = g_get_home_dir();
  const char* title = webkit_web_view_get_title(view);
  GtkPrintSettings* given = webkit_print_operation_get_print_settings(op);
  GtkPrintSettings* settings = given ? gtk_print_settings_copy(given) : gtk_print_settings_new();
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, print_output_uri(title ? title : "", dir).c_str());
  webkit_print_operation_set_print_settings(op, settings);
  g_object_unref(settings);
  return FALSE;  // the dialog opens as usual
}

}  // namespace

WebKitWebContext* web_context_new(Door& door) {
  fs::path data = data_dir_resolve(door.test_mode) / "webview";
  const char* cache_home = g_get_user_cache_dir();
  fs::path cache = fs::path(cache_home ? cache_home : "/tmp") / door.context.identifier / "webview";
  // The page's storage is the user's alone, as the rest of the data folder.
  (void)folders_create(data, 0700);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  // The page's process gives back what it can rebuild (caches, decoded images, collected script
  // memory) once it holds more than a small page needs, instead of when the machine runs short;
  // it is never ended for its size.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, web_memory_limit_mb);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.4);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.6);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 5);
  auto* web = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                              "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  std::string scheme(page_scheme);
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), serve_page_file, &door, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return web;
}

WebKitWebView* web_view_new(Window& w) {
  Door& d = *w.door;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = bridge_user_script(w.token, w.config.label, d.context.version);
  std::string pattern = std::string(page_origin) + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  if (!d.test_script.empty()) {
    WebKitUserScript* test = webkit_user_script_new(d.test_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow, nullptr);
    webkit_user_content_manager_add_script(content, test);
    webkit_user_script_unref(test);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + handler_name;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), &w);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The routes change the fragment only: a kept earlier document would never be shown again.
  webkit_settings_set_enable_page_cache(settings, FALSE);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  // In test mode the page's console lines reach standard output, where window tests read them.
  if (d.test_mode) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", d.web, "user-content-manager", content,
                                            "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  GdkRGBA clear = {0, 0, 0, 0};
  if (w.config.transparent) webkit_web_view_set_background_color(view, &clear);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &w);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &w);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_gone), &w);
  g_signal_connect(view, "print", G_CALLBACK(on_print), &w);

  std::string page = std::string(page_origin) + "/" + w.config.page;
  webkit_web_view_load_uri(view, page.c_str());
  return view;
}

void page_run(Window& w, const std::string& script) {
  if (!w.view) return;
  const char* uri = webkit_web_view_get_uri(w.view);
  if (!uri || !uri_is_ours(uri)) return;
  webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace shell
