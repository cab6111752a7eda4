#pragma once
// The desktop's store for secrets (the providers' API keys), where one is running: the Secret
// Service on Linux desktops, the Credential Manager on Windows. Asked again at each use, because
// a store may start or stop while Wordloom runs.

#include <optional>
#include <string>
#include <string_view>

namespace wordloom {

// What asking the store for a secret found.
struct SecretLookup {
  std::optional<std::string> value;  // nothing when none is kept
  bool failed = false;               // the store did not answer: what it keeps is unknown
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Whether a store is running now. Never starts one: a store that has to be launched first
  // would make a command wait or pop up a prompt in a bare shell.
  virtual bool available() = 0;
  // The secret kept under `name`, telling "none is kept" from "the store did not answer".
  virtual SecretLookup lookup(std::string_view name) = 0;
  // The secret kept under `name`; nothing when none is kept or the store did not answer.
  std::optional<std::string> read(std::string_view name) { return lookup(name).value; }
  // True only when the store confirmed that it keeps `value` under `name`.
  virtual bool write(std::string_view name, std::string_view value) = 0;
  // True when nothing is kept under `name` afterwards.
  virtual bool erase(std::string_view name) = 0;
};

// Where no secret store exists: keys stay in the private settings file.
class NoSecretStore final : public SecretStore {
 public:
  bool available() override { return false; }
  SecretLookup lookup(std::string_view) override { return {}; }
  bool write(std::string_view, std::string_view) override { return false; }
  bool erase(std::string_view) override { return true; }
};

}  // namespace wordloom
