// The WebView2 shell's failure events, its host and a missing runtime, on the fake web view.
#include <filesystem>

#include "platform/native_texts.hpp"

#include "shell_fixture.hpp"

namespace velmoria::platform::win32::webview2::testing {
namespace {

using WebViewFailureEvents = ShellFixture;
using WebViewHostOnWindows = ShellFixture;

// The fixture without a window made beforehand, so that a test can first set how the fake runtime
// fails and then call the creation itself.
class MissingWebView : public ShellFixture {
 protected:
  void SetUp() override {}
};

// Three reports go through one handler: a complete one, one from a runtime without the second
// event interface, and one whose kind the SDK's names do not cover.
TEST_F(WebViewFailureEvents, ProcessFailuresCarryTheirKindExitCodeAndDescription) {
  std::vector<ProcessFailure> failures;
  window->web_view().on_process_failed = [&](const ProcessFailure& failure) {
    failures.push_back(failure);
  };
  // The exit code is signed and must arrive with its sign; the description goes from UTF-16 to
  // UTF-8 on the way.
  fake.raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, -1073741819,
                            L"renderer \u00e4");
  // The last argument takes the second interface away. The 3 and the text given here must then not
  // reach the handler, which sees 0 and an empty description.
  fake.raise_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, 3,
                            L"ignored without the second interface", false);
  // An unknown kind is passed on as its plain number instead of being dropped or mapped to a known
  // one.
  fake.raise_process_failed(42, 7, L"a kind of a later runtime");
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_EQ(failures[0].kind, 1);
  EXPECT_EQ(failures[0].exit_code, -1073741819);
  EXPECT_EQ(failures[0].description, "renderer \xc3\xa4");
  EXPECT_EQ(failures[1].kind, 0);
  EXPECT_EQ(failures[1].exit_code, 0);
  EXPECT_EQ(failures[1].description, "");
  EXPECT_EQ(failures[2].kind, 42);
  EXPECT_EQ(failures[2].exit_code, 7);
}

// The handler's return value decides: true keeps the key from the page, false lets it through. In
// both cases the handler has seen the key, as the list of four shows.
TEST_F(WebViewFailureEvents, KeysReachTheHandlerAndAHandledOneNeverReachesThePage) {
  std::vector<std::pair<KeyEventKind, std::uint32_t>> keys;
  window->web_view().on_key = [&](const KeyEvent& key) {
    keys.emplace_back(key.kind, key.virtual_key);
    // The kind counts as well as the key, so the release of 0x74 is not handled although its press
    // is.
    return key.kind == KeyEventKind::key_down && key.virtual_key == 0x74;
  };
  EXPECT_TRUE(fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 0x74));
  EXPECT_FALSE(fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, 0x74));
  EXPECT_FALSE(fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, 0x12));
  EXPECT_FALSE(fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 0x52));
  EXPECT_EQ(keys, (std::vector<std::pair<KeyEventKind, std::uint32_t>>{
                      {KeyEventKind::key_down, 0x74},
                      {KeyEventKind::key_up, 0x74},
                      {KeyEventKind::system_key_down, 0x12},
                      {KeyEventKind::key_down, 0x52}}));
  // With no handler set, a key that was handled a moment ago simply goes on to the page.
  window->web_view().on_key = nullptr;
  EXPECT_FALSE(fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 0x74));
}

// The browser's keys are off in the settings; F12 alone is handed back to the
// browser, for the developer tools, and only where they are enabled.
TEST_F(WebViewFailureEvents, OnlyF12GoesBackToTheBrowserWithDeveloperTools) {
  // A handler that declines everything leaves the decision to the window's own rule for F12.
  window->web_view().on_key = [](const KeyEvent&) { return false; };
  fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F12);
  // The optional has three states: TRUE hands the key to the browser, FALSE would keep it back,
  // and nullopt means that the window left the browser's setting untouched.
  EXPECT_EQ(fake.last_key_to_browser, std::optional<BOOL>(TRUE));
  for (const UINT key : {UINT{'P'}, UINT{'F'}, UINT{VK_OEM_PLUS}, UINT{VK_F3}}) {
    fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, key);
    EXPECT_EQ(fake.last_key_to_browser, std::nullopt) << key;
  }

  // The first window goes before the second is created on the same fake. Developer tools are part
  // of the configuration, so a new window is needed to try them switched off.
  window.reset();
  auto config = launcher_window_config();
  config.developer_tools = false;
  create(std::move(config));
  window->web_view().on_key = [](const KeyEvent&) { return false; };
  fake.raise_key(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F12);
  EXPECT_EQ(fake.last_key_to_browser, std::nullopt);
}

