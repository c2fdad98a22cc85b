// The web view failure decisions against a fake world that journals every effect.
#include "shell/webview_failure_handling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/relaunch_counter.hpp"
#include "support/native_language.hpp"
#include "support/test_support.hpp"

namespace velmoria::shell {
namespace {

using platform::KeyEventKind;

// tasklist prints this when its filter matches nothing, so output that is not empty does not yet
// mean that the program runs.
const std::string tasklist_no_match =
    "INFO: No tasks are running which match the specified criteria.";
// The error the fake gives for any image name without a prepared answer, as if tasklist could not
// be started.
const std::string tasklist_missing = "No such file or directory (os error 2)";

// Everything the handlers and the recovery do lands in one journal, in order:
// records as written, the other effects as short tags.
struct FakeWorld {
  std::vector<std::string> journal;

  // Keyed by image name; an error as the value stands for a failed start.
  std::map<std::string, std::expected<std::string, std::string>> tasklist_answers;
  std::vector<platform::SpawnRequest> tasklist_requests;
  // Stands in for the variable through which one launcher tells the next how often it has been
  // relaunched. Empty means not set.
  std::optional<std::string> relaunch_variable_value;
  std::vector<std::string> variables_read;
  std::expected<std::filesystem::path, std::string> executable =
      std::filesystem::path("/opt/velmoria/velmoria-launcher");
  std::vector<platform::SpawnRequest> relaunches;
  std::vector<std::pair<std::string, std::string>> boxes;
  std::vector<std::pair<std::string, std::function<void()>>> threads;

  // Runs the thread started under that name.
  void run_thread(const std::string& name) {
    // Returns the first thread of that name, so a test that triggers several failures has to clear
    // the list in between.
    const auto found = std::find_if(threads.begin(), threads.end(),
                                    [&](const auto& thread) { return thread.first == name; });
    // ASSERT leaves only this function, not the calling test; it keeps the end iterator from being
    // dereferenced.
    ASSERT_NE(found, threads.end()) << name;
    found->second();
  }

  // The lambdas capture this, so the world must stay at its address while the effects are in use.
  // Assigning a fresh FakeWorld to the same variable is fine: the address stays and only the
  // contents change.
  WebViewFailureEffects effects() {
    WebViewFailureEffects effects;
    effects.log = [this](std::string_view message) { journal.emplace_back(message); };
    effects.sleep = [this](std::chrono::milliseconds duration) {
      // Returns at once; the journal entry is the only trace of the wait, so tests take no real
      // time.
      journal.push_back("sleep " + std::to_string(duration.count()) + "ms");
    };
    effects.run_for_output =
        [this](const platform::SpawnRequest& request) -> std::expected<std::string, std::string> {
      tasklist_requests.push_back(request);
      // Cuts the 13 characters of the filter's beginning off the second argument: "IMAGENAME eq
      // RTSS.exe" leaves "RTSS.exe". With fewer than two arguments, at() throws and the test
      // fails.
      const std::string image = request.arguments.at(1).substr(std::string("IMAGENAME eq ").size());
      const auto answer = tasklist_answers.find(image);
      if (answer == tasklist_answers.end())
        return std::unexpected(tasklist_missing);
      return answer->second;
    };
    effects.current_exe = [this] { return executable; };
    effects.get_env = [this](const std::string& name) -> std::optional<std::string> {
      // Every name asked for is kept, which lets a test prove that no other variable is read.
      variables_read.push_back(name);
      return name == "VELMORIA_RELAUNCH" ? relaunch_variable_value : std::nullopt;
    };
    effects.show_warning_box = [this](const std::string& caption, const std::string& text) {
      // The text goes only to the list of boxes; the journal gets the caption, which is enough to
      // check the order.
      boxes.emplace_back(caption, text);
      journal.push_back("box: " + caption);
    };
    effects.relaunch = [this](const platform::SpawnRequest& request) {
      relaunches.push_back(request);
      journal.push_back("relaunch");
    };
    // Unlike a real exit this one returns, so anything the code did after it would appear in the
    // journal behind the exit entry.
    effects.exit_process = [this](int code) { journal.push_back("exit " + std::to_string(code)); };
    // The body is stored and not run. The journal therefore shows first what the handler does
    // itself, and the thread's own effects only after run_thread.
    effects.start_thread = [this](std::string name, std::function<void()> body) {
      journal.push_back("thread: " + name);
      threads.emplace_back(std::move(name), std::move(body));
    };
    effects.crash_report = [this] { journal.push_back("crash report"); };
    return effects;
  }
};

class FakeWebViewHost : public platform::WebViewHost {
 public:
  // Writes to the same journal as the effects, so calls on the web view and records can be
  // compared in one order.
  explicit FakeWebViewHost(std::vector<std::string>& journal) : journal_(journal) {}

