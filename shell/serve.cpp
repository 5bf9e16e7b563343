#include <cstdio>

#include "shell/doors.h"

namespace shell {

int serve_main(Process&, bool) {
  std::fprintf(stderr, "quorvelle serve: ainda não disponível nesta versão\n");
  return 2;
}

}  // namespace shell
