/*
 * Keeps encrypted copies of resources as files with random opaque names in a root folder, with one
 * vault row per account and resource describing each. open loads the root key from the credential
 * store, or creates one when no encrypted file exists yet, then makes the root and tmp folders and
 * deletes partial files left by an interrupted run. An import runs begin_import, any number of
 * append_import calls and then finish_import or abort_import, all keyed by a random upload id in
 * sessions_ under sessions_mutex_. finish_import verifies the sealed file from disk, moves it into
 * root, upserts the row and deletes the file the previous row named. Reads go through valid_row
 * before read_chunk or open_copy decrypt, and sweep_orphans deletes files no row names.
 */
#include "resource_store/resource_store.h"

#include <openssl/crypto.h>

#include <future>

#include "media_crypto/aead.h"
#include "media_crypto/crypto_metadata.h"
#include "media_crypto/resource_file.h"
#include "media_crypto/resource_format.h"
#include "media_crypto/sha256.h"
#include "platform/file.h"
#include "resource_store/metadata_rows.h"
#include "vault/text_checks.h"

namespace vorameline::resource_store {

namespace fs = std::filesystem;
using namespace media_crypto;
using Kind = ResourceErrorKind;

namespace {

// Limits of what a descriptor may carry.
constexpr std::size_t kMaxIdentifierBytes = 512;
constexpr std::size_t kMaxMimeTypeBytes = 255;
constexpr std::size_t kSha256HexLength = 64;
// Random material drawn for each import: the file's name, the upload id, the chunks' nonce
// prefix (the content key and its wrapping nonce have the cipher's sizes).
constexpr std::size_t kOpaqueNameBytes = kOpaqueHexDigits / 2;
constexpr std::size_t kUploadIdBytes = 16;
constexpr std::size_t kNoncePrefixBytes = std::tuple_size_v<decltype(Header::nonce_prefix)>;
// An upload id is the hex of its bytes.
constexpr std::size_t kUploadIdLength = 2 * kUploadIdBytes;
// An import in progress is written to "<opaque name>.partial" in the tmp folder.
constexpr std::string_view kPartialSuffix = ".partial";

std::unexpected<Kind> fail(Kind kind) { return std::unexpected(kind); }

// The file-system mapping: no space → storage_full, anything else → storage_unavailable.
std::unexpected<Kind> fs_failure(int error_number) { return std::unexpected(from_errno(error_number)); }

bool is_identifier(const std::string& text) { return vault::is_checked_text(text, kMaxIdentifierBytes); }
bool is_mime_type(const std::string& text) {
  // Non-blank, at most 255 bytes and free of NUL; the type is not otherwise parsed.
  return !vault::is_blank(text) && text.size() <= kMaxMimeTypeBytes && text.find('\0') == std::string::npos;
}
bool is_sha256_text(const std::string& text) {
  // Exactly 64 lowercase hex digits, because finish_import compares this text byte for byte with
  // to_hex of the computed digest.
  return text.size() == kSha256HexLength && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
bool is_upload_id(std::string_view text) {
  // Checked before any lookup, so text of the wrong shape is metadata_invalid rather than
  // upload_missing.
  return text.size() == kUploadIdLength && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}
// What an interrupted import leaves in the tmp folder; nothing else there is the store's.
bool is_partial_file_name(std::string_view name) {
  // Only "<opaque name>.partial" qualifies; a file with any other name in the tmp folder is never
  // removed by open.
  return name.ends_with(kPartialSuffix) && is_opaque_file_name(name.substr(0, name.size() - kPartialSuffix.size()));
}

std::expected<void, Kind> ensure_folder(const fs::path& dir) {
  if (auto ensured = platform::ensure_private_dir(dir); !ensured) return fs_failure(ensured.error());
  return {};
}

template <std::size_t N>
std::expected<void, Kind> draw(ResourceStoreEnvironment& env, std::span<std::uint8_t, N> out) {
  if (!env.random(out)) return fail(Kind::storage_unavailable);
  return {};
}

Inspection inspection_from(const MetadataRow& row, std::string state) {
  Inspection inspection{row.resource_id, row.local_version, row.mime_type, std::nullopt, row.sha256, std::move(state),
                        std::nullopt, std::nullopt};
  if (row.byte_size) inspection.byte_size = static_cast<std::uint64_t>(*row.byte_size);
  if (row.crypto_metadata_json)
    if (auto metadata = decode_crypto_metadata(*row.crypto_metadata_json)) inspection.chunk_size = metadata->chunk_size;
  // The chunk count is derived only when both sizes are known and the chunk size is above zero, so
  // a decoded chunk size of 0 never reaches chunk_count.
  if (inspection.chunk_size && *inspection.chunk_size > 0 && inspection.byte_size)
    inspection.chunk_count = chunk_count(*inspection.byte_size, *inspection.chunk_size);
  return inspection;
}

ResourceRow reader_row(const MetadataRow& row) {
  // Absent optional fields become an empty string or a size of 0.
  return {row.account_id,
          row.resource_id,
          row.opaque_path.value_or(""),
          row.local_version.value_or(""),
          static_cast<std::uint64_t>(row.byte_size.value_or(0)),
          row.sha256.value_or(""),
          row.crypto_metadata_json.value_or("")};
}

}  // namespace

// One import in progress: its temporary file, its keys and what it has received so far.
struct ResourceStore::Session {
  std::string account_id;
  ImportDescriptor descriptor;
  std::string opaque_name;
  fs::path tmp_path;
  platform::File file;
  ChunkSealer sealer;
  std::string crypto_metadata_json;
  // Also the index of the next chunk to seal, so chunks are numbered from 0 in write order; it
  // rises only after a successful write.
  std::uint64_t chunks_written = 0;
  // Plaintext bytes accepted so far; append_import keeps it at or below the declared byte_size.
  std::uint64_t received = 0;
  Sha256 digest;  // of the plaintext received
  // A tail shorter than one chunk, waiting for more bytes or for finish_import.
  std::vector<std::uint8_t> pending;
  std::vector<std::uint8_t> sealed;  // reused for every chunk

