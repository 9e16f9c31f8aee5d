/*
 * Tests the credential stores in four groups. A contract suite runs against the in-memory store
 * and, when a D-Bus session exists, the Secret Service store. Other tests check the memory store's
 * unavailable switch and how the Secret Service store works alongside the secret-tool command. The
 * last group checks that the Secret Service store fails when the bus is unreachable or the keyring
 * is locked; these tests rerun themselves in a child process through run and this_test_again, and
 * the child, marked by kChildFlag in its environment, reports through its exit code. Entry names
 * come from unique_service, so tests and concurrent runs never share entries.
 */
#include "platform/credential_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

// This is the current process environment, which run copies and edits before handing it to
// posix_spawn.
extern char** environ;

using vorameline::platform::CredentialStore;
using vorameline::platform::MemoryCredentialStore;
using vorameline::platform::SecretServiceCredentialStore;

namespace {

constexpr const char* kChildFlag = "VORAMELINE_CREDENTIAL_TEST_CHILD";
constexpr const char* kNoBus =
    "no D-Bus session (DBUS_SESSION_BUS_ADDRESS unset); run under scripts/with-keyring.sh for the Secret Service";

// An unset address and an empty one both count as no session.
bool session_bus_set() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address && *address;
}

// Some tests run twice: as the parent that prepares an environment and starts this same test in
// a child process, and as that child, which does the checks and reports through its exit code.
bool is_child() { return std::getenv(kChildFlag) != nullptr; }

std::string current_test() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

// Entry names no other test (nor a concurrent run) uses.
std::string unique_service(std::string_view tag) {
  // The process id and the full test name keep concurrent runs and different tests apart; the tag
  // separates several entries within one test.
  return "vorameline-test-" + std::to_string(getpid()) + "-" + current_test() + "-" + std::string(tag);
}

// Runs `argv` with the environment changed (nullopt removes a variable); returns the exit status.
int run(const std::vector<std::string>& argv,
        const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
  // Copies every variable not named in changes, then appends each change that has a value, so a
  // nullopt value only removes.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    // Matching the name plus '=' keeps a change from also dropping a longer variable name that
    // merely starts with the same letters.
    for (const auto& [name, value] : changes) replaced |= entry.starts_with(name + "=");
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);

  // The pointers borrow the strings' buffers, so args and env must outlive the posix_spawn call.
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
  };
  // This copy is needed because the strings in argv are const, and data() on them gives no char*.
  std::vector<std::string> args = argv;
  auto arg_ptrs = pointers(args);
  auto env_ptrs = pointers(env);
  pid_t pid = 0;
  // posix_spawn does no PATH search, so the first argument must be a path to the program. A
  // failure to spawn or to wait gives -1.
  if (posix_spawn(&pid, arg_ptrs[0], nullptr, nullptr, arg_ptrs.data(), env_ptrs.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child killed by a signal gives 128 plus the signal number, as a shell does, so it never
  // reads as success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> this_test_again() {
  // /proc/self/exe names this very binary, and the filter limits the child to the single test
  // running now.
  return {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + current_test(),
          "--gtest_brief=1"};
}

// Wraps the text in single quotes and turns each quote inside into '\'' so the shell sees the text
// unchanged: it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct ToolLookup {
  int status;
  std::string output;
};

