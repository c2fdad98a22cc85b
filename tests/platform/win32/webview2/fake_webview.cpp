// The fake web view's COM classes and what they record.
#include "fake_webview.hpp"

#include <stdexcept>

#include "platform/win32/win32_text.hpp"
#include "webview2_stubs.hpp"

// COM objects end through Release, which deletes them as their own type; the
// SDK's interfaces have no virtual destructor, by COM's design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
namespace velmoria::platform::win32::webview2::testing {
namespace {

// The classes below that record calls or read the test's settings come here for the current
// FakeWebView instead of holding a pointer to it. A call that arrives when none is in use throws
// rather than reaching a destroyed object.
FakeWebView& fake() {
  if (!FakeWebView::current)
    throw std::logic_error("no fake web view in use");
  return *FakeWebView::current;
}

// Hands the caller its own copy of the text, as COM string getters do, so the fake's string can
// change or go away afterwards. A null out pointer gives E_POINTER, and a copy that could not be
// made gives E_OUTOFMEMORY.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (!out)
    return E_POINTER;
  *out = co_text_copy(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// For handlers passed in by a caller who keeps its own reference. That is why it uses the plain
// constructor and not adopt, which the code below uses for the first reference of a newly made
// object.
template <typename Interface>
ComPtr<Interface> keep(Interface* handler) {
  return ComPtr<Interface>(handler);
}

// The object itself holds no values: they sit in the fake's settings map under the property name,
// so every FakeSettings shows the same state. A property that was not put reads TRUE; after
// put_IsStatusBarEnabled(FALSE), the map holds FALSE under IsStatusBarEnabled, and a settings
// object fetched later reads that.
class FakeSettings final
    : public UnimplementedICoreWebView2Settings3,
      public ComObject<FakeSettings, ICoreWebView2Settings3, ICoreWebView2Settings> {
 public:
  VELMORIA_COM_UNKNOWN
#define FAKE_SETTING(name)                                                            \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override {                        \
    *value = fake().settings.contains(L## #name) ? fake().settings[L## #name] : TRUE; \
    return S_OK;                                                                      \
  }                                                                                   \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {                         \
    fake().settings[L## #name] = value;                                               \
    return S_OK;                                                                      \
  }
  FAKE_SETTING(IsScriptEnabled)
  FAKE_SETTING(IsWebMessageEnabled)
  FAKE_SETTING(AreDefaultScriptDialogsEnabled)
  FAKE_SETTING(IsStatusBarEnabled)
  FAKE_SETTING(AreDevToolsEnabled)
  FAKE_SETTING(AreDefaultContextMenusEnabled)
  FAKE_SETTING(AreHostObjectsAllowed)
  FAKE_SETTING(IsZoomControlEnabled)
  FAKE_SETTING(IsBuiltInErrorPageEnabled)
  FAKE_SETTING(AreBrowserAcceleratorKeysEnabled)
#undef FAKE_SETTING
};

// Arguments of a process failure. The detailed flag decides whether they look like those of a
// newer runtime, which offers the exit code and description through a second interface, or like
// those of an older one.
class FakeProcessFailedArgs final
    : public UnimplementedICoreWebView2ProcessFailedEventArgs2,
      public ComObject<FakeProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs2,
                       ICoreWebView2ProcessFailedEventArgs> {
 public:
  FakeProcessFailedArgs(int kind, int exit_code, std::wstring description, bool detailed)
      : kind_(kind),
        exit_code_(exit_code),
        description_(std::move(description)),
        detailed_(detailed) {}
  // Written out instead of using VELMORIA_COM_UNKNOWN, because the answer depends on the object
  // and not only on its class.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // The older runtime's arguments have no second interface.
    if (!detailed_ && IsEqualIID(riid, IID_ICoreWebView2ProcessFailedEventArgs2)) {
      *out = nullptr;
      // The out pointer is cleared before this return, as COM requires of a failed query. A
      // handler then has to manage with the failure kind alone.
      return E_NOINTERFACE;
    }
    return query_interface(riid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_reference(); }
  ULONG STDMETHODCALLTYPE Release() override { return release_reference(); }
  // The kind is kept as a plain int and cast only here, so a test can raise a number outside the
  // named kinds, such as 42.
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* code) override {
    *code = exit_code_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* description) override {
    return copy_out(description_, description);
  }

 private:
  int kind_;
  int exit_code_;
  std::wstring description_;
  bool detailed_;
};

// Carries one key press to the handler and brings its decisions back: raise_key keeps a pointer to
// this class and reads the two public fields once the handler has returned.
class FakeKeyArgs final
    : public UnimplementedICoreWebView2AcceleratorKeyPressedEventArgs2,
      public ComObject<FakeKeyArgs, ICoreWebView2AcceleratorKeyPressedEventArgs2,
                       ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  FakeKeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key) : kind_(kind), key_(key) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override {
    *key = key_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL enabled) override {
    browser_key_ = enabled;
    return S_OK;
  }
  // Starts as FALSE, so a handler that leaves the key alone makes raise_key return false.
  BOOL handled_ = FALSE;
  // Empty until the handler sets it, which lets a test tell a key that was left alone from one
  // that was explicitly allowed or refused.
  std::optional<BOOL> browser_key_;

