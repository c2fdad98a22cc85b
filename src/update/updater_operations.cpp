// The updater's page operations: arguments read, work started on a guarded thread.
#include "update/updater_operations.hpp"

#include <exception>
#include <utility>

#include "diagnostics/panic.hpp"
#include "platform/rules/expected_chain.hpp"

namespace velmoria::update {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Turns the page's JSON calls into calls on the shared `Updater`, and their results into replies.
// Operations that need a handle or channel read them on the caller's thread, and a bad argument is
// answered there without starting a thread. The longer work then goes through `answer_on_thread`,
// which owns copies of all it uses, so it does not depend on this object staying alive. Closing a
// handle is quick and is answered directly.
std::string invalid_argument(std::string_view name, std::string_view operation,
                             std::string_view reason) {
  return "invalid args `" + std::string(name) + "` for command `" + std::string(operation) +
         "`: " + std::string(reason);
}

std::expected<std::uint64_t, std::string> handle_argument(std::string_view operation,
                                                          const json& arguments) {
  // The key must be known to exist before it is read below: `operator[]` on a const JSON object
  // has no defined result for a missing key.
  if (!arguments.is_object() || !arguments.contains("rid"))
    return std::unexpected(invalid_argument("rid", operation, "missing required key `rid`"));
  const json& rid = arguments["rid"];
  // Unsigned values skip the sign test, because one above the signed range, such as
  // 9223372036854775808, would turn negative in `std::int64_t` and be refused. A signed -1 is
  // refused, and so is 1.0, which is not an integer type.
  if (!rid.is_number_integer() || (!rid.is_number_unsigned() && rid.get<std::int64_t>() < 0))
    return std::unexpected(invalid_argument("rid", operation, "expected a handle number"));
  return rid.get<std::uint64_t>();
}

std::expected<std::string, std::string> channel_argument(std::string_view operation,
                                                         const json& arguments) {
  if (!arguments.is_object() || !arguments.contains("channel"))
    return std::unexpected(
        invalid_argument("channel", operation, "missing required key `channel`"));
  const json& channel = arguments["channel"];
  // The type is tested first, as `get_ref` throws on a value that is not a string.
  if (!channel.is_string() || channel.get_ref<const std::string&>().empty())
    return std::unexpected(invalid_argument("channel", operation, "expected an event name"));
  return channel.get<std::string>();
}

// Success without a value becomes JSON null, since a reply must carry a value or an error text; an
// error passes through unchanged.
OperationResult done(const std::expected<void, std::string>& outcome) {
  return outcome | platform::transform([] { return ordered_json(nullptr); });
}

// Runs `work` on a guarded thread of its own and replies with its result. An
// escaping exception still gets the page an answer before it is reported as a
// panic.
template <typename Work>
void answer_on_thread(std::string thread_name, OperationReply reply, Work work) {
  // The thread is detached, so nobody waits for it: `reply` and `work` are moved into it and live
  // as long as it runs.
  diagnostics::start_guarded_thread(std::move(thread_name), [reply = std::move(reply),
                                                             work = std::move(work)]() mutable {
    bool replied = false;
    try {
      OperationResult result = work();
      // Set before the call, not after it: if `reply` itself throws, the handlers must not call it
      // a second time, as a reply may be used once.
      replied = true;
      reply(std::move(result));
    } catch (const std::exception& error) {
      if (!replied)
        reply(std::unexpected(std::string("The updater failed: ") + error.what()));
      // Rethrown so that the guarded thread still sees the exception after the page has its
      // answer.
      throw;
    } catch (...) {
      if (!replied)
        reply(std::unexpected(std::string("The updater failed")));
      throw;
    }
  }).detach();
}

}  // namespace

UpdaterOperations::UpdaterOperations(std::shared_ptr<Updater> updater,
                                     std::shared_ptr<platform::EventSink> events)
    : updater_(std::move(updater)), events_(std::move(events)) {}

// Takes no arguments from the page, so whatever is sent is ignored.
void UpdaterOperations::check(const json&, const OperationReply& reply) const {
  answer_on_thread("updater-check", reply,
                   [updater = updater_]() -> OperationResult { return updater->check(); });
}

void UpdaterOperations::download(const json& arguments, const OperationReply& reply) const {
  const auto handle = handle_argument(download_operation, arguments);
  if (!handle)
    return reply(std::unexpected(handle.error()));
  auto channel = channel_argument(download_operation, arguments);
  if (!channel)
    return reply(std::unexpected(channel.error()));
  answer_on_thread("updater-download", reply,
                   [updater = updater_, events = events_, handle = *handle,
                    channel = std::move(*channel)]() -> OperationResult {
                     // The callback may refer to `events` and `channel` without copying them,
                     // because `download` blocks until the last notification has been emitted.
                     return done(updater->download(
                         handle, [&](const ordered_json& note) { events->emit(channel, note); }));
                   });
}

void UpdaterOperations::install(const json& arguments, const OperationReply& reply) const {
  const auto handle = handle_argument(install_operation, arguments);
  if (!handle)
    return reply(std::unexpected(handle.error()));
  // An answer is still prepared for a successful return, though a real hand-over ends the process
  // first.
  answer_on_thread("updater-install", reply,
                   [updater = updater_, handle = *handle]() -> OperationResult {
                     return done(updater->install(handle));
                   });
}

void UpdaterOperations::download_and_install(const json& arguments,
                                             const OperationReply& reply) const {
  const auto handle = handle_argument(download_and_install_operation, arguments);
  if (!handle)
    return reply(std::unexpected(handle.error()));
  auto channel = channel_argument(download_and_install_operation, arguments);
  if (!channel)
    return reply(std::unexpected(channel.error()));
  answer_on_thread("updater-download-and-install", reply,
                   [updater = updater_, events = events_, handle = *handle,
                    channel = std::move(*channel)]() -> OperationResult {
                     // Progress comes from the download half; the reply is held back until the
                     // installation has returned or the download has failed.
                     return done(updater->download_and_install(
                         handle, [&](const ordered_json& note) { events->emit(channel, note); }));
                   });
}

// Runs wholly on the caller's thread, and both a bad `rid` and an unknown handle end in the same
// single reply.
void UpdaterOperations::close_resource(const json& arguments, const OperationReply& reply) const {
  reply(
      handle_argument(close_resource_operation, arguments) |
      platform::and_then([this](std::uint64_t handle) { return done(updater_->release(handle)); }));
}

}  // namespace velmoria::update
