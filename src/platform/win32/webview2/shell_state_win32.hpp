// The state the WebView2 shell's parts share with every handle and pending reply.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/page_event_delivery.hpp"
#include "platform/rules/page_origin.hpp"
#include "platform/win32/webview2/com.hpp"
#include "platform/win32/webview2/page_origin_win32.hpp"
#include "platform/win32/webview2/webview2_app_window.hpp"
#include "platform/win32/webview2/webview2_sdk.hpp"
#include "platform/win32/win32_text.hpp"

namespace velmoria::platform::win32::webview2 {

inline std::string window_gone() {
  return "the window no longer exists";
}

inline std::wstring wide(std::string_view text) {
  return wide_from_utf8(text);
}

inline std::string narrow(std::wstring_view text) {
  return utf8_from_wide(text);
}

// The handlers the shell added to the web view and its controller. They are
// removed, newest first, when the shell is torn down, so that the web view
// keeps none of the shell's code once the shell is gone.
class EventRegistrations {
 public:
  template <typename Source, typename Add, typename Remove, typename Handler>
  void add(Source* source, Add add_handler, Remove remove_handler, const ComPtr<Handler>& handler) {
    EventRegistrationToken token{};
    if (!source || FAILED((source->*add_handler)(handler.get(), &token)))
      return;
    removals_.push_back([kept = ComPtr<Source>(source), remove_handler, token] {
      (kept.get()->*remove_handler)(token);
    });
  }

  void remove_all() {
    while (!removals_.empty()) {
      const auto remove = std::move(removals_.back());
      removals_.pop_back();
      remove();
    }
  }

 private:
  std::vector<std::function<void()>> removals_;
};

// Shared by the window, every handle given out and every pending reply, so
// that one used after the window is gone fails instead of touching it. Made
// by make_shared: the tasks it posts keep it alive.
struct ShellState : PageBatchTarget, std::enable_shared_from_this<ShellState> {
  DWORD main_thread = 0;
  std::atomic<HWND> window{nullptr};
  std::atomic<HWND> tasks{nullptr};  // message-only window that runs posted tasks
  // Main thread only from here on.
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  // The page's events, and the answers held behind them.
  PageEventPump pump{*this};
  // Counts the page's documents: a reply to a call of an earlier document is
  // not posted into a later one.
  std::uint64_t document = 0;
  EventRegistrations handlers;
  // The launcher's guard around its own code run from the message loop (see
  // AppWindowConfig::guard); set once, before anything is posted.
  std::function<void(const std::function<void()>&)> guard;

  void guarded(const std::function<void()>& body) const {
    if (guard)
      guard(body);
    else
      body();
  }

  bool on_main_thread() const override { return GetCurrentThreadId() == main_thread; }

  std::optional<std::string> shown_url() const {
    if (!view)
      return std::nullopt;
    LPWSTR source = nullptr;
    if (FAILED(view->get_Source(&source)))
      return std::nullopt;
    return narrow(take_co_text(source));
  }

  bool shows_own_page() const override {
    const auto url = shown_url();
    return url && is_page_origin_url(*url, page_scheme, page_host);
  }
  // The WebView2 half of the pump (event_pump_win32.cpp).
  bool post_to_main(std::function<void()> task) override;
  bool start_batch(const std::string& batch) override;
};

// An event handler that hands the event's arguments to `handle`.
template <typename Handler, typename Handle>
ComPtr<Handler> on_event(Handle handle) {
  return make_callback<Handler>([handle = std::move(handle)](auto*, auto* args) {
    handle(args);
    return S_OK;
  });
}

}  // namespace velmoria::platform::win32::webview2
