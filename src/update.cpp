/*
 * Finds, downloads, verifies and starts newer releases of the program on Linux. A check builds an
 * updater from the configuration and asks its endpoints in turn for a JSON manifest; it yields a
 * Release only when the manifest's version ranks above the running one. That Release carries the
 * address, signature and key the later steps need. Installing downloads into memory, checks the
 * minisign signature, writes a temporary file, verifies it again from disk and renames it. The
 * result is then either started at once or remembered in pending_installer, under pending_lock,
 * until a later call in "fechando" mode takes it out and runs it.
 */
#include "update.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/base64.h"
#include "common/files.h"
#include "common/log.h"
#include "common/net.h"
#include "common/poison.h"
#include "common/transfer.h"
#include "lib/orgs.h"

// POSIX leaves this declaration to the program; spawn_detached passes it on so that children
// inherit the environment.
extern char** environ;

#ifndef QUORVELLE_UPDATE_ENDPOINT
#define QUORVELLE_UPDATE_ENDPOINT ""
#endif
#ifndef QUORVELLE_UPDATE_PUBKEY
#define QUORVELLE_UPDATE_PUBKEY ""
#endif
#ifndef QUORVELLE_RELEASES_PAGE
#define QUORVELLE_RELEASES_PAGE ""
#endif
#ifndef QUORVELLE_BUNDLE_TYPE
#define QUORVELLE_BUNDLE_TYPE ""
#endif

namespace fs = std::filesystem;

namespace {

constexpr std::string_view running_version = QUORVELLE_VERSION;
// 1 MiB, or 1048576 bytes, enforced by on_body while the data arrives.
constexpr size_t max_manifest_bytes = size_t{1} << 20;
// 1 GiB. The whole installer is held in one string until it has been verified and written, so this
// also bounds the memory the download takes.
constexpr size_t max_installer_bytes = size_t{1} << 30;
// The hop counter in http_get starts at 0, so five redirects are followed and a sixth is refused,
// which makes six requests at most.
constexpr int max_redirects = 5;

// Shared by file_verify and update_install_with, so the user reads the same text wherever a check
// fails; the detailed reason goes to the log.
const std::string signature_message =
    "a assinatura da atualização não confere: o arquivo baixado não é o original. Nada foi instalado.";

// Changes only A to Z, whatever the locale, and leaves the bytes of multi-byte UTF-8 characters
// alone.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result is a view into the caller's buffer, which has to outlive it.
std::string_view trim_ascii(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// substr clamps to the length of `s`, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto len = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    // U8_NEXT advances `i` past one sequence and sets `c` negative when that sequence is
    // ill-formed.
    U8_NEXT(p, i, len, c);
    if (c < 0) return false;
  }
  return true;
}

// The search resumes after the inserted text, so a value that itself contains `from` is not
// expanded again and the loop ends. `from` must not be empty: it would match at every position and
// the string would grow without end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// ---------------------------------------------------------------------------------------------
// Addresses: parsed once by curl's URL API; requests go out with the parsed handle.

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// call_once makes concurrent first callers wait until curl's global set-up is complete, so no
// transfer starts halfway through it.
void curl_ready() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<Url> url_parse(const std::string& text) {
  Url u(curl_url(), &curl_url_cleanup);
  if (!u) return fail("sem memória");
  // CURLU_NON_SUPPORT_SCHEME lets curl parse schemes it cannot transfer, so such an address
  // reaches url_allowed and gets its message about https instead of a parser error.
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
  return u;
}

// https anywhere; plain http only to a loopback IP literal, and only when allowed.
Result<void> url_allowed(CURLU* u, bool loopback_http) {
  const std::string scheme = lower_ascii(url_part(u, CURLUPART_SCHEME));
  if (scheme == "https") return {};
  if (scheme == "http" && loopback_http && loopback_literal(url_part(u, CURLUPART_HOST))) return {};
  return fail("o atualizador só aceita endereços https");
}

struct HttpAnswer {
  long status = 0;
  std::string body;  // only the body of a 2xx answer
};

struct HttpRequest {
  // Applied to wanted and dropped bodies separately, afresh for each hop. The default of 0 refuses
  // any body byte, so a caller has to set it.
  size_t max_bytes = 0;
  long timeout_secs = 0;  // 0: no overall limit, a stalled transfer is cut instead
  std::vector<std::string> headers;
  // Runs inside curl_easy_perform, on the calling thread, once for each accepted piece of a 2xx
  // body. `total` is empty when no usable Content-Length came with the answer.
  std::function<void(uint64_t chunk, std::optional<uint64_t> total)> on_chunk;
};

// State of a single hop, handed to curl's callbacks as a raw pointer, so it must stay in place
// until curl_easy_perform returns. `easy` is there so that on_body can ask for the status.
struct Transfer {
  CURL* easy = nullptr;
  const HttpRequest* request = nullptr;
  std::string body;
  std::optional<uint64_t> total;
  uint64_t kept = 0, skipped = 0;
  bool too_big = false;
};

