/*
 * Implements the updater's steps. check fetches the manifest through a size-bounded GET, picks
 * this target's release and, when it is newer than the running version, stores it as a resource.
 * download fetches that release's installer while reporting events and stores the
 * signature-verified bytes as a second resource. install writes those bytes to the install
 * directory, starts them detached and ends the program. All resources share one map keyed by
 * increasing ids under resources_mutex_, and slow calls run on worker threads from run, which the
 * destructor cancels and joins.
 */
#include "updates/update_service.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <array>
#include <cerrno>
#include <system_error>

#include "platform/data_dir.h"
#include "platform/file.h"
#include "platform/random.h"
#include "updates/detached_process.h"

namespace vorameline::updates {

namespace {

std::string system_message(int error) { return std::generic_category().message(error); }

// Maps the transport's failure kind to a message: cancellation gives kInterrupted, a timeout or a
// cut-off body names `what`, and no_response and stopped share the unreachable-server text.
std::string transfer_failure(platform::HttpFailure failure, std::string_view what) {
  switch (failure) {
    case platform::HttpFailure::cancelled: return kInterrupted;
    case platform::HttpFailure::timed_out:
      return "le délai de téléchargement " + std::string(what) + " est dépassé";
    case platform::HttpFailure::body_interrupted:
      return "le téléchargement " + std::string(what) + " a été interrompu";
    case platform::HttpFailure::no_response:
    case platform::HttpFailure::stopped: break;
  }
  return "le serveur de mise à jour est injoignable";
}

// A GET whose head must be a success and whose body is bounded; reasons for stopping are kept.
struct BoundedBody {
  // Byte cap for the kept body: kMaxManifestBytes for check, kMaxInstallerBytes for download.
  std::uint64_t limit;
  // Set to the head's status when it lies outside 200 to 299, so a 404 or an unfollowed 302 is
  // reported by its number.
  std::optional<long> refused_status;
  bool too_large = false;

