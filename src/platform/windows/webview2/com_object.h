#pragma once
// Hand-written COM objects without WRL: ComObject supplies IUnknown (reference count and
// QueryInterface over the listed interfaces and their bases), and make_callback turns a function
// into a one-method handler object (WebView2's completion and event handlers).

#include <windows.h>

#include <atomic>
#include <functional>
#include <tuple>
#include <utility>

#include "windows/com_ref.h"

namespace wordloom::windows {

template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown))
      *out = static_cast<IUnknown*>(static_cast<FirstInterface*>(this));
    else
      (find<Interfaces>(iid, out) || ...);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  template <typename Interface>
  bool find(REFIID iid, void** out) {
    if (!answers<Interface>(iid, typename ComInterface<Interface>::Bases{})) return false;
    *out = static_cast<Interface*>(this);
    return true;
  }
  // Whether an object of `Interface` answers for `iid`: its own IID or one of its bases'.
  template <typename Interface, typename... Bases>
  static bool answers(REFIID iid, ComBases<Bases...>) {
    return IsEqualIID(iid, ComInterface<Interface>::id()) ||
           (answers<Bases>(iid, typename ComInterface<Bases>::Bases{}) || ...);
  }

  std::atomic<ULONG> references_{1};  // the creator's reference
};

// A handler interface's Invoke, run by a std::function. Exceptions stop at the COM boundary.
template <typename Interface, typename Invoke>
class ComCallback;

template <typename Interface, typename Class, typename... Args>
class ComCallback<Interface, HRESULT (STDMETHODCALLTYPE Class::*)(Args...)> final
    : public ComObject<Interface> {
 public:
  explicit ComCallback(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return body_(args...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  std::function<HRESULT(Args...)> body_;
};

// make_callback<ICoreWebView2NavigationStartingEventHandler>(
//     [](ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) { ...; return S_OK; })
template <typename Interface, typename Body>
ComRef<Interface> make_callback(Body&& body) {
  using Callback = ComCallback<Interface, decltype(&Interface::Invoke)>;
  return ComRef<Interface>::adopt(new Callback(std::forward<Body>(body)));
}

}  // namespace wordloom::windows
