// What the shell does with refused web content and drops on the window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/event_sink.hpp"
#include "platform/webview_host.hpp"

namespace velmoria::shell {

// The event that carries the local paths of files dropped on the window.
inline constexpr std::string_view files_dropped_event = "files-dropped";

// The record of something the web view refused, with the URL shortened so a
// huge data: address cannot flood the log.
std::string refused_content_record(const platform::RefusedContent& refused);

// The record of a drop: the local paths and what was ignored, as JSON arrays
// (a file name may hold any character, a line break included).
std::string dropped_items_record(const platform::DroppedItems& dropped);

// Records what the web view refused and turns drops on the window into the
// "files-dropped" event (an array of paths; a drop without a local file sends
// nothing). `log` writes one diagnostic record.
void install_web_content_handlers(platform::WebViewHost& host,
                                  std::shared_ptr<platform::EventSink> events,
                                  std::function<void(std::string_view)> log);

}  // namespace velmoria::shell