ToolLookup secret_tool_lookup(const std::string& service, const std::string& user) {
  std::string command = "secret-tool lookup service " + shell_quote(service) + " user " + shell_quote(user);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string output;
  char buffer[512];
  // Reads all of the tool's output before pclose, which then gives the exit status; anything but a
  // normal exit becomes -1.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

int secret_tool_store(const std::string& service, const std::string& user, const std::string& secret) {
  // printf '%s' passes the secret as data, with no escape processing and no trailing newline, so
  // the tool stores exactly these bytes.
  std::string command = "printf '%s' " + shell_quote(secret) + " | secret-tool store --label=" +
                        shell_quote("made by secret-tool") + " service " + shell_quote(service) + " user " +
                        shell_quote(user);
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <typename T>
std::string detail(const std::expected<T, vorameline::platform::CredentialStoreUnavailable>& result) {
  // Gives the failure detail for a message, or a marker when the call succeeded.
  return result.has_value() ? std::string("(succeeded)") : result.error().detail;
}

// ---- behaviour every store shares ----

enum class Kind { memory, secret_service };
// gtest uses this to print the parameter in failure messages.
void PrintTo(Kind kind, std::ostream* out) { *out << (kind == Kind::memory ? "memory" : "Secret Service"); }

class StoreContract : public testing::TestWithParam<Kind> {
 protected:
  // The memory store always runs; the Secret Service case is skipped when no session bus address
  // is set.
  void SetUp() override {
    if (GetParam() == Kind::memory) {
      store_ = std::make_unique<MemoryCredentialStore>();
      return;
    }
    if (!session_bus_set()) GTEST_SKIP() << kNoBus;
    store_ = std::make_unique<SecretServiceCredentialStore>();
  }
  std::unique_ptr<CredentialStore> store_;
};

TEST_P(StoreContract, WriteReadOverwriteAndRemove) {
  const std::string service = unique_service("s");
  auto absent = store_->read(service, "alice");
  ASSERT_TRUE(absent.has_value()) << absent.error().detail;
  // An entry that was never written must read as nullopt, not as an error.
  EXPECT_EQ(*absent, std::nullopt);

  // Each write replaces the previous text, a long one first so a leftover tail would show.
  const std::string texts[] = {std::string(4096, 'k') + "-end", "short", "clé secrète — ünïcödé ✓",
                               " two\nlines\twith 'quotes' and spaces "};
  for (const auto& text : texts) {
    ASSERT_TRUE(store_->write(service, "alice", text).has_value());
    auto read = store_->read(service, "alice");
    ASSERT_TRUE(read.has_value()) << read.error().detail;
    // A vanished entry shows as (absent), so the failure message says what happened.
    EXPECT_EQ(read->value_or("(absent)"), text);
  }

  auto removed = store_->remove(service, "alice");
  ASSERT_TRUE(removed.has_value()) << removed.error().detail;
  auto after = store_->read(service, "alice");
  ASSERT_TRUE(after.has_value()) << after.error().detail;
  EXPECT_EQ(*after, std::nullopt);
  auto again = store_->remove(service, "alice");
  // A second removal of the same entry must also succeed.
  EXPECT_TRUE(again.has_value()) << "removing an absent entry: " << detail(again);
}

TEST_P(StoreContract, EntriesOfOtherServicesAndUsersAreIndependent) {
  const std::string one = unique_service("one"), two = unique_service("two");
  struct Entry {
    std::string service, user, secret;
  };
  // alice2 begins with alice, so a lookup that matched by prefix would mix them up. Every other
  // row shares one name with the first row.
  const Entry entries[] = {{one, "alice", "a1"}, {one, "bob", "b1"}, {two, "alice", "a2"}, {one, "alice2", "a3"}};
  for (const auto& e : entries) ASSERT_TRUE(store_->write(e.service, e.user, e.secret).has_value());
  // A failed read becomes (failed) through value_or, so it shows in the message instead of
  // throwing.
  for (const auto& e : entries) EXPECT_EQ(store_->read(e.service, e.user).value_or("(failed)"), e.secret);

  ASSERT_TRUE(store_->remove(one, "alice").has_value());
  EXPECT_EQ(store_->read(one, "alice").value_or("(failed)"), std::nullopt);
  // After the first row is removed, every other row must still read back its own text.
  for (const auto& e : std::span(entries).subspan(1))
    EXPECT_EQ(store_->read(e.service, e.user).value_or("(failed)"), e.secret) << e.service << " / " << e.user;
  for (const auto& e : entries) EXPECT_TRUE(store_->remove(e.service, e.user).has_value());
}

TEST_P(StoreContract, RefusesNamesAndSecretsThatAreNotText) {
  // A NUL would cut a name short and so address (or overwrite) the entry "service / user".
  const std::string service = unique_service("s");
  ASSERT_TRUE(store_->write(service, "user", "kept").has_value());

  struct Names {
    std::string service, user;
  };
  // The strings built with an explicit length keep the NUL and the tail, which a plain literal
  // would cut off. The last two rows hold bytes that are not valid UTF-8, in the user and in the
  // service.
  const Names bad_names[] = {{service + std::string("\0tail", 5), "user"},
                             {service, std::string("user\0tail", 9)},
                             {service, "user\xff"},
                             {"\xc3", "user"}};
  for (const auto& n : bad_names) {
    EXPECT_FALSE(store_->read(n.service, n.user).has_value()) << n.user;
    EXPECT_FALSE(store_->write(n.service, n.user, "overwritten").has_value()) << n.user;
    EXPECT_FALSE(store_->remove(n.service, n.user).has_value()) << n.user;
  }
  // The same two kinds of bad input, this time in the secret, under a valid name that already
  // holds an entry.
  const std::string bad_secrets[] = {std::string("over\0written", 12), "over\xffwritten"};
  for (const auto& secret : bad_secrets) {
    auto refused = store_->write(service, "user", secret);
    ASSERT_FALSE(refused.has_value());
    // Neither half of the refused secret may appear in the detail, since the detail is for
    // diagnostics only.
    EXPECT_EQ(refused.error().detail.find("over"), std::string::npos) << "the detail shows the secret";
  }

  // The refusals must leave the existing entry untouched.
  EXPECT_EQ(store_->read(service, "user").value_or("(failed)"), "kept");
  EXPECT_TRUE(store_->remove(service, "user").has_value());
}

// The name function gives the instances readable suffixes instead of numbers.
INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, testing::Values(Kind::memory, Kind::secret_service),
                         [](const auto& info) { return info.param == Kind::memory ? "Memory" : "SecretService"; });

// ---- in-memory store ----

TEST(MemoryCredentialStore, WhenUnavailableEveryCallFailsAndEntriesSurvive) {
  MemoryCredentialStore store;
  ASSERT_TRUE(store.write("svc", "alice", "secret").has_value());
  store.set_unavailable(true);
  EXPECT_FALSE(store.read("svc", "alice").has_value());
  // A name that was never written must fail too, so unavailability cannot pass for an absent
  // entry.
  EXPECT_FALSE(store.read("svc", "nobody").has_value()) << "unavailable, not absent";
  EXPECT_FALSE(store.write("svc", "bob", "other").has_value());
  EXPECT_FALSE(store.remove("svc", "alice").has_value());
  // The refused write added nothing, and the refused remove kept alice.
  EXPECT_EQ(store.size(), 1u);

  store.set_unavailable(false);
  EXPECT_EQ(store.read("svc", "alice").value_or("(failed)"), "secret");
  // bob is absent because his write was refused while the store was unavailable.
  EXPECT_EQ(store.read("svc", "bob").value_or("(failed)"), std::nullopt);
}

// ---- Secret Service ----

class SecretServiceStore : public testing::Test {
 protected:
  void SetUp() override {
    // Skipped without a session bus, like the Secret Service case of the contract suite.
    if (!session_bus_set()) GTEST_SKIP() << kNoBus;
  }
  SecretServiceCredentialStore store_;
};

TEST_F(SecretServiceStore, SharesEntriesWithSecretTool) {
  const std::string service = unique_service("s");
  // The tool writes an entry the store did not make, and read must still find it.
  ASSERT_EQ(secret_tool_store(service, "alice", "from the tool: é"), 0);
  EXPECT_EQ(store_.read(service, "alice").value_or("(failed)"), "from the tool: é");

  // Our write must replace the tool's entry, not sit beside it where either could be found.
  ASSERT_TRUE(store_.write(service, "alice", "from us").has_value());
  // After our write, both the store and the tool must see only the new text.
  EXPECT_EQ(store_.read(service, "alice").value_or("(failed)"), "from us");
  auto looked_up = secret_tool_lookup(service, "alice");
  EXPECT_EQ(looked_up.status, 0);
  EXPECT_EQ(looked_up.output, "from us");

  ASSERT_TRUE(store_.remove(service, "alice").has_value());
  // Empty output means the tool found nothing left under that service and user.
  EXPECT_EQ(secret_tool_lookup(service, "alice").output, "");
  EXPECT_EQ(store_.read(service, "alice").value_or("(failed)"), std::nullopt);

  // And a removal reaches an entry only the tool wrote.
  ASSERT_EQ(secret_tool_store(service, "bob", "tool only"), 0);
  // This entry exists only as the tool wrote it, so the removal must reach it with no write of
  // ours first.
  ASSERT_TRUE(store_.remove(service, "bob").has_value());
  EXPECT_EQ(secret_tool_lookup(service, "bob").output, "");
}

// Shared by the unreachable and locked tests: every operation must fail, and the write's detail
// must not contain the secret.
void expect_every_call_unavailable(CredentialStore& store, const std::string& service, const std::string& secret) {
  auto read = store.read(service, "alice");
  // The message tells a read that wrongly succeeded with text apart from one that wrongly reported
  // no entry.
  EXPECT_FALSE(read.has_value()) << "read gave " << (read && *read ? "a text" : "no entry");
  auto written = store.write(service, "alice", secret);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().detail.find(secret), std::string::npos) << "the detail shows the secret";
  EXPECT_FALSE(store.remove(service, "alice").has_value());
}

