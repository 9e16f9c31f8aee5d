#pragma once
// The encrypted resource store: one encrypted file per account and resource under
// "resources-v1", its metadata in the vault's resource_metadata table, the root key in the
// credential store. Imports go through sessions fed chunk by chunk; a copy only replaces the
// previous one once it has been written, flushed, read back and verified.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media_crypto/resource_error.h"
#include "media_crypto/resource_file.h"
#include "media_crypto/secret.h"
#include "platform/credential_store.h"
#include "vault/vault.h"

namespace vorameline::resource_store {

using media_crypto::ResourceErrorKind;

inline constexpr const char* kRootFolder = "resources-v1";
inline constexpr const char* kTmpFolder = "tmp";
inline constexpr const char* kRootKeyUser = "desktop-resource-root-key-v1";
inline constexpr std::uint32_t kChunkSize = 1 << 20;
// Answered when the store is unavailable and no failure was recorded.
inline constexpr const char* kStoreNotAvailable = "le stockage des ressources Desktop n’est pas disponible";

struct ImportDescriptor {
  std::string resource_id, version, mime_type;
  std::uint64_t byte_size = 0;
  std::string sha256;
};

struct BeginResult {
  std::string upload_id;
  std::uint32_t chunk_size = 0;
};

// What inspection finds for a resource ("absent", "incomplete", "corrupt" or "valid").
struct Inspection {
  std::string resource_id;
  std::optional<std::string> version, mime_type;
  std::optional<std::uint64_t> byte_size;
  std::optional<std::string> sha256;
  std::string state;
  std::optional<std::uint32_t> chunk_size;
  std::optional<std::uint64_t> chunk_count;

  bool operator==(const Inspection&) const = default;
};

struct ResourceStoreEnvironment {
  platform::CredentialStore* credentials = nullptr;  // must outlive the store
  std::function<std::expected<void, std::string>(std::span<std::uint8_t>)> random;
  std::function<std::string()> now;
  // Fault injection for crash tests: called with "moved" once a finished file is in place and
  // before its row is written. Empty in the program.
  std::function<void(std::string_view stage)> checkpoint;
};

// A valid copy opened for reading: what it is, and its chunks.
struct StoredCopy {
  std::string mime_type;
  std::uint64_t byte_size = 0;
  media_crypto::ResourceFileReader chunks;
};

class ResourceStore {
 public:
  // Opens the store under `data_dir`: root key custody, folders, clean-up of temporary files.
  static std::expected<std::unique_ptr<ResourceStore>, ResourceErrorKind> open(const std::filesystem::path& data_dir,
                                                                              ResourceStoreEnvironment env);
  ~ResourceStore();

  // Deletes every encrypted file that no row of any account names. Other names are left alone.
  std::expected<void, ResourceErrorKind> sweep_orphans(vault::Vault& vault);

  std::expected<BeginResult, ResourceErrorKind> begin_import(vault::Vault& vault, const std::string& account_id,
                                                             const ImportDescriptor& descriptor);
  std::expected<void, ResourceErrorKind> append_import(std::string_view upload_id, std::span<const std::uint8_t> bytes);
  std::expected<Inspection, ResourceErrorKind> finish_import(vault::Vault& vault, std::string_view upload_id);
  std::expected<void, ResourceErrorKind> abort_import(std::string_view upload_id);

  // Decrypts and hashes the whole copy; damage is reported in the inspection's state.
  std::expected<Inspection, ResourceErrorKind> inspect(vault::Vault& vault, const std::string& account_id,
                                                       const std::string& resource_id);
  std::expected<std::vector<std::uint8_t>, ResourceErrorKind> read_chunk(vault::Vault& vault,
                                                                         const std::string& account_id,
                                                                         const std::string& resource_id,
                                                                         std::uint64_t chunk_index);
  // The copy opened once for many chunk reads (a media player's ranges); fails as read_chunk does
  // before it reads a chunk. The reader holds the file open and the content key until destroyed.
  std::expected<StoredCopy, ResourceErrorKind> open_copy(vault::Vault& vault, const std::string& account_id,
                                                         const std::string& resource_id);
  std::expected<void, ResourceErrorKind> remove(vault::Vault& vault, const std::string& account_id,
                                                const std::string& resource_id);

  const std::filesystem::path& root() const { return root_; }

 private:
  struct Session;
  ResourceStore(std::filesystem::path root, media_crypto::Key root_key, ResourceStoreEnvironment env);
  std::unique_ptr<Session> take_session(std::string_view upload_id);
  struct ValidRow;
  std::expected<ValidRow, ResourceErrorKind> valid_row(vault::Vault& vault, const std::string& account_id,
                                                       const std::string& resource_id);

  std::filesystem::path root_, tmp_;
  media_crypto::Key root_key_;
  ResourceStoreEnvironment env_;
  std::mutex sessions_mutex_;
  std::map<std::string, std::unique_ptr<Session>, std::less<>> sessions_;
};

}  // namespace vorameline::resource_store
