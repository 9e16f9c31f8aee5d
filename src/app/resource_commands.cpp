/*
 * Registers the resource store's commands on the router through add_store_command, which decodes
 * the "request" argument with a per-command decoder, refuses when the store (and for most commands
 * the vault) is not open, and runs a body against *state.resources. Bodies turn the store's result
 * into an Answer with answer(), passing encode_value where a value goes back to the client. An
 * import is begin, then appends of at most one chunk each, then finish or abort, all keyed by the
 * upload id begin returns. Each handler keeps a reference to `state`.
 */
#include "app/resource_commands.h"

#include "app/command_answers.h"
#include "app/media_door.h"
#include "app/resource_codec.h"
#include "ipc/decode.h"
#include "ipc/json_text.h"

namespace vorameline::app {

namespace {

namespace d = ipc::decode;
using ipc::Answer;

// The two refusal texts go to the client as they stand.
constexpr const char* kChunkTooLarge = "le segment de ressource dépasse la limite IPC";
constexpr const char* kNoMediaDoor = "la lecture des copies locales n’est possible que dans la fenêtre";

struct ResourceIdentity {
  std::string account_id, resource_id;
};
struct BeginImportRequest {
  std::string account_id;
  resource_store::ImportDescriptor descriptor;
};
struct AppendImportRequest {
  std::string upload_id;
  std::vector<std::uint8_t> bytes;
};
struct UploadIdentity {
  std::string upload_id;
};
struct ReadChunkRequest {
  std::string account_id, resource_id;
  std::uint64_t chunk_index;
};

// The record is checked under its name before its fields are read.
ResourceIdentity resource_identity(const Json& v) {
  d::record(v, "ResourceIdentityRequest");
  return {text_field(v, "accountId"), text_field(v, "resourceId")};
}

UploadIdentity upload_identity(const Json& v) {
  d::record(v, "UploadIdentityRequest");
  return {text_field(v, "uploadId")};
}

// The bytes of an append: a JSON array of integers 0–255, decoded without intermediate copies.
std::vector<std::uint8_t> byte_array(const Json& value) {
  // A binary value, from the window's binary door, is copied out as is, skipping the per-element
  // checks below.
  if (value.is_binary()) return value.get_binary();  // raw bytes from the window's binary door
  const Json& list = d::sequence(value);
  std::vector<std::uint8_t> bytes;
  // One element per byte, so the vector is sized once.
  bytes.reserve(list.size());
  for (const Json& element : list) {
    // Elements that are not integers are handed to d::integer for its own check before the range
    // test.
    if (!element.is_number_unsigned() && !element.is_number_integer()) d::integer(element);
    auto n = element.get<std::int64_t>();
    // For example 256 or -1 is refused, and the element's JSON text is quoted in the message.
    if (n < 0 || n > 255) throw d::Failure{"invalid value: integer `" + element.dump() + "`, expected u8"};
    bytes.push_back(static_cast<std::uint8_t>(n));
  }
  return bytes;
}

// Every store command: decode `request`, check that what it needs is open, run the body.
template <typename Request, typename Body>
void add_store_command(ipc::Router& router, ManagedState& state, const std::string& name, Needs needs,
                       std::function<Request(const Json&)> decode, Body body) {
  // Decoding comes before the availability check, so a malformed request is refused the same way
  // whether or not the store is open; name, needs, decoder and body are copied into the handler,
  // state is held by reference.
  router.add_sync(name, [&state, name, needs, decode = std::move(decode), body](const Json& args) -> Answer {
    auto request = d::decode_argument<Request>(name, args, "request", decode);
    if (!request) return reject(request.error());
    if (auto refused = unavailable(state, needs)) return *refused;
    return body(*state.resources, *request);
  });
}

// A generic lambda so that answer() can pick the resource_codec::encode overload from the result's
// type.
auto encode_value = [](const auto& value) { return resource_codec::encode(value); };

}  // namespace

void register_resource_commands(ipc::Router& router, ManagedState& state) {
  using resource_store::ResourceStore;
  // Both names get the same decoder and body, so each runs store.inspect.
  for (const char* name : {"resource_inspect", "resource_verify"})
    add_store_command<ResourceIdentity>(router, state, name, Needs::store_and_vault, resource_identity,
                                        [&state](ResourceStore& store, const ResourceIdentity& r) {
                                          return answer(store.inspect(*state.vault, r.account_id, r.resource_id),
                                                        encode_value);
                                        });
  add_store_command<BeginImportRequest>(
      router, state, "resource_begin_import", Needs::store_and_vault,
      [](const Json& v) {
        d::record(v, "BeginResourceImportRequest");
        // The descriptor is a nested record; byteSize must be an unsigned integer.
        const Json& descriptor = d::record(d::field(v, "descriptor"), "ResourceImportDescriptor");
        return BeginImportRequest{text_field(v, "accountId"),
                                  {text_field(descriptor, "resourceId"), text_field(descriptor, "version"),
                                   text_field(descriptor, "mimeType"), unsigned_integer(d::field(descriptor, "byteSize")),
                                   text_field(descriptor, "sha256")}};
      },
      [&state](ResourceStore& store, const BeginImportRequest& r) {
        return answer(store.begin_import(*state.vault, r.account_id, r.descriptor), encode_value);
      });
  add_store_command<AppendImportRequest>(
      router, state, "resource_append_import", Needs::store,
      [](const Json& v) {
        d::record(v, "AppendResourceImportRequest");
        return AppendImportRequest{text_field(v, "uploadId"), byte_array(d::field(v, "bytes"))};
      },
      [](ResourceStore& store, const AppendImportRequest& r) {
        // The size check runs after the whole array is decoded; anything over
        // resource_store::kChunkSize is refused before the store sees it.
        if (r.bytes.size() > resource_store::kChunkSize) return reject(kChunkTooLarge);
        return answer(store.append_import(r.upload_id, r.bytes));
      });
  add_store_command<UploadIdentity>(router, state, "resource_finish_import", Needs::store_and_vault, upload_identity,
                                    [&state](ResourceStore& store, const UploadIdentity& r) {
                                      return answer(store.finish_import(*state.vault, r.upload_id), encode_value);
                                    });
  add_store_command<UploadIdentity>(router, state, "resource_abort_import", Needs::store, upload_identity,
                                    [](ResourceStore& store, const UploadIdentity& r) {
                                      return answer(store.abort_import(r.upload_id));
                                    });
  add_store_command<ReadChunkRequest>(
      router, state, "resource_read_chunk", Needs::store_and_vault,
      [](const Json& v) {
        d::record(v, "ReadResourceChunkRequest");
        return ReadChunkRequest{text_field(v, "accountId"), text_field(v, "resourceId"),
                                unsigned_integer(d::field(v, "chunkIndex"))};
      },
      [&state](ResourceStore& store, const ReadChunkRequest& r) {
        return answer(store.read_chunk(*state.vault, r.account_id, r.resource_id, r.chunk_index),
                      [](const std::vector<std::uint8_t>& bytes) { return ipc::byte_array_value(bytes); });
      });
  add_store_command<ResourceIdentity>(router, state, "resource_media_url", Needs::store_and_vault, resource_identity,
                                      [&state](ResourceStore&, const ResourceIdentity& r) -> Answer {
                                        // An empty media_base_url means the window opened no media
                                        // door, as in the standard input and output mode; the
                                        // store argument is left unused.
                                        if (state.media_base_url.empty()) return reject(kNoMediaDoor);
#ifdef _WIN32
                                        (void)r;  // a Windows window brings no media door yet
                                        return reject(kNoMediaDoor);
#else
                                        // The URL is the door's base, a slash, then
                                        // media_resource_path of the account and resource ids.
                                        return Json(state.media_base_url + "/" +
                                                    media_resource_path(r.account_id, r.resource_id));
#endif
                                      });
  add_store_command<ResourceIdentity>(router, state, "resource_remove", Needs::store_and_vault, resource_identity,
                                      [&state](ResourceStore& store, const ResourceIdentity& r) {
                                        return answer(store.remove(*state.vault, r.account_id, r.resource_id));
                                      });
}

}  // namespace vorameline::app
