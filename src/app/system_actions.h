#pragma once
// What the program asks of the desktop around it: opening a link with the user's handler, and
// starting itself anew.

#include <string>

namespace vorameline::app {

// Hands `url` to the system's handler for it (the default browser for a web address).
bool open_with_system_handler(const std::string& url);

// Ends this process and starts the same program with the same arguments in its place. `argv` is
// main's own; on Windows the command line comes from the system instead.
[[noreturn]] void restart_process(char** argv);

// Puts the standard streams of the line protocol in binary mode (on Windows they would otherwise
// turn "\n" into "\r\n"); nothing to do elsewhere.
void use_binary_standard_streams();

}  // namespace vorameline::app