 private:
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT key_;
};

class FakeNavigationCompletedArgs final
    : public UnimplementedICoreWebView2NavigationCompletedEventArgs,
      public ComObject<FakeNavigationCompletedArgs, ICoreWebView2NavigationCompletedEventArgs> {
 public:
  // Success and status are stored as given and not checked against each other, so the test has to
  // pass a pair that makes sense.
  FakeNavigationCompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : success_(success), status_(status) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override {
    *success = success_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    *status = status_;
    return S_OK;
  }

 private:
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

// Serves both page and frame navigations; raise_navigation_starting chooses which handler receives
// it and reads cancel_ afterwards.
class FakeNavigationStartingArgs final
    : public UnimplementedICoreWebView2NavigationStartingEventArgs,
      public ComObject<FakeNavigationStartingArgs, ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit FakeNavigationStartingArgs(std::wstring uri) : uri_(std::move(uri)) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  // Starts as FALSE, so a navigation goes ahead unless the handler cancels it.
  BOOL cancel_ = FALSE;

 private:
  std::wstring uri_;
};

class FakeNewWindowArgs final
    : public UnimplementedICoreWebView2NewWindowRequestedEventArgs,
      public ComObject<FakeNewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit FakeNewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  // Public so that raise_new_window can read it after the handler returns; it stays FALSE if the
  // handler does not take the request over.
  BOOL handled_ = FALSE;

 private:
  std::wstring uri_;
};

class FakeFile final : public UnimplementedICoreWebView2File,
                       public ComObject<FakeFile, ICoreWebView2File> {
 public:
  explicit FakeFile(std::wstring path) : path_(std::move(path)) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* path) override { return copy_out(path_, path); }

 private:
  std::wstring path_;
};

// The collection that travels with a web message. It makes one FakeFile for each path, in the
// order given, and holds them until the message arguments let go of it.
class FakeObjects final : public UnimplementedICoreWebView2ObjectCollectionView,
                          public ComObject<FakeObjects, ICoreWebView2ObjectCollectionView> {
 public:
  explicit FakeObjects(const std::vector<std::wstring>& paths) {
    // Each new file starts with one reference, which adopt takes over without adding another. The
    // cast names the interface whose IUnknown is stored.
    for (const auto& path : paths)
      files_.push_back(
          ComPtr<IUnknown>::adopt(static_cast<ICoreWebView2File*>(new FakeFile(path))));
  }
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
    *count = static_cast<UINT32>(files_.size());
    return S_OK;
  }
  // Valid indexes run from 0 to the count minus one, so an empty collection refuses even 0, and a
  // refused call leaves the out pointer as it was. A returned object carries an added reference
  // that the caller must release.
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) override {
    if (index >= files_.size())
      return E_INVALIDARG;
    *value = files_[index].get();
    (*value)->AddRef();
    return S_OK;
  }

 private:
  std::vector<ComPtr<IUnknown>> files_;
};

