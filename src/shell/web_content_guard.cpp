// The records of refused content and drops, and the handlers that write them.
#include "shell/web_content_guard.hpp"

#include <nlohmann/json.hpp>

namespace velmoria::shell {
namespace {

constexpr std::size_t longest_logged_url = 300;

std::string shortened(std::string_view url) {
  if (url.size() <= longest_logged_url)
    return std::string(url);
  // A 1000-byte URL becomes its first 300 bytes plus "... (1000 characters)". size() counts bytes,
  // so the cut may fall inside a multi-byte character.
  return std::string(url.substr(0, longest_logged_url)) + "... (" + std::to_string(url.size()) +
         " characters)";
}

std::string json_list(const std::vector<std::string>& items) {
  // With its default handler dump throws on text that is not valid UTF-8; replace substitutes the
  // bad bytes, so an odd file name still gets logged.
  return nlohmann::json(items).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string refused_content_record(const platform::RefusedContent& refused) {
  const std::string url = shortened(refused.url);
  switch (refused.kind) {
    case platform::RefusedKind::navigation:
      return "[WEB_CONTENT] Refused navigation to " + url;
    case platform::RefusedKind::new_window:
      return "[WEB_CONTENT] Refused a new window for " + url;
    case platform::RefusedKind::page_call:
      return "[WEB_CONTENT] Refused a command call from " + url;
  }
  return "[WEB_CONTENT] Refused " + url;
}

std::string dropped_items_record(const platform::DroppedItems& dropped) {
  return "[DROP] Dropped on the window: files " + json_list(dropped.paths) + ", ignored " +
         json_list(dropped.ignored);
}

void install_web_content_handlers(platform::WebViewHost& host,
                                  std::shared_ptr<platform::EventSink> events,
                                  std::function<void(std::string_view)> log) {
  host.on_refused = [log](const platform::RefusedContent& refused) {
    log(refused_content_record(refused));
  };
  host.on_dropped = [log, events = std::move(events)](const platform::DroppedItems& dropped) {
    log(dropped_items_record(dropped));
    if (!dropped.paths.empty())
      events->emit(files_dropped_event, nlohmann::ordered_json(dropped.paths));
  };
}

}  // namespace velmoria::shell
