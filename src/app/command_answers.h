#pragma once
// What every command body shares: turning a subsystem's failure into the rejection the client
// receives, refusing a command whose store did not open, and decoding the common argument shapes.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/managed_state.h"
#include "download_manager/download_error.h"
#include "ipc/router.h"
#include "media_crypto/resource_error.h"
#include "vault/vault_error.h"

namespace vorameline::app {

// A rejection carries the failure's message; a download failure is the whole {code, message,
// retryable} record.
ipc::Answer reject(const std::string& message);
ipc::Answer reject(const vault::VaultError& error);
ipc::Answer reject(media_crypto::ResourceErrorKind kind);
ipc::Answer reject(const download_manager::DownloadError& error);

// A subsystem's result as the answer: `encode(value)` on success, else its rejection.
template <typename T, typename E, typename Encode>
ipc::Answer answer(const std::expected<T, E>& result, Encode&& encode) {
  if (!result) return reject(result.error());
  return encode(*result);
}
// A result without a value answers null.
template <typename E>
ipc::Answer answer(const std::expected<void, E>& result) {
  if (!result) return reject(result.error());
  return Json();
}

// The stores a command needs before its body runs.
enum class Needs { vault, store, store_and_vault };
// The rejection of a command whose store did not open: what opening it reported, else the
// generic message. The resource store is consulted before the vault. nullopt when all is open.
std::optional<ipc::Answer> unavailable(const ManagedState& state, Needs needs);

// A text field of a request record.
std::string text_field(const Json& record, std::string_view key);
// A non-negative integer ("expected u64" otherwise).
std::uint64_t unsigned_integer(const Json& value);
// Checks that argument `name` of `command` is a channel the caller opened.
std::expected<void, std::string> channel_argument(std::string_view command, const Json& args, std::string_view name);

}  // namespace vorameline::app
