// The Secret Service (GNOME Keyring, KWallet and others) through libsecret. Only a service that
// is already running is used: asking for one would have the session bus start it, which can
// hang a bare shell or put an unlock prompt in front of a command.

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "build_config.h"
#include "host_system.h"

namespace wordloom {

namespace {

constexpr int kBusCallTimeoutMs = 2000;

const SecretSchema* provider_key_schema() {
  static const std::string name = std::string(build::kAppId) + ".ProviderKey";
  static const SecretSchema schema = {
      name.c_str(),
      SECRET_SCHEMA_NONE,
      {{"provider", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// Without an address and without the standard socket, GLib would launch a bus of its own.
bool session_bus_configured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ignored;
  return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

bool secret_service_running() {
  if (!session_bus_configured()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      kBusCallTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

class SecretServiceStore final : public SecretStore {
 public:
  bool available() override { return secret_service_running(); }

  SecretLookup lookup(std::string_view name) override {
    if (!available()) return {};
    const std::string provider(name);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(provider_key_schema(), nullptr, &error, "provider",
                                                provider.c_str(), nullptr);
    const bool failed = error != nullptr;
    g_clear_error(&error);
    if (!secret) return {std::nullopt, failed};
    std::string value(secret);
    secret_password_free(secret);
    return {std::move(value), false};
  }

  bool write(std::string_view name, std::string_view value) override {
    if (!available()) return false;
    const std::string provider(name);
    const std::string secret(value);
    const std::string label = "Wordloom API key (" + provider + ")";
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(provider_key_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &error, "provider", provider.c_str(), nullptr);
    g_clear_error(&error);
    // Confirmed only when the store gives the same secret back.
    return stored && read(name) == secret;
  }

  bool erase(std::string_view name) override {
    if (!available()) return false;
    const std::string provider(name);
    GError* error = nullptr;
    secret_password_clear_sync(provider_key_schema(), nullptr, &error, "provider", provider.c_str(), nullptr);
    const bool failed = error != nullptr;
    g_clear_error(&error);
    return !failed;
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_secret_store() {
  return std::make_unique<SecretServiceStore>();
}

}  // namespace wordloom
