/*
 * Runs three self-checks on throw-away material and turns each outcome into a ProbeVerdict. The
 * database probe creates a keyed file in the given temporary directory, writes a marker, and
 * reopens it with the same key. It then checks that a second random key is refused and deletes the
 * file and its side files. The media probe seals a fixed text in segments, opens one, and expects
 * a wrong key or a flipped byte to fail. The credential probe writes, reads and removes a uniquely
 * named entry, then checks that it is gone.
 */
#include "vault/security_probes.h"

#include <unistd.h>

#include <openssl/crypto.h>

#include <array>
#include <chrono>
#include <string_view>

#include "media_crypto/segment_cipher.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/random.h"
#include "vault/database.h"
#include "vault/vault_error.h"

namespace vorameline::vault {

namespace {
constexpr std::string_view kMarker = "Vorameline : ce texte ne doit jamais apparaître en clair.";
constexpr std::string_view kProbeService = "org.quillore.vorameline.probe";
constexpr std::string_view kProbeValuePrefix = "vorameline-probe-";

ProbeVerdict failed(std::string detail) { return {false, std::move(detail)}; }
// The kind overload uses that error kind's message as the failure detail.
ProbeVerdict failed(VaultErrorKind kind) { return failed(VaultError{kind}.message()); }

ProbeVerdict sqlcipher_steps(const std::filesystem::path& path) {
  RawKey key_a{}, key_b{};
  // Two independent random keys: key_a writes and reopens the file, and key_b must be refused.
  if (!platform::fill_random(key_a) || !platform::fill_random(key_b)) return failed(VaultErrorKind::random_failed);
  std::string version;
  {
    // Each open lives in its own block, so the first connection is gone before the file is
    // reopened.
    auto db = Database::open_keyed(path, key_a);
    if (!db) return failed(VaultErrorKind::database_unavailable);
    auto cipher = db->query_text("PRAGMA cipher_version;");
    if (!cipher || !*cipher || (*cipher)->empty()) return failed(VaultErrorKind::database_unavailable);
    version = **cipher;
    if (!exec(*db, "CREATE TABLE probe (id INTEGER PRIMARY KEY, secret TEXT NOT NULL)") ||
        !exec(*db, "INSERT INTO probe (id, secret) VALUES (1, ?1)", kMarker))
      return failed(VaultErrorKind::database_unavailable);
  }
  {
    auto db = Database::open_keyed(path, key_a);
    if (!db) return failed(VaultErrorKind::database_unavailable);
    auto secret = db->query_text("SELECT secret FROM probe WHERE id = 1");
    if (!secret) return failed(VaultErrorKind::database_unavailable);
    // A wrong or missing marker means the file opened but did not give back what was written,
    // which is reported as invalid_data rather than database_unavailable.
    if (!*secret || **secret != kMarker) return failed(VaultErrorKind::invalid_data);
  }
  // Success here is the failure: opening the file with key_b must not work.
  if (Database::open_keyed(path, key_b)) return failed(VaultErrorKind::database_unavailable);
  OPENSSL_cleanse(key_a.data(), key_a.size());
  OPENSSL_cleanse(key_b.data(), key_b.size());
  return {true, "SQLCipher " + version + " : écriture, réouverture et refus d’une mauvaise clé validés."};
}
}  // namespace

ProbeVerdict probe_sqlcipher(const ProbeEnvironment& env) {
  const std::string stem = "vorameline-sqlcipher-" + platform::now_millis_text() + ".db";
  const std::filesystem::path path = env.temp_dir / stem;
  ProbeVerdict verdict = sqlcipher_steps(path);
  // Every name is tried whatever the verdict, and removal results are ignored. `+=` appends the
  // suffix to a fresh copy of the path each time.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) (void)platform::remove_file(std::filesystem::path(path) += suffix);
  return verdict;
}

ProbeVerdict probe_encrypted_media() {
  using namespace media_crypto;
  const std::string_view plaintext_text = "Om bhūr bhuvaḥ svaḥ tat savi";  // 33 bytes in UTF-8
  const std::string_view context_text = "vorameline.probe.encrypted-media.context.v001";  // 45 bytes
  static_assert(std::string_view("Om bhūr bhuvaḥ svaḥ tat savi").size() == 33);
  static_assert(std::string_view("vorameline.probe.encrypted-media.context.v001").size() == 45);
  std::vector<std::uint8_t> plaintext(plaintext_text.begin(), plaintext_text.end());
  std::vector<std::uint8_t> context(context_text.begin(), context_text.end());
  std::array<std::uint8_t, 32> key{}, wrong_key{};
  std::array<std::uint8_t, 16> nonce_prefix{};
  key.fill(0x5c);
  wrong_key.fill(0xa3);
  nonce_prefix.fill(0x36);

  // Seals with segments of 10 bytes; the check below expects segment 1 to hold bytes 10 to 19 of
  // the 33-byte text.
  auto sealed = seal_segments(plaintext, 10, context, key, nonce_prefix);
  if (!sealed) return failed(sealed.error());
  auto opened = open_segment(*sealed, 1, context, key, nonce_prefix);
  if (!opened) return failed(opened.error());
  if (*opened != std::vector<std::uint8_t>(plaintext.begin() + 10, plaintext.begin() + 20))
    return failed("le déchiffrement partiel ne restitue pas le segment attendu");
  if (open_segment(*sealed, 1, context, wrong_key, nonce_prefix)) return failed("une mauvaise clé a déchiffré le média");
  (*sealed)[1][0] ^= 1;
  if (open_segment(*sealed, 1, context, key, nonce_prefix)) return failed("un segment altéré a été accepté");
  return {true, std::to_string(sealed->size()) + " segments : lecture partielle, mauvaise clé et altération testées sans fichier clair."};
}

ProbeVerdict probe_credential_store(const ProbeEnvironment& env) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // The process id and the nanosecond clock make the user name unique, so the probe never reads or
  // removes another run's entry.
  const std::string user = "probe-" + std::to_string(::getpid()) + "-" + std::to_string(nanos);
  const std::string value = std::string(kProbeValuePrefix) + std::to_string(nanos);
  const std::string unavailable = "Coffre natif indisponible : ";

  if (auto written = env.credentials->write(kProbeService, user, value); !written)
    return failed(unavailable + written.error().detail);
  auto read = env.credentials->read(kProbeService, user);
  // Removal is attempted before the read result is checked, so the entry is cleaned up even when
  // the read failed.
  auto removed = env.credentials->remove(kProbeService, user);
  if (!read) return failed(unavailable + read.error().detail);
  if (!removed) return failed(unavailable + removed.error().detail);
  if (!*read || **read != value) return failed("le coffre du système a restitué une valeur différente");
  auto again = env.credentials->read(kProbeService, user);
  // Only a read that succeeds and still finds a value fails here; a read error after removal is
  // not counted against the store.
  if (again && *again) return failed("la clé de test est restée accessible après suppression");
  return {true, "Écriture, lecture et suppression validées dans le coffre natif du système, sans repli en clair."};
}

ProbeReport run_security_probes(const ProbeEnvironment& env) {
  return {probe_sqlcipher(env), probe_encrypted_media(), probe_credential_store(env)};
}

}  // namespace vorameline::vault