std::optional<uint64_t> whole_number(std::string_view s) {
  s = trim_ascii(s);
  // UINT64_MAX has 20 digits, so a longer text is refused even if it only has leading zeros.
  if (s.empty() || s.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // This is v * 10 + d > UINT64_MAX rearranged so that it cannot overflow itself. For
    // 18446744073709551615 the last step has v = 1844674407370955161 and d = 5, the limit is that
    // same value and the number passes; with a final 6 the limit drops to 1844674407370955160 and
    // it is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// curl calls this once per header line, status lines included. Returning anything other than the
// full size would abort the transfer, so lines of no interest are still reported as consumed.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (starts_with(line, "HTTP/")) {
    t->total.reset();  // a new answer (an interim 1xx, or the next hop)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Header names are case-insensitive, hence the lowering. The value still carries its leading
    // space and line ending, as in " 1024\r\n", which whole_number trims. An unreadable length
    // leaves `total` empty rather than failing the request.
    if (lower_ascii(trim_ascii(line.substr(0, colon))) == "content-length")
      t->total = whole_number(line.substr(colon + 1));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  long status = 0;
  // The status line has been parsed before any body byte is delivered, so this already tells
  // whether the bytes belong to a 2xx answer.
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  const bool wanted = status >= 200 && status <= 299;
  uint64_t& received = wanted ? t->kept : t->skipped;
  // Checked before anything is appended, so `body` never grows past the limit; exactly max_bytes
  // is still accepted. Returning 0 makes curl stop with a write error, and too_big lets http_get
  // report the real cause.
  if (received + n > t->request->max_bytes) {
    t->too_big = true;
    return 0;
  }
  received += n;
  if (!wanted) return n;  // the body of a redirect or an error is read and dropped
  t->body.append(data, n);
  if (t->request->on_chunk) t->request->on_chunk(n, t->total);
  return n;
}

// One GET. Redirects are followed only to the same scheme, host and port; every other answer
// is given back with its status.
Result<HttpAnswer> http_get(Url url, bool loopback_http, const HttpRequest& request) {
  curl_ready();
  // The origin is taken from the first address, and each redirect is compared with it rather than
  // with the previous hop. CURLU_DEFAULT_PORT fills in the scheme's port, so an https address
  // without a port equals the same one written with 443.
  const std::string host = lower_ascii(url_part(url.get(), CURLUPART_HOST));
  const std::string port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const std::string scheme = lower_ascii(url_part(url.get(), CURLUPART_SCHEME));
  for (int hop = 0;; ++hop) {
    TRY(url_allowed(url.get(), loopback_http));
    // A new handle for each hop, so options, header state and counters of the previous answer do
    // not carry over.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) return fail("não deu para preparar a conexão");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    for (const auto& h : request.headers) {
      curl_slist* next = curl_slist_append(headers.get(), h.c_str());
      if (!next) return fail("sem memória");
      // curl_slist_append returns the same head for a list that is not empty. Without the release,
      // reset would free the very list it is about to hold. When the append fails, the old list is
      // still owned here and gets freed.
      headers.release();
      headers.reset(next);
    }
    char errbuf[CURL_ERROR_SIZE] = {};
    Transfer t;
    t.easy = easy.get();
    t.request = &request;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_CURLU, url.get());
    // Holds curl to the scheme that url_allowed has just accepted.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, scheme == "http" ? "http" : "https");
    // Redirects are handled by this loop, so each target passes the origin comparison and
    // url_allowed before a request goes out to it.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which does not mix well with a program that
    // runs several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
    if (request.timeout_secs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT, request.timeout_secs);
    // Less than 1 byte per second for 60 seconds ends the transfer. With timeout_secs at 0 this is
    // what stops a stalled download.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Quorvelle/" QUORVELLE_VERSION);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (scheme == "http") curl_easy_setopt(e, CURLOPT_NOPROXY, "*");  // loopback only, see url_allowed

    CURLcode rc = curl_easy_perform(e);
    // Tested before `rc`, because a transfer cut by on_body also ends in an error, and that one
    // would only speak of a failed write.
    if (t.too_big) return fail("a resposta passa do tamanho máximo de " + std::to_string(request.max_bytes) + " bytes");
    if (rc != CURLE_OK) return fail(transfer_failure_text(rc, url_where(url.get()), errbuf));
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    // Since curl does not follow redirects itself, it gives here the absolute address it would
    // have gone to. The text belongs to the easy handle, so it has to be parsed before this
    // iteration ends. A 3xx without a target, such as 304, goes back to the caller as an ordinary
    // answer.
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
    if (status < 300 || status > 399 || !location) return HttpAnswer{status, std::move(t.body)};

    if (hop >= max_redirects) return fail("redirecionamentos demais");
    auto next = url_parse(location);
    if (!next) return fail("redirecionamento para um endereço inválido: " + next.error());
    if (lower_ascii(url_part(next->get(), CURLUPART_SCHEME)) != scheme ||
        lower_ascii(url_part(next->get(), CURLUPART_HOST)) != host ||
        url_part(next->get(), CURLUPART_PORT, CURLU_DEFAULT_PORT) != port)
      return fail("o servidor redirecionou para outro servidor");
    url = std::move(*next);
  }
}

// ---------------------------------------------------------------------------------------------
// Semantic versions.

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  // The dot-separated pre-release identifiers in order: "1.2.0-beta.2" gives "beta" and "2". Empty
  // for a final release.
  std::vector<std::string> pre;
  std::string build;
};

