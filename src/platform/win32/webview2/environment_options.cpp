// The web view environment's options object, as the SDK's interface wants it.
#include "platform/win32/webview2/environment_options.hpp"

#include <mutex>

// COM objects end through Release, which deletes them as their own type; the
// SDK's interfaces have no virtual destructor, by COM's design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
namespace velmoria::platform::win32::webview2 {
namespace {

// Holds the four option values the web view environment is created with and serves them through
// the SDK's COM interface. The text properties share `get_text` and `put_text`, while the single
// sign-on flag has its own pair. Each accessor takes the one mutex before it touches the values,
// so a read never sees a half-written string. `make_environment_options` builds the object and
// hands it out as a counted reference.
class EnvironmentOptions final
    : public ICoreWebView2EnvironmentOptions,
      public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(EnvironmentOptionValues values) : values_(std::move(values)) {}

  VELMORIA_COM_UNKNOWN

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return get_text(values_.additional_browser_arguments, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return put_text(values_.additional_browser_arguments, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return get_text(values_.language, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    return put_text(values_.language, value);
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return get_text(values_.target_compatible_browser_version, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return put_text(values_.target_compatible_browser_version, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow)
      return E_POINTER;
    std::lock_guard lock(mutex_);
    *allow = values_.allow_single_sign_on_using_os_primary_account ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    std::lock_guard lock(mutex_);
    // BOOL is an int, so anything but 0 counts as true: a 2 put here is stored as true and read
    // back as TRUE, which is 1.
    values_.allow_single_sign_on_using_os_primary_account = allow != FALSE;
    return S_OK;
  }

 private:
  // Copies the field while the lock is held, so a later put cannot change the text the caller
  // received. A null copy is reported as out of memory.
  HRESULT get_text(const std::wstring& field, LPWSTR* value) {
    if (!value)
      return E_POINTER;
    std::lock_guard lock(mutex_);
    *value = co_text_copy(field);
    return *value ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT put_text(std::wstring& field, LPCWSTR value) {
    std::lock_guard lock(mutex_);
    // Assigning a null pointer to a std::wstring is undefined, so null is stored as empty text.
    field = value ? value : L"";
    return S_OK;
  }

  // Nothing promises which thread the runtime reads the options on.
  std::mutex mutex_;
  EnvironmentOptionValues values_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(EnvironmentOptionValues values) {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(values)));
}

}  // namespace velmoria::platform::win32::webview2
#pragma GCC diagnostic pop