class FakeWebMessageArgs final
    : public UnimplementedICoreWebView2WebMessageReceivedEventArgs2,
      public ComObject<FakeWebMessageArgs, ICoreWebView2WebMessageReceivedEventArgs2,
                       ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The collection is built even for an empty list of paths, so get_AdditionalObjects can hand out
  // an object in every case, with a count of 0 when there are no files.
  FakeWebMessageArgs(std::wstring source, std::wstring text, const std::vector<std::wstring>& files)
      : source_(std::move(source)),
        text_(std::move(text)),
        objects_(ComPtr<ICoreWebView2ObjectCollectionView>::adopt(new FakeObjects(files))) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    return copy_out(source_, source);
  }
  // Every fake message is text, so this does not give the error with which the real call answers a
  // message that is not a string.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    return copy_out(text_, text);
  }
  HRESULT STDMETHODCALLTYPE
  get_AdditionalObjects(ICoreWebView2ObjectCollectionView** objects) override {
    *objects = objects_.get();
    (*objects)->AddRef();
    // The reference added above belongs to the caller; without it, the caller's release would take
    // away the one that objects_ holds.
    return S_OK;
  }

 private:
  std::wstring source_;
  std::wstring text_;
  ComPtr<ICoreWebView2ObjectCollectionView> objects_;
};

// What CreateWebResourceResponse returns. The fake's request method turns it into a plain
// ResourceAnswer that a test can compare.
class FakeResponse final : public UnimplementedICoreWebView2WebResourceResponse,
                           public ComObject<FakeResponse, ICoreWebView2WebResourceResponse> {
 public:
  // The stream may be null, which leaves the body empty. Otherwise content_ holds it for as long
  // as the response lives.
  FakeResponse(IStream* content, int status, std::wstring reason, std::wstring headers)
      : content_(content),
        status_(status),
        reason_(std::move(reason)),
        headers_(std::move(headers)) {}
  VELMORIA_COM_UNKNOWN
  ResourceAnswer answer() const {
    ResourceAnswer answer{status_, reason_, headers_, {}};
    if (content_) {
      LARGE_INTEGER start{};
      // The stream may have been left at its end by whoever wrote it, so reading has to start from
      // the beginning.
      content_->Seek(start, STREAM_SEEK_SET, nullptr);
      char buffer[4096];
      ULONG read = 0;
      // Reading goes on in pieces until one brings no bytes: a body of 5000 bytes comes as 4096,
      // then 904, then 0. The byte count has to be tested as well, because a read at the end of a
      // stream can still report success. A failing read ends the loop with what was collected so
      // far.
      while (SUCCEEDED(content_->Read(buffer, sizeof buffer, &read)) && read > 0)
        answer.body.append(buffer, read);
    }
    return answer;
  }

 private:
  ComPtr<IStream> content_;
  int status_;
  std::wstring reason_;
  std::wstring headers_;
};

class FakeRequest final : public UnimplementedICoreWebView2WebResourceRequest,
                          public ComObject<FakeRequest, ICoreWebView2WebResourceRequest> {
 public:
  explicit FakeRequest(std::wstring uri) : uri_(std::move(uri)) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(uri_, uri); }

 private:
  std::wstring uri_;
};

// Offers the handler a request to look at and keeps the response it may put. The request object is
// made once, here, and each get_Request adds a reference for its caller.
class FakeResourceArgs final
    : public UnimplementedICoreWebView2WebResourceRequestedEventArgs,
      public ComObject<FakeResourceArgs, ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit FakeResourceArgs(std::wstring uri)
      : request_(ComPtr<ICoreWebView2WebResourceRequest>::adopt(new FakeRequest(std::move(uri)))) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = request_.get();
    (*request)->AddRef();
    return S_OK;
  }
  // Takes its own reference, so the response is still there after the handler has dropped its
  // pointer. A second call replaces the first answer.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = ComPtr<ICoreWebView2WebResourceResponse>(response);
    return S_OK;
  }
  // Stays null if the handler gives no answer, which the request method reports as an empty
  // optional.
  ComPtr<ICoreWebView2WebResourceResponse> response_;

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
};

// Shares the outcome with the dialog arguments and with the test, so completing it is still
// recorded after the arguments have been released.
class FakeDeferral final : public UnimplementedICoreWebView2Deferral,
                           public ComObject<FakeDeferral, ICoreWebView2Deferral> {
 public:
  explicit FakeDeferral(std::shared_ptr<DialogOutcome> outcome) : outcome_(std::move(outcome)) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE Complete() override {
    outcome_->completed = true;
    return S_OK;
  }

 private:
  std::shared_ptr<DialogOutcome> outcome_;
};

