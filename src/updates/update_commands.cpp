/*
 * Binds the updater's IPC commands to an UpdateService. Each handler decodes and checks its
 * arguments on the router's call and rejects at the first bad field with the decoder's message;
 * only then does it hand the slow part to a service worker through answer_later. Download events
 * go back over the same Reply on the onEvent channel before the final answer. Ids returned by
 * check and download are the service's own resource handles, which later calls pass back to
 * install or close. download_and_install chains download and install on one worker.
 */
#include "updates/update_commands.h"

#include <algorithm>
#include <exception>

#include "ipc/decode.h"

namespace vorameline::updates {

namespace {

namespace d = ipc::decode;
using ipc::Answer;

constexpr const char* kCheck = "plugin:updater|check";
constexpr const char* kDownload = "plugin:updater|download";
constexpr const char* kInstall = "plugin:updater|install";
constexpr const char* kDownloadAndInstall = "plugin:updater|download_and_install";
constexpr const char* kClose = "plugin:resources|close";
constexpr const char* kEventChannel = "onEvent";

// Every error answer carries its message as a JSON string on the unexpected side of Answer.
Answer reject(const std::string& message) { return std::unexpected(Json(message)); }

std::int64_t resource_id(const Json& value) { return d::integer(value); }

// Accepts only non-empty names made of digits, ASCII letters and the listed symbols, the token
// characters of HTTP header names; "X-Key" passes, while "X Key" and "" are refused.
bool is_token(std::string_view name) {
  static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSymbols.find(c) != std::string_view::npos;
  });
}

// A header that could end its line early would let the caller write its own request lines.
std::vector<std::pair<std::string, std::string>> header_pairs(const Json& value) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const Json& pair : d::sequence(value)) {
    const Json& items = d::sequence(pair);
    if (items.size() != 2)
      throw d::Failure{"invalid length " + std::to_string(items.size()) + ", expected a name and a value"};
    std::string name = d::text(items[0]), text = d::text(items[1]);
    if (!is_token(name)) throw d::Failure{"invalid value: " + d::describe(items[0]) + ", expected a header name"};
    // The explicit length 3 keeps NUL in the set, which a plain C string literal would end at; a
    // value holding CR, LF or NUL is refused.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      throw d::Failure{"invalid value: " + d::describe(items[1]) + ", expected a header value"};
    headers.emplace_back(std::move(name), std::move(text));
  }
  return headers;
}

// A key counts only when args is an object holding it with a non-null value, so an explicit null
// for timeout or headers means the same as leaving it out.
bool present(const Json& args, std::string_view key) {
  return args.is_object() && args.contains(key) && !args[std::string(key)].is_null();
}

std::expected<RequestOptions, std::string> request_options(std::string_view command, const Json& args) {
  RequestOptions options;
  if (present(args, "timeout")) {
    // Only non-negative integers are taken as milliseconds: 1500 becomes a 1.5 s timeout, while -1
    // is refused with a u64-style message.
    auto timeout = d::decode_argument<std::int64_t>(command, args, "timeout", [](const Json& v) {
      auto ms = d::integer(v);
      if (ms < 0) throw d::Failure{"invalid value: integer `" + v.dump() + "`, expected u64"};
      return ms;
    });
    if (!timeout) return std::unexpected(timeout.error());
    options.timeout = std::chrono::milliseconds(*timeout);
  }
  if (present(args, "headers")) {
    auto headers = d::decode_argument<std::vector<std::pair<std::string, std::string>>>(command, args, "headers",
                                                                                       header_pairs);
    if (!headers) return std::unexpected(headers.error());
    options.headers = std::move(*headers);
  }
  return options;
}

// Only checks that onEvent holds a channel argument; the value itself is not kept, because events
// are later sent through the Reply under the same channel name.
std::expected<bool, std::string> event_channel(std::string_view command, const Json& args) {
  return d::decode_argument<bool>(command, args, kEventChannel, [](const Json& v) {
    if (!ipc::is_channel_argument(v)) throw d::Failure{"invalid type: " + d::describe(v) + ", expected a channel"};
    return true;
  });
}

// Started carries contentLength only when the server announced one; Progress always carries
// chunkLength, falling back to 0; Finished has no data.
Json encode(const DownloadEvent& event) {
  Json message = Json::object();
  switch (event.kind) {
    case DownloadEvent::Kind::started: {
      message["event"] = "Started";
      Json data = Json::object();
      if (event.length) data["contentLength"] = *event.length;
      message["data"] = std::move(data);
      break;
    }
    case DownloadEvent::Kind::progress:
      message["event"] = "Progress";
      message["data"] = Json{{"chunkLength", event.length.value_or(0)}};
      break;
    case DownloadEvent::Kind::finished: message["event"] = "Finished"; break;
  }
  return message;
}

// The handle carries the resource id that download and install expect; body becomes JSON null when
// the release has no notes.
Json encode(const UpdateOffer& offer) {
  Json handle = Json::object();
  handle["rid"] = offer.rid;
  handle["currentVersion"] = offer.current_version;
  handle["version"] = offer.version;
  handle["date"] = offer.date;
  handle["body"] = offer.body ? Json(*offer.body) : Json();
  handle["rawJson"] = offer.raw_json;
  return handle;
}

