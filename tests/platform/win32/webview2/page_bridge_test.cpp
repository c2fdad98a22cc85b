// The WebView2 shell's page calls, events, assets, navigation policy and drops.
#include "platform/win32/webview2/page_messages.hpp"
#include "shell_fixture.hpp"

namespace velmoria::platform::win32::webview2::testing {
namespace {

using PageCalls = ShellFixture;
using PageEventsOnWindows = ShellFixture;
using PageAssets = ShellFixture;
using NavigationPolicy = ShellFixture;
using WindowDrops = ShellFixture;

// Each raised text is an id, one space and the call. The recorder gets what follows the space,
// while the id stays with the reply closure and comes back in front of the posted answer. The
// label is the one from the fixture's window config.
TEST_F(PageCalls, ReachTheBridgeWithTheWindowLabelAndAreAnsweredOnceUnderTheirId) {
  fake.raise_web_message(own_page_wide, L"7 {\"cmd\":\"is_dev_mode\",\"args\":{}}");
  fake.raise_web_message(own_page_wide, L"8 {\"cmd\":\"load_settings\",\"args\":{}}");
  // An assertion, since the lines below index both calls.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].label, "main");
  EXPECT_EQ(calls[0].message, "{\"cmd\":\"is_dev_mode\",\"args\":{}}");
  // Answered from other threads, out of order; each reply goes to its call.
  from_another_thread([&] {
    // The error branch posts the text as it is after "error", without JSON quoting.
    calls[1].reply(std::unexpected(std::string("I/O error: denied (os error 5)")));
    // An ordered_json keeps insertion order, so "z" must come out before "a"; a sorting JSON type
    // would turn them round.
    calls[0].reply(nlohmann::ordered_json{{"z", 1}, {"a", 2}});
    calls[0].reply(nlohmann::ordered_json(false));  // a second answer is dropped
  });
  // Comparing the whole list checks three things at once: 8 was answered before 7, each text
  // carries its own id, and the second answer to 7 added no entry.
  EXPECT_EQ(fake.posted_messages,
            (std::vector<std::wstring>{L"8 error I/O error: denied (os error 5)",
                                       L"7 ok {\"z\":1,\"a\":2}"}));
}

// Two addresses have to be the launcher's own: that of the document which sent the message and
// that of the page now shown. The first four cases break the sender, by host, host suffix, port
// and scheme; the last breaks the shown page alone.
TEST_F(PageCalls, FromAnyOtherDocumentAreRefusedAndLogged) {
  std::vector<RefusedContent> refused;
  window->web_view().on_refused = [&](const RefusedContent& what) { refused.push_back(what); };
  const std::wstring call = L"1 {\"cmd\":\"exit_app\",\"args\":{}}";
  struct Case {
    const wchar_t* sender;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"https://evil.example/index.html", own_page_wide},
      {L"https://velmoria.example.evil/index.html", own_page_wide},
      {L"https://velmoria.example:8443/index.html", own_page_wide},
      {L"http://velmoria.example/index.html", own_page_wide},
      {own_page_wide, L"https://evil.example/"},  // the web view shows another page
  };
  for (const Case& c : cases) {
    // Set anew for each case, because the fake keeps its source until it is changed.
    fake.source = c.shown;
    fake.raise_web_message(c.sender, call);
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(fake.posted_messages.empty());
  // One report per case; the loop below uses the same index for both lists.
  ASSERT_EQ(refused.size(), std::size(cases));
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(refused[i].kind, RefusedKind::page_call);
    // The report names the sender, not the shown page. In the last case that is the launcher's own
    // address, although the foreign page on show caused the refusal.
    EXPECT_EQ(refused[i].url, narrow_text(cases[i].sender));
  }
}

TEST_F(PageCalls, IgnoreMessagesThatAreNoCall) {
  // A call needs an id made of digits from the first character on, so a letter, a minus sign or a
  // leading space rules it out. "drop [1]" has the drop prefix but an array where an object
  // belongs. With no valid id there is nothing to answer under, hence no posted error either.
  for (const wchar_t* text : {L"", L"hello", L"x1 {}", L"-1 {}", L" 1 {}", L"drop [1]"})
    fake.raise_web_message(own_page_wide, text);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(fake.posted_messages.empty());
}

TEST_F(PageCalls, AnsweredAfterANewDocumentLoadedAreNotPostedIntoIt) {
  fake.raise_web_message(own_page_wide, L"1 {\"cmd\":\"load_settings\",\"args\":{}}");
  ASSERT_EQ(calls.size(), 1u);
  // A reload: the page's call ids start again at 1.
  EXPECT_FALSE(fake.raise_navigation_starting(own_page_wide));
  // The reply closure outlives the document that made the call. Posted now, "1 ok null" would
  // settle the new document's own call 1 with a stranger's result, so it has to be dropped.
  calls[0].reply(nlohmann::ordered_json(nullptr));
  // Gives a queued answer the chance to be posted; without it the check below could pass too
  // early.
  pump();
  EXPECT_TRUE(fake.posted_messages.empty());
}

// The fake leaves a script in running_scripts until complete_script is called, which lets the test
// hold a batch open and look at what the window does meanwhile.
TEST_F(PageEventsOnWindows, TravelInBatchesOneRunningAtATimeInTheOrderEmitted) {
  auto events = window->page_events();
  // Emitted on another thread before this one takes the batch.
  std::thread([&] {
    events->emit("build-log", "line 1");
    events->emit("build-log", "line 2");
    events->emit("build-stage", nlohmann::ordered_json{{"stage", 1}, {"total", 3}});
  }).join();
  // A plain thread joined before this pump makes the batch predictable: all three events are
  // queued before the main thread takes any. from_another_thread pumps while its body runs and
  // might send the first event alone.
  pump();
  ASSERT_EQ(fake.running_scripts.size(), 1u);
  // The batch is a JSON array of [name, payload] pairs, encoded once more as a string literal,
  // which is why its quotes carry backslashes. The leading test skips the dispatch in a document
  // that has no __velmoria object, and "void 0" leaves the script without a result to send back.
  EXPECT_EQ(fake.running_scripts[0].script,
            L"window.__velmoria && window.__velmoria._dispatchBatch(\"[[\\\"build-log\\\",\\\"line "
            L"1\\\"],[\\\"build-log\\\",\\\"line 2\\\"],[\\\"build-stage\\\",{\\\"stage\\\":1,"
            L"\\\"total\\\":3}]]\");void 0;");
  // While that batch runs, later events wait for it.
  from_another_thread([&] {
    events->emit("build-log", "line 3");
    // A null payload still travels as a full pair, [name,null].
    events->emit("build-complete", nullptr);
  });
  EXPECT_EQ(fake.running_scripts.size(), 1u);
  // Finishing the first batch is what starts the next one, without a further pump.
  ASSERT_TRUE(fake.complete_script());
  ASSERT_EQ(fake.running_scripts.size(), 1u);
  // The entries travel inside the batch's string.
  const std::wstring& later = fake.running_scripts[0].script;
  // Both texts must be found before their positions are compared: npos is the largest value, so a
  // missing second text would pass the order check.
  EXPECT_NE(later.find(L"\\\"line 3\\\""), std::wstring::npos);
  EXPECT_NE(later.find(L"[\\\"build-complete\\\",null]"), std::wstring::npos);
  EXPECT_LT(later.find(L"\\\"line 3\\\""), later.find(L"[\\\"build-complete\\\",null]"));
  ASSERT_TRUE(fake.complete_script());
  EXPECT_TRUE(fake.running_scripts.empty());
  // Four scripts would mean one per late event or a resend; two means that both late events shared
  // the second batch.
  EXPECT_EQ(fake.executed_scripts.size(), 2u);
}

// Events run as scripts and answers are posted as messages, two separate ways into the page. A
// page that treats the answer as the end of the build would miss late events if the answer went
// first.
TEST_F(PageEventsOnWindows, AnAnswerWaitsForTheEventsEmittedBeforeIt) {
  fake.raise_web_message(own_page_wide, L"3 {\"cmd\":\"start_game_build\",\"args\":{}}");
  ASSERT_EQ(calls.size(), 1u);
  auto events = window->page_events();
  from_another_thread([&] {
    events->emit("build-stage", 1);
    events->emit("build-log", "starting");
    calls[0].reply(nlohmann::ordered_json(nullptr));
  });
  // The events may travel in one batch or two, as the threads met; the answer
  // follows the last of them.
  ASSERT_EQ(fake.running_scripts.size(), 1u);
  // Completing one batch may start another, so the loop goes on until none is left and checks
  // before each completion that the answer is still held back.
  while (!fake.running_scripts.empty()) {
    EXPECT_TRUE(fake.posted_messages.empty()) << "the answer overtook its events";
    ASSERT_TRUE(fake.complete_script());
  }
  EXPECT_EQ(fake.posted_messages, std::vector<std::wstring>{L"3 ok null"});
  std::wstring delivered;
  // Joined into one text, so that the order check holds whether the events shared a script or not.
  for (const auto& script : fake.executed_scripts)
    delivered += script;
  const std::size_t stage = delivered.find(L"[\\\"build-stage\\\",1]");
  ASSERT_NE(stage, std::wstring::npos);
  EXPECT_LT(stage, delivered.find(L"\\\"starting\\\""));
}

TEST_F(PageEventsOnWindows, AreNotSentWhileAnotherDocumentIsShown) {
  // The fake's source stands for the address of the document on show, which is compared when
  // events are about to be sent.
  fake.source = L"https://evil.example/";
  auto events = window->page_events();
  from_another_thread([&] { events->emit("build-log", "secret"); });
  EXPECT_TRUE(fake.executed_scripts.empty());
  fake.source = own_page_wide;
  from_another_thread([&] { events->emit("build-log", "again"); });
  ASSERT_EQ(fake.executed_scripts.size(), 1u);
  // The first event was discarded, not kept: had it been queued, it would have gone out in this
  // script together with "again".
  EXPECT_EQ(fake.executed_scripts[0].find(L"secret"), std::wstring::npos);
}

// The lookup gets the path without query and fragment, so "/index.html?reload=1#top" finds
// "/index.html". It is case-sensitive, and a host that merely starts with the own name does not
// match. The policy header goes with the HTML page but not with the script or the 404 answers.
TEST_F(PageAssets, AreServedOnTheOwnOriginWithTheirTypesAndA404ForEverythingElse) {
  struct Case {
    const wchar_t* uri;
    int status;
    const wchar_t* headers;
    const char* body;
  };
  const Case cases[] = {
      {L"https://velmoria.example/index.html", 200,
       L"Content-Type: text/html\r\nContent-Security-Policy: default-src 'self'",
       "<!doctype html><title>page</title>"},
      {L"https://velmoria.example/index.html?reload=1#top", 200,
       L"Content-Type: text/html\r\nContent-Security-Policy: default-src 'self'",
       "<!doctype html><title>page</title>"},
      {L"https://velmoria.example/assets/index.js", 200, L"Content-Type: text/javascript",
       "export {};"},
      {L"https://velmoria.example/missing.png", 404, L"Content-Type: text/plain", "not found"},
      {L"https://velmoria.example/INDEX.HTML", 404, L"Content-Type: text/plain", "not found"},
      {L"https://velmoria.example.evil/index.html", 404, L"Content-Type: text/plain", "not found"},
  };
  for (const Case& c : cases) {
    const auto answer = fake.request(c.uri);
    // A request without an answer would otherwise be dereferenced below.
    ASSERT_TRUE(answer) << narrow_text(c.uri);
    EXPECT_EQ(answer->status, c.status) << narrow_text(c.uri);
    EXPECT_EQ(answer->reason, c.status == 200 ? L"OK" : L"Not Found");
    EXPECT_EQ(answer->headers, c.headers) << narrow_text(c.uri);
    EXPECT_EQ(answer->body, c.body) << narrow_text(c.uri);
  }
}

TEST_F(NavigationPolicy, LetsOnlyTheOwnOriginLoadAndOpensNoWindows) {
  std::vector<RefusedContent> refused;
  window->web_view().on_refused = [&](const RefusedContent& what) { refused.push_back(what); };
  struct Case {
    const wchar_t* uri;
    bool allowed;
  };
  // The near misses matter most: the bare origin without its slash, another scheme, an explicit
  // port, a user name before the host and a longer host that begins with the own one.
  const Case cases[] = {
      {own_page_wide, true},
      {L"https://velmoria.example/assets/other.html", true},
      {L"https://velmoria.example", false},
      {L"http://velmoria.example/index.html", false},
      {L"https://velmoria.example:8443/index.html", false},
      {L"https://user@velmoria.example/index.html", false},
      {L"https://velmoria.example.evil/index.html", false},
      {L"https://evil.example/", false},
      {L"file:///C:/Games/grendo.iso", false},
      {L"about:blank", false},
  };
  std::size_t expected_refusals = 0;
  // Frames follow the same rule as the top document, so the whole table runs twice.
  for (const bool frame : {false, true}) {
    for (const Case& c : cases) {
      // The fake returns true when the navigation was cancelled, the opposite of `allowed`.
      EXPECT_EQ(fake.raise_navigation_starting(c.uri, frame), !c.allowed)
          << narrow_text(c.uri) << (frame ? " (frame)" : "");
      if (!c.allowed) {
        ++expected_refusals;
        // Checked at each refusal so that back() belongs to this case; a report made for an
        // allowed address would upset the count as well. Eight of the ten cases are refused, which
        // gives 16 after both rounds.
        ASSERT_EQ(refused.size(), expected_refusals);
        EXPECT_EQ(refused.back().kind, RefusedKind::navigation);
        EXPECT_EQ(refused.back().url, narrow_text(c.uri));
      }
    }
  }
  // Even the own page may not open a window.
  EXPECT_TRUE(fake.raise_new_window(own_page_wide));
  EXPECT_TRUE(fake.raise_new_window(L"https://evil.example/"));
  ASSERT_EQ(refused.size(), expected_refusals + 2);
  EXPECT_EQ(refused.back().kind, RefusedKind::new_window);
  EXPECT_EQ(refused.back().url, "https://evil.example/");
}

TEST_F(NavigationPolicy, ThePagesOwnWindowCloseClosesTheWindow) {
  int closes = 0;
  // Returning true lets the close go on.
  window->on_close([&](bool) {
    ++closes;
    return true;
  });
  fake.raise_window_close_requested();
  pump();
  // A lower bound: the handler may be asked more than once on the way to destruction.
  EXPECT_GE(closes, 1);
  // hwnd() looks the window up by class, so after destruction it yields null, for which IsWindow
  // is false.
  EXPECT_FALSE(IsWindow(hwnd()));
}

TEST_F(NavigationPolicy, ACloseTheHandlerRefusesKeepsTheWindow) {
  std::vector<bool> asked;
  window->on_close([&](bool refusable) {
    asked.push_back(refusable);
    // Turns down a close that may be refused and agrees to one that may not.
    return !refusable;
  });
  fake.raise_window_close_requested();
  pump();
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_TRUE(IsWindow(hwnd())) << "a build runs on: the user said No";
  // The window in front of it all or not, both answer.
  EXPECT_TRUE(window->window_handle()->request_attention().has_value());
  EXPECT_TRUE(window->window_handle()->present().has_value());
}

TEST_F(WindowDrops, GiveTheShellTheFilesAndWhatWasIgnored) {
  std::vector<DroppedItems> drops;
  window->web_view().on_dropped = [&](const DroppedItems& items) { drops.push_back(items); };
  // The page's JSON holds URIs and text, while the files come beside it as objects the web view
  // attaches, with full paths. The paths reach the shell as UTF-8: U+00E4 becomes the bytes C3 A4.
  fake.raise_web_message(own_page_wide, L"drop {\"uris\":[],\"text\":\"\"}",
                         {L"C:\\Games\\Grendo \u00e4.iso", L"D:\\second.iso"});
  fake.raise_web_message(own_page_wide,
                         L"drop {\"uris\":[\"https://example.com/a\"],\"text\":\"\"}");
  fake.raise_web_message(own_page_wide, L"drop {\"uris\":[],\"text\":\"some words\"}");
  fake.raise_web_message(own_page_wide, L"drop {\"uris\":[],\"text\":\"\"}");  // nothing
  // A file URI naming another host is no path of this machine; a file the
  // web view names by a share's UNC path is one it can open.
  fake.raise_web_message(own_page_wide,
                         L"drop {\"uris\":[\"file://otherhost/etc/passwd\"],\"text\":\"\"}",
                         {L"\\\\nas\\games\\grendo.iso"});
  // Five messages, four drops: the empty one is not reported, so drops[3] belongs to the fifth
  // message.
  ASSERT_EQ(drops.size(), 4u);
  EXPECT_EQ(drops[0].paths,
            (std::vector<std::string>{"C:\\Games\\Grendo \xc3\xa4.iso", "D:\\second.iso"}));
  EXPECT_TRUE(drops[0].ignored.empty());
  EXPECT_TRUE(drops[1].paths.empty());
  EXPECT_EQ(drops[1].ignored, std::vector<std::string>{"https://example.com/a"});
  EXPECT_EQ(drops[2].ignored, std::vector<std::string>{"some words"});
  EXPECT_EQ(drops[3].paths, std::vector<std::string>{"\\\\nas\\games\\grendo.iso"});
  EXPECT_EQ(drops[3].ignored, std::vector<std::string>{"file://otherhost/etc/passwd"});
  // Drops share the message channel with calls but must not reach the call recorder.
  EXPECT_TRUE(calls.empty());
}

using PageDialogs = ShellFixture;

TEST_F(PageDialogs, AlertsAndConfirmationsAreTheLaunchersOwnBoxes) {
  // WebView2 raises ScriptDialogOpening only when its own dialogs are turned off.
  EXPECT_EQ(fake.settings[L"AreDefaultScriptDialogsEnabled"], FALSE);
  struct Case {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
    bool answer;
    const char* shown;  // nullptr: no box
    bool accepted;
  };
  // An alert has nothing to accept, whatever the box returns. A confirmation follows the user's
  // answer. A prompt is turned down and leaving the page is agreed to, both without a box.
  const Case cases[] = {
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, true, "Velmoria Launcher|Build failed|alert", false},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, true, "Velmoria Launcher|Build failed|confirm",
       true},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, false, "Velmoria Launcher|Build failed|confirm",
       false},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, true, nullptr, false},
      {COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, true, nullptr, true},
  };
  for (const Case& c : cases) {
    fake.page_dialogs.clear();
    fake.page_dialog_answer = c.answer;
    // The outcome is read again after the pump, since the box and the acceptance come later than
    // this call returns.
    const auto outcome = fake.raise_script_dialog(c.kind, L"Build failed");
    // Answered from the message loop, after the handler has returned.
    EXPECT_TRUE(fake.page_dialogs.empty());
    pump();
    if (c.shown) {
      EXPECT_EQ(fake.page_dialogs, std::vector<std::string>{c.shown});
      // The deferral keeps the page's script waiting while the box is open; left uncompleted, it
      // would block the script for good.
      EXPECT_TRUE(outcome->deferred);
      EXPECT_TRUE(outcome->completed);
    } else {
      EXPECT_TRUE(fake.page_dialogs.empty());
    }
    EXPECT_EQ(outcome->accepted, c.accepted) << static_cast<int>(c.kind);
  }
}

