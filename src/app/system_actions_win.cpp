/*
 * Windows side of the system actions. A link is converted from UTF-8 to UTF-16 and handed to
 * ShellExecuteW. A restart starts the program again from its own module path with the command line
 * the system gave this process, then exits. Standard input and output are switched to binary mode.
 */
#include "app/system_actions.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "app/identity.h"
#include "platform/windows_system.h"

namespace vorameline::app {

bool open_with_system_handler(const std::string& url) {
  auto wide = platform::utf8_to_wide(url);
  // A URL that cannot be converted to UTF-16 is never handed to the shell.
  if (!wide) return false;
  // Above 32 is success; the handle is not a real one.
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

void restart_process(char**) {
  std::cout.flush();
  std::fflush(nullptr);
  // 32768 wide characters is the longest path Windows allows; GetModuleFileNameW returns the
  // buffer size when it truncates, which the length check below refuses.
  std::vector<wchar_t> program(32768);
  const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
  // CreateProcessW may write into the command line it is given: a copy of ours.
  std::wstring command_line = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (length > 0 && length < program.size() &&
      CreateProcessW(program.data(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &started)) {
    // Both handles are closed before exiting, since this process keeps no hold on the new one;
    // _Exit skips static destructors and atexit handlers.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    std::_Exit(0);
  }
  std::fprintf(stderr, "%s : redémarrage impossible\n", std::string(kStartFailure).c_str());
  std::_Exit(1);
}

void use_binary_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace vorameline::app