// Sets no limit on length, so a number accepted here may be too large for uint64_t; semver_compare
// therefore compares such identifiers as text.
bool numeric_id(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ident_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Returns at least one element: an empty text gives one empty piece and "a..b" gives "a", "" and
// "b". The callers rely on those empty pieces to reject stray separators. The pieces are views
// into the caller's buffer.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (size_t at;;) {
    at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

Result<SemVer> semver_parse(std::string_view text) {
  const Err bad = fail("versão inválida: \"" + text_in_message(text) + "\"");
  std::string_view s = text;
  if (starts_with(s, "v")) s.remove_prefix(1);
  SemVer v;
  // The build part is cut off first because it may contain hyphens, then the pre-release at the
  // first hyphen because later ones may belong to it. "v1.4.0-rc.1+x-7" gives build "x-7",
  // pre-release "rc" and "1", and core 1.4.0.
  if (auto plus = s.find('+'); plus != std::string_view::npos) {
    for (auto id : split(s.substr(plus + 1), '.'))
      if (!ident_chars(id)) return bad;
    v.build = std::string(s.substr(plus + 1));
    s = s.substr(0, plus);
  }
  if (auto dash = s.find('-'); dash != std::string_view::npos) {
    for (auto id : split(s.substr(dash + 1), '.')) {
      // Only purely numeric identifiers are barred from a leading zero: "rc.01" is refused, while
      // "rc.0" and "rc.0a" pass. The length comparison in semver_compare depends on this.
      if (!ident_chars(id) || (numeric_id(id) && id.size() > 1 && id[0] == '0')) return bad;
      v.pre.emplace_back(id);
    }
    s = s.substr(0, dash);
  }
  auto core = split(s, '.');
  if (core.size() != 3) return bad;
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (size_t i = 0; i < 3; ++i) {
    // The same rule for the core, so "1.02.0" is refused. A number too large for uint64_t fails
    // just below, in whole_number.
    if (!numeric_id(core[i]) || (core[i].size() > 1 && core[i][0] == '0')) return bad;
    auto n = whole_number(core[i]);
    if (!n) return bad;
    *parts[i] = *n;
  }
  return v;
}

// Writes the canonical form, without a leading "v". A parsed version can only yield digits, ASCII
// letters, hyphens, dots and a plus, so no slash reaches the file name that update_install_with
// builds from it.
std::string semver_text(const SemVer& v) {
  std::string s = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  for (size_t i = 0; i < v.pre.size(); ++i) s += (i == 0 ? "-" : ".") + v.pre[i];
  if (!v.build.empty()) s += "+" + v.build;
  return s;
}

// Precedence: negative, zero or positive as a < b, a == b, a > b; build metadata is ignored.
int semver_compare(const SemVer& a, const SemVer& b) {
  auto core_a = std::tie(a.major, a.minor, a.patch);
  auto core_b = std::tie(b.major, b.minor, b.patch);
  if (core_a != core_b) return core_a < core_b ? -1 : 1;
  // With equal cores, a version without a pre-release part ranks above one that has it: 1.4.0-rc.1
  // comes before 1.4.0.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const auto &x = a.pre[i], &y = b.pre[i];
    const bool nx = numeric_id(x), ny = numeric_id(y);
    if (nx && ny) {
      // Without leading zeros the longer number is the larger one, so "10" beats "9"; at equal
      // length, text order is numeric order. This holds for numbers of any size.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
    } else if (nx != ny) {
      // A numeric identifier ranks below one with letters, so 1.0.0-1 comes before 1.0.0-alpha.
      return nx ? -1 : 1;
    } else if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  // All shared identifiers are equal here, so the version with more of them ranks higher: "rc"
  // comes before "rc.1".
  if (a.pre.size() == b.pre.size()) return 0;
  return a.pre.size() < b.pre.size() ? -1 : 1;
}

// ---------------------------------------------------------------------------------------------
// Minisign.

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
// The trailing space is part of the prefix. sig_parse cuts off exactly this many characters, and
// what remains is covered by the second signature, so the length matters to the byte.
constexpr std::string_view trusted_prefix = "trusted comment: ";

struct MinisignKey {
  unsigned char key_id[8];
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
};

// The signature line decodes to 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the
// signature. global_sig covers that signature followed by the trusted comment, not the file.
struct MinisignSig {
  unsigned char alg[2];
  unsigned char key_id[8];
  unsigned char sig[crypto_sign_BYTES];
  std::string trusted_comment;
  unsigned char global_sig[crypto_sign_BYTES];
};

Result<void> sodium_ready() {
  // sodium_init returns 1 when the library is already initialised, so only a negative value is a
  // failure. The static runs it once, even with concurrent callers, and a failure is remembered
  // for later calls.
  static const int status = sodium_init();
  if (status < 0) return fail("minisign: libsodium não iniciou");
  return {};
}

// Trailing empty lines are dropped so that a final newline does not upset the exact line counts in
// key_parse and sig_parse; empty lines in the middle are kept. The results are views into `text`.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines = split(text, '\n');
  for (auto& l : lines)
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

Result<MinisignKey> key_from_bytes(std::string_view raw) {
  // The exact length, 42 bytes, is settled first, so the reads and copies below stay within `raw`.
  if (raw.size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES) return fail("chave pública minisign com tamanho inválido");
  if (raw.substr(0, 2) != "Ed") return fail("chave pública minisign de algoritmo desconhecido");
  MinisignKey k{};
  std::memcpy(k.key_id, raw.data() + 2, 8);
  std::memcpy(k.pk, raw.data() + 10, sizeof k.pk);
  return k;
}

// Accepts three forms: the text of a minisign key file, the Base64 of that whole text, or the bare
// key line. The last two both decode as Base64, and the decoded bytes tell them apart by whether
// they begin with the comment.
Result<MinisignKey> key_parse(std::string_view text) {
  text = trim_ascii(text);
  if (text.empty()) return fail("o atualizador não tem chave pública minisign configurada");
  std::string file;
  if (starts_with(text, "untrusted comment:")) {
    file = std::string(text);
  } else {
    auto raw = base64_decode(text);
    if (!raw) return fail("chave pública minisign inválida: não é Base64");
    if (!starts_with(*raw, "untrusted comment:")) return key_from_bytes(*raw);  // the bare key line
    file = std::move(*raw);
  }
  // The lines are views into `file`, which is why it is declared outside the branches above.
  auto lines = text_lines(file);
  if (lines.size() != 2 || !starts_with(lines[0], untrusted_prefix))
    return fail("chave pública minisign inválida: esperava um comentário e uma linha de chave");
  auto raw = base64_decode(trim_ascii(lines[1]));
  if (!raw) return fail("chave pública minisign inválida: a linha da chave não é Base64");
  return key_from_bytes(*raw);
}

// Takes the four-line signature text or its Base64. There is no bare-line form as for keys, since
// the trusted comment and its own signature are needed as well.
Result<MinisignSig> sig_parse(std::string_view text) {
  text = trim_ascii(text);
  std::string file;
  if (starts_with(text, "untrusted comment:")) {
    file = std::string(text);
  } else {
    auto raw = base64_decode(text);
    if (!raw) return fail("assinatura minisign inválida: não é Base64");
    file = std::move(*raw);
  }
  auto lines = text_lines(file);
  if (lines.size() != 4 || !starts_with(lines[0], untrusted_prefix) || !starts_with(lines[2], trusted_prefix))
    return fail("assinatura minisign inválida: formato desconhecido");
  auto sig = base64_decode(trim_ascii(lines[1]));
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES)
    return fail("assinatura minisign inválida: linha da assinatura malformada");
  auto global = base64_decode(trim_ascii(lines[3]));
  if (!global || global->size() != crypto_sign_BYTES)
    return fail("assinatura minisign inválida: assinatura do comentário malformada");
  MinisignSig s{};
  std::memcpy(s.alg, sig->data(), 2);
  std::memcpy(s.key_id, sig->data() + 2, 8);
  std::memcpy(s.sig, sig->data() + 10, sizeof s.sig);
  // Kept as written, with no trimming of spaces, because verify_with checks a signature over these
  // exact bytes.
  s.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  std::memcpy(s.global_sig, global->data(), sizeof s.global_sig);
  return s;
}

