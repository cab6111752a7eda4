#include "provider_keys.h"

#include "providers.h"

namespace wordloom {

using nlohmann::json;

std::string_view key_location_name(KeyLocation location) {
  switch (location) {
    case KeyLocation::Keyring:
      return "keyring";
    case KeyLocation::File:
      return "file";
    case KeyLocation::Environment:
      return "environment";
    case KeyLocation::Absent:
      break;
  }
  return "none";
}

void ProviderKeys::log(const std::string& line) {
  if (log_) log_->write(line);
}

bool ProviderKeys::secrets_available() {
  if (!secrets_available_) secrets_available_ = secrets_.available();
  return *secrets_available_;
}

StoredKey ProviderKeys::stored(ProviderKind kind) {
  const std::string_view member = provider_members(kind).key;
  const std::string_view name = provider_id(kind);
  std::string in_file = stored_text(store_, member);
  if (!secrets_available()) {
    if (in_file.empty()) return {};
    return {std::move(in_file), KeyLocation::File};
  }
  if (!in_file.empty()) {
    // Commands run side by side: one moves the key, the others then find it moved.
    auto update = store_.lock_for_update();
    in_file = stored_text(store_, member);
    if (!in_file.empty()) {
      // The file's key is the newer one (typed into the file by hand, or kept there while no
      // store ran): it replaces the store's, and leaves the file only once the store has it.
      if (!secrets_.write(name, in_file)) {
        log("provider keys: the system keyring refused the " + std::string(name) +
            " key; it stays in the settings file");
        return {std::move(in_file), KeyLocation::File};
      }
      store_.erase(member);
      const StoreSaveResult saved = store_.save();
      log("provider keys: the " + std::string(name) + " key moved into the system keyring" +
          (saved.ok ? "" : " (the settings file could not be rewritten: " + saved.error + ")"));
      return {std::move(in_file), KeyLocation::Keyring};
    }
  }
  SecretLookup kept = secrets_.lookup(name);
  if (kept.failed) {
    log("provider keys: the system keyring did not answer for the " + std::string(name) + " key");
    return {"", KeyLocation::Keyring, /*unknown=*/true};
  }
  if (!kept.value || kept.value->empty()) return {};
  return {std::move(*kept.value), KeyLocation::Keyring};
}

std::string ProviderKeys::save(ProviderKind kind, const json& value) {
  const std::string_view member = provider_members(kind).key;
  const std::string name(provider_id(kind));
  const bool have_store = secrets_available();
  if (!value.is_string()) {
    // Not a key at all: kept in the file as given, and nothing in the store may outrank it.
    if (have_store) secrets_.erase(name);
    store_.set(member, value);
    return "";
  }
  const std::string& key = value.get_ref<const std::string&>();
  if (key.empty()) {
    store_.erase(member);
    if (have_store && !secrets_.erase(name)) {
      log("provider keys: the system keyring kept the " + name + " key it was asked to remove");
      return "The system keyring did not remove the " + name +
             " key. Try again, or remove it with the "
             "desktop's password manager.";
    }
    return "";
  }
  if (have_store) {
    if (secrets_.read(name) == key || secrets_.write(name, key)) {
      store_.erase(member);
      return "";
    }
    log("provider keys: the system keyring refused the " + name + " key; it is kept in the settings file");
  }
  store_.set(member, value);
  return "";
}

}  // namespace wordloom
