/*
 * Registers the session commands: three credential-storage commands, opening an external link and
 * restarting. The storage commands share add_auth_storage_command, which decodes the "request"
 * record, reading "value" only for set, and runs one function on *state.credentials;
 * open_external_link checks the URL before handing it to state.open_link; restart_application is
 * registered without a reply.
 */
#include "app/session_commands.h"

#include "app/auth_storage.h"
#include "app/command_answers.h"
#include "ipc/decode.h"

namespace vorameline::app {

namespace {
namespace d = ipc::decode;
using ipc::Answer;

constexpr const char* kNoBrowser = "aucun navigateur n’a pu ouvrir ce lien";

struct AuthStorageRequest {
  std::string key;
  std::optional<std::string> value;
};

// For get and remove "value" is never read and stays nullopt, which is why only the set body
// dereferences r.value.
std::function<AuthStorageRequest(const Json&)> auth_storage_request(bool with_value) {
  return [with_value](const Json& v) {
    d::record(v, "AuthStorageRequest");
    return AuthStorageRequest{text_field(v, "key"),
                              with_value ? std::optional<std::string>(text_field(v, "value")) : std::nullopt};
  };
}

// Every auth-storage command: decode `request`, run one function on the credential store.
template <typename Body>
void add_auth_storage_command(ipc::Router& router, ManagedState& state, const std::string& name, bool with_value,
                              Body body) {
  // Unlike the store commands there is no availability check; state.credentials is dereferenced
  // directly.
  router.add_sync(name, [&state, name, decode = auth_storage_request(with_value), body](const Json& args) -> Answer {
    auto request = d::decode_argument<AuthStorageRequest>(name, args, "request", decode);
    if (!request) return reject(request.error());
    return body(*state.credentials, *request);
  });
}
}  // namespace

void register_session_commands(ipc::Router& router, ManagedState& state) {
  add_auth_storage_command(router, state, "desktop_auth_storage_get", false,
                           [](platform::CredentialStore& store, const AuthStorageRequest& r) {
                             return answer(auth_storage_get(store, r.key),
                                           [](const auto& value) { return value ? Json(*value) : Json(); });
                           });
  add_auth_storage_command(router, state, "desktop_auth_storage_set", true,
                           [](platform::CredentialStore& store, const AuthStorageRequest& r) {
                             return answer(auth_storage_set(store, r.key, *r.value));
                           });
  add_auth_storage_command(router, state, "desktop_auth_storage_remove", false,
                           [](platform::CredentialStore& store, const AuthStorageRequest& r) {
                             return answer(auth_storage_remove(store, r.key));
                           });
  router.add_sync("open_external_link", [&state](const Json& args) -> Answer {
    auto url = d::decode_argument<std::string>("open_external_link", args, "request", [](const Json& v) {
      d::record(v, "ExternalLinkRequest");
      return text_field(v, "url");
    });
    if (!url) return reject(url.error());
    // A URL that check_external_link refuses is answered with that check's own error text.
    if (auto checked = check_external_link(*url); !checked) return reject(checked.error());
    // An unset open_link and a false return both end in the same refusal.
    if (!state.open_link || !state.open_link(*url)) return reject(kNoBrowser);
    return Json();
  });
  // Never answers: the program ends and starts again.
  router.add("restart_application", [&state](const Json&, ipc::Reply) {
    // With no restart function set nothing happens, and the request stays unanswered.
    if (state.restart) state.restart();
  });
}

}  // namespace vorameline::app
