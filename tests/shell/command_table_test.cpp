// Also built into the Windows test program and run under Wine.
// The command table: every command's answer, argument checks and exact names.
#include "shell/command_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "shell/page_bridge.hpp"
#include "support/fake_window.hpp"
#include "support/nested_json.hpp"
#include "support/recording_event_sink.hpp"

namespace velmoria::shell {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using velmoria::testing::FakeWindow;
using velmoria::testing::RecordingEventSink;

// Bodies that record which ran and with what, instead of touching the system.
struct Recorder {
  // Holds the names of the bodies in the order they ran. An empty list is how the tests prove that
  // a call was turned away before its body.
  std::vector<std::string> ran;
  std::vector<int> exits;
  std::string last_text;
  bool last_flag = false;
  // The answer of the cancel body; false makes the table reply with the error "No build is
  // running."
  bool build_running = true;
  bool close_allowed = true;
  // The sink the table handed to the build. Keeping it lets a test play the part of the running
  // build and emit events after the command has returned.
  std::shared_ptr<platform::EventSink> build_events;
  commands::Settings last_settings;

  // The closures capture this, so the Recorder has to outlive the table built from them and must
  // not be moved. In return, a test can change build_running or close_allowed after the table
  // exists and the next call sees it.
  CommandTableEffects effects() {
    CommandTableEffects b;
    b.check_game_status = [this] {
      ran.push_back("check_game_status");
      return commands::GameStatus{true, false, true, true, "game-data", "game-data/bin/grendo.exe"};
    };
    b.load_settings = [this]() -> std::expected<commands::Settings, std::string> {
      ran.push_back("load_settings");
      return commands::Settings{};
    };
    b.save_settings = [this](const commands::Settings& s) -> std::expected<void, std::string> {
      ran.push_back("save_settings");
      last_settings = s;
      return {};
    };
    b.launch_game = [this](const commands::Settings& s) -> std::expected<void, std::string> {
      ran.push_back("launch_game");
      last_settings = s;
      // This body fails on purpose, so that the launch_game case shows a body's error text
      // reaching the page unchanged.
      return std::unexpected(std::string("Game runner script not found: x"));
    };
    b.select_iso_file =
        [this](std::string_view current) -> std::expected<std::optional<std::string>, std::string> {
      ran.push_back("select_iso_file");
      last_text = current;
      return std::optional<std::string>("/isos/grendo.iso");
    };
    b.select_game_data_folder = [this]() -> std::expected<std::optional<std::string>, std::string> {
      ran.push_back("select_game_data_folder");
      // Success with nothing chosen, which is different from an error: the page gets null, whereas
      // the ISO body's path arrives as a string.
      return std::optional<std::string>();
    };
    b.start_game_build = [this](std::shared_ptr<platform::EventSink> events, const std::string& iso,
                                bool compile) -> std::expected<void, std::string> {
      ran.push_back("start_game_build");
      build_events = std::move(events);
      last_text = iso;
      last_flag = compile;
      return {};
    };
    b.cancel_game_build = [this] {
      ran.push_back("cancel_game_build");
      return build_running;
    };
    // This body answers through a callback instead of a return value. Calling the callback once is
    // what yields the single reply the tests count.
    b.build_session = [this](const std::function<void(ordered_json)>& answer) {
      ran.push_back("get_build_session");
      answer(ordered_json::parse(R"({"running":false})"));
    };
    b.open_build_log = [this]() -> std::expected<void, std::string> {
      ran.push_back("open_build_log");
      return std::unexpected(std::string("No build log has been written yet."));
    };
    b.open_game_data_folder = [this]() -> std::expected<void, std::string> {
      ran.push_back("open_game_data_folder");
      return {};
    };
    b.confirm_close = [this] {
      ran.push_back("confirm_close");
      return close_allowed;
    };
    b.is_diagnostic_mode = [this] {
      ran.push_back("is_dev_mode");
      return true;
    };
    b.log_page = [this](std::string_view message) {
      ran.push_back("log_message");
      last_text = message;
    };
    // Only notes the code and returns, so the test goes on after a command that would end the real
    // process.
    b.exit_process = [this](int code) { exits.push_back(code); };
    return b;
  }
};

// Keeps dispatch's return value apart from the number of replies, so that a known command that
// never answers, or answers twice, can be told from an unknown one.
struct Outcome {
  bool handled = false;
  int replies = 0;
  CommandResult result;
};

// The reply closure writes to a local by reference, so this helper suits only commands that answer
// before dispatch() returns.
Outcome call(const CommandTable& table, std::string_view name, const json& arguments) {
  Outcome outcome;
  outcome.handled = table.dispatch(name, arguments, [&](CommandResult result) {
    ++outcome.replies;
    outcome.result = std::move(result);
  });
  return outcome;
}

class CommandTableTest : public ::testing::Test {
 protected:
  // The order of the members matters: they are initialised from top to bottom, and the table uses
  // both the window and the recorder. Destruction runs the other way, so the table goes before the
  // recorder its closures point to.
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  Recorder recorder;
  CommandTable table{window, std::make_shared<RecordingEventSink>(), recorder.effects()};
};

TEST_F(CommandTableTest, EveryCommandAnswersOnceWithItsResult) {
  struct Case {
    std::string name;
    json arguments;
    CommandResult expected;
  };
  // The cases share one table and run in this order, and the checks after the loop rely on it.
  // close_window and exit_app are left to a test of their own, because they end the process.
  const std::vector<Case> cases = {
      {"cancel_game_build", json::object(), ordered_json(nullptr)},
      {"check_game_status", json::object(),
       ordered_json::parse(R"({"hasGameData":true,"hasUnpackedImage":false,"hasExecutable":true,)"
                           R"("isReady":true,"gameDataPath":"game-data",)"
                           R"("executablePath":"game-data/bin/grendo.exe"})")},
      {"get_build_session", json::object(), ordered_json::parse(R"({"running":false})")},
      {"is_dev_mode", json::object(), ordered_json(true)},
      {"is_window_maximized", json::object(), ordered_json(false)},
      {"launch_game",
       {{"settings", json::object()}},
       std::unexpected(std::string("Game runner script not found: x"))},
      {"log_message", {{"msg", "hello"}}, ordered_json(nullptr)},
      {"minimize_window", json::object(), ordered_json(nullptr)},
      {"open_build_log", json::object(),
       std::unexpected(std::string("No build log has been written yet."))},
      {"open_game_data_folder", json::object(), ordered_json(nullptr)},
      {"save_settings", {{"settings", {{"Bloom", true}}}}, ordered_json(nullptr)},
      {"select_game_data_folder", json::object(), ordered_json(nullptr)},
      {"select_iso_file", json::object(), ordered_json("/isos/grendo.iso")},
      {"start_drag_window", json::object(), ordered_json(nullptr)},
      {"start_game_build", {{"isoPath", "a.iso"}, {"compileBinary", true}}, ordered_json(nullptr)},
      {"toggle_maximize_window", json::object(), ordered_json(nullptr)},
      // Extra keys are ignored.
      {"is_dev_mode", {{"unexpected", 1}}, ordered_json(true)},
  };
  for (const auto& c : cases) {
    const auto outcome = call(table, c.name, c.arguments);
    EXPECT_TRUE(outcome.handled) << c.name;
    EXPECT_EQ(outcome.replies, 1) << c.name;
    EXPECT_EQ(outcome.result, c.expected) << c.name;
  }
  // launch_game stores empty settings first and save_settings comes later in the list, so the
  // Bloom value seen here is the one from save_settings.
  EXPECT_EQ(recorder.last_settings.Bloom, true);
  // is_window_maximized gives the first entry and minimize_window the second. Dragging first asks
  // whether the window is maximized and then begins the drag; the toggle asks as well and then
  // maximizes.
  EXPECT_EQ(window->requests(),
            (std::vector<std::string>{"is_maximized", "minimize", "is_maximized", "begin_drag",
                                      "is_maximized", "maximize"}));
}

TEST_F(CommandTableTest, TheWindowAsksForAttentionWhenABuildEndsAndOnlyThen) {
  auto page = std::make_shared<RecordingEventSink>();
  // A second table on the same window, with a page sink the test can read, so that forwarded
  // events can be counted.
  CommandTable with_page{window, page, recorder.effects()};
  call(with_page, "start_game_build", {{"isoPath", "a.iso"}, {"compileBinary", false}});
  ASSERT_NE(recorder.build_events, nullptr);
  // Reads the requests afresh at each call, since the request for attention may arrive after
  // emit() has returned.
  const auto attention = [&] {
    const auto requests = window->requests();
    return std::ranges::count(requests, std::string("request_attention"));
  };
  for (const auto* end : {"build-complete", "build-error", "build-cancelled"}) {
    const auto before = attention();
    recorder.build_events->emit("build-stage", ordered_json::object());
    recorder.build_events->emit("build-log", "a line");
    // Gives a wrongly sent request time to turn up; a check made at once could pass merely by
    // being early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(attention(), before) << "not while the build runs";
    recorder.build_events->emit(end, nullptr);
    // Polls up to 1000 times with 10 ms between, so about 10 seconds at worst, and stops as soon
    // as the count changes. A slow machine thus does not fail the test and a fast one hardly
    // waits.
    for (int i = 0; i < 1000 && attention() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(attention(), before + 1) << end;
  }
  // Three endings, each preceded by one stage and one log event, make 3 times 3, or 9. Watching
  // for the end must not swallow or double an event.
  EXPECT_EQ(page->events().size(), 9u) << "every event reaches the page";
}

TEST_F(CommandTableTest, CancellingWithoutARunningBuildIsAnError) {
  // Takes effect although the table already exists, because its closure reads the field at the
  // time of the call.
  recorder.build_running = false;
  EXPECT_EQ(call(table, "cancel_game_build", json::object()).result,
            CommandResult(std::unexpected(std::string("No build is running."))));
}

TEST_F(CommandTableTest, ArgumentsAreCheckedBeforeTheBodyRuns) {
  struct Case {
    std::string name;
    json arguments;
    std::string error;
  };
  // The error names the argument, the command and the reason. A missing key and a key holding null
  // are different errors, and arguments that are an array count as an object without the key. For
  // start_game_build, a wrong type in either argument is enough to refuse the call.
  const std::vector<Case> cases = {
      {"start_game_build",
       {{"isoPath", "a.iso"}},
       "invalid args `compileBinary` for command `start_game_build`: missing required key "
       "`compileBinary`"},
      {"start_game_build",
       {{"isoPath", 7}, {"compileBinary", true}},
       "invalid args `isoPath` for command `start_game_build`: invalid type: number, expected a "
       "string"},
      {"start_game_build",
       {{"isoPath", "a.iso"}, {"compileBinary", "yes"}},
       "invalid args `compileBinary` for command `start_game_build`: invalid type: string, "
       "expected a boolean"},
      {"log_message", json::object(),
       "invalid args `msg` for command `log_message`: missing required key `msg`"},
      {"log_message",
       {{"msg", nullptr}},
       "invalid args `msg` for command `log_message`: invalid type: null, expected a string"},
      {"save_settings", json::array(),
       "invalid args `settings` for command `save_settings`: missing required key `settings`"},
  };
  for (const auto& c : cases) {
    const auto outcome = call(table, c.name, c.arguments);
    EXPECT_TRUE(outcome.handled);
    ASSERT_FALSE(outcome.result.has_value()) << c.name;
    EXPECT_EQ(outcome.result.error(), c.error);
  }
  // A settings value the read rules refuse names the argument and the command too.
  const auto refused = call(table, "launch_game", {{"settings", {{"VSync", nullptr}}}});
  ASSERT_FALSE(refused.result.has_value());
  // Only the start is compared; what follows it is the settings reader's own wording.
  EXPECT_TRUE(
      refused.result.error().starts_with("invalid args `settings` for command `launch_game`: "))
      << refused.result.error();
  // Covers all the calls above: a build must not start, nor settings be saved, from arguments that
  // were only partly valid.
  EXPECT_TRUE(recorder.ran.empty());
}

TEST_F(CommandTableTest, UnknownNamesAreNotHandledAndNamesAreExact) {
  for (const char* name : {"Check_Game_Status", "check_game_status ", "", "shell:event.listen"}) {
    const auto outcome = call(table, name, json::object());
    EXPECT_FALSE(outcome.handled) << name;
    // An unknown name gets no reply from the table. The false return leaves the answer to the
    // caller, such as the bridge with its "Command no_such_command not found"; a reply here too
    // would answer the page twice.
    EXPECT_EQ(outcome.replies, 0);
  }
}

TEST_F(CommandTableTest, WindowCommandsIgnoreFailuresAndCloseEndsTheProcess) {
  // The fake goes on reporting maximized after the unmaximize request, which is why the drag that
  // follows stops at its query.
  window->maximized = true;
  call(table, "toggle_maximize_window", json::object());
  call(table, "start_drag_window", json::object());  // maximized: not dragged
  EXPECT_EQ(window->requests(),
            (std::vector<std::string>{"is_maximized", "unmaximize", "is_maximized"}));

  // From here on window calls fail. The query falls back to false and the other commands still
  // answer null, so the page sees no error from the window.
  window->broken = true;
  EXPECT_EQ(call(table, "is_window_maximized", json::object()).result, ordered_json(false));
  EXPECT_EQ(call(table, "minimize_window", json::object()).result, ordered_json(nullptr));
  EXPECT_EQ(call(table, "toggle_maximize_window", json::object()).result, ordered_json(nullptr));
  call(table, "close_window", json::object());
  call(table, "exit_app", json::object());
  // Two calls, two exits with code 0: a window that cannot be closed must not keep the process
  // alive.
  EXPECT_EQ(recorder.exits, (std::vector<int>{0, 0}));
  EXPECT_EQ(window->requests().back(), "close");

  // A build runs and the user answers No: nothing closes, nothing ends.
  recorder.close_allowed = false;
  // Taken before the refused close and compared afterwards, so that even a harmless query to the
  // window would be noticed.
  const auto requests = window->requests().size();
  // The user's No is not an error for the page; it gets the same null as from a close that went
  // ahead.
  EXPECT_EQ(call(table, "close_window", json::object()).result, ordered_json(nullptr));
  EXPECT_EQ(recorder.exits, (std::vector<int>{0, 0}));
  EXPECT_EQ(window->requests().size(), requests);
}

// The bridge in front of the table: shell operations behind the permission
// check, commands for every window, unknown names refused.
class PageBridgeTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  std::shared_ptr<RecordingEventSink> page = std::make_shared<RecordingEventSink>();
  // The filter in front of the page. The bridge and its table get the same object, so a
  // subscription made by a page call governs what the commands emit.
  std::shared_ptr<SubscribedEvents> events = std::make_shared<SubscribedEvents>(page);
  Recorder recorder;
  PageBridge bridge{window, events, CommandTable(window, events, recorder.effects()),
                    "Velmoria Zozizo - Launcher"};

  // Stands for one page call from the window with this label. The reply has to come exactly once
  // and before handle() returns, since the closure writes to locals.
  CommandResult send(const std::string& label, const std::string& message) {
    CommandResult result;
    int replies = 0;
    bridge.handle(label, message, [&](CommandResult r) {
      ++replies;
      result = std::move(r);
    });
    EXPECT_EQ(replies, 1) << message;
    return result;
  }
};

TEST_F(PageBridgeTest, GrantsShellOperationsOnlyToTheMainWindow) {
  struct Case {
    std::string label;
    std::string message;
    CommandResult expected;
  };
  // The order of the checks shows in the errors: a shell operation is first held against the
  // grant, and only a granted one can be reported as unavailable. The title case sends no "args"
  // key at all and still succeeds, while a missing "cmd" or text that is not JSON makes the call
  // malformed.
  const std::vector<Case> cases = {
      {"main", R"({"cmd":"shell:window.is_maximized","args":{}})", ordered_json(false)},
      {"main", R"({"cmd":"shell:window.title"})", ordered_json("Velmoria Zozizo - Launcher")},
      {"main", R"({"cmd":"shell:window.minimize","args":{}})",
       std::unexpected(std::string("shell:window.minimize not allowed on window \"main\""))},
      {"main", R"({"cmd":"shell:window.close","args":{}})",
       std::unexpected(std::string("shell:window.close not allowed on window \"main\""))},
      {"other", R"({"cmd":"shell:window.is_maximized","args":{}})",
       std::unexpected(std::string("shell:window.is_maximized not allowed on window \"other\""))},
      // Granted, but this bridge has no update component behind it.
      {"main", R"({"cmd":"shell:updater.check","args":{}})",
       std::unexpected(std::string("shell:updater.check is not available in this shell"))},
      // The launcher's own commands are not restricted by the grant.
      {"main", R"({"cmd":"minimize_window","args":{}})", ordered_json(nullptr)},
      {"other", R"({"cmd":"is_dev_mode","args":{}})", ordered_json(true)},
      {"main", R"({"cmd":"no_such_command","args":{}})",
       std::unexpected(std::string("Command no_such_command not found"))},
      {"main", R"({"args":{}})",
       std::unexpected(std::string("malformed call: expected {\"cmd\": name, \"args\": {...}}"))},
      {"main", R"(not json)",
       std::unexpected(std::string("malformed call: expected {\"cmd\": name, \"args\": {...}}"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send(c.label, c.message), c.expected) << c.label << " " << c.message;
  }
  // The refused minimize did nothing; the command's minimize did.
  const auto requests = window->requests();
  // The minimize case and the minimize_window case would add one entry each if the refusal came
  // too late, giving 2 instead of 1.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "minimize"), 1);
}

TEST_F(PageBridgeTest, DeliversOnlySubscribedEvents) {
  // Nobody has subscribed yet, so this event is dropped; it is not kept for a later listener.
  events->emit("build-log", "before anyone listens");
  EXPECT_EQ(send("main", R"({"cmd":"shell:event.listen","args":{"event":"build-log"}})"),
            ordered_json(nullptr));
  // Subscriptions are counted per event name. This second listen raises build-log to 2, the first
  // unlisten lowers it to 1, so "still one listener" is delivered, and the second lowers it to 0,
  // which silences "nobody listens".
  send("main", R"({"cmd":"shell:event.listen","args":{"event":"build-log"}})");
  events->emit("build-log", "line one");
  // Subscribing to build-log does not open other names, so this one is absent from the expected
  // list.
  events->emit("build-stage", {{"stage", 1}});
  send("main", R"({"cmd":"shell:event.unlisten","args":{"event":"build-log"}})");
  events->emit("build-log", "still one listener");
  send("main", R"({"cmd":"shell:event.unlisten","args":{"event":"build-log"}})");
  events->emit("build-log", "nobody listens");
  EXPECT_EQ(page->events(), (std::vector<RecordingEventSink::Event>{
                                {"build-log", "line one"}, {"build-log", "still one listener"}}));
  EXPECT_FALSE(send("main", R"({"cmd":"shell:event.listen","args":{"event":3}})").has_value());
}

// A page script can send any text as a call, not only what JSON.stringify
// makes. A call nested deeper than the limit is answered with an error before
// anything is copied or run; one at the limit goes through, and the bridge
// answers the next call as before.
TEST_F(PageBridgeTest, AnswersACallNestedTooDeepWithAnError) {
  using velmoria::testing::nested_json;
  using velmoria::testing::Nesting;
  const CommandResult too_deep =
      std::unexpected(std::string("malformed call: nested more than 512 levels deep"));
  // Joins raw text instead of building JSON values, so that a message may also be cut off or
  // nested far beyond the limit.
  const auto call = [](std::string_view command, const std::string& arguments) {
    return R"({"cmd":")" + std::string(command) + R"(","args":)" + arguments + "}";
  };
  struct Case {
    std::string name;
    std::string message;
  };
  // The call's object and its arguments are 2 levels, so 511 arrays below them make 513, one over
  // 512. In the settings case the settings object is a third level, and 510 below it again make
  // 513. The unclosed text is reported as too deep, not as broken JSON, so the depth is noticed
  // before the end of the text is reached.
  const std::vector<Case> cases = {
      {"one past the limit in a command's argument",
       call("log_message", R"({"msg":)" + nested_json(511, Nesting::arrays) + "}")},
      {"deep under a key the settings ignore",
       call("save_settings",
            R"({"settings":{"Bloom":true,"x":)" + nested_json(510, Nesting::mixed) + "}}")},
      {"200000 levels in an argument",
       call("log_message", R"({"msg":)" + nested_json(200000, Nesting::mixed) + "}")},
      {"200000 levels in a shell operation's payload",
       call("shell:event.emit",
            R"({"event":"x","payload":)" + nested_json(200000, Nesting::objects) + "}")},
      {"200000 levels as the whole call", nested_json(200000, Nesting::arrays)},
      {"200000 levels never closed",
       call("log_message", nested_json(200000, Nesting::objects, "", false))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(send("main", c.message), too_deep) << c.name;
  // Even save_settings did not run, although the deep part sat under a key its reader would have
  // ignored.
  EXPECT_TRUE(recorder.ran.empty());

  // At the limit: the call's object, its arguments and the payload's 510.
  EXPECT_EQ(send("main", R"({"cmd":"shell:event.listen","args":{"event":"deep"}})"),
            ordered_json(nullptr));
  const std::string deepest = nested_json(510, Nesting::mixed);
  EXPECT_EQ(send("main", call("shell:event.emit", R"({"event":"deep","payload":)" + deepest + "}")),
            ordered_json(nullptr));
  ASSERT_EQ(page->events().size(), 1u);
  // Comparing the text form shows that the payload arrived whole, down to its innermost level.
  EXPECT_EQ(page->events()[0].payload.dump(), deepest);
  EXPECT_EQ(send("main", call("is_dev_mode", "{}")), ordered_json(true));
}

}  // namespace
}  // namespace velmoria::shell
