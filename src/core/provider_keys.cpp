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

namespace {

std::string file_key(const JsonStore& store, std::string_view member) {
  auto value = store.get(member);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

}  // namespace

void ProviderKeys::log(const std::string& line) {
  if (log_) log_->write(line);
}

StoredKey ProviderKeys::stored(ProviderKind kind) {
  const std::string_view member = provider_members(kind).key;
  const std::string_view name = provider_id(kind);
  std::string in_file = file_key(store_, member);
  if (!secrets_.available()) {
    if (in_file.empty()) return {};
    return {std::move(in_file), KeyLocation::File};
  }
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
  auto kept = secrets_.read(name);
  if (!kept || kept->empty()) return {};
  return {std::move(*kept), KeyLocation::Keyring};
}

void ProviderKeys::save(ProviderKind kind, const json& value) {
  const std::string_view member = provider_members(kind).key;
  const std::string_view name = provider_id(kind);
  const bool have_store = secrets_.available();
  if (!value.is_string()) {
    // Not a key at all: kept in the file as given, and nothing in the store may outrank it.
    if (have_store) secrets_.erase(name);
    store_.set(member, value);
    return;
  }
  const std::string& key = value.get_ref<const std::string&>();
  if (key.empty()) {
    if (have_store && !secrets_.erase(name))
      log("provider keys: the system keyring kept the " + std::string(name) + " key it was asked to remove");
    store_.erase(member);
    return;
  }
  if (have_store) {
    if (secrets_.read(name) == key || secrets_.write(name, key)) {
      store_.erase(member);
      return;
    }
    log("provider keys: the system keyring refused the " + std::string(name) +
        " key; it is kept in the settings file");
  }
  store_.set(member, value);
}

}  // namespace wordloom