  std::optional<std::string> version = "WebKitGTK 2.44.1";
  // Default-constructed, this is success.
  std::expected<void, std::string> reload_outcome;

  std::optional<std::string> browser_version() override { return version; }
  std::expected<void, std::string> reload() override {
    journal_.push_back("reload()");
    return reload_outcome;
  }
  void make_visible() override { journal_.push_back("make_visible()"); }
  // Tells the handlers whether the engine can report the exit of a browser process of its own; set
  // to false, the handlers have to work that out from the deaths of the web process.
  bool reports_browser_process_exits() const override { return separate_browser_process; }
  bool separate_browser_process = true;

 private:
  std::vector<std::string>& journal_;
};

class WebViewFailureHandlers : public ::testing::Test {
 protected:
  // Installs the handlers and forgets the version record.
  void install() {
    install_webview_failure_handlers(host, world.effects());
    world.journal.clear();
  }

  // Must be declared before the host, which takes a reference to its journal.
  FakeWorld world;
  FakeWebViewHost host{world.journal};
};

TEST_F(WebViewFailureHandlers, InstallationWritesTheEngineVersionAndSetsEveryHandler) {
  install_webview_failure_handlers(host, world.effects());
  EXPECT_EQ(world.journal,
            std::vector<std::string>{"CoreWebView2 Runtime Version: WebKitGTK 2.44.1"});
  // Checks only that a handler is set; what each one does is covered by the tests below.
  EXPECT_TRUE(host.on_process_failed);
  EXPECT_TRUE(host.on_key);
  EXPECT_TRUE(host.on_navigation_completed);
}

TEST_F(WebViewFailureHandlers, NoVersionRecordWhenTheEngineCannotTellButHandlersStillWork) {
  host.version = std::nullopt;
  install_webview_failure_handlers(host, world.effects());
  EXPECT_TRUE(world.journal.empty());
  // Calling an empty handler would throw, so its presence is asserted first.
  ASSERT_TRUE(host.on_navigation_completed);
  host.on_navigation_completed({true, 0, "velmoria://localhost/index.html"});
  EXPECT_EQ(world.journal,
            (std::vector<std::string>{"[NAVIGATION_COMPLETED] is_success=true status=0 "
                                      "url=velmoria://localhost/index.html",
                                      "make_visible()"}));
}

TEST_F(WebViewFailureHandlers, EveryFailureKindIsRecordedReportedAndActedOn) {
  enum class Action { none, reload, recover };
  // Kind 0 leads to the recovery and kinds 1, 2, 3 and 6 to a reload; the others are only
  // recorded. Numbers outside 0 to 9, the negative one and the largest 32-bit one among them, are
  // named OTHER and must not cause an action.
  const struct {
    std::int32_t kind;
    const char* name;
    Action action;
  } cases[] = {
      {0, "BROWSER_PROCESS_EXITED", Action::recover},
      {1, "RENDER_PROCESS_EXITED", Action::reload},
      {2, "RENDER_PROCESS_UNRESPONSIVE", Action::reload},
      {3, "FRAME_RENDER_PROCESS_EXITED", Action::reload},
      {4, "UTILITY_PROCESS_EXITED", Action::none},
      {5, "SANDBOX_HELPER_PROCESS_EXITED", Action::none},
      {6, "GPU_PROCESS_EXITED", Action::reload},
      {7, "PPAPI_PLUGIN_PROCESS_EXITED", Action::none},
      {8, "PPAPI_BROKER_PROCESS_EXITED", Action::none},
      {9, "UNKNOWN_PROCESS_EXITED", Action::none},
      {10, "OTHER", Action::none},
      {-1, "OTHER", Action::none},
      {2147483647, "OTHER", Action::none},
  };
  install();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    world.journal.clear();
    world.threads.clear();
    // A negative exit code has to come out signed in decimal, and the description unchanged
    // between its quotes.
    host.on_process_failed({c.kind, -1073741819, "Audio Service"});

    const std::string kind = std::to_string(c.kind);
    // The record comes first and the crash report's thread second, whatever the kind; the action
    // follows, so a failing action cannot cost the record.
    std::vector<std::string> expected = {"[PROCESS_FAILED] kind=" + kind + " (" + c.name +
                                             ") exit_code=-1073741819 desc='Audio Service'",
                                         "thread: crash report"};
    // The else further down belongs to the reload test alone, so for kind 0 the journal is
    // expected to hold both the recovery's thread and the informational record.
    if (c.action == Action::recover)
      expected.push_back("thread: web view recovery");
    if (c.action == Action::reload) {
      // One record announces the reload before the call, and another gives its outcome afterwards.
      expected.insert(expected.end(),
                      {"[PROCESS_FAILED] Triggering CoreWebView2.Reload() auto-recovery...",
                       "reload()", "[PROCESS_FAILED] Reload() returned: Ok(())"});
    } else {
      expected.push_back("[PROCESS_FAILED] Informational notification for kind=" + kind +
                         " (no action taken)");
    }
    EXPECT_EQ(world.journal, expected);
  }
}

TEST_F(WebViewFailureHandlers, ASingleWebProcessThatCannotShowThePageLeadsToTheRecovery) {
  host.separate_browser_process = false;
  install();
  // Reports the same kind 1 each time and returns the first record. A different kind in that
  // record is therefore the handlers' doing. The journal is emptied first, so later checks see
  // only the latest failure.
  const auto kind_of_next_failure = [&] {
    world.journal.clear();
    host.on_process_failed({1, 0, "web process crashed"});
    return world.journal.front();
  };
  // The page has shown, so the next death is taken as a passing one and a reload is enough.
  host.on_navigation_completed({true, 0, {}});
  EXPECT_EQ(
      kind_of_next_failure(),
      "[PROCESS_FAILED] kind=1 (RENDER_PROCESS_EXITED) exit_code=0 desc='web process crashed'");
  // The reload's own load dies too: reloading again would loop for ever.
  host.on_navigation_completed({false, 0, {}});
  EXPECT_EQ(kind_of_next_failure(),
            "[PROCESS_FAILED] kind=0 (BROWSER_PROCESS_EXITED) exit_code=0 "
            "desc='web process crashed'");
  // The raised kind must also decide the action, not just the text of the record.
  EXPECT_NE(std::find(world.journal.begin(), world.journal.end(), "thread: web view recovery"),
            world.journal.end());
  // A page that showed again makes the next crash a passing one.
  host.on_navigation_completed({true, 0, {}});
  EXPECT_EQ(
      kind_of_next_failure(),
      "[PROCESS_FAILED] kind=1 (RENDER_PROCESS_EXITED) exit_code=0 desc='web process crashed'");
}

TEST_F(WebViewFailureHandlers, TheFailureThreadsRunTheCrashReportAndTheRecovery) {
  install();
  // With two relaunches already made, the recovery takes its shortest way: it gives up with a box.
  world.relaunch_variable_value = "2";
  host.on_process_failed({0, 0, ""});
  // Kind 0 starts two threads, the crash report and the recovery; for a kind that only reloads
  // there would be one.
  ASSERT_EQ(world.threads.size(), 2u);
  // Drops what the handler wrote itself, so the next comparison shows only the thread's effects.
  world.journal.clear();

  world.run_thread("crash report");
  EXPECT_EQ(world.journal, std::vector<std::string>{"crash report"});

  world.journal.clear();
  world.run_thread("web view recovery");
  // The wait comes before anything else in the recovery.
  EXPECT_EQ(
      world.journal,
      (std::vector<std::string>{
          "sleep 500ms", "[RECOVERY] Browser process exited again; giving up after 2 relaunches.",
          "box: Velmoria Launcher", "exit 1"}));
}

TEST_F(WebViewFailureHandlers, AFailureWithoutDetailsWritesZeroAndAnEmptyDescription) {
  install();
  host.on_process_failed({4, 0, ""});
  EXPECT_EQ(world.journal.front(),
            "[PROCESS_FAILED] kind=4 (UTILITY_PROCESS_EXITED) exit_code=0 desc=''");
}

TEST_F(WebViewFailureHandlers, ReloadOutcomeIsOkOrTheWebViewsErrorText) {
  // Both ways to a reload, the failed web process and F5, must write the same outcome text, each
  // behind its own tag.
  const struct {
    const char* name;
    std::expected<void, std::string> outcome;
    const char* text;
  } cases[] = {
      {"success", {}, "Ok(())"},
      {"failure", std::unexpected(std::string("the web view has been destroyed")),
       "Err(the web view has been destroyed)"},
  };
  install();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.reload_outcome = c.outcome;

    world.journal.clear();
    host.on_process_failed({1, 0, ""});
    EXPECT_EQ(world.journal.back(), std::string("[PROCESS_FAILED] Reload() returned: ") + c.text);

    world.journal.clear();
    // The key counts as handled even when the reload fails, so F5 does not reach the page in that
    // case either.
    EXPECT_TRUE(host.on_key({KeyEventKind::key_down, 0x74}));
    EXPECT_EQ(world.journal.back(), std::string("[NATIVE_KEY] Reload() returned: ") + c.text);
  }
}

