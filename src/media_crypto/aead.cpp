/*
 * Implements XChaCha20-Poly1305 sealing and opening with two engines. The libsodium path calls
 * libsodium's XChaCha function directly. The OpenSSL path first derives a subkey and a 12-byte
 * inner nonce with HChaCha20 (extend), then runs OpenSSL's ChaCha20-Poly1305 over the data in
 * slices of at most 1 GiB, because EVP lengths are ints. The public seal checks the output size up
 * front, while open checks the shape and wipes the output on any failure, so a refused open never
 * leaves plaintext behind. The IETF variants run the OpenSSL step with the caller's 12-byte nonce
 * and skip the extension.
 */
#include "media_crypto/aead.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <memory>

#include "media_crypto/secret.h"

namespace vorameline::media_crypto {

namespace {

// EVP lengths are ints: longer inputs (a chunk may reach 4 GiB) go through in slices.
constexpr std::size_t kSliceBytes = std::size_t{1} << 30;

// A failed sodium_init is cached as well, so every later call reports false rather than retrying.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;  // thread-safe once
  return ready;
}

// Deleter so that every early return in evp_seal and evp_open still frees the context.
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct CipherFree {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};

// Fetched once: an implicit fetch on every call costs a provider look-up per chunk.
const EVP_CIPHER* chacha20_poly1305() {
  static const std::unique_ptr<EVP_CIPHER, CipherFree> fetched(EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr));
  // When the explicit fetch yields nothing, the built-in cipher from EVP_chacha20_poly1305 is used
  // instead.
  return fetched ? fetched.get() : EVP_chacha20_poly1305();
}

// An update with a null output passes bytes as associated data only; it must run before feed_data,
// which is the order both callers use.
bool feed_aad(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> aad) {
  for (std::size_t done = 0; done < aad.size();) {
    // Each slice is at most 2^30 bytes, which fits in an int; a 3 GiB input goes through as three
    // slices.
    int n = static_cast<int>(std::min(kSliceBytes, aad.size() - done));
    int written = 0;
    if (EVP_CipherUpdate(ctx, nullptr, &written, aad.data() + done, n) != 1) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool feed_data(EVP_CIPHER_CTX* ctx, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    int n = static_cast<int>(std::min(kSliceBytes, size - done));
    int written = 0;
    // This stream cipher puts out as many bytes as it takes in; checking written keeps out and in
    // advancing together.
    if (EVP_CipherUpdate(ctx, out + done, &written, in + done, n) != 1 || written != n) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool evp_seal(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kIetfNonceBytes> nonce,
              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> sealed) {
  // Checked here as well because seal_ietf reaches this function without seal's own size check.
  if (sealed.size() != plaintext.size() + kTagBytes) return false;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), chacha20_poly1305(), nullptr, key.data(), nonce.data()) != 1) return false;
  if (!feed_aad(ctx.get(), aad) || !feed_data(ctx.get(), plaintext.data(), sealed.data(), plaintext.size())) return false;
  int written = 0;
  // The tag goes in the last 16 bytes of sealed, straight after the ciphertext; GET_TAG fills it
  // once Final has run.
  std::uint8_t* tag = sealed.data() + plaintext.size();
  return EVP_EncryptFinal_ex(ctx.get(), tag, &written) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagBytes), tag) == 1;
}

// Decrypts into `plaintext` while the tag is computed; the bytes only count once Final has
// matched the tag, and are wiped by the caller otherwise.
bool evp_open(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kIetfNonceBytes> nonce,
              std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed, std::span<std::uint8_t> plaintext) {
  // Callers run opening_shape_ok first, so sealed holds at least the 16 tag bytes and this
  // subtraction cannot wrap.
  std::size_t size = sealed.size() - kTagBytes;
  // Copied first: when opening in place, the tag must not be read after it may have been touched.
  std::uint8_t tag[kTagBytes];
  std::copy_n(sealed.data() + size, kTagBytes, tag);
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), chacha20_poly1305(), nullptr, key.data(), nonce.data()) != 1) return false;
  // The expected tag is set before any data so that Final can compare it with the one it computes.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagBytes), tag) != 1) return false;
  if (!feed_aad(ctx.get(), aad) || !feed_data(ctx.get(), sealed.data(), plaintext.data(), size)) return false;
  int written = 0;
  // Final returns 1 only when the tags match; on failure the caller wipes whatever the updates
  // already wrote.
  return EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + size, &written) == 1;
}