// Runs without a session too: the child is pointed at a bus that does not exist.
TEST(SecretServiceUnreachable, EveryCallIsUnavailable) {
  if (!is_child()) {
    // The child gets a bus address pointing at a socket that does not exist, so its store cannot
    // connect; the parent passes when the child exits with 0.
    EXPECT_EQ(run(this_test_again(), {{kChildFlag, "1"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}}), 0);
    return;
  }
  SecretServiceCredentialStore store;
  expect_every_call_unavailable(store, unique_service("s"), "never-stored-secret");
}

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Asks the Secret Service to lock the default collection, then asserts that exactly one object was
// locked.
void lock_default_collection() {
  GError* error = nullptr;
  std::unique_ptr<SecretService, ObjectUnref> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
  // error->message is evaluated only when the assertion fails, that is, only when error is set.
  ASSERT_EQ(error, nullptr) << error->message;
  std::unique_ptr<SecretCollection, ObjectUnref> collection(
      secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_NE(collection, nullptr);
  // A one-node list on the stack, enough for the lock call, which takes its objects as a GList.
  GList objects{collection.get(), nullptr, nullptr};
  const int locked = secret_service_lock_sync(service.get(), &objects, nullptr, nullptr, &error);
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_EQ(locked, 1);
}

// The keyring is locked in a nested throw-away session so the other tests keep theirs unlocked.
// Without a display the unlock prompt fails at once; libsecret then reports "no entry".
TEST(SecretServiceLocked, EveryCallOnALockedEntryIsUnavailable) {
  if (!is_child()) {
    if (!session_bus_set()) GTEST_SKIP() << kNoBus;
    std::vector<std::string> argv = this_test_again();
    // VORAMELINE_WITH_KEYRING goes first as the program to run, with the test binary and its
    // arguments after it.
    argv.insert(argv.begin(), VORAMELINE_WITH_KEYRING);
    // With DISPLAY and WAYLAND_DISPLAY removed, the child cannot show the unlock prompt.
    EXPECT_EQ(run(argv, {{kChildFlag, "1"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}), 0);
    return;
  }
  SecretServiceCredentialStore store;
  const std::string service = unique_service("s");
  // The entry is written while the collection is still unlocked, so the later calls meet an entry
  // that exists but is locked.
  ASSERT_TRUE(store.write(service, "alice", "before the lock").has_value());
  // An assertion inside the helper leaves only the helper; this wrapper stops the test if one
  // failed there.
  ASSERT_NO_FATAL_FAILURE(lock_default_collection());
  expect_every_call_unavailable(store, service, "after the lock");
}

}  // namespace