TEST_F(WebViewFailureHandlers, F5IsReloadedNativelyAndKeptFromThePageOtherKeysOnlyLogged) {
  // The key itself is logged before it is recognised, so F5 leaves the ordinary key record too.
  const std::vector<std::string> f5_down = {
      "[NATIVE_KEY] KeyDown vk=0x74 (116)",
      "[NATIVE_KEY] F5 key detected! Forcing native CoreWebView2.Reload()...", "reload()",
      "[NATIVE_KEY] Reload() returned: Ok(())"};
  const struct {
    const char* name;
    KeyEventKind kind;
    std::uint32_t virtual_key;
    // What on_key must return: true keeps the key from the page, false lets it through.
    bool handled;
    // Key releases leave nothing here, not even for F5. Presses are written in hexadecimal without
    // padding and in decimal: 0x1B becomes "0x1B (27)".
    std::vector<std::string> journal;
  } cases[] = {
      {"F5 down", KeyEventKind::key_down, 0x74, true, f5_down},
      {"F5 down with Alt held", KeyEventKind::system_key_down, 0x74, true, f5_down},
      {"F5 up", KeyEventKind::key_up, 0x74, false, {}},
      {"F5 up with Alt held", KeyEventKind::system_key_up, 0x74, false, {}},
      {"F6, a neighbour",
       KeyEventKind::key_down,
       0x75,
       false,
       {"[NATIVE_KEY] KeyDown vk=0x75 (117)"}},
      {"letter A", KeyEventKind::key_down, 0x41, false, {"[NATIVE_KEY] KeyDown vk=0x41 (65)"}},
      {"Tab, no leading zero",
       KeyEventKind::key_down,
       0x09,
       false,
       {"[NATIVE_KEY] KeyDown vk=0x9 (9)"}},
      {"Escape, upper-case digits",
       KeyEventKind::key_down,
       0x1B,
       false,
       {"[NATIVE_KEY] KeyDown vk=0x1B (27)"}},
      {"Alt itself",
       KeyEventKind::system_key_down,
       0x12,
       false,
       {"[NATIVE_KEY] KeyDown vk=0x12 (18)"}},
      {"unmapped key", KeyEventKind::key_down, 0, false, {"[NATIVE_KEY] KeyDown vk=0x0 (0)"}},
      {"letter A up", KeyEventKind::key_up, 0x41, false, {}},
  };
  install();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.journal.clear();
    EXPECT_EQ(host.on_key({c.kind, c.virtual_key}), c.handled);
    // An empty expected journal proves that a key release neither logs nor reloads.
    EXPECT_EQ(world.journal, c.journal);
  }
}