// Each answer the handler gives goes straight into the shared outcome and not into this object,
// because a deferred dialog may be answered after raise_script_dialog has returned.
class FakeScriptDialogArgs final
    : public UnimplementedICoreWebView2ScriptDialogOpeningEventArgs,
      public ComObject<FakeScriptDialogArgs, ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  FakeScriptDialogArgs(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, std::wstring message,
                       std::shared_ptr<DialogOutcome> outcome)
      : kind_(kind), message_(std::move(message)), outcome_(std::move(outcome)) {}
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* message) override {
    return copy_out(message_, message);
  }
  HRESULT STDMETHODCALLTYPE Accept() override {
    outcome_->accepted = true;
    return S_OK;
  }
  // The new deferral's first reference goes directly to the caller, so no AddRef is needed here.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    outcome_->deferred = true;
    *deferral = new FakeDeferral(outcome_);
    return S_OK;
  }

 private:
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind_;
  std::wstring message_;
  std::shared_ptr<DialogOutcome> outcome_;
};

// Stands in for the page's view. Calls are recorded in the current FakeWebView, and each event has
// a single slot there, from which the raise methods take the handler.
class FakeCoreWebView final : public UnimplementedICoreWebView2,
                              public ComObject<FakeCoreWebView, ICoreWebView2> {
 public:
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = new FakeSettings();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    return copy_out(fake().source, uri);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    fake().navigations.emplace_back(uri);
    return S_OK;
  }
  // The attempt is counted before the result is returned, so a reload that the test has set to
  // fail still adds one.
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++fake().reloads;
    return fake().reload_result;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override {
    // The script is never run. This list keeps everything that was asked for, while the queue
    // below holds each script with its handler until complete_script finishes it.
    fake().executed_scripts.emplace_back(script);
    fake().running_scripts.push_back({script, keep(done)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override {
    fake().posted_messages.emplace_back(message);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    fake().document_scripts.emplace_back(script);
    // The handler is optional. When there is one, it is called before this method returns, and it
    // gets the same identifier for every script.
    if (done)
      done->Invoke(S_OK, L"script-1");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    // The filter is only recorded: the fake's request method calls the handler for any address,
    // whether a filter covers it or not.
    fake().resource_filters.emplace_back(uri, context);
    return S_OK;
  }
// Adding a handler replaces the one already in the slot, where the real view would keep both. The
// token is also stored under the event's name, and removal passes name, token and slot on to
// remove_handler. Adding ProcessFailed and then NavigationCompleted on a new view gives them
// tokens 1 and 2.
#define FAKE_EVENT(event, handler_type, slot)                                                 \
  HRESULT STDMETHODCALLTYPE add_##event(handler_type* handler, EventRegistrationToken* token) \
      override {                                                                              \
    fake().slot = keep(handler);                                                              \
    token->value = ++tokens_;                                                                 \
    fake().handler_tokens[L## #event] = token->value;                                         \
    return S_OK;                                                                              \
  }                                                                                           \
  HRESULT STDMETHODCALLTYPE remove_##event(EventRegistrationToken token) override {           \
    return fake().remove_handler(L## #event, token, fake().slot);                             \
  }
  FAKE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed)
  FAKE_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
             navigation_completed)
  FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_starting)
  FAKE_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler,
             frame_navigation_starting)
  FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, new_window_requested)
  FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, web_message_received)
  FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
             web_resource_requested)
  FAKE_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler,
             window_close_requested)
  FAKE_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler,
             script_dialog_opening)
#undef FAKE_EVENT

 private:
  // Shared by all events of this view, so no two registrations get the same token; it is raised
  // before use, which means that 0 is never given out.
  INT64 tokens_ = 0;
};