// The event itself brings the outcome, while the address comes from the web view's source at that
// moment. Changing fake.source between the two events therefore changes the second result alone.
TEST_F(WebViewFailureEvents, CompletedNavigationsCarryTheirOutcomeAndTheDocument) {
  std::vector<NavigationResult> results;
  window->web_view().on_navigation_completed = [&](const NavigationResult& result) {
    results.push_back(result);
  };
  fake.raise_navigation_completed(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  fake.source = L"https://velmoria.example/missing.html";
  // A failed navigation still reaches the handler, with the browser's error status and the address
  // that failed.
  fake.raise_navigation_completed(false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].success);
  EXPECT_EQ(results[0].url, own_page);
  EXPECT_FALSE(results[1].success);
  EXPECT_EQ(results[1].web_error_status, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
  EXPECT_EQ(results[1].url, "https://velmoria.example/missing.html");
}

TEST_F(WebViewHostOnWindows, ShowsReloadsAndNamesTheRuntime) {
  WebViewHost& host = window->web_view();
  EXPECT_TRUE(host.reports_browser_process_exits());
  EXPECT_EQ(host.browser_version(), "131.0.2903.40");
  // Calls recorded while the window was created are dropped, so the list below holds just what
  // make_visible does. The order counts: the position is announced before the view is shown.
  fake.controller.calls.clear();
  host.make_visible();
  EXPECT_EQ(fake.controller.calls, (std::vector<std::wstring>{L"NotifyParentWindowPositionChanged",
                                                              L"put_IsVisible(TRUE)"}));
  EXPECT_TRUE(host.reload());
  // The Win32 code is wrapped into an HRESULT: ERROR_INVALID_STATE is 5023, or 0x139F, which gives
  // the 0x8007139F looked for below.
  fake.reload_result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  const auto failed = host.reload();
  ASSERT_FALSE(failed);
  // Wine knows no message for this code; the code is there either way.
  EXPECT_NE(failed.error().find("HRESULT 0x8007139F"), std::string::npos) << failed.error();
  // The failed attempt counts too: both calls reached the web view.
  EXPECT_EQ(fake.reloads, 2);
  // An empty version text from the runtime is reported as no version at all.
  fake.browser_version.clear();
  EXPECT_EQ(host.browser_version(), std::nullopt);
}

TEST_F(MissingWebView, AMissingLoaderShowsWhatIsMissingAndEndsWithExitCodeOne) {
  WebView2Runtime runtime = fake.runtime();
  // Just the loading step is replaced. The rest of the runtime stays fake, so the error box and
  // the exit are recorded instead of shown and carried out.
  runtime.load = [] {
    return std::expected<CreateEnvironmentFunction, std::string>(std::unexpected(
        missing_loader_text("C:\\Games\\Launcher\\WebView2Loader.dll", "not found")));
  };
  auto created = create_webview2_app_window(
      launcher_window_config(), [](std::string_view) { return std::optional<AssetResponse>(); },
      [](const std::string&, const std::string&, PageReply) {}, runtime);
  ASSERT_FALSE(created);
  ASSERT_EQ(fake.error_boxes.size(), 1u);
  // The fake keeps a box as its caption, a bar and its text.
  EXPECT_TRUE(fake.error_boxes[0].starts_with("Velmoria Launcher|")) << fake.error_boxes[0];
  EXPECT_NE(fake.error_boxes[0].find("C:\\Games\\Launcher\\WebView2Loader.dll"), std::string::npos);
  EXPECT_NE(fake.error_boxes[0].find("release package"), std::string::npos);
  EXPECT_EQ(fake.exit_codes, std::vector<int>{1});
  // Without a loader there is no function to create an environment with, so the start must end
  // before that step.
  EXPECT_FALSE(fake.environment.created);
}

TEST_F(MissingWebView, ARuntimeThatCannotStartShowsWhereToGetItAndEndsWithExitCodeOne) {
  // The results of the three steps in their order: the call that asks for an environment, the
  // completion that delivers it, and the completion that delivers the controller.
  struct Case {
    HRESULT create;
    HRESULT environment;
    HRESULT controller;
    const char* says;
  };
  // "File not found" means that no runtime is installed, whether the call or its completion
  // reports it. Other errors, and a failure of the controller, say that it could not be started.
  const Case cases[] = {
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK, S_OK, "is not installed"},
      {S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK, "is not installed"},
      {S_OK, E_FAIL, S_OK, "could not be started"},
      {S_OK, S_OK, E_ACCESSDENIED, "could not be started"},
  };
  for (const Case& c : cases) {
    // The fake lives through the whole loop. Without clearing, the second case would find two
    // boxes and two exit codes.
    fake.error_boxes.clear();
    fake.exit_codes.clear();
    fake.create_environment_result = c.create;
    fake.environment_completion = c.environment;
    fake.controller_completion = c.controller;
    auto created = create_webview2_app_window(
        launcher_window_config(), [](std::string_view) { return std::optional<AssetResponse>(); },
        [](const std::string&, const std::string&, PageReply) {}, fake.runtime());
    EXPECT_FALSE(created);
    ASSERT_EQ(fake.error_boxes.size(), 1u);
    EXPECT_NE(fake.error_boxes[0].find(c.says), std::string::npos) << fake.error_boxes[0];
    EXPECT_NE(fake.error_boxes[0].find("https://developer.microsoft.com/microsoft-edge/webview2/"),
              std::string::npos);
    EXPECT_EQ(fake.exit_codes, std::vector<int>{1});
    // A controller is created for an existing window, so in the last case there was one to destroy
    // when the controller failed.
    EXPECT_EQ(FindWindowW(window_class_name, nullptr), nullptr) << "no window is left behind";
  }
}

