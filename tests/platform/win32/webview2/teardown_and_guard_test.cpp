// The launcher's code that the message loop runs (posted tasks, the asset
// handler) runs under the launcher's guard, and the web view keeps none of
// the shell's handlers once the shell is gone.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell_fixture.hpp"

namespace velmoria::platform::win32::webview2::testing {
namespace {

class ShellGuard : public ShellFixture {
 protected:
  // The guard has to be in the config before the window is created, so this replaces the base
  // SetUp instead of extending it.
  void SetUp() override {
    auto config = launcher_window_config();
    config.guard = recording_guard();
    create(std::move(config));
  }

  // As the launcher's panic guard: what escapes is reported, not unwound.
  std::function<void(const std::function<void()>&)> recording_guard() {
    return [this](const std::function<void()>& body) {
      // Counted before the body runs, so a body that throws counts too.
      ++guarded;
      try {
        body();
      } catch (const std::exception& error) {
        // Catching here keeps the exception from unwinding through the message loop and the
        // system's callback frames.
        caught.emplace_back(error.what());
      }
    };
  }

  int guarded = 0;
  std::vector<std::string> caught;
};

TEST_F(ShellGuard, TasksPostedFromOtherThreadsRunUnderTheGuard) {
  bool ran = false;
  from_another_thread([&] {
    window->run_on_main([&] { ran = true; });
    // Posted second, so its failure comes after a task that went well.
    window->run_on_main([] { throw std::runtime_error("a posted task failed"); });
  });
  EXPECT_TRUE(ran);
  // A lower bound, as the window may run work of its own under the guard.
  EXPECT_GE(guarded, 2);
  EXPECT_EQ(caught, std::vector<std::string>{"a posted task failed"});
}

TEST_F(ShellGuard, TheAssetHandlerRunsUnderTheGuard) {
  // The window from SetUp has to let go of the shared fake before a second one is built on it.
  window.reset();
  auto config = launcher_window_config();
  config.guard = recording_guard();
  // Built directly because the fixture's create() fixes an asset lookup that does not throw.
  auto created = create_webview2_app_window(
      std::move(config),
      [](std::string_view path) -> std::optional<AssetResponse> {
        if (path == "/index.html")
          return AssetResponse{"text/html", "<!doctype html>"};
        throw std::runtime_error("the asset table failed");
      },
      [](const std::string&, const std::string&, PageReply) {}, fake.runtime());
  ASSERT_TRUE(created) << created.error();
  window = std::move(*created);

  const auto page = fake.request(L"https://velmoria.example/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The guard swallows the exception, so the lookup yields no asset and the request still gets an
  // answer.
  const auto failed = fake.request(L"https://velmoria.example/assets/index.js");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 404) << "a failed lookup is answered as not found";
  EXPECT_EQ(caught, std::vector<std::string>{"the asset table failed"});
}

using ShellTeardown = ShellFixture;

TEST_F(ShellTeardown, RemovesEveryHandlerItAddedToTheWebView) {
  // Without handlers to begin with, the checks after the reset would prove nothing.
  ASSERT_TRUE(fake.has_handlers());
  window.reset();
  EXPECT_TRUE(fake.has_no_handlers());
  auto removed = fake.removed_handlers;
  // Sorted because the order of removal is left open; the expected names are listed
  // alphabetically.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::wstring>{
                         L"AcceleratorKeyPressed", L"FrameNavigationStarting",
                         L"NavigationCompleted", L"NavigationStarting", L"NewWindowRequested",
                         L"ProcessFailed", L"ScriptDialogOpening", L"WebMessageReceived",
                         L"WebResourceRequested", L"WindowCloseRequested"}));
  EXPECT_TRUE(fake.handler_tokens.empty()) << "each removed with the token it was added with";
}

TEST_F(ShellTeardown, AClosedWindowHasRemovedThemAlready) {
  // No close handler is set here, so the close goes through and destroys the native window while
  // the AppWindow object lives on.
  SendMessageW(hwnd(), WM_CLOSE, 0, 0);
  pump();
  EXPECT_TRUE(fake.has_no_handlers());
  window.reset();
  // Ten matches the names listed in the test above; a second removal by the destructor would raise
  // the count.
  EXPECT_EQ(fake.removed_handlers.size(), 10u) << "removed once";
}

}  // namespace
}  // namespace velmoria::platform::win32::webview2::testing
