// The WebView2 shell tests' fixture: the launcher's window on the fake web view.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_webview.hpp"
#include "platform/app_window.hpp"
#include "platform/win32/webview2/webview2_app_window.hpp"

namespace velmoria::platform::win32::webview2::testing {

inline constexpr char own_page[] = "https://velmoria.example/index.html";
inline constexpr wchar_t own_page_wide[] = L"https://velmoria.example/index.html";
inline constexpr char test_policy[] = "default-src 'self'";

// The launcher's main window as the shell configures it.
inline AppWindowConfig launcher_window_config() {
  AppWindowConfig config;
  config.label = "main";
  config.title = "Velmoria Zozizo - Launcher";
  config.width = 980;
  config.height = 710;
  config.min_width = 840;
  config.min_height = 540;
  config.resizable = true;
  config.decorations = false;
  config.centred = true;
  config.visible = true;
  config.focused = true;
  config.background_red = 15;
  config.background_green = 23;
  config.background_blue = 42;
  config.background_alpha = 255;
  config.developer_tools = true;
  config.start_path = "/index.html";
  config.transport_script = "window.__transport_marker = 1;";
  config.content_security_policy = test_policy;
  config.application_identifier = "org.velmoria.launcher";
  config.dialog_caption = "Velmoria Launcher";
  return config;
}

struct ReceivedCall {
  std::string label;
  std::string message;
  PageReply reply;
};

// The shell built against the fake web view, with the page's assets and a
// recorder of page calls.
class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override { create(launcher_window_config()); }

  // A test may call this again for another configuration: the new window exists before the
  // assignment destroys the old one. The assertion leaves just this function, so after a failure
  // `window` keeps its former value.
  void create(AppWindowConfig config) {
    auto created = create_webview2_app_window(
        std::move(config),
        [](std::string_view path) -> std::optional<AssetResponse> {
          if (path == "/index.html")
            return AssetResponse{"text/html", "<!doctype html><title>page</title>"};
          if (path == "/assets/index.js")
            return AssetResponse{"text/javascript", "export {};"};
          return std::nullopt;
        },
        [this](const std::string& label, const std::string& message, PageReply reply) {
          calls.push_back({label, message, std::move(reply)});
        },
        fake.runtime());
    ASSERT_TRUE(created) << created.error();
    window = std::move(*created);
  }

  HWND hwnd() const { return FindWindowW(window_class_name, nullptr); }

  // Runs what is queued for the main thread.
  static void pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  // Runs `body` on another thread while this one serves the window.
  static void from_another_thread(const std::function<void()>& body) {
    std::atomic<bool> done = false;
    std::thread thread([&] {
      body();
      done = true;
    });
    // Pumping here lets the body wait on work that this thread must do for the window; a plain
    // join would deadlock. The pump after the join handles what the body queued just before `done`
    // was set.
    while (!done) {
      pump();
      Sleep(1);
    }
    thread.join();
    pump();
  }

  FakeWebView fake;  // outlives the window, which releases it
  std::vector<ReceivedCall> calls;
  std::unique_ptr<AppWindow> window;
};

inline std::string narrow_text(const std::wstring& text) {
  std::string result;
  for (wchar_t c : text)
    result += static_cast<char>(c < 128 ? c : '?');
  return result;
}

}  // namespace velmoria::platform::win32::webview2::testing
