#pragma once
// The line protocol, for scripting and diagnostics: the same router as the window, one JSON
// object per line.
//   in:  {"id": <any>, "cmd": <name>, "args": <object, absent when the command takes none>}
//        an argument written {"$channel": true} becomes a channel
//   out: {"id": …, "channel": <argument name>, "message": …} per channel message, then
//        {"id": …, "ok": <value>} or {"id": …, "err": <rejection value>}
// Commands run as they would from the page: each line is dispatched as it is read, so a body
// that answers later does not hold up the next line. At end of input the door waits for the
// commands still running. Nothing else is written to `out`.

#include <istream>
#include <ostream>

#include "ipc/router.h"

namespace vorameline::app {

// Returns the process's exit status (0 at the end of input).
int run_stdio_door(const ipc::Router& router, std::istream& in, std::ostream& out);

// How every door writes an answer, so that their bytes are the same.
std::string encode_answer_value(const Json& value);

}  // namespace vorameline::app
