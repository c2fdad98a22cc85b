// The page's updater operations: arguments, replies from their own threads and
// progress on the page's channel.
#include "update/updater_operations.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

#include "support/recording_event_sink.hpp"
#include "update/updater_fixture.hpp"

namespace velmoria::update {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using velmoria::testing::RecordingEventSink;

// Drives UpdaterOperations the way the page does, with JSON arguments and a reply callback, on top
// of the updater, feed server and recorded hand-over of UpdaterFixture. The call helper turns the
// callback into an Answer that also records which thread replied and how many events had been
// emitted by then. Tests compare those two values with the calling thread and the final event list
// to pin down threading and ordering. Later operations in a test reuse the `rid` from the check's
// reply, so a check has to come first.
class UpdateOperations : public UpdaterFixture {
 protected:
  struct Answer {
    OperationResult result;
    std::thread::id thread;
    std::size_t events_before = 0;  // events emitted before the reply
  };

  // The operations share the `events` sink with the test, so whatever they emit can be read back
  // after a call.
  UpdaterOperations operations_for(std::vector<std::string> urls) {
    return UpdaterOperations(std::make_shared<Updater>(settings(std::move(urls)), environment()),
                             events);
  }

  // Calls an operation and waits for its one reply.
  Answer call(const UpdaterOperations& operations,
              void (UpdaterOperations::*operation)(const json&, const OperationReply&) const,
              const json& arguments) {
    // Held by shared pointers because the reply may come from another thread, even after the wait
    // below has given up and this function has returned.
    auto answered = std::make_shared<std::promise<Answer>>();
    auto replies = std::make_shared<std::atomic<int>>(0);
    (operations.*operation)(arguments, [this, answered, replies](OperationResult result) {
      // fetch_add returns the earlier count, so the first reply sees 0 and fulfils the promise. A
      // second one sees 1 and is reported as a failure; setting the promise again would throw
      // instead.
      if (replies->fetch_add(1) == 0)
        answered->set_value(
            {std::move(result), std::this_thread::get_id(), events->events().size()});
      else
        ADD_FAILURE() << "replied twice";
    });
    // Taking the future after the operation has started is fine: a reply given on the calling
    // thread is already stored in the promise.
    auto future = answered->get_future();
    // Longer than the 60 second timeout that environment() sets, so a request that times out can
    // still be reported as the operation's own error.
    if (future.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
      ADD_FAILURE() << "no reply";
      // An error result lets the caller's own assertions on `result` fail instead of blocking the
      // test run; the empty thread id matches no running thread.
      return {std::unexpected(std::string("no reply")), {}, 0};
    }
    return future.get();
  }