// Its state lives in the fake's controller record, so tests can still read it after the shell has
// closed or released the controller.
class FakeController final
    : public UnimplementedICoreWebView2Controller2,
      public ComObject<FakeController, ICoreWebView2Controller2, ICoreWebView2Controller> {
 public:
  // The parent is kept because page_dialog later checks that a dialog's owner is this same window.
  explicit FakeController(HWND parent) { fake().controller.parent = parent; }
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    *visible = fake().controller.visible ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    fake().controller.visible = visible != FALSE;
    // Only requests to show are counted here, while the list of calls below takes both values in
    // the order they came.
    if (visible)
      ++fake().controller.visibility_calls;
    fake().controller.calls.push_back(visible ? L"put_IsVisible(TRUE)" : L"put_IsVisible(FALSE)");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    *bounds = fake().controller.bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    fake().controller.bounds = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE
  add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                            EventRegistrationToken* token) override {
    fake().accelerator_key = keep(handler);
    // The controller has just this one event, so a fixed token is enough. It may equal a token
    // given out by the view, but the two are stored under different event names.
    token->value = 1;
    fake().handler_tokens[L"AcceleratorKeyPressed"] = token->value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
    return fake().remove_handler(L"AcceleratorKeyPressed", token, fake().accelerator_key);
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++fake().controller.position_notices;
    // The notice goes into the count and also into the list shared with put_IsVisible, so a test
    // can check which of the two came first.
    fake().controller.calls.push_back(L"NotifyParentWindowPositionChanged");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Closing only sets the flag: the handlers stay registered until they are removed one by one.
    fake().controller.closed = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    *view = fake().view_object.get();
    (*view)->AddRef();
    // The view must exist by now, since it is used without a check; CreateCoreWebView2Controller
    // sets it before it hands out a controller.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    fake().controller.background = colour;
    return S_OK;
  }
};

class FakeEnvironment final : public UnimplementedICoreWebView2Environment,
                              public ComObject<FakeEnvironment, ICoreWebView2Environment> {
 public:
  VELMORIA_COM_UNKNOWN
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    // The trailing underscore is needed because double is a keyword.
    FakeWebView& double_ = fake();
    // The failure goes to the handler, with no controller, while the call itself returns S_OK:
    // starting the work succeeded and only its completion failed.
    if (FAILED(double_.controller_completion)) {
      done->Invoke(double_.controller_completion, nullptr);
      return S_OK;
    }
    // The view comes first, because the handler below may ask the controller for it at once.
    double_.view_object = ComPtr<ICoreWebView2>::adopt(new FakeCoreWebView());
    double_.controller_object = ComPtr<ICoreWebView2Controller>::adopt(
        static_cast<ICoreWebView2Controller2*>(new FakeController(parent)));
    // Unlike the environment's completion, this one runs inside the call, so the caller has its
    // controller before CreateCoreWebView2Controller returns.
    done->Invoke(S_OK, double_.controller_object.get());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    *response = new FakeResponse(content, status, reason ? reason : L"", headers ? headers : L"");
    // Null reason or headers were turned into empty strings above, since a std::wstring must not
    // be built from a null pointer.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override {
    return copy_out(fake().browser_version, version);
  }
};

// The completion comes later, from the message loop, as the real one does.
constexpr UINT complete_environment_message = WM_APP + 40;

// Receives the handler as a raw pointer in lparam, together with the reference that
// fake_create_environment added for it.
LRESULT CALLBACK completion_window_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == complete_environment_message) {
    auto* done =
        reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(lparam);
    FakeWebView& double_ = fake();
    // The result is read when the message is handled, so a test can still change it after the
    // creation call, up to the moment the message loop runs.
    if (FAILED(double_.environment_completion)) {
      done->Invoke(double_.environment_completion, nullptr);
    } else {
      double_.environment_object = ComPtr<ICoreWebView2Environment>::adopt(new FakeEnvironment());
      done->Invoke(S_OK, double_.environment_object.get());
    }
    // Gives back the reference that travelled with the message, after the last use of the handler
    // on either path.
    done->Release();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Made on the first call and then kept for the rest of the process, so the class is registered
// once however many fakes come and go. The window belongs to the thread that made it, and
// completions arrive only while that thread runs its message loop.
HWND completion_window() {
  static HWND window = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = completion_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"FakeWebViewCompletions";
    RegisterClassW(&window_class);
    // A message-only window: it is never shown and exists only to receive posted messages.
    return CreateWindowExW(0, L"FakeWebViewCompletions", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }();
  return window;
}

// Takes the place of the loader's creation function. It first records what the shell passed in,
// then either fails at once or posts the handler for later, so the arguments can be checked in
// both cases.
HRESULT STDAPICALLTYPE fake_create_environment(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  FakeWebView& double_ = fake();
  auto& record = double_.environment;
  record.created = true;
  record.browser_folder = browser_folder ? browser_folder : L"";
  record.user_data_folder = user_data_folder ? user_data_folder : L"";
  wchar_t value[4096];
  const DWORD length =
      GetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", value, std::size(value));
  // The length is 0 for a missing or empty variable. When the value does not fit, it is the size
  // needed, which is at least 4096, and the buffer holds nothing usable. In both cases the record
  // keeps what it had.
  if (length > 0 && length < std::size(value))
    record.arguments_variable = std::wstring(value, length);
  // The options may be null, and each text is taken only if its getter succeeded.
  if (options) {
    LPWSTR text = nullptr;
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&text)))
      record.options_arguments = take_co_text(text);
    if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&text)))
      record.options_target_version = take_co_text(text);
  }
  // A failure here means that the handler is never called. To have the call succeed and the
  // handler receive the error later, a test sets environment_completion instead.
  if (FAILED(double_.create_environment_result))
    return double_.create_environment_result;
  // The message carries only a bare pointer, and the caller may release its own reference as soon
  // as this returns, so the handler needs one for the journey.
  done->AddRef();
  PostMessageW(completion_window(), complete_environment_message, 0,
               reinterpret_cast<LPARAM>(done));
  return S_OK;
}

}  // namespace

