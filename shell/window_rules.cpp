/*
 * Makes the window layer's decisions and texts without touching a window: address checks,
 * navigation, bridge messages in and out, display probes and the PDF name. Both uri_asset_path and
 * navigation_decide build on uri_is_ours. A page message is checked by bridge_message_read, and
 * its answer goes back as JSON text from the reply functions. The window's token must be the same
 * in bridge_user_script and bridge_message_read, or the page's calls are refused. No state is kept
 * between calls.
 */
#include "shell/window_rules.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <glib.h>

#include "extras.h"
#include "shell/window_context.h"

namespace shell {

namespace {

// The scheme of `uri` in lower case, or empty when it has none.
std::string scheme_of(std::string_view uri) {
  size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (char c : uri.substr(0, colon)) {
    unsigned char u = static_cast<unsigned char>(c);
    // Stopping at the first character a scheme cannot hold keeps a colon further on from counting:
    // in "/a:b" the slash ends the search with no scheme.
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(u));
  }
  // The loop lets digits and signs through anywhere, but a scheme must start with a letter, so
  // "1a:" gives none. scheme[0] exists because a colon at position 0 has already returned.
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return {};
  return scheme;
}

}  // namespace

bool uri_is_ours(std::string_view uri) {
  if (uri.substr(0, page_origin.size()) != page_origin) return false;
  std::string_view rest = uri.substr(page_origin.size());
  // The character after the origin has to end the host name; a prefix test alone would also accept
  // a longer host that merely starts with the same letters.
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

std::optional<std::string> uri_asset_path(std::string_view uri) {
  if (!uri_is_ours(uri)) return std::nullopt;
  std::string_view rest = uri.substr(page_origin.size());
  // With neither mark present find_first_of gives npos, and substr then keeps the whole rest. For
  // "/a.html?x=1#y" the cut falls at the "?" and "/a.html" is left.
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

Navigation navigation_decide(std::string_view uri, bool user_gesture) {
  if (uri_is_ours(uri) || uri == "about:blank" || uri == "about:srcdoc") return Navigation::allow;
  std::string scheme = scheme_of(uri);
  if (scheme == "http" || scheme == "https" || scheme == "mailto")
    return user_gesture ? Navigation::open_outside : Navigation::block;
  return Navigation::block;
}

Result<BridgeMessage> bridge_message_read(std::string_view json_text, std::string_view token) {
  static const std::string malformed = "mensagem inválida da página";
  auto parsed = json_parse(json_text);
  if (!parsed || !parsed->is_object()) return fail(malformed);
  const Json& m = *parsed;
  auto t = m.find("t");
  // The sizes are compared first because CRYPTO_memcmp reads token.size() bytes from both sides;
  // its time does not depend on where they differ. An empty token refuses every message, even one
  // whose "t" is empty too.
  if (t == m.end() || !t->is_string() || t->get_ref<const std::string&>().size() != token.size() || token.empty() ||
      CRYPTO_memcmp(t->get_ref<const std::string&>().data(), token.data(), token.size()) != 0)
    return fail("chamada recusada: a página não é do Quorvelle");

  BridgeMessage out;
  auto kind = m.find("kind");
  if (kind == m.end() || !kind->is_string()) return fail(malformed);
  const char* name_key = nullptr;
  if (*kind == "invoke") {
    out.kind = BridgeMessage::Kind::invoke;
    name_key = "cmd";
  } else if (*kind == "window") {
    out.kind = BridgeMessage::Kind::window;
    name_key = "op";
  } else {
    return fail(malformed);
  }
  auto name = m.find(name_key);
  if (name == m.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) return fail(malformed);
  out.name = name->get<std::string>();

  auto bytes = m.find("bytes");
  // For a raw-bytes call the "args" member is ignored and args keeps its empty object. On a window
  // message the flag has no effect and reading goes on to "args".
  if (bytes != m.end() && bytes->is_boolean() && bytes->get<bool>() && out.kind == BridgeMessage::Kind::invoke) {
    out.bytes = true;
    return out;
  }
  auto args = m.find("args");
  if (args == m.end() || args->is_null()) return out;
  if (!args->is_object())
    return fail("argumentos inválidos para " + text_in_message(out.name) + ": esperado um objeto");
  out.args = *args;
  return out;
}

namespace {

// The JSON text with every character past ASCII written as a \u escape (two for one past U+FFFF):
// the same value, in a text the page's engine keeps one byte a character. A single accent would
// otherwise make the whole answer two bytes a character, to copy into the page and read there.
void ascii_json(std::string_view json, std::string& out) {
  static constexpr char HEX[] = "0123456789abcdef";
  auto unit = [&out](uint32_t u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(u >> shift) & 0xF];
  };
  const size_t n = json.size();
  size_t i = 0;
  while (i < n) {
    size_t plain = i;
    while (plain < n && static_cast<unsigned char>(json[plain]) < 0x80) ++plain;
    out.append(json, i, plain - i);
    i = plain;
    if (i >= n) break;
    const auto b = static_cast<unsigned char>(json[i]);
    const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    uint32_t cp = len == 4 ? b & 0x07 : len == 3 ? b & 0x0F : b & 0x1F;
    bool valid = len > 1 && i + len <= n;
    for (size_t k = 1; valid && k < len; ++k) {
      const auto c = static_cast<unsigned char>(json[i + k]);
      valid = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!valid) {
      // Not UTF-8: passed on as it came, for the page's side to judge.
      out += json[i++];
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
    i += len;
  }
}

}  // namespace

std::string bridge_reply_ok(std::string_view value_json) {
  std::string out = "{\"ok\":";
  out.reserve(value_json.size() + 8);
  if (value_json.empty())
    out += "null";
  else
    ascii_json(value_json, out);
  out += '}';
  return out;
}

std::string bridge_reply_err(std::string_view message) { return json_write(Json{{"err", std::string(message)}}); }

std::string bridge_user_script(std::string_view token, std::string_view label, std::string_view version) {
  Json boot = {{"token", std::string(token)}, {"label", std::string(label)}, {"version", std::string(version)}};
  std::string s = "(";
  s += bridge_source();
  // The line feed ends a line comment that may close the bridge's source; without it the closing
  // parenthesis could be swallowed.
  s += "\n)(";
  s += json_write(boot);
  s += ");";
  return s;
}

std::string event_script(std::string_view event, const Json& payload) {
  return "window.__QUORVELLE__&&window.__QUORVELLE__.__event(" + json_write(Json(std::string(event))) + "," +
         json_write(payload) + ");";
}

std::string window_event_script(std::string_view event, const Json& payload) {
  return "window.__QUORVELLE__&&window.__QUORVELLE__.__window(" + json_write(Json(std::string(event))) + "," +
         json_write(payload) + ");";
}

bool render_node_present(std::string_view dev_dri) {
  std::error_code ec;
  // With the error code passed, a folder that is missing or cannot be opened gives an empty range
  // and the answer false rather than an exception.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(dev_dri), ec))
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  return false;
}

bool x11_session(const char* wayland_display, const char* gdk_backend) {
  bool wayland = wayland_display && *wayland_display;
  std::string_view rest = gdk_backend && *gdk_backend ? gdk_backend : "*";
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view backend = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (backend == "x11") return true;
    if (backend == "*") return !wayland;  // GTK's own order: Wayland, when there is one, before X11
    // Only "wayland" with no Wayland display moves on to the next name. For "wayland,x11" the
    // answer is then true without a display, false with one.
    if (backend != "wayland" || wayland) return false;
  }
  return false;
}

std::string bridge_token_new() {
  unsigned char raw[16];
  if (RAND_bytes(raw, sizeof raw) != 1) {
    // Only a broken random source gets here; a token nobody can guess is still required.
    std::fprintf(stderr, "quorvelle: sem fonte de números aleatórios\n");
    std::abort();
  }
  return hex_lower(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

std::string print_output_uri(std::string_view title, const std::string& documents) {
  std::string name;
  for (unsigned char ch : title) {
    if (ch == '/' || ch < 0x20 || ch == 0x7f) {
      // A run of replaced characters leaves one space, and none at the start: "a//b" becomes "a
      // b".
      if (!name.empty() && name.back() != ' ') name += ' ';
    } else {
      name += static_cast<char>(ch);
    }
  }
  auto trim = [&] {
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    size_t lead = name.find_first_not_of(" .");
    name.erase(0, lead == std::string::npos ? name.size() : lead);
  };
  trim();
  if (name.size() > 120) {
    size_t cut = 120;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // a character's start
    name.resize(cut);
    trim();
  }
  if (name.empty()) name = "documento";
  // g_filename_to_uri needs an absolute path; when it fails, as for a relative `documents`, the
  // result is an empty string.
  char* uri = g_filename_to_uri((std::filesystem::path(documents) / (name + ".pdf")).c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace shell
