#pragma once
// The one place the providers' API keys are read and written. A key lives in the desktop's
// secret store when one runs; otherwise in the private settings file. A key found in the file
// moves into the secret store, and leaves the file only once the store confirmed the write.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "debug_log.h"
#include "json_store.h"
#include "services/secret_store.h"

namespace wordloom {

enum class ProviderKind { OpenAi, Anthropic };

enum class KeyLocation { Keyring, File, Environment, Absent };
std::string_view key_location_name(KeyLocation location);  // "keyring", "file", ...

struct StoredKey {
  std::string value;  // "" when none is kept
  KeyLocation location = KeyLocation::Absent;
  // The keyring did not answer: a key may be kept there, so nothing may treat "" as "no key"
  // and write it back.
  bool unknown = false;
};

class ProviderKeys {
 public:
  ProviderKeys(JsonStore& store, SecretStore& secrets, DebugLog* log = nullptr)
      : store_(store), secrets_(secrets), log_(log) {}

  // The kept key of `kind`, moving a key found in the settings file into the secret store.
  StoredKey stored(ProviderKind kind);

  // Keeps what the settings window saved: a non-empty text in the secret store when it confirms
  // the write (else in the file), an empty text removes the key everywhere; any other JSON value
  // is copied into the file as it is. The caller saves the store afterwards. Answers what went
  // wrong for the user, or "".
  std::string save(ProviderKind kind, const nlohmann::json& value);

  // Where a key saved now would be kept.
  KeyLocation save_location() { return secrets_available() ? KeyLocation::Keyring : KeyLocation::File; }

 private:
  void log(const std::string& line);
  // Asked once per use of this object: each question is a round trip to the session bus.
  bool secrets_available();

  JsonStore& store_;
  SecretStore& secrets_;
  DebugLog* log_;
  std::optional<bool> secrets_available_;
};

}  // namespace wordloom
