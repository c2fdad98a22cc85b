// The shell's web view failure handling, shared with Linux, on the Windows
// shell's real handlers: the fake web view raises the events, the handlers
// act on it, and the effects record what would reach the world.
#include "shell/relaunch_counter.hpp"
#include "shell/webview_failure_handling.hpp"
#include "shell_fixture.hpp"

namespace velmoria::platform::win32::webview2::testing {
namespace {

// The handlers are installed on the fixture window's web view with effects that write to the
// members below, so a test raises an event through fake and then reads those vectors. Installing
// already logs, so tests that compare the whole log clear it first.
class SharedFailureHandling : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // A fatal assertion returns only from the function it stands in, so a failed base SetUp still
    // comes back here; without this check the code below would go on to use window.
    if (HasFatalFailure())
      return;
    shell::WebViewFailureEffects effects;
    effects.log = [this](std::string_view record) { log.emplace_back(record); };
    // The sleep returns at once, so a wait that the recovery asks for costs the test no time.
    effects.sleep = [](std::chrono::milliseconds) {};
    effects.run_for_output =
        [this](const SpawnRequest& request) -> std::expected<std::string, std::string> {
      // The second argument is the tasklist filter, such as "IMAGENAME eq RTSS.exe"; at() throws
      // if a request has fewer than two arguments.
      tasklist_calls.push_back(request.arguments.at(1));
      return tasklist_output;
    };
    effects.current_exe = [] {
      return std::expected<std::filesystem::path, std::string>(
          std::filesystem::path(L"C:\\Games\\Velmoria\\velmoria-launcher.exe"));
    };
    // Only the relaunch variable can have a value here; every other name reads as unset, so the
    // test machine's environment cannot steer the recovery through this effect.
    effects.get_env = [this](const std::string& name) -> std::optional<std::string> {
      return name == shell::relaunch_variable ? counter : std::nullopt;
    };
    effects.show_warning_box = [this](const std::string& caption, const std::string&) {
      boxes.push_back(caption);
    };
    effects.relaunch = [this](const SpawnRequest& request) { relaunches.push_back(request); };
    // Unlike a real exit this returns, so the handler's code runs on after it; tests compare the
    // whole vector to prove that there was exactly one exit.
    effects.exit_process = [this](int code) { exits.push_back(code); };
    // The recovery runs at once; the crash report only counts.
    effects.start_thread = [this](std::string name, std::function<void()> body) {
      // The name is recorded before the body runs, on the caller's thread. The recovery has
      // therefore finished when raise_process_failed returns, and tests need no waiting or locks.
      threads.push_back(name);
      if (name != "crash report")
        body();
    };
    effects.crash_report = [] {};
    // The effects hold this fixture's address, so the handlers may be raised only while the
    // fixture lives.
    shell::install_webview_failure_handlers(window->web_view(), std::move(effects));
  }

  bool logged(std::string_view record) const {
    return std::find(log.begin(), log.end(), record) != log.end();
  }

  std::vector<std::string> log;
  std::vector<std::string> threads;
  std::vector<std::string> tasklist_calls;
  std::vector<std::string> boxes;
  std::vector<SpawnRequest> relaunches;
  std::vector<int> exits;
  // Read at each get_env call, so a test may change it after installation. No value means unset,
  // which differs from a variable set to an empty string.
  std::optional<std::string> counter;
  // The default names no overlay, so the recovery goes on to its relaunch decision unless a test
  // puts a process line here.
  std::string tasklist_output = "INFO: No tasks are running which match the specified criteria.";
};

TEST_F(SharedFailureHandling, WritesTheRuntimeVersionRecordWhenInstalled) {
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "CoreWebView2 Runtime Version: 131.0.2903.40");
}

