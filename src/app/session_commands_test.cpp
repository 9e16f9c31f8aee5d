// The sign-in session kept in the credential store, and links opened outside the program.
#include <gtest/gtest.h>

#include "app/auth_storage.h"
#include "app/startup.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/testing/temp_dir.h"

using namespace vorameline;
using namespace vorameline::app;

namespace {
// Fixture that starts the whole application on a temporary data folder and an in-memory credential
// store, and replaces the link opener so that no real handler is launched.
class SessionCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options options;
    options.data_dir = temp_.path();
    // value() throws if start-up failed, which fails the test at once rather than leaving app_
    // null; the environment points at store_, so the store must outlive app_.
    app_ = std::move(start_application(options, {{&store_, platform::fill_random, platform::now_millis_text}}).value());
    // The replacement records each URL it is handed and reports success, so a test can check
    // exactly which links got past the command's own checks.
    app_->state.open_link = [this](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
  }
  // Commands decode their input from an argument named "request", so the body is wrapped under
  // that key; only the answer is kept.
  ipc::Answer call(const std::string& command, Json request) {
    return app_->router.call(command, {{"request", std::move(request)}}).answer;
  }
  // Declaration order matters: members are destroyed in reverse, so app_ goes before store_ and
  // temp_, which it still refers to.
  vorameline::testing::TempDir temp_;
  platform::MemoryCredentialStore store_;
  std::unique_ptr<Application> app_;
  std::vector<std::string> opened_;
};
}  // namespace

TEST_F(SessionCommandsTest, KeepsTheSessionInTheCredentialStoreOnly) {
  const std::string key = "sb-127-auth-token";
  // A key that was never set reads as JSON null, not as an error.
  EXPECT_EQ(*call("desktop_auth_storage_get", {{"key", key}}), Json());
  const std::string session = R"({"access_token":"secret-token","refresh_token":"r"})";
  ASSERT_TRUE(call("desktop_auth_storage_set", {{"key", key}, {"value", session}}).has_value());
  EXPECT_EQ(*call("desktop_auth_storage_get", {{"key", key}}), Json(session));
  // Reading the store directly shows the session went to the credential store under
  // kAuthStorageService, not just into the command's own memory.
  EXPECT_EQ(store_.read(kAuthStorageService, key).value(), session);
  ASSERT_TRUE(call("desktop_auth_storage_remove", {{"key", key}}).has_value());
  EXPECT_EQ(*call("desktop_auth_storage_get", {{"key", key}}), Json());

  // A blank key and a value one byte over 256 KiB (256 * 1024 + 1 = 262145 bytes) are each refused
  // with a message of their own.
  EXPECT_EQ(call("desktop_auth_storage_set", {{"key", " "}, {"value", "x"}}).error(), Json("la clé de session est invalide"));
  EXPECT_EQ(call("desktop_auth_storage_set", {{"key", key}, {"value", std::string(256 * 1024 + 1, 'x')}}).error(),
            Json("la session dépasse la taille autorisée"));
  // Once the store reports itself unavailable, even a read is refused rather than answered as
  // null.
  store_.set_unavailable(true);
  EXPECT_EQ(call("desktop_auth_storage_get", {{"key", key}}).error(),
            Json("le coffre natif ne permet pas de conserver la session"));
}

TEST_F(SessionCommandsTest, OpensOnlyWebLinks) {
  for (const char* url : {"https://quillore.example/aide", "http://example.org/x?y=1"})
    EXPECT_TRUE(call("open_external_link", {{"url", url}}).has_value()) << url;
  // Non-web schemes, a relative path and a web scheme with nothing after it are all refused with
  // the same message.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "vorameline://x", "/relative", "https://"})
    EXPECT_EQ(call("open_external_link", {{"url", url}}).error(), Json("ce lien ne peut pas être ouvert")) << url;
  // Only the two accepted links reached the opener, in the order they were sent.
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://quillore.example/aide", "http://example.org/x?y=1"}));
}
