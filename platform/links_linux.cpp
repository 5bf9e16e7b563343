#include <glib.h>

#include <string>

#include "common/text.h"
#include "platform/links.h"

namespace platform {

Result<void> link_open(std::string_view target, std::string_view start_lead) {
  if (target.empty()) return fail("endereço vazio");
  if (target.front() == '-') return fail("endereço inválido: " + text_in_message(target));
  if (target.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
    return fail("endereço inválido: contém quebra de linha ou caractere nulo");

  std::string arg(target);
  char opener[] = "xdg-open";
  char* argv[] = {opener, arg.data(), nullptr};
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the opener runs under an intermediate child that GLib
  // reaps at once, so nothing is left to wait for. Our standard streams stay out of its way.
  constexpr auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error)) {
    std::string why = error ? error->message : "erro desconhecido";
    g_clear_error(&error);
    return fail(std::string(start_lead) + why);
  }
  return {};
}

}  // namespace platform
