/*
 * Helpers shared by command bodies. Each reject overload wraps a failure as the error of an
 * Answer: its message, or for downloads the encoded record. The decoding helpers throw ipc::decode
 * failures, which decode_argument reports as error text.
 */
#include "app/command_answers.h"

#include "app/download_codec.h"
#include "ipc/decode.h"

namespace vorameline::app {

namespace d = ipc::decode;

ipc::Answer reject(const std::string& message) { return std::unexpected(Json(message)); }
ipc::Answer reject(const vault::VaultError& error) { return reject(error.message()); }
ipc::Answer reject(media_crypto::ResourceErrorKind kind) { return reject(media_crypto::message(kind)); }
ipc::Answer reject(const download_manager::DownloadError& error) {
  return std::unexpected(download_codec::encode(error));
}

std::optional<ipc::Answer> unavailable(const ManagedState& state, Needs needs) {
  // Needs::vault skips the store check and Needs::store skips the vault check. store_and_vault
  // checks both, the resource store first, and each check prefers the failure recorded when that
  // store was opened.
  if (needs != Needs::vault && !state.resources)
    return state.resource_failure ? reject(*state.resource_failure) : reject(resource_store::kStoreNotAvailable);
  if (needs != Needs::store && !state.vault)
    return state.vault_failure ? reject(*state.vault_failure) : reject(vault::kVaultNotAvailable);
  return std::nullopt;
}

std::string text_field(const Json& record, std::string_view key) { return d::text(d::field(record, key)); }

std::uint64_t unsigned_integer(const Json& value) {
  auto n = d::integer(value);
  if (n < 0) throw d::Failure{"invalid value: integer `" + value.dump() + "`, expected u64"};
  return static_cast<std::uint64_t>(n);
}

std::expected<void, std::string> channel_argument(std::string_view command, const Json& args, std::string_view name) {
  // The decoder's true only supplies a value type; what matters is whether it throws.
  auto checked = d::decode_argument<bool>(command, args, name, [](const Json& v) {
    if (!ipc::is_channel_argument(v)) throw d::Failure{"invalid type: " + d::describe(v) + ", expected a channel"};
    return true;
  });
  if (!checked) return std::unexpected(checked.error());
  return {};
}

}  // namespace vorameline::app
