// The providers' keys in the Windows Credential Manager: generic credentials of the signed-in
// user on this computer, named after the application and the provider.

#include <windows.h>
#include <wincred.h>

#include <string>

#include "build_config.h"
#include "host_system.h"
#include "win32/wide_text.h"

namespace wordloom {

namespace {

std::wstring target_name(std::string_view name) {
  return win32::to_wide(std::string(build::kAppId) + "/" + std::string(name));
}

class CredentialStore final : public SecretStore {
 public:
  // The Credential Manager is part of every Windows session.
  bool available() override { return true; }

  SecretLookup lookup(std::string_view name) override {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target_name(name).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      return {std::nullopt, GetLastError() != ERROR_NOT_FOUND};
    }
    std::string value(reinterpret_cast<const char*>(credential->CredentialBlob),
                      credential->CredentialBlobSize);
    CredFree(credential);
    return {std::move(value), false};
  }

  bool write(std::string_view name, std::string_view value) override {
    std::wstring target = target_name(name);
    std::wstring user = L"Wordloom";
    std::string blob(value);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteW(&credential, 0) && read(name) == blob;
  }

  bool erase(std::string_view name) override {
    return CredDeleteW(target_name(name).c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND;
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_secret_store() {
  return std::make_unique<CredentialStore>();
}

}  // namespace wordloom
