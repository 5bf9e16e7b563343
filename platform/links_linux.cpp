#include <glib.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "common/text.h"
#include "platform/links.h"

namespace platform {

namespace {

// An opener that finds no program ends within moments; one still running after this long has
// started the handler in its own foreground (some desktops' openers wait for the browser).
constexpr auto opener_grace = std::chrono::seconds(4);

// xdg-open's documented exit codes, in the user's words.
std::string opener_failure(int code) {
  switch (code) {
    case 2:
      return "o arquivo não existe";
    case 3:
      return "nenhum programa deste computador abre este endereço";
    case 4:
      return "o programa que abre este endereço falhou";
    default:
      return "o xdg-open terminou com o código " + std::to_string(code);
  }
}

}  // namespace

Result<void> link_open(std::string_view target, std::string_view start_lead) {
  if (target.empty()) return fail("endereço vazio");
  if (target.front() == '-') return fail("endereço inválido: " + text_in_message(target));
  if (target.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
    return fail("endereço inválido: contém quebra de linha ou caractere nulo");

  std::string arg(target);
  char opener[] = "xdg-open";
  char* argv[] = {opener, arg.data(), nullptr};
  GError* error = nullptr;
  GPid pid = 0;
  // Our standard streams stay out of its way; its log still goes to our standard error.
  constexpr auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                  G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, &pid, &error)) {
    std::string why = error ? error->message : "erro desconhecido";
    g_clear_error(&error);
    return fail(std::string(start_lead) + why);
  }

  // Its exit code says whether anything opened, so a caller never records a link nobody saw.
  const auto limit = std::chrono::steady_clock::now() + opener_grace;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return fail(std::string(start_lead) + opener_failure(code));
    }
    if (r < 0 && errno != EINTR) return {};  // reaped elsewhere: its answer is lost, not a failure
    if (std::chrono::steady_clock::now() >= limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still running: the handler is up. Someone must still reap it when it ends.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace platform