// The box in the UI language: the catalog's sentences, the system's reason and
// the download page filled in where the translation puts them.
TEST_F(MissingWebView, TheRuntimeBoxSpeaksTheUiLanguage) {
  (void)install_native_texts("de", R"json({
    "runtime.caption": "Velmoria Launcher – Start",
    "runtime.notInstalled": "Die WebView2-Laufzeit fehlt ({reason}). Download: {downloadPage}"
  })json");
  // This result selects the "not installed" sentence, the one whose translation is installed
  // above.
  fake.create_environment_result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  auto created = create_webview2_app_window(
      launcher_window_config(), [](std::string_view) { return std::optional<AssetResponse>(); },
      [](const std::string&, const std::string&, PageReply) {}, fake.runtime());
  (void)install_native_texts("en", std::nullopt);
  // The English texts are installed again before the first check, so a failed check cannot leave
  // the German ones to later tests.
  EXPECT_FALSE(created);
  ASSERT_EQ(fake.error_boxes.size(), 1u);
  const std::string& box = fake.error_boxes[0];
  EXPECT_TRUE(box.starts_with("Velmoria Launcher – Start|Die WebView2-Laufzeit fehlt (")) << box;
  EXPECT_TRUE(
      box.ends_with("). Download: https://developer.microsoft.com/microsoft-edge/webview2/"))
      << box;
  // ERROR_FILE_NOT_FOUND is 2, so wrapped as an HRESULT it reads 0x80070002 where the translation
  // has {reason}.
  EXPECT_NE(box.find("HRESULT 0x80070002"), std::string::npos) << "the system's reason" << box;
}