TEST(PageMessages, ReadCallsAndDropsAndRefuseEverythingElse) {
  // Split at the first space; the call's JSON is handed on as text, unparsed.
  const auto call = parse_page_message("12 {\"cmd\":\"x\"}");
  ASSERT_TRUE(call);
  EXPECT_EQ(std::get<PageCallMessage>(*call).id, "12");
  EXPECT_EQ(std::get<PageCallMessage>(*call).call, "{\"cmd\":\"x\"}");
  const auto drop = parse_page_message("drop {\"uris\":[\"a\",\"b\"],\"text\":\"t\"}");
  ASSERT_TRUE(drop);
  EXPECT_EQ(std::get<DropMessage>(*drop).uris, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(std::get<DropMessage>(*drop).text, "t");
  // Covers a missing call, ids with a letter at either end, a drop without JSON, and drops whose
  // JSON has the wrong type for the list, its entries, the text or the whole.
  for (const char* bad : {"", "12", "a1 {}", "1a {}", "drop ", "drop {\"uris\":\"a\"}",
                          "drop {\"uris\":[1]}", "drop {\"text\":3}", "drop [1]"}) {
    EXPECT_FALSE(parse_page_message(bad)) << bad;
  }
  // The byte FF is not valid UTF-8. It is replaced by U+FFFD, the bytes EF BF BD, where a strict
  // dump would throw and leave the call unanswered.
  EXPECT_EQ(reply_message("5", nlohmann::ordered_json{{"b", 1}, {"a", "\xff"}}),
            "5 ok {\"b\":1,\"a\":\"\xef\xbf\xbd\"}");
  EXPECT_EQ(reply_message("5", std::unexpected(std::string("no"))), "5 error no");
}

}  // namespace
}  // namespace velmoria::platform::win32::webview2::testing
