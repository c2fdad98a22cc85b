// Our own COM plumbing for the WebView2 shell: references, QueryInterface, lambda handlers.
#pragma once

#include "platform/win32/webview2/webview2_sdk.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

namespace velmoria::platform::win32::webview2 {

// Owns one reference to a COM object.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a reference of its own.
  explicit ComPtr(Interface* object) : object_(object) {
    if (object_)
      object_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Adopts a reference the caller already owns (an out-parameter's).
  static ComPtr adopt(Interface* object) {
    ComPtr pointer;
    pointer.object_ = object;
    return pointer;
  }

  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (Interface* object = std::exchange(object_, nullptr))
      object->Release();
  }
  // For an out-parameter: releases what is held and hands out the slot.
  Interface** put() {
    reset();
    return &object_;
  }

 private:
  Interface* object_ = nullptr;
};

// The interface identifier of each interface the shell implements or asks for.
template <typename Interface>
struct InterfaceId;

#define VELMORIA_WEBVIEW2_INTERFACE(name)          \
  template <>                                      \
  struct InterfaceId<name> {                       \
    static const IID& get() { return IID_##name; } \
  }

VELMORIA_WEBVIEW2_INTERFACE(IUnknown);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2Controller);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2Controller2);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2Controller4);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2Environment);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2EnvironmentOptions);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2Settings);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2Settings3);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2File);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2ObjectCollectionView);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2ProcessFailedEventArgs);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2ProcessFailedEventArgs2);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2AcceleratorKeyPressedEventArgs);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2AcceleratorKeyPressedEventArgs2);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2NavigationCompletedEventArgs);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2NavigationStartingEventArgs);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2NewWindowRequestedEventArgs);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2WebMessageReceivedEventArgs2);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceRequest);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceResponse);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2ExecuteScriptCompletedHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2ProcessFailedEventHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2AcceleratorKeyPressedEventHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2NavigationCompletedEventHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2NavigationStartingEventHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2NewWindowRequestedEventHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2WebMessageReceivedEventHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2WindowCloseRequestedEventHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2ScriptDialogOpeningEventHandler);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2ScriptDialogOpeningEventArgs);
VELMORIA_WEBVIEW2_INTERFACE(ICoreWebView2Deferral);

template <typename Interface>
ComPtr<Interface> query(IUnknown* object) {
  ComPtr<Interface> result;
  if (object)
    object->QueryInterface(InterfaceId<Interface>::get(), reinterpret_cast<void**>(result.put()));
  return result;
}

// Reference counting and QueryInterface for a class that implements COM
// interfaces: `Derived` derives from each of `Interfaces` (or from classes
// that do), and answers for each of them and for IUnknown. The count is
// atomic: the web view may release its references on another thread.
template <typename Derived, typename... Interfaces>
class ComObject {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

 protected:
  HRESULT query_interface(REFIID riid, void** out) {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    auto* self = static_cast<Derived*>(this);
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<First*>(self));
    } else {
      ((IsEqualIID(riid, InterfaceId<Interfaces>::get()) && !*out
            ? (*out = static_cast<Interfaces*>(self), true)
            : false),
       ...);
    }
    if (!*out)
      return E_NOINTERFACE;
    add_reference();
    return S_OK;
  }
  ULONG add_reference() { return ++references_; }
  ULONG release_reference() {
    const ULONG left = --references_;
    if (left == 0)
      delete static_cast<Derived*>(this);
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

// Implements IUnknown's three methods for a ComObject.
#define VELMORIA_COM_UNKNOWN                                                   \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override { \
    return this->query_interface(riid, out);                                   \
  }                                                                            \
  ULONG STDMETHODCALLTYPE AddRef() override {                                  \
    return this->add_reference();                                              \
  }                                                                            \
  ULONG STDMETHODCALLTYPE Release() override {                                 \
    return this->release_reference();                                          \
  }

// COM objects end through Release, which deletes them as their own type; the
// SDK's interfaces have no virtual destructor, by COM's design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
namespace detail {

template <typename Method>
struct InvokeSignature;

template <typename Class, typename... Arguments>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Class::*)(Arguments...)> {
  using Function = std::function<HRESULT(Arguments...)>;
};

template <typename Handler, typename Function>
class Callback;

template <typename Handler, typename... Arguments>
class Callback<Handler, std::function<HRESULT(Arguments...)>> final
    : public Handler,
      public ComObject<Callback<Handler, std::function<HRESULT(Arguments...)>>, Handler> {
 public:
  explicit Callback(std::function<HRESULT(Arguments...)> body) : body_(std::move(body)) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return body_(arguments...); }

 private:
  std::function<HRESULT(Arguments...)> body_;
};

}  // namespace detail
#pragma GCC diagnostic pop

// A completion or event handler object whose Invoke runs `body`.
template <typename Handler, typename Body>
ComPtr<Handler> make_callback(Body body) {
  using Function = typename detail::InvokeSignature<decltype(&Handler::Invoke)>::Function;
  return ComPtr<Handler>::adopt(new detail::Callback<Handler, Function>(Function(std::move(body))));
}

// A text the web view allocated with CoTaskMemAlloc, as UTF-16; freed here.
inline std::wstring take_co_text(LPWSTR text) {
  std::wstring result = text ? std::wstring(text) : std::wstring();
  CoTaskMemFree(text);
  return result;
}

// A copy of `text` allocated with CoTaskMemAlloc, as COM out-parameters
// hand texts over; null when memory is short.
inline LPWSTR co_text_copy(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy)
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

}  // namespace velmoria::platform::win32::webview2