// Set by the constructor and cleared by the destructor; the COM classes and the completion window
// find their fake through it.
FakeWebView* FakeWebView::current = nullptr;

// Refuses a second fake while one lives, since both would share the one current pointer. A
// constructor that throws has no destructor run for it, so the first fake stays current.
FakeWebView::FakeWebView() {
  if (current)
    throw std::logic_error("one fake web view at a time");
  current = this;
}

FakeWebView::~FakeWebView() {
  current = nullptr;
}

// Builds the runtime that the shell uses in place of the real one. Most of its functions hold this
// object's address, so the fake has to outlive the runtime and its copies.
WebView2Runtime FakeWebView::runtime() {
  WebView2Runtime runtime;
  runtime.load = []() -> std::expected<CreateEnvironmentFunction, std::string> {
    return &fake_create_environment;
  };
  runtime.show_error_box = [this](const std::string& caption, const std::string& text) {
    // Caption and text are joined with a bar, so a test compares one string for each box.
    error_boxes.push_back(caption + "|" + text);
  };
  // Only records the code and returns, so the shell's code carries on after asking to exit.
  runtime.exit_process = [this](int code) { exit_codes.push_back(code); };
  // Looked up at each call, so a test can change the installed version after the runtime has been
  // made.
  runtime.installed_version = [this] { return installed_version; };
  runtime.page_dialog = [this](HWND owner, const std::string& caption, const std::string& text,
                               bool confirm) {
    // Throws if the dialog is given an owner other than the window the controller was created in.
    if (owner != controller.parent)
      throw std::logic_error("the page's dialog is not modal to the launcher's window");
    // The last part tells the two kinds apart: a confirm dialog with caption A and text B is
    // recorded as "A|B|confirm", and an alert as "A|B|alert".
    page_dialogs.push_back(caption + "|" + text + (confirm ? "|confirm" : "|alert"));
    return page_dialog_answer;
  };
  return runtime;
}

// The raise methods call the handler directly, before they return, and do not check the slot, so
// the shell must have registered its handler first.
void FakeWebView::raise_process_failed(int kind, int exit_code, const std::wstring& description,
                                       bool detailed) {
  auto args = ComPtr<ICoreWebView2ProcessFailedEventArgs>::adopt(
      new FakeProcessFailedArgs(kind, exit_code, description, detailed));
  process_failed->Invoke(view_object.get(), args.get());
}

bool FakeWebView::raise_key(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtual_key) {
  // A plain pointer to the fake class is kept, because handled_ and browser_key_ are not part of
  // the interface the handler sees.
  auto* args = new FakeKeyArgs(kind, virtual_key);
  accelerator_key->Invoke(controller_object.get(), args);
  const bool handled = args->handled_ != FALSE;
  last_key_to_browser = args->browser_key_;
  // Gives up the reference the object was born with; both fields must be read before this, as it
  // may delete the object.
  args->Release();
  return handled;
}