// Succeeds only if both signatures verify: the one over the file and the one over the trusted
// comment. The key id comparison comes first and merely gives a clearer message when the wrong key
// is in use.
Result<void> verify_with(const MinisignKey& key, const MinisignSig& sig, std::string_view bytes) {
  TRY(sodium_ready());
  if (std::memcmp(key.key_id, sig.key_id, sizeof key.key_id) != 0)
    return fail("a assinatura minisign foi feita com outra chave");
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int bad;
  // The tag differs only in case. "ED" means the signature was made over the 64-byte BLAKE2b hash
  // of the file, "Ed" over the file's own bytes; verifying one as the other would fail.
  if (std::memcmp(sig.alg, "ED", 2) == 0) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, data, bytes.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(sig.sig, hash, sizeof hash, key.pk);
  } else if (std::memcmp(sig.alg, "Ed", 2) == 0) {
    bad = crypto_sign_verify_detached(sig.sig, data, bytes.size(), key.pk);
  } else {
    return fail("assinatura minisign de algoritmo desconhecido");
  }
  if (bad) return fail("a assinatura minisign não confere com o arquivo");
  // The signed message is the 64 signature bytes followed by the comment, which ties the comment
  // to this signature and so to this file.
  std::string global(reinterpret_cast<const char*>(sig.sig), sizeof sig.sig);
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_sig, reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                  key.pk) != 0)
    return fail("o comentário confiável da assinatura minisign não confere");
  return {};
}

// ---------------------------------------------------------------------------------------------
// The updater: a builder holding the configuration, then a built updater that checks.

struct UpdaterBuilder {
  std::vector<std::string> configured;  // endpoint texts from the configuration
  // Once set, it takes the place of `configured` completely; the two lists are not merged.
  std::optional<std::vector<Url>> replaced;
  std::string pubkey;
  bool loopback_http = false;
};

struct Updater {
  std::vector<Url> endpoints;
  std::string pubkey;
  bool loopback_http = false;
};

// Uses the builder's loopback_http, so that field must be set beforehand. If one address is
// refused, the builder stays as it was.
Result<void> builder_set_endpoints(UpdaterBuilder& b, std::vector<Url> endpoints) {
  for (const auto& u : endpoints) TRY(url_allowed(u.get(), b.loopback_http));
  b.replaced = std::move(endpoints);
  return {};
}