  std::expected<void, Kind> seal_and_write(std::span<const std::uint8_t> plaintext) {
    sealed.clear();
    if (auto ok = sealer.seal(chunks_written, plaintext, sealed); !ok) return ok;
    if (auto written = file.write_all(sealed); !written) return fs_failure(written.error());
    ++chunks_written;
    return {};
  }
};

ResourceStore::ResourceStore(fs::path root, Key root_key, ResourceStoreEnvironment env)
    : root_(std::move(root)), tmp_(root_ / kTmpFolder), root_key_(std::move(root_key)), env_(std::move(env)) {}

ResourceStore::~ResourceStore() = default;

std::expected<std::unique_ptr<ResourceStore>, Kind> ResourceStore::open(const fs::path& data_dir,
                                                                       ResourceStoreEnvironment env) {
  const fs::path root = data_dir / kRootFolder;
  bool encrypted_files_exist = false;
  // An existing root that is not a folder is refused; a root that does not exist means no
  // encrypted file exists yet.
  auto root_type = platform::entry_type(root);
  if (root_type && *root_type != platform::EntryType::missing) {
    if (*root_type != platform::EntryType::directory) return fail(Kind::storage_unavailable);
    auto names = platform::regular_files(root);
    if (!names) return fs_failure(names.error());
    // Only names shaped like opaque files count; any other file in root does not stand in the way
    // of a new key.
    for (const auto& name : *names) encrypted_files_exist = encrypted_files_exist || is_opaque_file_name(name);
  }

  Key root_key;
  auto stored = env.credentials->read(vault::kKeyService, kRootKeyUser);
  if (!stored) return fail(Kind::root_key_store_unavailable);
  if (*stored) {
    auto decoded = from_hex(**stored);
    // The hex text and the decoded bytes are wiped as soon as the key has been copied or refused.
    OPENSSL_cleanse((*stored)->data(), (*stored)->size());
    // A stored key of any length other than kKeyBytes is refused rather than padded or cut.
    if (!decoded || decoded->size() != kKeyBytes) return fail(Kind::root_key_invalid);
    std::copy(decoded->begin(), decoded->end(), root_key.bytes().begin());
    OPENSSL_cleanse(decoded->data(), decoded->size());
  } else {
    // A new key only when no file could need the old one.
    if (encrypted_files_exist) return fail(Kind::root_key_missing);
    if (!env.random(root_key.bytes())) return fail(Kind::root_key_store_unavailable);
    std::string text = to_hex(root_key.bytes());
    // The key is stored before any folder is made; if storing fails, open fails and the drawn key
    // is dropped.
    bool written = env.credentials->write(vault::kKeyService, kRootKeyUser, text).has_value();
    OPENSSL_cleanse(text.data(), text.size());
    if (!written) return fail(Kind::root_key_store_unavailable);
  }

  if (auto ok = ensure_folder(root); !ok) return std::unexpected(ok.error());
  if (auto ok = ensure_folder(root / kTmpFolder); !ok) return std::unexpected(ok.error());
  // Whatever an interrupted run was importing is dropped.
  auto partials = platform::regular_files(root / kTmpFolder);
  if (!partials) return fs_failure(partials.error());
  for (const auto& name : *partials) {
    if (!is_partial_file_name(name)) continue;
    // A failed removal stops open, so the store does not start with an old partial file beside new
    // imports.
    if (auto removed = platform::remove_file(root / kTmpFolder / name); !removed) return fs_failure(removed.error());
  }
  // The store receives the key only after every step above has succeeded.
  return std::unique_ptr<ResourceStore>(new ResourceStore(root, std::move(root_key), std::move(env)));
}

std::expected<void, Kind> ResourceStore::sweep_orphans(vault::Vault& vault) {
  // Each file name in root is searched for in this list, so the pass costs files times rows
  // comparisons.
  auto named = all_opaque_paths(vault);
  if (!named) return fail(Kind::storage_unavailable);
  auto names = platform::regular_files(root_);
  if (!names) return fs_failure(names.error());
  for (const auto& name : *names) {
    // A file that finish_import moved into root but whose row was never written has an opaque name
    // and no row, and is removed here.
    if (!is_opaque_file_name(name) || std::ranges::find(*named, name) != named->end()) continue;
    if (auto removed = platform::remove_file(root_ / name); !removed) return fs_failure(removed.error());
  }
  return {};
}

std::expected<BeginResult, Kind> ResourceStore::begin_import(vault::Vault& vault, const std::string& account_id,
                                                             const ImportDescriptor& descriptor) {
  if (!is_identifier(account_id) || !is_identifier(descriptor.resource_id) || !is_identifier(descriptor.version) ||
      !is_mime_type(descriptor.mime_type) || !is_sha256_text(descriptor.sha256))
    return fail(Kind::metadata_invalid);
  // Only the vault's readability is checked; the row itself is not used until finish_import.
  if (!read_row(vault, account_id, descriptor.resource_id)) return fail(Kind::storage_unavailable);

  std::array<std::uint8_t, kOpaqueNameBytes> name_bytes{};
  std::array<std::uint8_t, kUploadIdBytes> upload_bytes{};
  std::array<std::uint8_t, kNoncePrefixBytes> nonce_prefix{};
  std::array<std::uint8_t, kNonceBytes> key_wrap_nonce{};
  Key content_key;
  if (auto ok = draw<kOpaqueNameBytes>(env_, name_bytes); !ok) return std::unexpected(ok.error());
  if (auto ok = draw<kUploadIdBytes>(env_, upload_bytes); !ok) return std::unexpected(ok.error());
  if (auto ok = draw<kKeyBytes>(env_, content_key.bytes()); !ok) return std::unexpected(ok.error());
  if (auto ok = draw<kNoncePrefixBytes>(env_, nonce_prefix); !ok) return std::unexpected(ok.error());
  if (auto ok = draw<kNonceBytes>(env_, key_wrap_nonce); !ok) return std::unexpected(ok.error());
  // The file name is random and carries nothing of the account or resource.
  const std::string opaque_name = to_hex(name_bytes) + std::string(kOpaqueSuffix);
  const std::string upload_id = to_hex(upload_bytes);

  const CopyIdentity identity{account_id, descriptor.resource_id, opaque_name, descriptor.version};
  // The content key is wrapped under the root key with a binding to account, resource, opaque name
  // and version; the chunk sealer gets a binding to the same identity under another label.
  auto wrapped = wrap_content_key(root_key_, content_key, key_wrap_nonce, binding(kKeyLabel, identity));
  if (!wrapped) return std::unexpected(wrapped.error());
  // The row will carry the chunk size, the wrap nonce and the wrapped key, each as hex.
  std::string metadata = encode_crypto_metadata(kChunkSize, to_hex(key_wrap_nonce), to_hex(*wrapped));

  const fs::path tmp_path = tmp_ / (opaque_name + std::string(kPartialSuffix));
  // create_new refuses an existing name, so a repeated random name fails instead of overwriting
  // another import.
  auto file = platform::File::create_new(tmp_path);
  if (!file) return fs_failure(file.error());
  // The header records chunk size, declared size, chunk count and nonce prefix before any chunk,
  // so the file's layout is fixed by the descriptor.
  auto header = encode_header({kChunkSize, descriptor.byte_size, chunk_count(descriptor.byte_size, kChunkSize), nonce_prefix});
  if (auto written = file->write_all(header); !written) {
    (void)platform::remove_file(tmp_path);
    return fs_failure(written.error());
  }

  auto session = std::unique_ptr<Session>(new Session{account_id,
                                                      descriptor,
                                                      opaque_name,
                                                      tmp_path,
                                                      std::move(*file),
                                                      ChunkSealer(content_key, nonce_prefix, binding(kChunkLabel, identity)),
                                                      std::move(metadata),
                                                      0,
                                                      0,
                                                      {},
                                                      {},
                                                      {}});
  session->pending.reserve(kChunkSize);
  // The lock is taken only to publish the session; everything above runs unlocked.
  std::lock_guard lock(sessions_mutex_);
  sessions_.emplace(upload_id, std::move(session));
  return BeginResult{upload_id, kChunkSize};
}

std::expected<void, Kind> ResourceStore::append_import(std::string_view upload_id, std::span<const std::uint8_t> bytes) {
  if (!is_upload_id(upload_id)) return fail(Kind::metadata_invalid);
  // The lock is held through the whole append, so appends to all sessions run one at a time.
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(upload_id);
  if (it == sessions_.end()) return fail(Kind::upload_missing);
  Session& session = *it->second;
  // received never exceeds byte_size, so the subtraction cannot wrap: with 100 declared and 90
  // received, 11 more bytes are refused and 10 accepted.
  if (bytes.size() > session.descriptor.byte_size - session.received) return fail(Kind::source_too_large);

  // The digest runs on a second core while this one seals and writes the same bytes.
  auto hashing = std::async(std::launch::async, [&session, bytes] { session.digest.update(bytes); });
  struct Join {
    std::future<void>& task;
    ~Join() { task.wait(); }
  } join{hashing};
  // Counted before sealing, so a failed append still counts its bytes.
  session.received += bytes.size();
  // Whole chunks are sealed straight from the caller's bytes; only a tail waits in `pending`.
  while (!bytes.empty()) {
    // With chunk size C, an empty pending and 2.5·C bytes arriving, two chunks are sealed directly
    // and 0.5·C stays pending; a later call of 0.5·C completes it.
    if (session.pending.empty() && bytes.size() >= kChunkSize) {
      if (auto ok = session.seal_and_write(bytes.first(kChunkSize)); !ok) return ok;
      bytes = bytes.subspan(kChunkSize);
      continue;
    }
    std::size_t take = std::min<std::size_t>(kChunkSize - session.pending.size(), bytes.size());
    session.pending.insert(session.pending.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    if (session.pending.size() == kChunkSize) {
      auto ok = session.seal_and_write(session.pending);
      // The buffered plaintext is wiped whether the seal succeeded or not.
      OPENSSL_cleanse(session.pending.data(), session.pending.size());
      session.pending.clear();
      if (!ok) return ok;
    }
  }
  return {};
}

std::unique_ptr<ResourceStore::Session> ResourceStore::take_session(std::string_view upload_id) {
  // Removal under the lock means only one of concurrent finish or abort calls gets the session,
  // and no append can reach it afterwards.
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(upload_id);
  if (it == sessions_.end()) return nullptr;
  auto session = std::move(it->second);
  sessions_.erase(it);
  return session;
}

std::expected<Inspection, Kind> ResourceStore::finish_import(vault::Vault& vault, std::string_view upload_id) {
  if (!is_upload_id(upload_id)) return fail(Kind::metadata_invalid);
  // The session leaves sessions_ here, so a finish that fails cannot be retried under the same
  // upload id.
  std::unique_ptr<Session> session = take_session(upload_id);
  if (!session) return fail(Kind::upload_missing);
  const ImportDescriptor& descriptor = session->descriptor;

  // Until the move, a failure drops the temporary file.
  auto written = [&]() -> std::expected<MetadataRow, Kind> {
    if (session->received != descriptor.byte_size) return fail(Kind::resource_incomplete);
    // The last, shorter chunk is sealed only now, when no more bytes can come.
    if (!session->pending.empty()) {
      auto ok = session->seal_and_write(session->pending);
      OPENSSL_cleanse(session->pending.data(), session->pending.size());
      session->pending.clear();
      if (!ok) return std::unexpected(ok.error());
    }
    // Every chunk, including a short last one, must have reached the file, as many as the header
    // declared.
    if (session->chunks_written != chunk_count(descriptor.byte_size, kChunkSize)) return fail(Kind::resource_incomplete);
    auto digest = session->digest.finish();
    if (!digest) return fail(Kind::storage_unavailable);
    if (to_hex(*digest) != descriptor.sha256) return fail(Kind::resource_corrupt);
    // Synced before the read-back, so the verification and the move work on data already written
    // out.
    if (auto synced = session->file.sync(); !synced) return fs_failure(synced.error());
    MetadataRow row{session->account_id,
                    descriptor.resource_id,
                    session->opaque_name,
                    descriptor.mime_type,
                    static_cast<std::int64_t>(descriptor.byte_size),
                    descriptor.sha256,
                    descriptor.version,
                    std::nullopt,
                    "valid",
                    session->crypto_metadata_json,
                    env_.now()};
    // What was written is read back from the disk, decrypted and hashed before it counts.
    if (auto verified = verify_copy(session->tmp_path, reader_row(row), root_key_); !verified)
      return std::unexpected(verified.error());
    // Only a copy that verified under its tmp name reaches root; replace_file gives it its opaque
    // name there.
    if (auto moved = platform::replace_file(session->tmp_path, root_ / session->opaque_name); !moved)
      return fs_failure(moved.error());
    return row;
  }();
  // Every failure before the move, and a failed move too, drops the tmp file.
  if (!written) {
    (void)platform::remove_file(session->tmp_path);
    return std::unexpected(written.error());
  }

  const fs::path new_file = root_ / session->opaque_name;
  // The checkpoint callback, when set, runs between the move and the vault writes.
  if (env_.checkpoint) env_.checkpoint("moved");
  auto previous = read_row(vault, session->account_id, descriptor.resource_id);
  if (!previous) return fail(Kind::storage_unavailable);  // the next start's sweep removes the file
  // If the row cannot be written, the new file is removed and the previous row and file stay as
  // they were.
  if (!upsert_row(vault, *written)) {
    (void)platform::remove_file(new_file);
    return fail(Kind::storage_unavailable);
  }
  // The old file goes only after the new row is in place, only when its name differs and has the
  // opaque shape; a failure to remove it is ignored.
  if (*previous && (*previous)->opaque_path && *(*previous)->opaque_path != session->opaque_name &&
      is_opaque_file_name(*(*previous)->opaque_path))
    (void)platform::remove_file(root_ / *(*previous)->opaque_path);
  // The file was read back and verified a moment ago: its inspection is "valid" without a
  // second full decryption.
  return inspection_from(*written, "valid");
}

std::expected<void, Kind> ResourceStore::abort_import(std::string_view upload_id) {
  if (!is_upload_id(upload_id)) return fail(Kind::metadata_invalid);
  std::unique_ptr<Session> session = take_session(upload_id);
  // An unknown or already finished id is success, so a second abort also succeeds.
  if (!session) return {};
  if (auto removed = platform::remove_file(session->tmp_path); !removed) return fs_failure(removed.error());
  return {};
}

std::expected<Inspection, Kind> ResourceStore::inspect(vault::Vault& vault, const std::string& account_id,
                                                       const std::string& resource_id) {
  if (!is_identifier(account_id) || !is_identifier(resource_id)) return fail(Kind::metadata_invalid);
  auto row = read_row(vault, account_id, resource_id);
  if (!row) return fail(Kind::storage_unavailable);
  if (!*row) return Inspection{resource_id, {}, {}, {}, {}, "absent", {}, {}};
  const MetadataRow& found = **row;
  // A row not marked valid is reported incomplete without opening its file.
  if (found.state != "valid") return inspection_from(found, "incomplete");
  if (!found.opaque_path || !is_opaque_file_name(*found.opaque_path)) return fail(Kind::metadata_invalid);
  auto verified = verify_copy(root_ / *found.opaque_path, reader_row(found), root_key_);
  if (verified) return inspection_from(found, "valid");
  // A missing or short file reads as incomplete; any other verification failure reads as corrupt.
  bool unfinished = verified.error() == Kind::resource_missing || verified.error() == Kind::resource_incomplete;
  return inspection_from(found, unfinished ? "incomplete" : "corrupt");
}

// The row of a copy that may be read, with its parsed crypto metadata.
struct ResourceStore::ValidRow {
  MetadataRow row;
  CryptoMetadata metadata;
};

std::expected<ResourceStore::ValidRow, Kind> ResourceStore::valid_row(vault::Vault& vault, const std::string& account_id,
                                                                      const std::string& resource_id) {
  if (!is_identifier(account_id) || !is_identifier(resource_id)) return fail(Kind::metadata_invalid);
  auto row = read_row(vault, account_id, resource_id);
  if (!row) return fail(Kind::storage_unavailable);
  if (!*row) return fail(Kind::resource_missing);
  const MetadataRow& found = **row;
  if (found.state != "valid") return fail(Kind::resource_incomplete);
  if (!found.opaque_path || !is_opaque_file_name(*found.opaque_path)) return fail(Kind::metadata_invalid);
  // Missing or undecodable crypto metadata is metadata_invalid.
  auto metadata = found.crypto_metadata_json ? decode_crypto_metadata(*found.crypto_metadata_json) : std::nullopt;
  if (!metadata) return fail(Kind::metadata_invalid);
  return ValidRow{std::move(**row), std::move(*metadata)};
}

std::expected<std::vector<std::uint8_t>, Kind> ResourceStore::read_chunk(vault::Vault& vault,
                                                                         const std::string& account_id,
                                                                         const std::string& resource_id,
                                                                         std::uint64_t chunk_index) {
  // Each call checks the row again, so a chunk read after remove fails.
  auto found = valid_row(vault, account_id, resource_id);
  if (!found) return std::unexpected(found.error());
  return media_crypto::read_chunk(root_ / *found->row.opaque_path, reader_row(found->row), root_key_, found->metadata,
                                  chunk_index);
}

std::expected<StoredCopy, Kind> ResourceStore::open_copy(vault::Vault& vault, const std::string& account_id,
                                                         const std::string& resource_id) {
  auto found = valid_row(vault, account_id, resource_id);
  if (!found) return std::unexpected(found.error());
  auto reader = ResourceFileReader::open(root_ / *found->row.opaque_path, reader_row(found->row), root_key_,
                                         found->metadata);
  if (!reader) return std::unexpected(reader.error());
  // Without a stored type the copy is served as application/octet-stream; the size is the reader's
  // plaintext size.
  return StoredCopy{found->row.mime_type.value_or("application/octet-stream"), reader->plaintext_size(),
                    std::move(*reader)};
}

std::expected<void, Kind> ResourceStore::remove(vault::Vault& vault, const std::string& account_id,
                                                const std::string& resource_id) {
  if (!is_identifier(account_id) || !is_identifier(resource_id)) return fail(Kind::metadata_invalid);
  auto row = read_row(vault, account_id, resource_id);
  if (!row) return fail(Kind::storage_unavailable);
  if (!*row) return {};
  if (!(*row)->opaque_path || !is_opaque_file_name(*(*row)->opaque_path)) return fail(Kind::metadata_invalid);
  // The file goes first; if deleting the row then fails, the row remains and names a file that no
  // longer exists.
  if (auto removed = platform::remove_file(root_ / *(*row)->opaque_path); !removed) return fs_failure(removed.error());
  if (!delete_row(vault, account_id, resource_id)) return fail(Kind::storage_unavailable);
  return {};
}

}  // namespace vorameline::resource_store
