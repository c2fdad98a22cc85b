// The page bridge: the page's calls to native code and the events it subscribed to.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/event_sink.hpp"
#include "platform/window_handle.hpp"
#include "shell/command_table.hpp"

namespace velmoria::shell {

// Delivers native events to the page, but only those it has subscribed to
// (shell:event.listen). Callable from any thread.
class SubscribedEvents : public platform::EventSink {
 public:
  explicit SubscribedEvents(std::shared_ptr<platform::EventSink> page) : page_(std::move(page)) {}

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void wait_for_room() override { page_->wait_for_room(); }
  void subscribe(const std::string& event);
  void unsubscribe(const std::string& event);

 private:
  std::shared_ptr<platform::EventSink> page_;
  std::mutex mutex_;
  std::map<std::string, int, std::less<>> listeners_;
};

// Answers the shell operations the page may use; the updater's are added by
// the update component.
using ShellOperation = std::function<void(const nlohmann::json& arguments, const CommandReply&)>;

// Routes one page call: a shell operation (checked against the calling
// window's permissions) or one of the launcher's commands.
class PageBridge {
 public:
  PageBridge(std::shared_ptr<platform::WindowHandle> window,
             std::shared_ptr<SubscribedEvents> events, CommandTable commands,
             std::string window_title);

  // `message` is the call as a JSON text: {"cmd": name, "args": {...}}.
  void handle(const std::string& window_label, const std::string& message,
              const CommandReply& reply) const;

  void add_operation(std::string name, ShellOperation operation);

 private:
  void run_shell_operation(std::string_view name, const nlohmann::json& arguments,
                           const CommandReply& reply) const;

  std::shared_ptr<platform::WindowHandle> window_;
  std::shared_ptr<SubscribedEvents> events_;
  CommandTable commands_;
  std::map<std::string, ShellOperation, std::less<>> operations_;
};

}  // namespace velmoria::shell