Result<Updater> builder_build(UpdaterBuilder b) {
  Updater up;
  up.loopback_http = b.loopback_http;
  if (b.replaced) {
    up.endpoints = std::move(*b.replaced);
  } else {
    for (const auto& text : b.configured) {
      auto u = url_parse(text);
      if (!u) return fail("endereço de atualização inválido na configuração: " + u.error());
      TRY(url_allowed(u->get(), b.loopback_http));
      up.endpoints.push_back(std::move(*u));
    }
  }
  if (up.endpoints.empty()) return fail("o atualizador não tem endereço configurado");
  // Parsed only so that a bad key fails before any request is made. The text itself is what goes
  // on, because each Release carries its key in that form.
  auto key = key_parse(b.pubkey);
  if (!key) return std::move(key).take_error();
  up.pubkey = std::move(b.pubkey);
  return up;
}

// Returns a handle of its own in both cases, since http_get consumes the one it is given while the
// updater keeps its endpoint.
Result<Url> endpoint_for_request(CURLU* endpoint) {
  const std::string written = url_part(endpoint, CURLUPART_URL);
  const std::string filled = update_endpoint_fill(written, running_version, update_platform());
  if (filled == written) {
    Url same(curl_url_dup(endpoint), &curl_url_cleanup);
    if (!same) return fail("sem memória");
    return same;
  }
  auto u = url_parse(filled);
  if (!u) return fail("endereço de atualização inválido: " + u.error());
  return u;
}

// The pointer refers into `object` and is valid only while that value lives unchanged. Null covers
// a missing member, one that is not a string, and a value that is not an object.
const Json* text_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

// The first of this platform's keys whose entry has both `url` and `signature`.
Result<std::pair<std::string, std::string>> platform_entry(const Json& manifest) {
  const UpdatePlatform p = update_platform();
  auto entry_of = [](const Json& e) -> std::optional<std::pair<std::string, std::string>> {
    const Json* url = text_member(e, "url");
    const Json* sig = text_member(e, "signature");
    if (!url || !sig) return std::nullopt;
    return std::make_pair(url->get<std::string>(), sig->get<std::string>());
  };
  // A manifest with `platforms` is searched only there; without it, the manifest itself serves as
  // the entry. The more specific key comes first: with bundle type "deb" on x86_64 that is
  // "linux-x86_64-deb", then "linux-x86_64". An entry lacking either member is passed over for the
  // next key.
  if (auto it = manifest.find("platforms"); it != manifest.end()) {
    if (!it->is_object()) return fail("o manifesto traz `platforms` que não é um objeto");
    std::vector<std::string> keys;
    if (p.bundle_type != "unknown") keys.push_back(p.target + "-" + p.bundle_type);
    keys.push_back(p.target);
    for (const auto& k : keys)
      if (auto e = it->find(k); e != it->end())
        if (auto found = entry_of(*e)) return *found;
  } else if (auto found = entry_of(manifest)) {
    return *found;
  }
  return fail("o manifesto não traz instalador para " + p.target);
}

// Has three outcomes: an error, an empty optional when there is nothing newer, or a filled
// Release. updater_ask moves on to another endpoint only for the first.
Result<std::optional<Release>> check_endpoint(const Updater& up, CURLU* endpoint) {
  auto url = endpoint_for_request(endpoint);
  if (!url) return std::move(url).take_error();
  HttpRequest req;
  req.max_bytes = max_manifest_bytes;
  req.timeout_secs = 60;
  req.headers = {"Accept: application/json"};
  auto answer = http_get(std::move(*url), up.loopback_http, req);
  if (!answer) return std::move(answer).take_error();
  // 204 has no body, so it has to be handled before the JSON parsing, where an empty text would be
  // an error.
  if (answer->status == 204) return std::optional<Release>{};
  if (answer->status < 200 || answer->status > 299)
    return fail("o serviço de atualização respondeu com o status HTTP " + std::to_string(answer->status));
  auto manifest = json_parse(answer->body);
  if (!manifest) return fail("o manifesto de atualização não é JSON válido: " + manifest.error());
  if (!manifest->is_object()) return fail("o manifesto de atualização não é um objeto JSON");
  const Json* version = text_member(*manifest, "version");
  if (!version) return fail("o manifesto de atualização não traz `version`");
  auto release_v = semver_parse(version->get<std::string>());
  if (!release_v) return std::move(release_v).take_error();
  auto current_v = semver_parse(running_version);
  if (!current_v) return std::move(current_v).take_error();
  // Tested before platform_entry, so a program that is up to date does not fail over a manifest
  // without its platform. Build metadata does not count: 1.4.0+2 is not newer than 1.4.0.
  if (semver_compare(*release_v, *current_v) <= 0) return std::optional<Release>{};
  auto entry = platform_entry(*manifest);
  if (!entry) return std::move(entry).take_error();

  Release r;
  r.version = semver_text(*release_v);
  r.current = std::string(running_version);
  if (const Json* notes = text_member(*manifest, "notes")) r.notes = notes->get<std::string>();
  // Moved only after the last read, as `version` and `notes` point into it. update_check_with
  // takes further members from it later.
  r.manifest = std::move(*manifest);
  r.url = std::move(entry->first);
  r.signature = std::move(entry->second);
  r.pubkey = up.pubkey;
  r.loopback_http = up.loopback_http;
  return std::optional<Release>(std::move(r));
}

// The first endpoint that answers decides, even if it says there is nothing newer. Only the last
// error is reported, and builder_build guarantees at least one endpoint.
Result<std::optional<Release>> updater_ask(const Updater& up) {
  std::string last_error;
  for (const auto& endpoint : up.endpoints) {
    auto r = check_endpoint(up, endpoint.get());
    if (r) return r;
    last_error = r.error();
  }
  return fail(last_error);
}

