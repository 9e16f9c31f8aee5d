/*
 * POSIX side of the system actions: a link goes to the desktop's default handler through GIO, and
 * a restart replaces the process image with the program's own executable, keeping argv.
 */
#include "app/system_actions.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "app/identity.h"

namespace vorameline::app {

bool open_with_system_handler(const std::string& url) {
  return g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr) == TRUE;
}

void restart_process(char** argv) {
  // Buffered output would be lost when the image is replaced, so both C++ and C streams are
  // flushed first.
  std::cout.flush();
  std::fflush(nullptr);
  execv("/proc/self/exe", argv);
  // execv returns only on failure; the process then ends with status 1.
  std::fprintf(stderr, "%s : redémarrage impossible\n", std::string(kStartFailure).c_str());
  _exit(1);
}

void use_binary_standard_streams() {}

}  // namespace vorameline::app