  // A Content-Length above the limit is refused from the head alone, before any body byte is read.
  bool accept_head(const platform::HttpHead& head) {
    if (head.status < 200 || head.status > 299) {
      refused_status = head.status;
      return false;
    }
    if (head.content_length && *head.content_length > limit) {
      too_large = true;
      return false;
    }
    return true;
  }
  // Checked before each piece is kept: with a limit of 10 and 8 bytes held, a 3-byte piece sets
  // too_large and stops the transfer, so the kept body never exceeds limit even when no length was
  // announced.
  bool accept_piece(std::uint64_t have, std::size_t piece) {
    if (have + piece > limit) too_large = true;
    return !too_large;
  }
  // Checked in this order, so a refused status or an oversize body is reported instead of the
  // generic transfer message.
  std::string failure(platform::HttpFailure failure, std::string_view what, std::string_view too_large_text) const {
    if (refused_status) return "le serveur de mise à jour a répondu HTTP " + std::to_string(*refused_status);
    if (too_large) return std::string(too_large_text);
    return transfer_failure(failure, what);
  }
};

// The GET of a manifest or an installer. HTTPS all the way, a redirect to plain http refused
// rather than followed; except on this machine, where plain http is taken (the local stand-in
// serves that way) but no redirect is followed, as the HTTP client could not keep it on this
// machine: a 3xx answer is then refused like any other failure status.
platform::HttpGet update_get(const std::string& url, std::vector<std::pair<std::string, std::string>> headers,
                             std::optional<std::chrono::milliseconds> timeout) {
  // Loopback plain http is taken with redirects off; every other address is HTTPS-only with
  // redirects followed.
  if (platform::is_loopback_http(url))
    return {url, std::move(headers), timeout, /*follow_redirects=*/false, /*https_only=*/false};
  return {url, std::move(headers), timeout, /*follow_redirects=*/true, /*https_only=*/true};
}

// Two lowercase hex digits per byte, high nibble first: {0x0a, 0xff} gives "0aff".
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace

// Every setting is checked up front: an HTTPS or loopback-http endpoint, a parsable key and
// version, a non-empty target, an absolute install_dir and a callable end_program; the first
// failure is returned as its message and no service is made.
std::expected<std::unique_ptr<UpdateService>, std::string> UpdateService::create(UpdateConfig config,
                                                                                  std::function<void()> end_program) {
  if (!config.endpoint.starts_with("https://") && !platform::is_loopback_http(config.endpoint))
    return std::unexpected("l’adresse du manifeste de mise à jour doit être en HTTPS");
  auto key = minisign::parse_public_key(config.public_key);
  if (!key) return std::unexpected(key.error());
  auto current = parse_version(config.current_version);
  if (!current) return std::unexpected("la version courante « " + config.current_version + " » est invalide");
  if (config.target.empty() || config.install_dir.empty() || !config.install_dir.is_absolute())
    return std::unexpected("la configuration des mises à jour est incomplète");
  if (!end_program) return std::unexpected("la configuration des mises à jour est incomplète");
  return std::unique_ptr<UpdateService>(
      new UpdateService(std::move(config), *key, std::move(*current), std::move(end_program)));
}

UpdateService::UpdateService(UpdateConfig config, minisign::PublicKey key, Version current,
                             std::function<void()> end_program)
    : config_(std::move(config)), key_(key), current_(std::move(current)), end_program_(std::move(end_program)) {}

// The list is swapped out under the lock, so the joins run without holding workers_mutex_; every
// worker is cancelled before any is joined, letting them all stop at the same time.
UpdateService::~UpdateService() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(workers_mutex_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.cancellation->cancel();
  for (auto& worker : workers)
    if (worker.thread.joinable()) worker.thread.join();
}

// Finished workers are reaped first; done is set only after work returns, so joining those threads
// does not wait on running work.
std::expected<void, std::string> UpdateService::run(std::function<void(platform::Cancellation&)> work) {
  std::lock_guard lock(workers_mutex_);
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (!it->done->load()) {
      ++it;
      continue;
    }
    it->thread.join();
    it = workers_.erase(it);
  }
  auto cancellation = std::make_shared<platform::Cancellation>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // A thread that cannot be created (std::system_error) yields an error and the work never runs.
  try {
    std::thread thread([work = std::move(work), cancellation, done] {
      work(*cancellation);
      done->store(true);
    });
    workers_.push_back(Worker{std::move(thread), cancellation, done});
  } catch (const std::system_error&) {
    return std::unexpected("la mise à jour n’a pas pu démarrer sa tâche");
  }
  return {};
}

std::int64_t UpdateService::keep(Resource resource) {
  std::lock_guard lock(resources_mutex_);
  // Ids are handed out in increasing order under the lock and are not reused after close.
  const std::int64_t rid = next_rid_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

// Returns a shared_ptr copy, so a resource stays alive for its holder even if another thread
// closes it meanwhile.
template <typename T>
std::expected<std::shared_ptr<const T>, std::string> UpdateService::find(std::int64_t rid) const {
  std::lock_guard lock(resources_mutex_);
  auto it = resources_.find(rid);
  if (it == resources_.end()) return std::unexpected("la ressource " + std::to_string(rid) + " est introuvable");
  // An id holding the other resource kind gets a kind-specific refusal instead of a not-found
  // message.
  if (auto* held = std::get_if<std::shared_ptr<const T>>(&it->second)) return *held;
  if constexpr (std::is_same_v<T, PendingUpdate>)
    return std::unexpected("la ressource " + std::to_string(rid) + " n’est pas une mise à jour");
  else
    return std::unexpected("la ressource " + std::to_string(rid) + " n’est pas un installateur téléchargé");
}

std::expected<std::optional<UpdateOffer>, std::string> UpdateService::check(const RequestOptions& options,
                                                                            platform::Cancellation* cancellation) {
  std::string text;
  BoundedBody bound{kMaxManifestBytes, std::nullopt, false};
  platform::HttpCallbacks callbacks;
  callbacks.on_head = [&](const platform::HttpHead& head) { return bound.accept_head(head); };
  callbacks.on_data = [&](std::span<const std::uint8_t> piece) {
    if (!bound.accept_piece(text.size(), piece.size())) return false;
    text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  };
  auto fetched =
      platform::http_get(update_get(config_.endpoint, options.headers, options.timeout), callbacks, cancellation);
  if (!fetched)
    return std::unexpected(bound.failure(fetched.error(), "du manifeste de mise à jour",
                                         "le manifeste de mise à jour est trop volumineux"));

  // Parses without exceptions; invalid JSON yields a discarded value, which is refused next.
  Json manifest = Json::parse(text, nullptr, false);
  if (manifest.is_discarded()) return std::unexpected("le manifeste de mise à jour n’est pas un JSON valide");
  // The installer may stay on this machine only when the manifest did.
  const auto transport = platform::is_loopback_http(config_.endpoint) ? InstallerTransport::https_or_loopback_http
                                                                       : InstallerTransport::https;
  // The chosen transport tells read_release whether an installer URL may be loopback http.
  auto release = read_release(manifest, config_.target, transport);
  if (!release) return std::unexpected(release.error());
  // An equal or older release yields an empty optional, which the check command answers as null.
  if (*parse_version(release->version) <= current_) return std::optional<UpdateOffer>();

  UpdateOffer offer{0, config_.current_version, release->version, release->pub_date, release->notes,
                    std::move(manifest)};
  // The check's headers are kept with the pending update, so a download given no headers of its
  // own reuses them.
  offer.rid = keep(std::make_shared<const PendingUpdate>(PendingUpdate{std::move(*release), options.headers}));
  return offer;
}

std::expected<std::int64_t, std::string> UpdateService::download(
    std::int64_t rid, const RequestOptions& options, const std::function<void(const DownloadEvent&)>& on_event,
    platform::Cancellation* cancellation) {
  auto update = find<PendingUpdate>(rid);
  if (!update) return std::unexpected(update.error());
  // A signature that cannot be read, or that another key made, is refused before any transfer.
  auto signature = minisign::parse_signature((*update)->release.signature);
  if (!signature) return std::unexpected(signature.error());
  // Comparing key ids lets a signature made by another key fail before any byte is transferred.
  if (signature->key_id != key_.key_id) return std::unexpected(minisign::kOtherKey);

  std::vector<std::uint8_t> bytes;
  BoundedBody bound{kMaxInstallerBytes, std::nullopt, false};
  platform::HttpCallbacks callbacks;
  callbacks.on_head = [&](const platform::HttpHead& head) {
    if (!bound.accept_head(head)) return false;
    // Reserving by the announced length is bounded, because accept_head has already refused
    // lengths above kMaxInstallerBytes.
    if (head.content_length) bytes.reserve(static_cast<std::size_t>(*head.content_length));
    on_event({DownloadEvent::Kind::started, head.content_length});
    return true;
  };
  callbacks.on_data = [&](std::span<const std::uint8_t> piece) {
    if (!bound.accept_piece(bytes.size(), piece.size())) return false;
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    on_event({DownloadEvent::Kind::progress, piece.size()});
    return true;
  };
  // Headers given to download replace the check's stored headers entirely; an empty list falls
  // back to them.
  auto fetched = platform::http_get(
      update_get((*update)->release.url, options.headers.empty() ? (*update)->headers : options.headers,
                 options.timeout),
      callbacks, cancellation);
  if (!fetched)
    return std::unexpected(bound.failure(fetched.error(), "de l’installateur de mise à jour",
                                         "l’installateur de mise à jour dépasse la taille admise"));
  // Finished is sent before verification, so receiving it does not mean the bytes were accepted.
  on_event({DownloadEvent::Kind::finished, std::nullopt});

  // The signature is verified over the whole downloaded body; on failure nothing is stored.
  if (auto verified = minisign::verify(key_, *signature, bytes); !verified) return std::unexpected(verified.error());
  // The installer records its update's rid and version; install later uses the rid to refuse bytes
  // from another update.
  return keep(std::make_shared<const DownloadedInstaller>(
      DownloadedInstaller{rid, (*update)->release.version, std::move(bytes)}));
}

std::expected<void, std::string> UpdateService::install(std::int64_t update_rid, std::int64_t bytes_rid,
                                                        const std::function<void()>& on_started) {
  auto update = find<PendingUpdate>(update_rid);
  if (!update) return std::unexpected(update.error());
  auto installer = find<DownloadedInstaller>(bytes_rid);
  if (!installer) return std::unexpected(installer.error());
  // The bytes must come from this very update, so pairing an installer with an unrelated update is
  // refused.
  if ((*installer)->update_rid != update_rid)
    return std::unexpected("l’installateur téléchargé n’appartient pas à cette mise à jour");

  // install_mutex_ keeps two installs from writing and starting files at the same time.
  std::lock_guard lock(install_mutex_);
  const auto& dir = config_.install_dir;
  if (auto made = platform::ensure_dir(dir); !made)
    return std::unexpected("le dossier des mises à jour n’a pas pu être créé : " + made.error());

  // The version was checked to hold only letters, digits, '.', '-' and '+'.
  const std::string name = "vorameline-" + (*installer)->version + "-installer";
  // Eight random bytes make 16 hex digits in the hidden temporary name, so concurrent or leftover
  // partial files do not collide with each other.
  std::array<std::uint8_t, 8> nonce{};
  if (auto filled = platform::fill_random(nonce); !filled)
    return std::unexpected("l’installateur n’a pas pu être enregistré : " + filled.error());
  const auto temporary = dir / ("." + name + "." + hex(nonce) + ".part");
  const auto target = dir / name;
  // Every failure after this point removes the partial file before returning the system's message.
  auto write_failure = [&](int error) {
    (void)platform::remove_file(temporary);
    return std::unexpected("l’installateur n’a pas pu être enregistré : " + system_message(error));
  };
  {
    // The file is written, marked executable and synced inside this block, so it is closed before
    // it is moved into place.
    auto file = platform::File::create_new(temporary);
    if (!file) return write_failure(file.error());
    if (auto written = file->write_all((*installer)->bytes); !written) return write_failure(written.error());
#ifndef _WIN32
    // Mode 0700 lets only the owner read, write and run the installer.
    if (::fchmod(file->descriptor(), 0700) != 0) return write_failure(errno);
#endif
    // Syncing before the move means the final name only appears once the bytes have been flushed
    // to storage.
    if (auto synced = file->sync(); !synced) return write_failure(synced.error());
  }
  // The finished file takes the final name in one replace step, overwriting an earlier installer
  // of the same version.
  if (auto moved = platform::replace_file(temporary, target); !moved) return write_failure(moved.error());

  // A child that another thread of the program forked may hold the written file open until its
  // own exec, which makes starting it fail for that moment.
  auto started = start_detached(target);
  // Only ETXTBSY is retried, up to 10 more times 20 ms apart, about 200 ms in all; any other error
  // fails at once.
  for (int attempt = 0; !started && started.error() == ETXTBSY && attempt < 10; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    started = start_detached(target);
  }
  if (!started) return std::unexpected("l’installateur n’a pas pu être lancé : " + system_message(started.error()));
  {
    // Once the installer has started, its bytes resource is dropped; the update resource stays in
    // the map.
    std::lock_guard resources(resources_mutex_);
    resources_.erase(bytes_rid);
  }
  // on_started runs before end_program_, which is what lets the command answer the caller before
  // the program ends.
  if (on_started) on_started();
  end_program_();
  return {};
}

// Erases either resource kind; an unknown or already closed id is an error, and holders of a
// shared_ptr from find keep their copy.
std::expected<void, std::string> UpdateService::close(std::int64_t rid) {
  std::lock_guard lock(resources_mutex_);
  if (resources_.erase(rid) == 0) return std::unexpected("la ressource " + std::to_string(rid) + " est introuvable");
  return {};
}

}  // namespace vorameline::updates
