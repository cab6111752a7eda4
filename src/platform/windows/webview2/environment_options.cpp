// The environment options object and the page scheme's registration, written by hand because
// the SDK's own implementations need WRL.

#include "windows/webview2/environment_options.h"

#include <string>
#include <vector>

#include "shell/page_policy.h"
#include "win32/wide_text.h"
#include "windows/webview2/com_object.h"

namespace wordloom::windows {

namespace {

// Shared by the BOOL getters below, so that a null out pointer gets E_POINTER instead of a write
// through it.
HRESULT copy_flag(BOOL value, BOOL* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// One custom scheme as the runtime should know it.
class CustomSchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit CustomSchemeRegistration(std::wstring scheme) : scheme_(std::move(scheme)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return co_task_copy(scheme_, name); }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return copy_flag(secure_, value); }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    secure_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    return copy_flag(has_authority_, value);
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    has_authority_ = value;
    return S_OK;
  }
  // The caller receives its own copies: the array and every string in it come from the COM task
  // allocator and are the caller's to free. With no origins the call succeeds with a count of 0
  // and a null array. Both outputs are filled in only at the end, so a failure halfway leaves them
  // at 0 and null.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    if (origins_.empty()) return S_OK;
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
    if (!list) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < origins_.size(); ++i) {
      if (FAILED(co_task_copy(origins_[i], &list[i]))) {
        // Entry i was not made, so only those before it are freed: a failure at i = 2 frees
        // entries 0 and 1, then the array.
        for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(list[j]);
        CoTaskMemFree(list);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(origins_.size());
    *origins = list;
    return S_OK;
  }
  // Replaces the whole list and copies the text, so the caller's strings need to last only for the
  // call. A count of 0 with a null pointer clears the list; otherwise each entry must be a
  // null-terminated string.
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    if (count && !origins) return E_POINTER;
    origins_.assign(origins, origins + count);
    return S_OK;
  }

 private:
  const std::wstring scheme_;
  BOOL secure_ = FALSE;
  BOOL has_authority_ = FALSE;
  std::vector<std::wstring> origins_;
};

// One object with one reference count behind two interfaces: the plain settings belong to the
// first, the custom schemes to the second. QueryInterface leads from either to the other.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return co_task_copy(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // A wstring cannot be built from a null pointer, so null is stored as empty text; the other
    // string setters do the same.
    arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return co_task_copy(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return co_task_copy(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    return copy_flag(single_sign_on_, allow);
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (!count || !registrations) return E_POINTER;
    *count = 0;
    *registrations = nullptr;
    if (schemes_.empty()) return S_OK;
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!list) return E_OUTOFMEMORY;
    // Copying the ComRef takes a reference and detach() passes it to the caller, so each pointer
    // in the array must be released by the caller and schemes_ keeps its own.
    for (std::size_t i = 0; i < schemes_.size(); ++i) list[i] = ComRef(schemes_[i]).detach();
    *count = static_cast<UINT32>(schemes_.size());
    *registrations = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
    if (count && !registrations) return E_POINTER;
    // Replaces the earlier list instead of adding to it. The object holds its own reference to
    // each registration, so the caller may release its pointers afterwards.
    schemes_.clear();
    for (UINT32 i = 0; i < count; ++i)
      schemes_.push_back(ComRef<ICoreWebView2CustomSchemeRegistration>::share(registrations[i]));
    return S_OK;
  }

 private:
  std::wstring arguments_;
  std::wstring language_;
  // Set from construction because make_environment_options() passes no version itself.
  std::wstring target_version_ = kTargetBrowserVersion;
  BOOL single_sign_on_ = FALSE;
  std::vector<ComRef<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

// wordloom://app: a host part, so pages have the origin "wordloom://app"; a secure context
// like https; requests that carry an Origin header are accepted from the page itself only.
ComRef<ICoreWebView2CustomSchemeRegistration> page_scheme_registration() {
  // A new ComObject starts with a count of 1; adopt() takes over that reference, where adding
  // another would leak the object.
  auto scheme = ComRef<ICoreWebView2CustomSchemeRegistration>::adopt(
      new CustomSchemeRegistration(win32::to_wide(shell::kPageScheme)));
  scheme->put_TreatAsSecure(TRUE);
  scheme->put_HasAuthorityComponent(TRUE);
  const std::wstring origin = win32::to_wide(std::string(shell::kPageScheme) + "://" + shell::kPageHost);
  // Points into the local string, which is enough because SetAllowedOrigins copies it before
  // returning.
  LPCWSTR origins[] = {origin.c_str()};
  scheme->SetAllowedOrigins(1, origins);
  return scheme;
}

}  // namespace

ComRef<ICoreWebView2EnvironmentOptions> make_environment_options() {
  auto options = ComRef<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions);
  // The same object seen through its second interface, so what is set here is also in the returned
  // options. The query relies on EnvironmentOptions listing that interface among its bases.
  auto schemes = options.query<ICoreWebView2EnvironmentOptions4>();
  auto page_scheme = page_scheme_registration();
  ICoreWebView2CustomSchemeRegistration* registrations[] = {page_scheme.get()};
  schemes->SetCustomSchemeRegistrations(1, registrations);
  return options;
}

}  // namespace wordloom::windows