// Failure makes no difference to the order: the record is written, then the web view is made
// visible, so a failed load does not leave it hidden. The status is printed signed, and an empty
// address leaves the record ending in "url=".
TEST_F(WebViewFailureHandlers, EveryCompletedNavigationIsRecordedThenShowsTheWebView) {
  const struct {
    platform::NavigationResult result;
    const char* record;
  } cases[] = {
      {{true, 0, "velmoria://localhost/index.html"},
       "[NAVIGATION_COMPLETED] is_success=true status=0 url=velmoria://localhost/index.html"},
      {{false, 7, "velmoria://localhost/index.html"},
       "[NAVIGATION_COMPLETED] is_success=false status=7 url=velmoria://localhost/index.html"},
      {{false, -2, ""}, "[NAVIGATION_COMPLETED] is_success=false status=-2 url="},
  };
  install();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    world.journal.clear();
    host.on_navigation_completed(c.result);
    EXPECT_EQ(world.journal, (std::vector<std::string>{c.record, "make_visible()"}));
  }
}

// The recovery routine on its own, with the relaunch counter and the tasklist
// answers set per case.
class Recovery : public ::testing::Test {
 protected:
  // Builds the effects anew for each call, all bound to the current world.
  void run() { run_recovery(world.effects()); }
  FakeWorld world;
};

