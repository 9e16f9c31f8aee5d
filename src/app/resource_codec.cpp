/*
 * Builds the JSON objects the client receives for the store's inspection and begin-import answers,
 * setting every key in each and turning each empty optional into JSON null through or_null.
 */
#include "app/resource_codec.h"

namespace vorameline::app::resource_codec {

namespace {
template <typename T>
Json or_null(const std::optional<T>& value) {
  // A default-constructed Json is null, so an absent value still produces its key.
  return value ? Json(*value) : Json();
}
}  // namespace

Json encode(const resource_store::Inspection& inspection) {
  Json out = Json::object();
  out["resourceId"] = inspection.resource_id;
  out["version"] = or_null(inspection.version);
  out["mimeType"] = or_null(inspection.mime_type);
  out["byteSize"] = or_null(inspection.byte_size);
  out["sha256"] = or_null(inspection.sha256);
  // resourceId and state are plain fields, so they are always set, never null.
  out["state"] = inspection.state;
  out["chunkSize"] = or_null(inspection.chunk_size);
  out["chunkCount"] = or_null(inspection.chunk_count);
  return out;
}

Json encode(const resource_store::BeginResult& begun) {
  Json out = Json::object();
  out["uploadId"] = begun.upload_id;
  out["chunkSize"] = begun.chunk_size;
  return out;
}

}  // namespace vorameline::app::resource_codec