// Same construction in both engines: HChaCha20 of the key and nonce[0..16] gives the subkey,
// and the inner nonce is 4 zero bytes followed by nonce[16..24].
struct Extended {
  Secret<kKeyBytes> subkey;
  std::array<std::uint8_t, kIetfNonceBytes> inner_nonce{};
};

bool extend(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kNonceBytes> nonce, Extended& out) {
  if (!sodium_ready()) return false;
  if (crypto_core_hchacha20(out.subkey.bytes().data(), nonce.data(), key.data(), nullptr) != 0) return false;
  // The first 4 bytes of inner_nonce stay zero from its value-initialisation; only bytes 4 to 12
  // are written here.
  std::copy_n(nonce.data() + 16, 8, out.inner_nonce.data() + 4);
  return true;
}

bool sodium_seal(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kNonceBytes> nonce,
                 std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> sealed) {
  if (!sodium_ready()) return false;
  unsigned long long written = 0;
  // seal has already checked the output size; comparing written with sealed.size() also refuses
  // any other length the library reports.
  return crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &written, plaintext.data(), plaintext.size(),
                                                    aad.data(), aad.size(), nullptr, nonce.data(), key.data()) == 0 &&
         written == sealed.size();
}

bool sodium_open(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kNonceBytes> nonce,
                 std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed, std::span<std::uint8_t> plaintext) {
  if (!sodium_ready()) return false;
  unsigned long long written = 0;
  // libsodium checks the tag before it decrypts anything.
  return crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.data(), &written, nullptr, sealed.data(), sealed.size(),
                                                    aad.data(), aad.size(), nonce.data(), key.data()) == 0 &&
         written == plaintext.size();
}

bool opening_shape_ok(std::span<const std::uint8_t> sealed, std::span<std::uint8_t> plaintext) {
  // The size test runs first, so sealed.size() - 16 is only taken when it cannot wrap; a 15-byte
  // piece is refused here.
  return sealed.size() >= kTagBytes && plaintext.size() == sealed.size() - kTagBytes;
}

void wipe(std::span<std::uint8_t> bytes) {
  // OPENSSL_cleanse is used so the compiler does not drop the zeroing; an empty span is skipped.
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

}  // namespace

bool seal(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kNonceBytes> nonce,
          std::span<const std::uint8_t> associated_data, std::span<const std::uint8_t> plaintext,
          std::span<std::uint8_t> sealed, AeadEngine engine) {
  if (sealed.size() != plaintext.size() + kTagBytes) return false;
  // The libsodium engine extends the nonce internally, so only the OpenSSL path builds Extended.
  if (engine == AeadEngine::libsodium) return sodium_seal(key, nonce, associated_data, plaintext, sealed);
  Extended extended;
  return extend(key, nonce, extended) &&
         evp_seal(extended.subkey.bytes(), extended.inner_nonce, associated_data, plaintext, sealed);
}

bool open(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kNonceBytes> nonce,
          std::span<const std::uint8_t> associated_data, std::span<const std::uint8_t> sealed,
          std::span<std::uint8_t> plaintext, AeadEngine engine) {
  bool opened = false;
  if (opening_shape_ok(sealed, plaintext)) {
    if (engine == AeadEngine::libsodium) {
      opened = sodium_open(key, nonce, associated_data, sealed, plaintext);
    } else {
      Extended extended;
      opened = extend(key, nonce, extended) &&
               evp_open(extended.subkey.bytes(), extended.inner_nonce, associated_data, sealed, plaintext);
    }
  }
  // Runs on every failure, including a wrong output size: a 19-byte span for a 36-byte piece comes
  // back all zeros.
  if (!opened) wipe(plaintext);
  return opened;
}

bool seal_ietf(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kIetfNonceBytes> nonce,
               std::span<const std::uint8_t> associated_data, std::span<const std::uint8_t> plaintext,
               std::span<std::uint8_t> sealed) {
  // No extension step: the caller's key and 12-byte nonce go straight to OpenSSL, and evp_seal
  // checks the output size.
  return evp_seal(key, nonce, associated_data, plaintext, sealed);
}

bool open_ietf(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kIetfNonceBytes> nonce,
               std::span<const std::uint8_t> associated_data, std::span<const std::uint8_t> sealed,
               std::span<std::uint8_t> plaintext) {
  // Same wipe-on-failure rule as open; short-circuiting keeps evp_open from running on a piece
  // shorter than its tag.
  bool opened = opening_shape_ok(sealed, plaintext) && evp_open(key, nonce, associated_data, sealed, plaintext);
  if (!opened) wipe(plaintext);
  return opened;
}

}  // namespace vorameline::media_crypto
