#pragma once
// The names of the system's components as the user reads them in messages. Texts that name a
// Windows component keep every other word and name the Linux one from this table, so that every
// message says it the same way.
#include <string_view>

namespace platform::names {

// Where secrets are kept: the Secret Service keyring of the user's session ("no chaveiro do
// sistema", "guardada no chaveiro do sistema").
inline constexpr std::string_view vault = "chaveiro do sistema";

// One desktop notification ("o aviso do sistema disser que há parcela atrasada").
inline constexpr std::string_view notice = "aviso do sistema";

// What an automation's notice action did, in its run's summary, and how the page offers it.
inline constexpr std::string_view notice_shown = "aviso no sistema";
inline constexpr std::string_view notice_offer = "avisar no sistema";

// Where the user allows or blocks our notifications ("Libere em configurações de notificação do
// sistema.").
inline constexpr std::string_view notice_settings = "configurações de notificação do sistema";

// The desktop's notices as a card names them ("Avisos do sistema enquanto o Quorvelle está
// aberto"), where the user looks for ours ("confira as notificações do sistema para o
// Quorvelle"), and what may refuse one ("O sistema não deixou mostrar a notificação").
inline constexpr std::string_view notices_card = "Avisos do sistema";
inline constexpr std::string_view notifications = "notificações do sistema";
inline constexpr std::string_view notice_refuser = "O sistema";

// Where a system-wide shortcut works ("Aperte Ctrl+Shift+Espaço em qualquer programa").
inline constexpr std::string_view any_program = "qualquer programa";

// The fingerprint or face check that may be the app lock's second factor. A Linux desktop may
// offer one, never under the name of the Windows component.
inline constexpr std::string_view consent = "biometria";
inline constexpr std::string_view consent_label = "Biometria";  // a log label, a list item
// Where the user enrols a finger for it ("a biometria não está configurada neste computador (…)").
inline constexpr std::string_view consent_settings =
    "configurações do sistema › Usuários › Login por impressão digital";

// The desktop session that the screen locker closes ("Travado" / "sessão bloqueada").
inline constexpr std::string_view session_locked = "sessão bloqueada";

// The web view the window draws the page with ("se faltar o WebKitGTK, ele oferece instalar"); the
// page's release notes say it this way too.
inline constexpr std::string_view web_view = "WebKitGTK";

// The map scraper's program as the user picks it: a Linux executable has no ".exe" ("escolha o
// arquivo google-maps-scraper").
inline constexpr std::string_view scraper_file = "arquivo google-maps-scraper";

// The Windows wording each Linux name replaces, for tests and for anyone checking a message.
struct Replacement {
  std::string_view windows_text;
  std::string_view system_text;
};
inline constexpr Replacement replacements[] = {
    {"Cofre do Windows", vault},
    {"aviso do Windows", notice},
    {"aviso no Windows", notice_shown},
    {"avisar no Windows", notice_offer},
    {"Configurações do Windows > Notificações", notice_settings},
    {"Windows Hello", consent},
    {"Windows bloqueado", session_locked},
    {"WebView2 da Microsoft", web_view},
    {"arquivo google-maps-scraper.exe", scraper_file},
    {"Avisos do Windows", notices_card},
    {"notificações do Windows", notifications},
    {"O Windows", notice_refuser},
    {"qualquer programa do Windows", any_program},
    {"Configurações do Windows › Contas › Opções de entrada", consent_settings},
};

}  // namespace platform::names
