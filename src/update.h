#pragma once
// Updates: asking the update service for a newer release, downloading its installer with
// progress, verifying its minisign signature against the key of this build, and starting it.
//
// The service answers a JSON manifest: `version`, optional `notes`, and either `platforms`
// (one entry per platform key, each {url, signature}) or top-level `url` and `signature`; the
// page also reads `novidades.todos` and the top-level `seguranca`. The signature is the text of
// a minisign signature file, or its Base64 encoding.
//
// Nothing here touches the database or takes any lock of the system; only the slot of the
// installer kept for the close is shared, under its own mutex.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "lib/app.h"

// The updater's settings. The build fixes them (updater_config); tests make their own.
struct UpdaterConfig {
  // Manifest addresses, requested in order; each may hold the placeholders {{current_version}},
  // {{target}}, {{arch}} and {{bundle_type}}, as written or percent-encoded.
  std::vector<std::string> endpoints;
  // The minisign public key: the Base64 text of a public-key file (152 characters), the file's
  // text itself, or the bare key line.
  std::string pubkey;
  // The releases web page that "github" opens in the default browser.
  std::string releases_page;
  // Plain http is refused everywhere except, when this is true, to a loopback IP literal
  // (127.0.0.0/8, [::1]). Every other request must be https.
  bool loopback_http = false;
};

// The settings compiled into this build. Plain http to a loopback address is allowed only when
// the app runs in test mode; so is the key of QUORVELLE_TEST_UPDATE_PUBKEY, which replaces the
// built-in one only in test mode and while QUORVELLE_UPDATE_URL names a loopback IP literal.
UpdaterConfig updater_config(const App& app);

// What the platform is called in endpoints and in the manifest's `platforms`.
struct UpdatePlatform {
  std::string target;       // operating system and architecture, "linux-x86_64"
  std::string arch;         // "x86_64"
  std::string bundle_type;  // the installer kind packaging marked into the build, or "unknown"
};
UpdatePlatform update_platform();

// `endpoint` with every placeholder replaced, in its written and its percent-encoded form.
std::string update_endpoint_fill(std::string_view endpoint, std::string_view current_version,
                                 const UpdatePlatform& platform);

// Whether release `candidate` is newer than `current` by semantic-version precedence. Both
// must be semantic versions (a leading "v" is allowed); otherwise an error text.
Result<bool> update_version_newer(std::string_view candidate, std::string_view current);

// A newer release the service offers.
struct Release {
  std::string version;               // the manifest's version, formatted as a semantic version
  std::string current;               // the running version
  std::optional<std::string> notes;  // the manifest's `notes` when it is a text
  Json manifest;                     // the whole manifest
  std::string url;                   // the installer's address
  std::string signature;             // its minisign signature, as the manifest carries it
  // How the download fetches and verifies (copied from the configuration of the check).
  std::string pubkey;
  bool loopback_http = false;
};

// Builds the updater from `config` (QUORVELLE_UPDATE_URL, when set to valid Unicode, replaces
// the endpoints) and asks the service for the newest release. Gives none when the service
// answers 204, or a version that is not newer than the running one. Fails with
// "endereço de atualização: <parser text>" for an environment address that does not parse as
// an absolute URL, with the updater's own text when it refuses the address or cannot be built
// (no endpoint, no or malformed key), and with "não deu para procurar atualização: <text>"
// when no endpoint gives a usable manifest with an entry for this platform.
Result<std::optional<Release>> updater_check(const UpdaterConfig& config);

// Checks `bytes` against `signature` (minisign signature text or its Base64) with `pubkey`
// (see UpdaterConfig::pubkey) as minisign does: the key ids must agree, the file signature
// ("Ed", or "ED" over the BLAKE2b-512 hash) must verify, and so must the global signature over
// the trusted comment. Every failure text contains "minisign".
Result<void> minisign_verify(std::string_view pubkey, std::string_view signature, std::string_view bytes);

// Downloads the release's installer. `on_chunk` gets each chunk's length and the length the
// server announced (none when absent or not a whole number). Gives the whole file only after
// its signature verified against the release's key; otherwise an error text (signature
// failures contain "minisign").
Result<std::string> release_download(
    const Release& release, const std::function<void(uint64_t chunk, std::optional<uint64_t> total)>& on_chunk);

// The items of `novidades.todos` for the page: strings only, trimmed of Unicode white space,
// cut to 300 characters, empty ones skipped, at most 20.
std::vector<std::string> update_todos(const Json& manifest);

// `update_check`: {channel "oficial", available null | {version, current, notes, todos,
// seguranca}}. With `probe` true it answers at once without contacting the service.
Result<OJson> update_check(App& app, std::optional<bool> probe);
Result<OJson> update_check_with(const UpdaterConfig& config, std::optional<bool> probe);

// `update_install`. `when` (absent: "agora"):
//   "fechando"  starts the installer kept by "ao-fechar", if its file still exists and still
//               verifies; nothing kept answers null;
//   "github"    opens the releases page with xdg-open; no check, no download;
//   "ao-fechar" checks, downloads (emitting `update-progress` {done, total} per chunk),
//               verifies and writes the installer, and keeps its path for "fechando";
//   any other   the same, then starts the installer at once.
// The installer is written to the temporary folder as "Quorvelle-Setup-<version>.run" through a
// ".part" name. Errors are the user's messages ("nenhuma atualização disponível", the signature
// message, "download da atualização: …", …).
Result<void> update_install(App& app, std::optional<std::string> when);
Result<void> update_install_with(App& app, const UpdaterConfig& config, std::optional<std::string> when);

// Starts the installer at `path` with the single argument "--update" (an argument vector, in a
// session of its own, not waited for), then asks the shell to end the program with status 0
// through `app.exit` (nothing happens without a shell). A failure to start answers
// "não deu para abrir o instalador: <system text>" and the program goes on.
// Requires that `path` holds an installer whose signature verified.
Result<void> installer_run(App& app, const std::string& path);
