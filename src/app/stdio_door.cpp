/*
 * Reads request lines, hands each to the router with a sink of its own, and writes that request's
 * channel messages and final answer as JSON lines tagged with its id. LineWriter is shared by
 * every sink: it serializes writes from command threads and counts calls not yet finished. A
 * LineSink counts itself started when built and ended in finish, so run_stdio_door returns only
 * after every dispatched command has written its last line.
 */
#include "app/stdio_door.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "ipc/json_text.h"

namespace vorameline::app {

std::string encode_answer_value(const Json& value) { return ipc::encode_json(value); }

namespace {
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}
  void write(const Json& line) {
    // Encoding happens outside the lock, so only the write and flush are serialized; flushing each
    // line lets a reader act on an answer at once.
    std::string text = encode_answer_value(line);
    std::lock_guard lock(mutex_);
    out_ << text << '\n';
    out_.flush();
  }
  void started() {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  void ended() {
    std::lock_guard lock(mutex_);
    --running_;
    // Waking every waiter after the decrement lets wait_idle recheck the count.
    idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  std::ostream& out_;
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

class LineSink final : public ipc::CallSink {
 public:
  // Counting in the constructor means a sink whose finish never runs keeps wait_idle blocked.
  LineSink(LineWriter& writer, Json id) : writer_(writer), id_(std::move(id)) { writer_.started(); }
  void send(std::string_view channel_argument, const Json& message) override {
    Json line = Json::object();
    line["id"] = id_;
    line["channel"] = channel_argument;
    line["message"] = message;
    writer_.write(line);
  }
  void finish(const ipc::Answer& answer) override {
    Json line = Json::object();
    line["id"] = id_;
    if (answer) line["ok"] = *answer;
    else line["err"] = answer.error();
    writer_.write(line);
    // The count drops only after the answer is written, so wait_idle cannot return before the last
    // line is out.
    writer_.ended();
  }

 private:
  LineWriter& writer_;
  Json id_;
};
}  // namespace

int run_stdio_door(const ipc::Router& router, std::istream& in, std::ostream& out) {
  LineWriter writer(out);
  std::string text;
  while (std::getline(in, text)) {
    // Blank or whitespace-only lines are skipped without any answer.
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    // Parsing with exceptions off yields a discarded value on bad text; it is not an object, so
    // the id becomes null and the line is answered "invalid request line".
    Json line = Json::parse(text, nullptr, false);
    Json id = line.is_object() && line.contains("id") ? line["id"] : Json();
    // Shared ownership lets a command that answers later keep its sink alive after the loop has
    // moved on to the next line.
    auto sink = std::make_shared<LineSink>(writer, id);
    ipc::Reply reply(sink);
    // "args" may be absent but must be an object when present: {"cmd": "x", "args": []} is
    // refused.
    if (!line.is_object() || !line.contains("cmd") || !line["cmd"].is_string() ||
        (line.contains("args") && !line["args"].is_object())) {
      reply.finish(std::unexpected(Json("invalid request line")));
      continue;
    }
    // A missing "args" is passed as an empty object.
    router.invoke(line["cmd"].get<std::string>(), line.value("args", Json::object()), reply);
  }
  writer.wait_idle();
  return 0;
}

}  // namespace vorameline::app