TEST_F(SharedFailureHandling, EachProcessFailureKindLeadsToItsAction) {
  struct Case {
    int kind;
    const char* name;
    bool reloads;
    bool recovers;
  };
  // Reloading and recovering exclude each other in this table, and 42 checks a number that falls
  // under the name OTHER. The counter stays unset, so kind 0 is free to relaunch.
  const Case cases[] = {
      {0, "BROWSER_PROCESS_EXITED", false, true},
      {1, "RENDER_PROCESS_EXITED", true, false},
      {2, "RENDER_PROCESS_UNRESPONSIVE", true, false},
      {3, "FRAME_RENDER_PROCESS_EXITED", true, false},
      {4, "UTILITY_PROCESS_EXITED", false, false},
      {5, "SANDBOX_HELPER_PROCESS_EXITED", false, false},
      {6, "GPU_PROCESS_EXITED", true, false},
      {7, "PPAPI_PLUGIN_PROCESS_EXITED", false, false},
      {8, "PPAPI_BROKER_PROCESS_EXITED", false, false},
      {9, "UNKNOWN_PROCESS_EXITED", false, false},
      {42, "OTHER", false, false},
  };
  for (const Case& c : cases) {
    log.clear();
    threads.clear();
    relaunches.clear();
    exits.clear();
    // The fake's reload count is a running total that the loop does not reset, so each case
    // compares the difference.
    const int reloads_before = fake.reloads;
    fake.raise_process_failed(c.kind, 5, L"the process");
    const std::string kind = std::to_string(c.kind);
    ASSERT_FALSE(log.empty()) << c.name;
    EXPECT_EQ(log[0],
              "[PROCESS_FAILED] kind=" + kind + " (" + c.name + ") exit_code=5 desc='the process'");
    ASSERT_FALSE(threads.empty());
    EXPECT_EQ(threads[0], "crash report") << c.name;
    EXPECT_EQ(fake.reloads - reloads_before, c.reloads ? 1 : 0) << c.name;
    if (c.reloads) {
      EXPECT_EQ(log.at(1), "[PROCESS_FAILED] Triggering CoreWebView2.Reload() auto-recovery...");
      EXPECT_EQ(log.at(2), "[PROCESS_FAILED] Reload() returned: Ok(())");
    } else {
      // Kind 0 comes through here too, since it does not reload; its recovery shows in the second
      // thread and the relaunch below.
      EXPECT_NE(std::find(log.begin(), log.end(),
                          "[PROCESS_FAILED] Informational notification for kind=" + kind +
                              " (no action taken)"),
                log.end())
          << c.name;
    }
    EXPECT_EQ(threads.size(), c.recovers ? 2u : 1u) << c.name;
    EXPECT_EQ(relaunches.size(), c.recovers ? 1u : 0u) << c.name;
  }
}

TEST_F(SharedFailureHandling, AFailedReloadIsOnlyLogged) {
  log.clear();
  // E_FAIL is 0x80004005, the code that the third record must show after the failure record and
  // the reload attempt.
  fake.reload_result = E_FAIL;
  fake.raise_process_failed(1, 0, L"");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(log[2].starts_with("[PROCESS_FAILED] Reload() returned: Err(")) << log[2];
  EXPECT_NE(log[2].find("HRESULT 0x80004005"), std::string::npos) << log[2];
  EXPECT_TRUE(exits.empty());
}