// ---------------------------------------------------------------------------------------------
// Files and processes.

Result<std::string> file_read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::strerror(errno));
  std::ostringstream out;
  out << in.rdbuf();
  // Only `in` is tested: an empty file sets the failure bit on `out` although it was read
  // correctly, and gives an empty string.
  if (in.bad()) return fail(std::strerror(errno));
  return out.str();
}

// Writes `bytes` to a fresh file at `path` (owner-only, executable), flushed to disk.
Result<void> file_write_flushed(const fs::path& path, std::string_view bytes) {
  // The old file is removed so that O_EXCL can insist on creating a new one. If something appears
  // under the name in between, the open fails instead of writing into it.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(std::strerror(errno));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return fail(std::strerror(errno));
  // Takes the error code as an argument because close and unlink may overwrite errno.
  auto failed = [&](int err) {
    ::close(fd);
    ::unlink(path.c_str());
    return fail(std::strerror(err));
  };
  if (const int err = fd_write_all(fd, bytes); err != 0) return failed(err);
  // fchmod gives the exact mode whatever the umask removed at creation. The fsync puts the content
  // on disk before the caller renames the file to its final name.
  if (::fchmod(fd, 0700) != 0 || ::fsync(fd) != 0) return failed(errno);
  // close can report a delayed write error, so the file is discarded then too. The descriptor is
  // not closed a second time, hence the separate path.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(path.c_str());
    return fail(std::strerror(err));
  }
  return {};
}