TEST_F(Recovery, OverlayFoundInAnyLetterCaseShowsTheGuidanceAndEndsWithoutRelaunch) {
  // The counter must not matter once an overlay is found. Even "7", which would otherwise mean
  // giving up, leads to the guidance, so the search has to come before the counter is judged.
  const std::optional<std::string> counters[] = {std::nullopt, "1", "7"};
  for (const auto& counter : counters) {
    SCOPED_TRACE(counter.value_or("absent"));
    // A fresh world per case; otherwise journals and requests would pile up across the loop.
    world = FakeWorld{};
    world.relaunch_variable_value = counter;
    // The match sits in the second answer, in other letter case and after an empty line. The third
    // would match as well but must not be asked for.
    world.tasklist_answers = {
        {"RTSS.exe", tasklist_no_match},
        {"MSIAfterburner.exe",
         "\r\nmsiafterburner.EXE            4242 Console    1     80,512 K\r\n"},
        {"RTSSHooksLoader64.exe", "RTSSHooksLoader64.exe  77 Console 1 4,096 K"},
    };
    run();
    EXPECT_EQ(world.journal,
              (std::vector<std::string>{
                  "sleep 500ms",
                  "[RECOVERY] Overlay process detected: MSIAfterburner.exe. Showing guidance.",
                  "box: Velmoria Launcher - RTSS / MSI Afterburner", "exit 1"}));
    // The search stops at the first overlay found.
    ASSERT_EQ(world.tasklist_requests.size(), 2u);
    // The record and the requests use the spelling from the launcher's own list, not the one found
    // in tasklist's output.
    EXPECT_EQ(world.tasklist_requests[0].arguments[1], "IMAGENAME eq RTSS.exe");
    EXPECT_EQ(world.tasklist_requests[1].arguments[1], "IMAGENAME eq MSIAfterburner.exe");
    EXPECT_TRUE(world.relaunches.empty());
  }
}

TEST_F(Recovery, LooksForTheOverlaysInOrderWithTasklistWithoutAConsole) {
  run();
  // No answers are prepared, so all three queries fail. A failed query must not end the search, or
  // fewer than three requests would be seen.
  ASSERT_EQ(world.tasklist_requests.size(), 3u);
  const char* const images[] = {"RTSS.exe", "MSIAfterburner.exe", "RTSSHooksLoader64.exe"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& request = world.tasklist_requests[i];
    EXPECT_EQ(request.program, "tasklist");
    // /FI sets the filter, and /NH leaves out the column headings, so the output has only process
    // lines or the message that nothing matched.
    EXPECT_EQ(request.arguments,
              (std::vector<std::string>{"/FI", std::string("IMAGENAME eq ") + images[i], "/NH"}));
    // On Windows this is CREATE_NO_WINDOW, which keeps a console window from flashing up beside
    // the launcher.
    EXPECT_EQ(request.creation_flags, 0x08000000u);
    // Both streams are piped, so nothing tasklist prints ends up in the launcher's own output.
    EXPECT_EQ(request.stdout_stream.kind, platform::Stdio::Kind::pipe);
    EXPECT_EQ(request.stderr_stream.kind, platform::Stdio::Kind::pipe);
    EXPECT_FALSE(request.working_dir.has_value());
    EXPECT_TRUE(request.environment.empty());
  }
}

