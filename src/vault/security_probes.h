#pragma once
// The storage self-check: proves on this machine, with throw-away material only, that the
// encrypted database engine, the media cipher and the credential store do their job.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/credential_store.h"

namespace vorameline::vault {

struct ProbeVerdict {
  bool passed = false;
  std::string detail;  // the success sentence, or the first failure's message
};

struct ProbeEnvironment {
  platform::CredentialStore* credentials = nullptr;
  std::filesystem::path temp_dir;  // where the database probe writes its file
};

ProbeVerdict probe_sqlcipher(const ProbeEnvironment& env);
ProbeVerdict probe_encrypted_media();
ProbeVerdict probe_credential_store(const ProbeEnvironment& env);

struct ProbeReport {
  ProbeVerdict sqlcipher, encrypted_media, credential_store;
};
// The three probes always run, each on its own.
ProbeReport run_security_probes(const ProbeEnvironment& env);

}  // namespace vorameline::vault