// Runs `body` on a worker of the service and answers with what it returns. A body may also
// answer early (install answers before the program ends); only the first answer counts.
void answer_later(UpdateService& service, const ipc::Reply& reply,
                  std::function<Answer(platform::Cancellation&)> body) {
  // The worker owns a copy of reply and the moved body, and an exception thrown by the body
  // becomes a rejection carrying its message instead of escaping the thread.
  auto started = service.run([reply, body = std::move(body)](platform::Cancellation& cancellation) {
    try {
      reply.finish(body(cancellation));
    } catch (const std::exception& error) {
      reply.finish(reject(std::string("erreur interne : ") + error.what()));
    }
  });
  // When the service cannot start a worker, the caller is answered at once with that error, since
  // no worker will ever answer.
  if (!started) reply.finish(reject(started.error()));
}

std::expected<std::int64_t, std::string> download_with_events(UpdateService& service, const ipc::Reply& reply,
                                                              std::int64_t rid, const RequestOptions& options,
                                                              platform::Cancellation& cancellation) {
  // Capturing reply by reference holds because service.download runs its callback within this call
  // on the same worker; each event is forwarded in the order it arrives.
  return service.download(
      rid, options, [&reply](const DownloadEvent& event) { reply.send(kEventChannel, encode(event)); },
      &cancellation);
}

Answer install_and_answer(UpdateService& service, const ipc::Reply& reply, std::int64_t update_rid,
                          std::int64_t bytes_rid) {
  // on_started finishes the reply with null before the service ends the program, so the caller
  // hears of success while it still can; the Json() returned after it is a second, later answer.
  auto installed = service.install(update_rid, bytes_rid, [&reply] { reply.finish(Json()); });
  if (!installed) return reject(installed.error());
  return Json();
}

}  // namespace

void register_update_commands(ipc::Router& router, UpdateService& service) {
  // check: options are decoded before any work starts; the worker then answers null when no newer
  // release exists, or the encoded offer.
  router.add(kCheck, [&service](const Json& args, ipc::Reply reply) {
    auto options = request_options(kCheck, args);
    if (!options) return reply.finish(reject(options.error()));
    answer_later(service, reply, [&service, options = std::move(*options)](platform::Cancellation& cancellation) {
      auto offer = service.check(options, &cancellation);
      if (!offer) return reject(offer.error());
      return Answer(*offer ? encode(**offer) : Json());
    });
  });

  // Shared by download and download_and_install: rid, then onEvent, then timeout and headers, with
  // the first failing field deciding the message.
  auto download_arguments = [](std::string_view command, const Json& args)
      -> std::expected<std::pair<std::int64_t, RequestOptions>, std::string> {
    auto rid = d::decode_argument<std::int64_t>(command, args, "rid", resource_id);
    if (!rid) return std::unexpected(rid.error());
    if (auto channel = event_channel(command, args); !channel) return std::unexpected(channel.error());
    auto options = request_options(command, args);
    if (!options) return std::unexpected(options.error());
    return std::pair{*rid, std::move(*options)};
  };

  router.add(kDownload, [&service, download_arguments](const Json& args, ipc::Reply reply) {
    auto arguments = download_arguments(kDownload, args);
    if (!arguments) return reply.finish(reject(arguments.error()));
    // reply is captured by value so the worker can send events through it as well as finish it.
    answer_later(service, reply, [&service, reply, arguments = std::move(*arguments)](platform::Cancellation& c) {
      auto bytes = download_with_events(service, reply, arguments.first, arguments.second, c);
      if (!bytes) return reject(bytes.error());
      return Answer(Json(*bytes));
    });
  });

  router.add(kInstall, [&service](const Json& args, ipc::Reply reply) {
    auto update_rid = d::decode_argument<std::int64_t>(kInstall, args, "updateRid", resource_id);
    if (!update_rid) return reply.finish(reject(update_rid.error()));
    auto bytes_rid = d::decode_argument<std::int64_t>(kInstall, args, "bytesRid", resource_id);
    if (!bytes_rid) return reply.finish(reject(bytes_rid.error()));
    // The Cancellation is ignored, so a started install cannot be cancelled through it.
    answer_later(service, reply, [&service, reply, update = *update_rid, bytes = *bytes_rid](platform::Cancellation&) {
      return install_and_answer(service, reply, update, bytes);
    });
  });

  router.add(kDownloadAndInstall, [&service, download_arguments](const Json& args, ipc::Reply reply) {
    auto arguments = download_arguments(kDownloadAndInstall, args);
    if (!arguments) return reply.finish(reject(arguments.error()));
    answer_later(service, reply, [&service, reply, arguments = std::move(*arguments)](platform::Cancellation& c) {
      auto bytes = download_with_events(service, reply, arguments.first, arguments.second, c);
      if (!bytes) return reject(bytes.error());
      // The download's own rid is the update rid here, and the id of the freshly verified bytes is
      // the bytes rid.
      auto answer = install_and_answer(service, reply, arguments.first, *bytes);
      // Bytes that could not be installed are not handed to the caller: release them.
      if (!answer) (void)service.close(*bytes);
      return answer;
    });
  });

  // close answers synchronously without a worker and accepts the id of either resource kind.
  router.add_sync(kClose, [&service](const Json& args) -> Answer {
    auto rid = d::decode_argument<std::int64_t>(kClose, args, "rid", resource_id);
    if (!rid) return reject(rid.error());
    if (auto closed = service.close(*rid); !closed) return reject(closed.error());
    return Json();
  });
}

}  // namespace vorameline::updates