TEST_F(Recovery, RelaunchesUpToTwiceCarryingTheCountThenGivesUp) {
  const std::vector<std::string> give_up = {
      "sleep 500ms", "[RECOVERY] Browser process exited again; giving up after 2 relaunches.",
      "box: Velmoria Launcher", "exit 1"};
  // The attempt is the count that was read plus one. A launcher that reads "1" announces attempt
  // 2/2 and passes on "2"; the one it starts then gives up if its browser process exits again.
  auto relaunch = [](int attempt) {
    return std::vector<std::string>{
        "sleep 500ms",
        "[RECOVERY] Relaunching launcher (attempt " + std::to_string(attempt) + "/2)...",
        "relaunch", "exit 0"};
  };
  const struct {
    const char* name;
    std::optional<std::string> counter;
    std::vector<std::string> journal;
    // Empty when no new launcher may be started.
    std::optional<std::string> carried;  // VELMORIA_RELAUNCH of the new launcher
  } cases[] = {
      {"started by the user", std::nullopt, relaunch(1), "1"},
      {"unparsable counts as 0", "1x", relaunch(1), "1"},
      {"negative counts as 0", "-1", relaunch(1), "1"},
      {"after one relaunch", "1", relaunch(2), "2"},
      {"plus sign allowed", "+1", relaunch(2), "2"},
      {"after two relaunches", "2", give_up, std::nullopt},
      {"far beyond the limit", "7", give_up, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world = FakeWorld{};
    // Set per case: text that is no plain number counts as 0 and so allows a first attempt. Ending
    // after a relaunch is exit 0, giving up is exit 1.
    world.relaunch_variable_value = c.counter;
    // No overlay: tasklist cannot be started for any of the names.
    run();

    EXPECT_EQ(world.journal, c.journal);
    EXPECT_EQ(world.tasklist_requests.size(), 3u);
    // One entry means the counter is read exactly once, and no other variable with it.
    EXPECT_EQ(world.variables_read, std::vector<std::string>{"VELMORIA_RELAUNCH"});
    // Giving up must start nothing, and there is then no request to look at.
    if (!c.carried) {
      EXPECT_TRUE(world.relaunches.empty());
      continue;
    }
    ASSERT_EQ(world.relaunches.size(), 1u);
    const auto& request = world.relaunches[0];
    EXPECT_EQ(request.program, "/opt/velmoria/velmoria-launcher");
    EXPECT_TRUE(request.arguments.empty());
    // The count is the one change to the new launcher's environment. Were it left out, each new
    // launcher would start at 0 again and the relaunching would never end.
    EXPECT_EQ(request.environment, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                                       {"VELMORIA_RELAUNCH", *c.carried}}));
    EXPECT_FALSE(request.working_dir.has_value());
    // The new launcher takes over the streams and gets no special flags, unlike the tasklist call
    // with its pipes.
    EXPECT_EQ(request.stdin_stream.kind, platform::Stdio::Kind::inherit);
    EXPECT_EQ(request.stdout_stream.kind, platform::Stdio::Kind::inherit);
    EXPECT_EQ(request.stderr_stream.kind, platform::Stdio::Kind::inherit);
    EXPECT_EQ(request.creation_flags, 0u);
  }
}

TEST_F(Recovery, OutputNotNamingTheOverlayCountsAsNotFound) {
  // Three kinds of output that do not name the overlay: the message that nothing matched, nothing
  // at all, and a name that differs in two digits.
  world.tasklist_answers = {
      {"RTSS.exe", tasklist_no_match},
      {"MSIAfterburner.exe", ""},
      // A similar name is not the name.
      {"RTSSHooksLoader64.exe", "RTSSHooksLoader32.exe  77 Console 1 4,096 K"},
  };
  run();
  // Entry 0 is the wait, so the record of the decision is entry 1.
  EXPECT_EQ(world.journal[1], "[RECOVERY] Relaunching launcher (attempt 1/2)...");
  EXPECT_EQ(world.relaunches.size(), 1u);
}

TEST_F(Recovery, WithoutTheExecutablesPathItEndsWithZeroAndRelaunchesNothing) {
  // The attempt is recorded before the missing path stops it, so the log announces a relaunch that
  // does not follow. The process still ends, with code 0.
  world.executable = std::unexpected(std::string("No such file or directory (os error 2)"));
  run();
  EXPECT_EQ(world.journal,
            (std::vector<std::string>{
                "sleep 500ms", "[RECOVERY] Relaunching launcher (attempt 1/2)...", "exit 0"}));
  EXPECT_TRUE(world.relaunches.empty());
}