void FakeWebView::raise_navigation_completed(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status) {
  auto args = ComPtr<ICoreWebView2NavigationCompletedEventArgs>::adopt(
      new FakeNavigationCompletedArgs(success, status));
  navigation_completed->Invoke(view_object.get(), args.get());
}

// A true result means that the handler cancelled the navigation. The frame flag picks the slot, so
// page and frame rules can be tested apart.
bool FakeWebView::raise_navigation_starting(const std::wstring& uri, bool frame) {
  auto* args = new FakeNavigationStartingArgs(uri);
  (frame ? frame_navigation_starting : navigation_starting)->Invoke(view_object.get(), args);
  const bool cancelled = args->cancel_ != FALSE;
  args->Release();
  return cancelled;
}

bool FakeWebView::raise_new_window(const std::wstring& uri) {
  auto* args = new FakeNewWindowArgs(uri);
  new_window_requested->Invoke(view_object.get(), args);
  const bool handled = args->handled_ != FALSE;
  args->Release();
  return handled;
}

void FakeWebView::raise_web_message(const std::wstring& sender, const std::wstring& text,
                                    const std::vector<std::wstring>& files) {
  // The cast first picks the newer interface, from which the pointer converts to the older one
  // that the handler is declared to take.
  auto args = ComPtr<ICoreWebView2WebMessageReceivedEventArgs>::adopt(
      static_cast<ICoreWebView2WebMessageReceivedEventArgs2*>(
          new FakeWebMessageArgs(sender, text, files)));
  web_message_received->Invoke(view_object.get(), args.get());
}

void FakeWebView::raise_window_close_requested() {
  // The handler gets null arguments, so it must not read anything from them.
  window_close_requested->Invoke(view_object.get(), nullptr);
}

// The returned outcome is shared with the arguments and any deferral. After a deferred answer,
// accepted and completed may still change while the test holds it, so a test can look before and
// after it lets the dialog finish.
std::shared_ptr<DialogOutcome> FakeWebView::raise_script_dialog(
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& message) {
  auto outcome = std::make_shared<DialogOutcome>();
  auto args = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::adopt(
      new FakeScriptDialogArgs(kind, message, outcome));
  script_dialog_opening->Invoke(view_object.get(), args.get());
  return outcome;
}

// Plays a page asking for a resource: an empty optional means that the handler put no response,
// which differs from a response with an empty body.
std::optional<ResourceAnswer> FakeWebView::request(const std::wstring& uri) {
  auto* args = new FakeResourceArgs(uri);
  web_resource_requested->Invoke(view_object.get(), args);
  std::optional<ResourceAnswer> answer;
  // The downcast relies on every response coming from FakeEnvironment, which makes only
  // FakeResponse objects. The answer is copied out before the arguments and their response are
  // released.
  if (args->response_)
    answer = static_cast<FakeResponse*>(args->response_.get())->answer();
  args->Release();
  return answer;
}

// Finishes the oldest waiting script and returns false if none waits, so calling it until it
// returns false empties the queue.
bool FakeWebView::complete_script() {
  if (running_scripts.empty())
    return false;
  // The script is taken off the queue before its handler runs, because the handler may start
  // another script and so change the vector.
  PendingScript script = std::move(running_scripts.front());
  running_scripts.erase(running_scripts.begin());
  // The text null is what a script without a usable result gives, since results come back as JSON.
  script.done->Invoke(S_OK, L"null");
  return true;
}

// True only when all ten slots are empty. It is not the opposite of has_handlers: with some slots
// filled and others not, both return false. A new event has to be added to both lists, or it goes
// unchecked.
bool FakeWebView::has_no_handlers() const {
  return !process_failed && !accelerator_key && !navigation_completed && !navigation_starting &&
         !frame_navigation_starting && !new_window_requested && !web_message_received &&
         !web_resource_requested && !window_close_requested && !script_dialog_opening;
}

bool FakeWebView::has_handlers() const {
  return process_failed && accelerator_key && navigation_completed && navigation_starting &&
         frame_navigation_starting && new_window_requested && web_message_received &&
         web_resource_requested && window_close_requested && script_dialog_opening;
}

}  // namespace velmoria::platform::win32::webview2::testing
#pragma GCC diagnostic pop
