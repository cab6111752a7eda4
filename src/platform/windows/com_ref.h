#pragma once
// Owning references to COM objects and the CoTaskMem strings COM hands out, without WRL: a
// reference releases its object when it goes, and a query names the interface it wants by type.

#include <windows.h>
#include <objbase.h>

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace wordloom::windows {

// The IID of a COM interface and the interfaces it extends, declared once per interface with
// WORDLOOM_COM_INTERFACE (see webview2_interfaces.h).
template <typename Interface>
struct ComInterface;

template <typename... Bases>
struct ComBases {};

// WORDLOOM_COM_INTERFACE(ICoreWebView2Settings3, ICoreWebView2Settings2): the interface's IID is
// IID_<name>, and an object of it also answers for each listed base. Use inside this namespace.
#define WORDLOOM_COM_INTERFACE(Interface, ...)         \
  template <>                                          \
  struct ComInterface<Interface> {                     \
    static const IID& id() { return IID_##Interface; } \
    using Bases = ComBases<__VA_ARGS__>;               \
  }

// One counted reference to a COM object (or none).
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(std::nullptr_t) {}
  // Takes over a reference the caller already holds (a new object, an out parameter).
  static ComRef adopt(T* object) {
    ComRef ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own (an object borrowed from a call's parameters).
  static ComRef share(T* object) {
    if (object) object->AddRef();
    return adopt(object);
  }

  ComRef(const ComRef& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For out parameters: drops the current object and lends the slot.
  T** put() {
    reset();
    return &object_;
  }
  // Hands the reference to a caller's out parameter.
  T* detach() { return std::exchange(object_, nullptr); }

  // The same object through another of its interfaces, or none when it has no such interface.
  template <typename U>
  ComRef<U> query() const {
    ComRef<U> other;
    if (object_) object_->QueryInterface(ComInterface<U>::id(), reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* object_ = nullptr;
};

// A string COM allocated for the caller (LPWSTR out parameters), freed when this goes.
class CoTaskText {
 public:
  CoTaskText() = default;
  CoTaskText(const CoTaskText&) = delete;
  CoTaskText& operator=(const CoTaskText&) = delete;
  ~CoTaskText() { CoTaskMemFree(text_); }
  LPWSTR* put() {
    CoTaskMemFree(text_);
    text_ = nullptr;
    return &text_;
  }
  std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }

 private:
  LPWSTR text_ = nullptr;
};

// A copy of `text` for an LPWSTR out parameter (the caller frees it with CoTaskMemFree);
// E_OUTOFMEMORY when there is no memory.
inline HRESULT co_task_copy(std::wstring_view text, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*out) return E_OUTOFMEMORY;
  if (!text.empty()) std::memcpy(*out, text.data(), text.size() * sizeof(wchar_t));
  (*out)[text.size()] = L'\0';
  return S_OK;
}

}  // namespace wordloom::windows