TEST_F(Recovery, TheTwoBoxesSayExactlyWhatTheyMust) {
  const std::string guidance =
      "Velmoria Launcher was closed because MSI Afterburner / RTSS (RivaTuner Statistics Server) "
      "is running and conflicts with the launcher's web UI.\n"
      "\n"
      "To fix this (one time only):\n"
      "1. Open RTSS (tray icon) and click 'Add' to add these two programs:\n"
      "   - Velmoria Launcher.exe (in the launcher folder)\n"
      "   - msedgewebview2.exe (usually at: C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\"
      "Application\\<version>\\msedgewebview2.exe)\n"
      "2. For each one, set 'Application detection level' to 'None'.\n"
      "3. Open the launcher again.\n"
      "\n"
      "RTSS will still work normally in the game itself; these two exclusions only affect the "
      "launcher window.\n"
      "\n"
      "Alternatively, close MSI Afterburner / RTSS before opening the launcher.";
  const std::string give_up =
      "The launcher UI failed repeatedly (WebView2 process exited). Close overlay / monitoring "
      "software (MSI Afterburner, RTSS, etc.) and try again. See launcher-debug.log for details.";
  // The lengths and the number of line breaks guard the expected texts themselves: a blank lost
  // where two literals are joined would change the count.
  EXPECT_EQ(guidance.size(), 685u);
  EXPECT_EQ(std::count(guidance.begin(), guidance.end(), '\n'), 11);
  EXPECT_EQ(give_up.size(), 177u);

  // The first run finds an overlay and shows the guidance.
  world.tasklist_answers = {{"RTSS.exe", "RTSS.exe 1234 Console 1 9,000 K"}};
  run();
  // Without answers the second run finds no overlay, and the count of "2" makes it give up. The
  // world is kept between the runs, so both boxes end up in one list in this order.
  world.tasklist_answers.clear();
  world.relaunch_variable_value = "2";
  run();
  EXPECT_EQ(world.boxes, (std::vector<std::pair<std::string, std::string>>{
                             {"Velmoria Launcher - RTSS / MSI Afterburner", guidance},
                             {"Velmoria Launcher", give_up}}));
}

TEST_F(Recovery, TheBoxesSpeakTheUiLanguageWhereItHasTheTexts) {
  // A named object lives until the end of the test and so covers the run below; an unnamed
  // temporary would be gone at the end of this line.
  const testing_support::ScopedNativeLanguage german("de", testing_support::german_native_catalog);
  world.relaunch_variable_value = "2";
  run();
  // Only the text changes with the language here; the caption is the same as in English.
  EXPECT_EQ(
      world.boxes,
      (std::vector<std::pair<std::string, std::string>>{
          {"Velmoria Launcher", "Die Oberfläche des Launchers ist wiederholt ausgefallen."}}));
  EXPECT_EQ(world.journal[1],
            "[RECOVERY] Browser process exited again; giving up after 2 relaunches.")
      << "the log stays English";
}

// The real process path: tasklist is started by name from PATH, here the
// recording double, and only its standard output is searched.
TEST(RecoveryTasklist, AsksTasklistByNameAndDetectsTheOverlayInItsRealOutput) {
  velmoria::testing::ProgramDoubles doubles;
  // In the script $2 is the filter. The first answer names RTSS.exe on standard error only, which
  // must not count as found. All calls end with status 1, so the detection has to go by the output
  // and not by the exit status.
  doubles.set_behaviour(R"(
case "$2" in
  "IMAGENAME eq RTSS.exe")
    echo "INFO: No tasks are running which match the specified criteria."
    echo "RTSS.exe is only named on standard error" >&2 ;;
  "IMAGENAME eq MSIAfterburner.exe")
    printf '\r\nMSIAFTERBURNER.EXE            4242 Console                    1     80,512 K\r\n' ;;
esac
exit 1)");
  FakeWorld world;
  auto effects = world.effects();
  // Only this effect is the real one. Boxes, relaunches and the exit stay fake, so the test
  // process is not ended by the recovery.
  effects.run_for_output = system_webview_failure_effects().run_for_output;
  run_recovery(effects);

  EXPECT_EQ(world.journal,
            (std::vector<std::string>{
                "sleep 500ms",
                "[RECOVERY] Overlay process detected: MSIAfterburner.exe. Showing guidance.",
                "box: Velmoria Launcher - RTSS / MSI Afterburner", "exit 1"}));
  const auto calls = doubles.calls();
  // A single call would mean that standard error had been searched too; a third would mean that
  // the search went on after the match.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "tasklist");
  EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"/FI", "IMAGENAME eq RTSS.exe", "/NH"}));
  EXPECT_EQ(calls[1].arguments,
            (std::vector<std::string>{"/FI", "IMAGENAME eq MSIAfterburner.exe", "/NH"}));
}