// A rename survives a crash only once the directory entry is on disk. This is best effort:
// failures are ignored, since the file itself is already complete.
void folder_flush(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Verifies the file at `path` as it is on disk; the text is the user's signature message.
Result<void> file_verify(const fs::path& path, std::string_view signature, std::string_view pubkey) {
  // An unreadable file gives the user the same message as a bad signature.
  auto bytes = file_read(path);
  if (!bytes) return fail(signature_message);
  if (auto ok = minisign_verify(pubkey, signature, *bytes); !ok) {
    logger("app_lib")->warn("instalador guardado não confere: {}", ok.error());
    return fail(signature_message);
  }
  return {};
}

// Starts `program` with `args` in a session of its own, descriptors above 2 closed and the usual
// signals at their defaults; a detached thread reaps it. Returns 0 or the errno of the failure.
int spawn_detached(const std::string& program, const std::vector<std::string>& args, bool search_path) {
  // The pointers refer to `program` and `args`, which stay alive until the spawn call has
  // returned; the list must end in a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = posix_spawn_file_actions_init(&actions)) return rc;
  if (int rc = posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&actions);
    return rc;
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec and a blocked mask is inherited, so without this the
  // child could start deaf to the signals this program ignores or blocks.
  for (int s : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The mask and defaults above take effect only through these flags. A session of its own
  // detaches the child from this program's terminal, so it can go on after the program closes.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // The PATH search is for commands such as xdg-open; the installer is started from its exact
  // path.
  int rc = search_path ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                       : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  try {
    // The child has to be waited for or it would remain a zombie, and waiting here would block the
    // caller. The pid is captured by value because this function returns before the thread is
    // done.
    std::thread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the reaper: the child stays a zombie until the program ends.
  }
  return 0;
}

// The installer kept by "ao-fechar" for the close, with what verifies it again before it runs.
struct KeptInstaller {
  std::string path;
  std::string signature;
  std::string pubkey;
};
// Callers test poisoned() on the guard before they touch pending_installer.
PoisonMutex pending_lock;
// Set by an "ao-fechar" install once its file is written and verified, replacing any earlier one,
// and emptied by "fechando".
std::optional<KeptInstaller> pending_installer;  // guarded by pending_lock

OJson status_record(const std::optional<OJson>& available) {
  OJson s = OJson::object();
  s["channel"] = "oficial";
  s["available"] = available ? *available : OJson(nullptr);
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

UpdaterConfig updater_config(const App& app) {
  UpdaterConfig c;
  if (std::string_view(QUORVELLE_UPDATE_ENDPOINT).size() > 0) c.endpoints.push_back(QUORVELLE_UPDATE_ENDPOINT);
  c.pubkey = QUORVELLE_UPDATE_PUBKEY;
  c.releases_page = QUORVELLE_RELEASES_PAGE;
  c.loopback_http = app.mode && app.mode->test;
  // Browser tests sign their fake releases with a key of their own. It counts only in test mode
  // and only while the update address is on this computer, so it can never vouch for a release
  // fetched from elsewhere.
  if (c.loopback_http) {
    const char* key = std::getenv("QUORVELLE_TEST_UPDATE_PUBKEY");
    const char* at = std::getenv("QUORVELLE_UPDATE_URL");
    // Both variables are needed: a key without an update address, or with one that does not parse
    // to a loopback literal, leaves the built-in key in force.
    if (key && *key && at && valid_utf8(at)) {
      auto url = url_parse(at);
      if (url && loopback_literal(url_part(url->get(), CURLUPART_HOST))) c.pubkey = key;
    }
  }
  return c;
}

// The architecture is fixed at compile time, so it describes the build and not the machine: a
// 32-bit x86 build on a 64-bit system still reports "i686".
UpdatePlatform update_platform() {
#if defined(__x86_64__)
  const char* arch = "x86_64";
#elif defined(__aarch64__)
  const char* arch = "aarch64";
#elif defined(__i386__)
  const char* arch = "i686";
#elif defined(__arm__)
  const char* arch = "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  const char* arch = "riscv64";
#else
  const char* arch = "unknown";
#endif
  std::string bundle = QUORVELLE_BUNDLE_TYPE;
  return UpdatePlatform{std::string("linux-") + arch, arch, bundle.empty() ? "unknown" : bundle};
}

std::string update_endpoint_fill(std::string_view endpoint, std::string_view current_version,
                                 const UpdatePlatform& platform) {
  std::string s(endpoint);
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", current_version},
      {"target", platform.target},
      {"arch", platform.arch},
      {"bundle_type", platform.bundle_type},
  };
  // Placeholders are recognised with plain braces or with braces percent-encoded in the URL. For
  // version 1.4.0 on x86_64, "/{{target}}/{{current_version}}" becomes "/linux-x86_64/1.4.0". An
  // unknown name stays as it is.
  for (const auto& [name, value] : values) {
    replace_all(s, "{{" + std::string(name) + "}}", value);
    replace_all(s, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  return s;
}

Result<bool> update_version_newer(std::string_view candidate, std::string_view current) {
  auto a = semver_parse(candidate);
  if (!a) return std::move(a).take_error();
  auto b = semver_parse(current);
  if (!b) return std::move(b).take_error();
  return semver_compare(*a, *b) > 0;
}

Result<std::optional<Release>> updater_check(const UpdaterConfig& config) {
  UpdaterBuilder builder{config.endpoints, std::nullopt, config.pubkey, config.loopback_http};
  // This address replaces all the configured endpoints, while the key still comes from `config`. A
  // value that is not valid UTF-8 is treated as if the variable were unset.
  if (const char* env = std::getenv("QUORVELLE_UPDATE_URL"); env && valid_utf8(env)) {
    auto url = url_parse(env);
    if (!url) return fail("endereço de atualização: " + url.error());
    std::vector<Url> only;
    only.push_back(std::move(*url));
    TRY(builder_set_endpoints(builder, std::move(only)));
  }
  auto updater = builder_build(std::move(builder));
  if (!updater) return std::move(updater).take_error();
  auto release = updater_ask(*updater);
  if (!release) return fail("não deu para procurar atualização: " + release.error());
  return release;
}

Result<void> minisign_verify(std::string_view pubkey, std::string_view signature, std::string_view bytes) {
  auto key = key_parse(pubkey);
  if (!key) return std::move(key).take_error();
  auto sig = sig_parse(signature);
  if (!sig) return std::move(sig).take_error();
  return verify_with(*key, *sig, bytes);
}

Result<std::string> release_download(
    const Release& release, const std::function<void(uint64_t chunk, std::optional<uint64_t> total)>& on_chunk) {
  // The signature and key are read before any byte is fetched: a malformed one costs no download.
  auto key = key_parse(release.pubkey);
  if (!key) return std::move(key).take_error();
  auto sig = sig_parse(release.signature);
  if (!sig) return std::move(sig).take_error();
  auto url = url_parse(release.url);
  if (!url) return fail("endereço do instalador inválido: " + url.error());
  HttpRequest req;
  req.max_bytes = max_installer_bytes;
  // timeout_secs stays at 0, so a large download on a slow line may take as long as it needs while
  // data keeps coming.
  req.on_chunk = on_chunk;
  auto answer = http_get(std::move(*url), release.loopback_http, req);
  if (!answer) return std::move(answer).take_error();
  if (answer->status < 200 || answer->status > 299)
    return fail("o servidor respondeu com o status HTTP " + std::to_string(answer->status));
  // Bytes are handed out only after both signatures verify. By then the progress callback may
  // already have reported the full size, so a complete progress does not mean success.
  TRY(verify_with(*key, *sig, answer->body));
  return std::move(answer->body);
}

// Any unexpected shape gives an empty list instead of an error, so malformed notes do not hide an
// update. At most 20 items come back.
std::vector<std::string> update_todos(const Json& manifest) {
  std::vector<std::string> items;
  if (!manifest.is_object()) return items;
  auto novidades = manifest.find("novidades");
  if (novidades == manifest.end() || !novidades->is_object()) return items;
  auto todos = novidades->find("todos");
  if (todos == novidades->end() || !todos->is_array()) return items;
  for (const auto& element : *todos) {
    if (!element.is_string()) continue;
    std::string item = trim_unicode_space(element.get_ref<const std::string&>());
    const auto* p = reinterpret_cast<const uint8_t*>(item.data());
    const auto len = static_cast<int32_t>(item.size());
    int32_t at = 0;
    // Steps over whole code points, so the cut never splits a UTF-8 sequence: 300 times "ç" is
    // kept as 600 bytes.
    for (int chars = 0; at < len && chars < 300; ++chars) U8_FWD_1(p, at, len);
    item.resize(static_cast<size_t>(at));
    // Texts that were only white space are skipped and do not count towards the 20.
    if (item.empty()) continue;
    items.push_back(std::move(item));
    if (items.size() == 20) break;
  }
  return items;
}

Result<OJson> update_check(App& app, std::optional<bool> probe) {
  // A probe answers without touching the network. update_check_with repeats the test for callers
  // that come to it directly.
  if (probe.value_or(false)) return status_record(std::nullopt);
  return update_check_with(updater_config(app), probe);
}

Result<OJson> update_check_with(const UpdaterConfig& config, std::optional<bool> probe) {
  if (probe.value_or(false)) return status_record(std::nullopt);
  auto found = updater_check(config);
  if (!found) return std::move(found).take_error();
  if (!*found) return status_record(std::nullopt);
  const Release& r = **found;
  OJson a = OJson::object();
  a["version"] = r.version;
  a["current"] = r.current;
  a["notes"] = r.notes ? OJson(*r.notes) : OJson(nullptr);
  a["todos"] = update_todos(r.manifest);
  auto seguranca = r.manifest.find("seguranca");
  // A missing or non-boolean member counts as false; the earlier conditions also keep get<bool>
  // from running on another type.
  a["seguranca"] = seguranca != r.manifest.end() && seguranca->is_boolean() && seguranca->get<bool>();
  return status_record(a);
}

Result<void> update_install(App& app, std::optional<std::string> when) {
  return update_install_with(app, updater_config(app), std::move(when));
}

// Without `when` the mode is "agora": download, verify and run. "ao-fechar" does the same but
// keeps the installer instead of running it, "fechando" runs the kept one and "github" opens the
// releases page. Any other text behaves like "agora".
Result<void> update_install_with(App& app, const UpdaterConfig& config, std::optional<std::string> when) {
  const std::string mode = when.value_or("agora");

  if (mode == "fechando") {
    std::optional<KeptInstaller> kept;
    {
      auto guard = pending_lock.lock();
      if (guard.poisoned()) return fail("atualização indisponível");
      // Taking the value out under the lock means a second "fechando" call finds nothing and the
      // installer is not started twice. The lock is released before the file is read and run.
      kept.swap(pending_installer);
    }
    if (!kept) return {};
    struct stat st;
    // A kept file that has since vanished from the temporary folder counts as nothing to install,
    // so closing goes on without an error.
    if (::stat(kept->path.c_str(), &st) != 0) return {};
    // The file was verified when it was written, but it has lain in the temporary folder since, so
    // it is checked again right before it runs.
    TRY(file_verify(kept->path, kept->signature, kept->pubkey));
    return installer_run(app, kept->path);
  }

  if (mode == "github") {
    if (int err = spawn_detached("xdg-open", {config.releases_page}, true))
      return fail("não deu para abrir o navegador: " + std::string(std::strerror(err)));
    return {};
  }

  auto found = updater_check(config);
  if (!found) return std::move(found).take_error();
  if (!*found) return fail("nenhuma atualização disponível");
  const Release& release = **found;

  uint64_t done = 0;
  auto progress = [&app, &done](uint64_t chunk, std::optional<uint64_t> total) {
    done += chunk;
    if (!app.emit) return;
    Json payload = Json::object();
    payload["done"] = done;
    // 0 tells the page that the total size is unknown.
    payload["total"] = total.value_or(0);
    try {
      app.emit("update-progress", payload);
    } catch (...) {
      // A page that cannot hear the progress does not stop the download.
    }
  };
  auto bytes = release_download(release, progress);
  if (!bytes) {
    const std::string text = lower_ascii(bytes.error());
    // Verification failures are told from network ones by their wording. The messages of
    // key_parse, sig_parse and verify_with all contain "minisign"; rewording them would turn this
    // into a plain download error for the user.
    if (text.find("signature") != std::string::npos || text.find("minisign") != std::string::npos) {
      logger("app_lib")->warn("atualização {} recusada: {}", release.version, bytes.error());
      return fail(signature_message);
    }
    return fail("download da atualização: " + bytes.error());
  }

  std::error_code ec;
  const fs::path dir = fs::temp_directory_path(ec);
  if (ec) return fail(ec.message());
  const fs::path path = dir / ("Quorvelle-Setup-" + release.version + ".run");
  fs::path part = path;
  // Written beside the target, so the rename stays within one file system and the final name
  // appears in one step.
  part += ".part";
  TRY(file_write_flushed(part, *bytes));
  // Reads the file back, so what is checked is what was stored and not just the bytes in memory.
  // The final name is given only after this succeeds.
  if (auto ok = file_verify(part, release.signature, release.pubkey); !ok) {
    ::unlink(part.c_str());
    return ok;
  }
  if (::rename(part.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(part.c_str());
    return fail(std::strerror(err));
  }
  folder_flush(dir);
  logger("app_lib")->info("instalador da versão {} gravado e conferido", release.version);

  if (mode == "ao-fechar") {
    auto guard = pending_lock.lock();
    if (guard.poisoned()) return fail("atualização indisponível");
    // The signature and key are kept along with the path, as the later "fechando" call has no
    // Release to take them from.
    pending_installer = KeptInstaller{path.string(), release.signature, release.pubkey};
    return {};
  }
  return installer_run(app, path.string());
}

// The program is asked to exit only once the installer has started, so a failed launch leaves it
// running and returns the error to the caller.
Result<void> installer_run(App& app, const std::string& path) {
  if (int err = spawn_detached(path, {"--update"}, false))
    return fail("não deu para abrir o instalador: " + std::string(std::strerror(err)));
  logger("app_lib")->info("instalador iniciado; o programa vai fechar");
  if (app.exit) app.exit(0);
  return {};
}