// With --debug the log says why the launcher ended: the record is written
// before the box, which waits for the user while the process ends behind it.
TEST_F(MissingWebView, EveryStartUpFailureIsRecordedBeforeItsBox) {
  // The record member is the beginning of the expected log line; what follows it is not compared.
  struct Case {
    const char* name;
    HRESULT create;
    HRESULT environment;
    bool loader_missing;
    const char* record;
  };
  // A missing loader has no HRESULT in its record, because no WebView2 function ran. The other two
  // carry the code of the step that failed.
  const Case cases[] = {
      {"no loader", S_OK, S_OK, true,
       "WebView2 start-up failed, showing: Velmoria Launcher cannot start: its web view loader is "
       "missing or damaged.  C:\\Games\\WebView2Loader.dll not found"},
      {"no runtime", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK, false,
       "WebView2 start-up failed (HRESULT 0x80070002), showing: Velmoria Launcher cannot show its "
       "window: the Microsoft Edge WebView2 Runtime is not installed."},
      {"runtime failing", S_OK, E_ACCESSDENIED, false,
       "WebView2 start-up failed (HRESULT 0x80070005), showing: Velmoria Launcher cannot show its "
       "window: the Microsoft Edge WebView2 Runtime could not be started."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.error_boxes.clear();
    fake.create_environment_result = c.create;
    fake.environment_completion = c.environment;
    std::vector<std::string> records;
    // The box notes how many records existed when it was shown. Comparing the lists afterwards
    // could not tell which of the two came first.
    std::size_t records_at_box = 0;
    WebView2Runtime runtime = fake.runtime();
    if (c.loader_missing) {
      runtime.load = [] {
        return std::expected<CreateEnvironmentFunction, std::string>(
            std::unexpected(missing_loader_text("C:\\Games\\WebView2Loader.dll", "not found")));
      };
    }
    // This box replaces the fake's own and keeps the text without the caption. It is set after the
    // optional change of load, on the same copy of the runtime.
    runtime.show_error_box = [&](const std::string&, const std::string& text) {
      records_at_box = records.size();
      fake.error_boxes.push_back(text);
    };
    auto config = launcher_window_config();
    // The log has to be in the configuration before the call, since the failure happens during
    // creation.
    config.log = [&](std::string_view record) { records.emplace_back(record); };
    auto created = create_webview2_app_window(
        std::move(config), [](std::string_view) { return std::optional<AssetResponse>(); },
        [](const std::string&, const std::string&, PageReply) {}, runtime);
    ASSERT_FALSE(created);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records_at_box, 1u) << "the record came after the box";
    EXPECT_TRUE(records[0].starts_with(c.record)) << records[0];
    EXPECT_EQ(records[0].find('\n'), std::string::npos) << "one line per record";
    ASSERT_EQ(fake.error_boxes.size(), 1u);
  }
}

// The runtime gives the same error for an old version as for none, so the installed version
// decides which sentence is shown.
TEST_F(MissingWebView, ARuntimeOlderThanTheSdksMinimumIsNamedTooOld) {
  fake.create_environment_result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // The second version carries a channel name after its number, which must not stop the comparison
  // and must appear in the box as it was reported.
  for (const char* installed : {"86.0.622.38", "131.0.2903.40 beta"}) {
    fake.error_boxes.clear();
    fake.installed_version = installed;
    EXPECT_FALSE(create_webview2_app_window(
        launcher_window_config(), [](std::string_view) { return std::optional<AssetResponse>(); },
        [](const std::string&, const std::string&, PageReply) {}, fake.runtime()));
    ASSERT_EQ(fake.error_boxes.size(), 1u);
    EXPECT_NE(fake.error_boxes[0].find("is too old (version " + std::string(installed) +
                                       "; the launcher needs " VELMORIA_WEBVIEW2_TARGET_VERSION
                                       " or later)"),
              std::string::npos)
        << fake.error_boxes[0];
    // The two explanations exclude each other: a user with an old runtime must not read that there
    // is none.
    EXPECT_EQ(fake.error_boxes[0].find("not installed"), std::string::npos);
  }
  // None installed, or one recent enough that failed for another reason.
  for (const std::optional<std::string>& installed :
       {std::optional<std::string>(), std::optional<std::string>("999.0.0.0")}) {
    fake.error_boxes.clear();
    // With no version there is nothing to compare, and 999 is not older than the minimum, so both
    // keep the sentence that the error code alone selects.
    fake.installed_version = installed;
    EXPECT_FALSE(create_webview2_app_window(
        launcher_window_config(), [](std::string_view) { return std::optional<AssetResponse>(); },
        [](const std::string&, const std::string&, PageReply) {}, fake.runtime()));
    ASSERT_EQ(fake.error_boxes.size(), 1u);
    EXPECT_NE(fake.error_boxes[0].find("is not installed"), std::string::npos);
  }
}