TEST(RecoveryTasklist, ATasklistThatCannotBeStartedLeadsToTheRelaunch) {
  velmoria::testing::ProgramDoubles doubles;
  // Now the start itself fails. The recovery treats that as no overlay found and carries on with
  // the counter, which is not set in this world.
  doubles.remove("tasklist");
  FakeWorld world;
  auto effects = world.effects();
  effects.run_for_output = system_webview_failure_effects().run_for_output;
  run_recovery(effects);

  EXPECT_EQ(world.journal, (std::vector<std::string>{
                               "sleep 500ms", "[RECOVERY] Relaunching launcher (attempt 1/2)...",
                               "relaunch", "exit 0"}));
  // Confirms that the double was really gone and did not answer after all.
  EXPECT_TRUE(doubles.calls().empty());
}

TEST(RelaunchCounter, OnlyAnUnsignedThirtyTwoBitDecimalNumberCounts) {
  // The whole text must be ASCII digits with at most one plus sign in front. Anything else counts
  // as 0, blanks around the number included. Too large a number also becomes 0 and is not clamped
  // to the largest value, which would count as past the limit.
  const struct {
    const char* name;
    std::optional<std::string> value;
    std::uint32_t count;
  } cases[] = {
      {"absent", std::nullopt, 0},
      {"empty", "", 0},
      {"zero", "0", 0},
      {"plus sign", "+1", 1},
      {"minus sign", "-1", 0},
      {"trailing letter", "1x", 0},
      {"leading blank", " 1", 0},
      {"trailing blank", "1 ", 0},
      {"sign alone", "+", 0},
      {"two signs", "++1", 0},
      {"at the limit", "2", 2},
      {"beyond the limit", "7", 7},
      {"leading zeros", "0007", 7},
      {"largest 32-bit value", "4294967295", 4294967295u},
      {"one past 32 bits", "4294967296", 0},
      {"far past 64 bits", "123456789012345678901234567890", 0},
      {"non-ASCII digit", "\xd9\xa1", 0},  // ARABIC-INDIC DIGIT ONE
  };
  // A count above the limit is returned as it is; comparing it with the limit is left to the
  // recovery.
  for (const auto& c : cases) {
    EXPECT_EQ(relaunch_count(c.value), c.count) << c.name;
  }
}

// Which kind a death of the web process is reported as, step by step.
TEST(WebProcessFailureClassifier, ADeathBeforeAnyNavigationHasSucceededSinceTheLastOneIsFatal) {
  // Three things that can happen to a web process, which the loop below turns into calls of the
  // classifier.
  enum Step { died, loaded, load_failed };
  using Kind = platform::ProcessFailedKind;
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<Kind> kinds;  // one per death, in order
  } cases[] = {
      {"first death, before any page", {died}, {Kind::render_process_exited}},
      {"first death after the page loaded", {loaded, died}, {Kind::render_process_exited}},
      {"dies again before the reloaded page is up",
       {loaded, died, died},
       {Kind::render_process_exited, Kind::browser_process_exited}},
      {"never shows a page",
       {died, died},
       {Kind::render_process_exited, Kind::browser_process_exited}},
      {"reload succeeded in between",
       {loaded, died, loaded, died, loaded, died},
       {Kind::render_process_exited, Kind::render_process_exited, Kind::render_process_exited}},
      {"a failed load proves nothing",
       {loaded, died, load_failed, died},
       {Kind::render_process_exited, Kind::browser_process_exited}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The classifier remembers earlier steps, so each case needs a new one.
    WebProcessFailureClassifier classifier;
    std::vector<Kind> kinds;
    for (const Step step : c.steps) {
      // Only a death yields a kind. Loads are passed on as navigation results and show their
      // effect at the next death.
      if (step == died)
        kinds.push_back(classifier.classify_termination());
      else
        classifier.on_navigation_completed({step == loaded, step == loaded ? 0 : 1, {}});
    }
    // Comparing the whole lists checks the number of deaths and their order as well as the kinds.
    EXPECT_EQ(kinds, c.kinds);
  }
}

}  // namespace
}  // namespace velmoria::shell
