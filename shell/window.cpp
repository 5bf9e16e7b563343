#include <cstdio>
#include <cstdlib>

#include "shell/doors.h"

namespace shell {

bool display_available() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

int window_main(Process&, bool) {
  std::fprintf(stderr, "quorvelle: a janela ainda não está disponível nesta versão; use `call`, `repl` ou `serve`.\n");
  return 2;
}

}  // namespace shell