// Parts are compared as numbers: "156.0.4314.9" is older than "156.0.4314.35" because 9 is less
// than 35, although as text it would sort after it.
TEST(WebView2Versions, ComparesDottedVersionsAsNumbers) {
  const struct {
    const char* a;
    const char* b;
    bool older;
  } cases[] = {
      {"86.0.622.38", "156.0.4314.35", true},
      {"156.0.4314.35", "156.0.4314.35", false},
      {"156.0.4314.9", "156.0.4314.35", true},
      {"157.0.0.0", "156.0.4314.35", false},
      {"156.0", "156.0.0.1", true},
      {"156.0.0.0", "156", false},
      {"131.0.2903.40 dev", "132.0.0.0", true},
      {"", "1.0", false},
      {"1..2", "3", false},
      {"1.x", "3", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_older_version(c.a, c.b), c.older) << c.a << " < " << c.b;
}

// Asking Windows for the program's own path makes the folder independent of the current folder,
// which other tests may change.
std::filesystem::path executable_folder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

TEST_F(MissingWebView, TheLoaderIsTakenOnlyFromTheGivenPath) {
  // The folder does not exist, while a loader may well lie beside the test program. Loading must
  // fail with the given path in the message and not fall back to a file of the same name
  // elsewhere.
  const auto missing = load_loader(executable_folder() / "no-such-folder" / "WebView2Loader.dll");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("no-such-folder"), std::string::npos) << missing.error();
  EXPECT_NE(missing.error().find("is missing or damaged"), std::string::npos);
}

// The package's real loader, beside the test program, on a system without the
// WebView2 runtime (Wine cannot install it): the box, and exit code 1.
TEST_F(MissingWebView, TheRealLoaderWithoutTheRuntimeShowsTheBox) {
  const auto loader = executable_folder() / "WebView2Loader.dll";
  if (!std::filesystem::exists(loader))
    GTEST_SKIP() << "WebView2Loader.dll is not beside the test program";
  // This is the real function from the library, so the results set in the fake play no part in
  // creating the environment.
  const auto create = load_loader(loader);
  ASSERT_TRUE(create) << create.error();
  WebView2Runtime runtime = fake.runtime();
  // The lambda holds its own copy of the result. Taking the value out of it is allowed because the
  // assertion above has already ended the test if loading failed.
  runtime.load = [create] {
    return std::expected<CreateEnvironmentFunction, std::string>(*create);
  };
  auto created = create_webview2_app_window(
      launcher_window_config(), [](std::string_view) { return std::optional<AssetResponse>(); },
      [](const std::string&, const std::string&, PageReply) {}, runtime);
  ASSERT_FALSE(created);
  ASSERT_EQ(fake.error_boxes.size(), 1u);
  EXPECT_NE(fake.error_boxes[0].find("WebView2 Runtime is not installed"), std::string::npos)
      << fake.error_boxes[0];
  EXPECT_EQ(fake.exit_codes, std::vector<int>{1});
  // The same loader says that no runtime at all is installed.
  EXPECT_EQ(system_webview2_runtime().installed_version(), std::nullopt);
}

}  // namespace
}  // namespace velmoria::platform::win32::webview2::testing