  std::shared_ptr<RecordingEventSink> events = std::make_shared<RecordingEventSink>();
};

// Bad arguments are answered inside the call itself, before a thread is started or the feed is
// contacted.
TEST_F(UpdateOperations, RefusesMissingOrIllTypedArgumentsAtOnce) {
  const UpdaterOperations operations = operations_for({server.url("/latest.json")});
  using Operation = void (UpdaterOperations::*)(const json&, const OperationReply&) const;
  struct Case {
    Operation operation;
    json arguments;
    std::string error;
  };
  // The three kinds of wrong `rid` (text, negative, fractional) share one message. The empty
  // object lacks both keys and the error names `rid`, so `rid` is checked before `channel`. An
  // array in place of an object counts as a missing key.
  const std::string download = "invalid args `rid` for command `shell:updater.download`: ";
  for (const Case& c : {
           Case{&UpdaterOperations::download, json::object(),
                download + "missing required key `rid`"},
           Case{&UpdaterOperations::download,
                {{"rid", "1"}, {"channel", "c"}},
                download + "expected a handle number"},
           Case{&UpdaterOperations::download,
                {{"rid", -1}, {"channel", "c"}},
                download + "expected a handle number"},
           Case{&UpdaterOperations::download,
                {{"rid", 1.5}, {"channel", "c"}},
                download + "expected a handle number"},
           Case{&UpdaterOperations::download,
                {{"rid", 1}},
                "invalid args `channel` for command `shell:updater.download`: missing required "
                "key `channel`"},
           Case{&UpdaterOperations::download_and_install,
                {{"rid", 1}, {"channel", 5}},
                "invalid args `channel` for command `shell:updater.download_and_install`: "
                "expected an event name"},
           Case{&UpdaterOperations::install,
                {{"channel", "c"}},
                "invalid args `rid` for command `shell:updater.install`: missing required key "
                "`rid`"},
           Case{&UpdaterOperations::close_resource, json::array(),
                "invalid args `rid` for command `shell:resources.close`: missing required key "
                "`rid`"},
       }) {
    const Answer answer = call(operations, c.operation, c.arguments);
    ASSERT_FALSE(answer.result) << c.error;
    EXPECT_EQ(answer.result.error(), c.error);
    // The same thread id means the reply came before the operation returned.
    EXPECT_EQ(answer.thread, std::this_thread::get_id());
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateOperations, CheckAnswersFromAThreadOfItsOwn) {
  const UpdaterOperations operations = operations_for({publish("0.1.3", release_package())});
  const Answer answer = call(operations, &UpdaterOperations::check, json::object());
  ASSERT_TRUE(answer.result) << answer.result.error();
  EXPECT_EQ((*answer.result)["version"], "0.1.3");
  // The test's thread is still running, so its id cannot have been reused by the thread that
  // replied.
  EXPECT_NE(answer.thread, std::this_thread::get_id());

  server.route("/latest.json", {{"status", 204}});
  // A 204 from the feed means there is no update, which the page receives as null. An error would
  // compare unequal to the null value, so this checks success as well.
  EXPECT_EQ(call(operations, &UpdaterOperations::check, json::object()).result, ordered_json());
}

TEST_F(UpdateOperations, ProgressGoesToTheChannelInOrderBeforeTheReply) {
  const std::string package = release_package();
  const UpdaterOperations operations = operations_for({publish("0.1.3", package)});
  const Answer found = call(operations, &UpdaterOperations::check, json::object());
  ASSERT_TRUE(found.result) << found.result.error();
  const json arguments = {{"rid", (*found.result)["rid"]}, {"channel", "update-progress-7"}};

  const Answer installed = call(operations, &UpdaterOperations::download_and_install, arguments);
  ASSERT_TRUE(installed.result) << installed.result.error();
  EXPECT_TRUE(installed.result->is_null());
  const auto emitted = events->events();
  // At least Started, one Progress and Finished.
  ASSERT_GE(emitted.size(), 3u);
  // The count taken inside the reply equals the final count, so no event followed the reply.
  EXPECT_EQ(installed.events_before, emitted.size());
  for (const auto& event : emitted)
    EXPECT_EQ(event.name, "update-progress-7");
  EXPECT_EQ(emitted.front().payload,
            ordered_json::parse(R"({"event":"Started","data":{"contentLength":)" +
                                std::to_string(package.size()) + "}}"));
  EXPECT_EQ(emitted.back().payload, ordered_json::parse(R"({"event":"Finished","data":{}})"));
  ASSERT_EQ(hand_overs.size(), 1u);
  // The exit is recorded by the fixture instead of ending the test process.
  EXPECT_EQ(exit_codes, std::vector<int>{0});
}

TEST_F(UpdateOperations, DownloadThenInstallAndFailuresAsErrorText) {
  const std::string package = release_package();
  const UpdaterOperations operations = operations_for({publish("0.1.3", package)});
  const Answer found = call(operations, &UpdaterOperations::check, json::object());
  ASSERT_TRUE(found.result) << found.result.error();
  const json rid = (*found.result)["rid"];

  // The handle is known here but has no package yet, which gives a different error from an unknown
  // handle.
  const Answer early = call(operations, &UpdaterOperations::install, {{"rid", rid}});
  EXPECT_EQ(early.result.error(), "The update has not been downloaded yet");

  server.route("/package.zip", {{"status", 404}});
  const Answer failed =
      call(operations, &UpdaterOperations::download, {{"rid", rid}, {"channel", "progress"}});
  EXPECT_EQ(failed.result.error(), "Download request failed with status: 404");

  // The failed download leaves the handle usable, so serving the package again is enough for a
  // retry with the same `rid`.
  server.serve_file("/package.zip", package);
  const Answer downloaded =
      call(operations, &UpdaterOperations::download, {{"rid", rid}, {"channel", "progress"}});
  ASSERT_TRUE(downloaded.result) << downloaded.result.error();
  EXPECT_TRUE(downloaded.result->is_null());
  // Downloading alone must not start the new launcher; that is left to install.
  EXPECT_TRUE(hand_overs.empty());

  const Answer installed = call(operations, &UpdaterOperations::install, {{"rid", rid}});
  ASSERT_TRUE(installed.result) << installed.result.error();
  EXPECT_EQ(hand_overs.size(), 1u);
}

TEST_F(UpdateOperations, ClosingAHandleForgetsTheUpdate) {
  const UpdaterOperations operations = operations_for({publish("0.1.3", release_package())});
  const Answer found = call(operations, &UpdaterOperations::check, json::object());
  ASSERT_TRUE(found.result) << found.result.error();
  const json rid = (*found.result)["rid"];
  EXPECT_EQ(call(operations, &UpdaterOperations::close_resource, {{"rid", rid}}).result,
            ordered_json());
  // After the first close, a second close and a download both fail with this same text.
  const std::string unknown = unknown_handle_text(rid.get<std::uint64_t>());
  EXPECT_EQ(call(operations, &UpdaterOperations::close_resource, {{"rid", rid}}).result.error(),
            unknown);
  EXPECT_EQ(call(operations, &UpdaterOperations::download, {{"rid", rid}, {"channel", "p"}})
                .result.error(),
            unknown);
}

}  // namespace
}  // namespace velmoria::update
