// The page's messages over WebView2's channel: the relay, page calls and drops.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmoria::platform::win32::webview2 {

// The relay between the page's transport (window.__velmoria, whose
// velmoria:call and velmoria:reply events are the same as on Linux) and the
// web view's message channel (window.chrome.webview). It runs only in the top
// document of `origin` ("https://host"), and takes the window's drops so that
// they reach the shell and never navigate the page.
std::string relay_script(std::string_view origin);

// A page call: "<id> <the call as JSON text>".
struct PageCallMessage {
  std::string id;
  std::string call;
};

// A drop: "drop <JSON>" with the drop's URI list and text; the dropped files
// travel beside it as the message's additional objects.
struct DropMessage {
  std::vector<std::string> uris;  // web links and other non-file items
  std::string text;               // plain text, when the drop had no URI list
};

using PageMessage = std::variant<PageCallMessage, DropMessage>;

// Reads one message of the relay; anything else is an error.
std::expected<PageMessage, std::string> parse_page_message(std::string_view message);

// The relay's answer to a call: "<id> ok <JSON text>" or "<id> error <text>".
std::string reply_message(const std::string& id,
                          const std::expected<nlohmann::ordered_json, std::string>& result);

}  // namespace velmoria::platform::win32::webview2
