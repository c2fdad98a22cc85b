// The bridge: dispatching page calls, its event and window operations, the subscriptions.
#include "shell/page_bridge.hpp"

#include "commands/strict_json.hpp"
#include "platform/rules/expected_chain.hpp"
#include "platform/rules/json_nesting.hpp"
#include "shell/app_config.hpp"
#include "shell/window_drag.hpp"

namespace velmoria::shell {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Takes a page call as JSON text, finds the shell operation or launcher command it names and
// answers through the reply callback. PageBridge::handle parses the call and checks the window's
// permission before it runs a shell operation from the map that the constructor and add_operation
// fill. The listen and unlisten operations change the counts in SubscribedEvents, which its emit
// reads under the same mutex to decide whether an event goes on to the page.
std::expected<std::string, std::string> event_name(std::string_view operation,
                                                   const json& arguments) {
  // The order of the tests matters: indexing a const JSON object with a key it lacks is undefined
  // behaviour, so contains must come before the type check.
  if (!arguments.is_object() || !arguments.contains("event") || !arguments["event"].is_string()) {
    return std::unexpected(invalid_argument_text("event", operation, "expected a string"));
  }
  return arguments["event"].get<std::string>();
}

CommandResult window_flag(const std::expected<bool, std::string>& answer) {
  return answer | platform::transform([](bool flag) { return ordered_json(flag); });
}

}  // namespace

void SubscribedEvents::emit(std::string_view event, const ordered_json& payload) {
  {
    // The lock covers only the lookup, so delivery to the page does not hold up subscribe or
    // unsubscribe. An event that has passed this test can still arrive just after its last
    // unsubscribe.
    std::lock_guard lock(mutex_);
    const auto found = listeners_.find(event);
    if (found == listeners_.end() || found->second <= 0)
      return;
  }
  page_->emit(event, payload);
}

void SubscribedEvents::subscribe(const std::string& event) {
  std::lock_guard lock(mutex_);
  // A name not yet in the map starts at 0, so its first subscription makes the count 1.
  ++listeners_[event];
}

void SubscribedEvents::unsubscribe(const std::string& event) {
  std::lock_guard lock(mutex_);
  // After two subscriptions the first call takes the count from 2 to 1 and keeps the entry, and
  // the second reaches 0 and erases it. An unknown name is left alone, so no count goes below
  // zero.
  if (auto found = listeners_.find(event); found != listeners_.end() && --found->second <= 0) {
    listeners_.erase(found);
  }
}

// Most handlers capture this, so the bridge must stay where it was built: in a copied or moved
// bridge they would still point at the first one.
PageBridge::PageBridge(std::shared_ptr<platform::WindowHandle> window,
                       std::shared_ptr<SubscribedEvents> events, CommandTable commands,
                       std::string window_title)
    : window_(std::move(window)), events_(std::move(events)), commands_(std::move(commands)) {
  operations_["shell:event.listen"] = [this](const json& arguments, const CommandReply& reply) {
    auto event = event_name("shell:event.listen", arguments);
    if (!event)
      return reply(std::unexpected(event.error()));
    events_->subscribe(*event);
    reply(ordered_json(nullptr));
  };
  operations_["shell:event.unlisten"] = [this](const json& arguments, const CommandReply& reply) {
    auto event = event_name("shell:event.unlisten", arguments);
    if (!event)
      return reply(std::unexpected(event.error()));
    events_->unsubscribe(*event);
    reply(ordered_json(nullptr));
  };
  operations_["shell:event.emit"] = [this](const json& arguments, const CommandReply& reply) {
    auto event = event_name("shell:event.emit", arguments);
    if (!event)
      return reply(std::unexpected(event.error()));
    // An emit from the page passes the same subscription test as a native event. A missing payload
    // is sent as null, and the caller gets null whether or not anyone listens.
    events_->emit(*event, ordered_json(arguments.value("payload", json(nullptr))));
    reply(ordered_json(nullptr));
  };
  operations_["shell:window.is_maximized"] = [this](const json&, const CommandReply& reply) {
    reply(window_flag(window_->is_maximized()));
  };
  operations_["shell:window.is_minimized"] = [this](const json&, const CommandReply& reply) {
    reply(window_flag(window_->is_minimized()));
  };
  operations_["shell:window.is_visible"] = [this](const json&, const CommandReply& reply) {
    reply(window_flag(window_->is_visible()));
  };
  operations_["shell:window.is_focused"] = [this](const json&, const CommandReply& reply) {
    reply(window_flag(window_->is_focused()));
  };
  operations_["shell:window.title"] = [title = std::move(window_title)](const json&,
                                                                        const CommandReply& reply) {
    reply(ordered_json(title));
  };
  operations_["shell:window.toggle_maximize"] = [this](const json&, const CommandReply& reply) {
    // The current state picks the direction. If the query or the change fails, the page gets that
    // error instead of null.
    reply(window_->is_maximized() | platform::and_then([this](bool maximized) {
            return maximized ? window_->unmaximize() : window_->maximize();
          }) |
          platform::transform([] { return ordered_json(nullptr); }));
  };
  operations_["shell:window.start_dragging"] = [this](const json&, const CommandReply& reply) {
    start_window_drag(window_);
    reply(ordered_json(nullptr));
  };
}

// A second operation under the same name replaces the first. The map has no lock, so operations
// must be added before page calls can arrive.
void PageBridge::add_operation(std::string name, ShellOperation operation) {
  operations_[std::move(name)] = std::move(operation);
}

void PageBridge::handle(const std::string& window_label, const std::string& message,
                        const CommandReply& reply) const {
  // The reader refuses a call nested deeper than a copy or a reply may
  // recurse; what it takes is moved from here on, never copied.
  auto call = commands::parse_strict_json(message);
  if (!call && call.error() == platform::nested_too_deep_text())
    return reply(std::unexpected("malformed call: " + call.error()));
  if (!call || !call->is_object() || !call->contains("cmd") || !(*call)["cmd"].is_string()) {
    return reply(
        std::unexpected(std::string("malformed call: expected {\"cmd\": name, \"args\": {...}}")));
  }
  const std::string name = (*call)["cmd"].get<std::string>();
  json arguments = json::object();
  // The arguments are optional: {"cmd": "x"} runs with an empty object. Given ones are passed on
  // whatever their JSON type, so each operation checks its own.
  if (const auto given = call->find("args"); given != call->end())
    arguments = std::move(*given);
  if (is_shell_operation(name)) {
    // Permission is tested before the lookup, so a window without the grant gets the same refusal
    // whether or not the operation is registered.
    if (!is_operation_granted(window_label, name)) {
      return reply(std::unexpected(operation_not_allowed_message(name, window_label)));
    }
    return run_shell_operation(name, arguments, reply);
  }
  if (!commands_.dispatch(name, arguments, reply)) {
    reply(std::unexpected("Command " + name + " not found"));
  }
}

void PageBridge::run_shell_operation(std::string_view name, const json& arguments,
                                     const CommandReply& reply) const {
  const auto found = operations_.find(name);
  // A permitted name may have no handler if add_operation was not called for it; the reply keeps
  // the page's promise from staying pending.
  if (found == operations_.end()) {
    return reply(std::unexpected(std::string(name) + " is not available in this shell"));
  }
  found->second(arguments, reply);
}

}  // namespace velmoria::shell
