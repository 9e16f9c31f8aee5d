#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/windows_system.h"
#include "updates/detached_process.h"

namespace vorameline::updates {

std::expected<pid_t, int> start_detached(const std::filesystem::path& program) {
  // The program's own path as its only argument, quoted as the system's parser expects.
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // No handle of ours is inherited and no console is shared: the standard streams may be a door's
  // line protocol, which the installer must not write into, and it outlives this process.
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &started))
    return std::unexpected(platform::errno_from_windows_error(GetLastError()));
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return static_cast<pid_t>(started.dwProcessId);
}

}  // namespace vorameline::updates
