// The updater's operations as the page calls them, and their answers.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/event_sink.hpp"
#include "update/updater.hpp"

namespace velmoria::update {

inline constexpr std::string_view check_operation = "shell:updater.check";
inline constexpr std::string_view download_operation = "shell:updater.download";
inline constexpr std::string_view install_operation = "shell:updater.install";
inline constexpr std::string_view download_and_install_operation =
    "shell:updater.download_and_install";
inline constexpr std::string_view close_resource_operation = "shell:resources.close";

// One answer to the page: a JSON value or an error text. Same shape as the
// shell's command replies; callable once, from any thread.
using OperationResult = std::expected<nlohmann::ordered_json, std::string>;
using OperationReply = std::function<void(OperationResult)>;

// The page's updater operations on top of an Updater. Check, download and
// installation each run on a thread of their own and reply from it; progress
// goes to the event named by the call's `channel`, emitted from that thread,
// so it reaches the page in order and before the reply.
class UpdaterOperations {
 public:
  UpdaterOperations(std::shared_ptr<Updater> updater, std::shared_ptr<platform::EventSink> events);

  // {} -> null or the update description.
  void check(const nlohmann::json& arguments, const OperationReply& reply) const;
  // {rid, channel} -> null once downloaded and verified.
  void download(const nlohmann::json& arguments, const OperationReply& reply) const;
  // {rid} -> hands over; the process ends, so no answer arrives unless it failed.
  void install(const nlohmann::json& arguments, const OperationReply& reply) const;
  // {rid, channel} -> both of the above.
  void download_and_install(const nlohmann::json& arguments, const OperationReply& reply) const;
  // {rid} -> null; answered at once.
  void close_resource(const nlohmann::json& arguments, const OperationReply& reply) const;

 private:
  std::shared_ptr<Updater> updater_;
  std::shared_ptr<platform::EventSink> events_;
};

}  // namespace velmoria::update