TEST_F(SharedFailureHandling, TheBrowserProcessExitRelaunchesAtMostTwiceInAChain) {
  struct Case {
    std::optional<std::string> counter;
    std::optional<std::string> next;  // the child's VELMORIA_RELAUNCH; none: gave up
    int exit_code;
  };
  // "+1" counts as 1 and leads to "2". "-1", "1x" and the empty string start again at "1", just as
  // an unset counter does. From "2" upwards there is no child, and the exit code is 1.
  const Case cases[] = {
      {std::nullopt, "1", 0}, {"1", "2", 0}, {"+1", "2", 0},         {"-1", "1", 0},
      {"1x", "1", 0},         {"", "1", 0},  {"2", std::nullopt, 1}, {"7", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    counter = c.counter;
    relaunches.clear();
    exits.clear();
    boxes.clear();
    fake.raise_process_failed(0, 0, L"");
    EXPECT_EQ(exits, std::vector<int>{c.exit_code}) << c.counter.value_or("(none)");
    if (c.next) {
      ASSERT_EQ(relaunches.size(), 1u);
      EXPECT_EQ(relaunches[0].program,
                std::filesystem::path(L"C:\\Games\\Velmoria\\velmoria-launcher.exe"));
      EXPECT_TRUE(relaunches[0].arguments.empty());
      ASSERT_EQ(relaunches[0].environment.size(), 1u);
      EXPECT_EQ(relaunches[0].environment[0].first, "VELMORIA_RELAUNCH");
      EXPECT_EQ(relaunches[0].environment[0].second, c.next);
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_TRUE(relaunches.empty());
      EXPECT_EQ(boxes, std::vector<std::string>{"Velmoria Launcher"});
      EXPECT_TRUE(logged("[RECOVERY] Browser process exited again; giving up after 2 relaunches."));
    }
  }
}

TEST_F(SharedFailureHandling, AnOverlayFoundAfterTheBrowserExitedExplainsItselfAndEnds) {
  // The lower-case name must still match RTSS.exe. A counter of "0" would leave room for a
  // relaunch, so the empty relaunch list below is due to the overlay alone.
  tasklist_output = "rtss.exe                      4242 Console    1     12,345 K";
  counter = "0";
  fake.raise_process_failed(0, 0, L"");
  EXPECT_EQ(tasklist_calls, std::vector<std::string>{"IMAGENAME eq RTSS.exe"});
  EXPECT_EQ(boxes, std::vector<std::string>{"Velmoria Launcher - RTSS / MSI Afterburner"});
  EXPECT_EQ(exits, std::vector<int>{1});
  EXPECT_TRUE(relaunches.empty());
  EXPECT_TRUE(logged("[RECOVERY] Overlay process detected: RTSS.exe. Showing guidance."));
}

TEST_F(SharedFailureHandling, F5ReloadsNativelyAndNeverReachesThePage) {
  log.clear();
  // 0x74 is F5, and a true result means that the handler marked the key as handled.
  EXPECT_TRUE(fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 0x74));
  EXPECT_EQ(fake.reloads, 1);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "[NATIVE_KEY] KeyDown vk=0x74 (116)",
                     "[NATIVE_KEY] F5 key detected! Forcing native CoreWebView2.Reload()...",
                     "[NATIVE_KEY] Reload() returned: Ok(())"}));
  log.clear();
  // A system key down is logged like a plain one, as Alt (0x12) shows. Releasing F5 leaves no
  // record, and R (0x52) is logged but neither handled nor reloaded.
  EXPECT_FALSE(fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, 0x12));
  EXPECT_FALSE(fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, 0x74));
  EXPECT_FALSE(fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 0x52));
  EXPECT_EQ(log, (std::vector<std::string>{"[NATIVE_KEY] KeyDown vk=0x12 (18)",
                                           "[NATIVE_KEY] KeyDown vk=0x52 (82)"}));
  EXPECT_EQ(fake.reloads, 1);
}

TEST_F(SharedFailureHandling, ACompletedNavigationShowsTheWebViewWhereItsWindowIs) {
  log.clear();
  fake.controller.calls.clear();
  // The navigation fails on purpose: the web view must be shown even then, and the position notice
  // has to come before it becomes visible.
  fake.raise_navigation_completed(false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "[NAVIGATION_COMPLETED] is_success=false status=" +
                        std::to_string(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET) +
                        " url=https://velmoria.example/index.html");
  EXPECT_EQ(fake.controller.calls, (std::vector<std::wstring>{L"NotifyParentWindowPositionChanged",
                                                              L"put_IsVisible(TRUE)"}));
}

}  // namespace
}  // namespace velmoria::platform::win32::webview2::testing
