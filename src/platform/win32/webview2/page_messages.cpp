// The WebView2 relay script and the parsing of the page's messages.
#include "platform/win32/webview2/page_messages.hpp"

#include <algorithm>

namespace velmoria::platform::win32::webview2 {
namespace {

// Defines the text format spoken between page and shell, with the script that sends it and the
// parser that reads it. A call is a decimal id, a space and the call's text; a drop is this prefix
// and a JSON object. Ids are digits only, so a call can never be taken for a drop. Answers return
// as the id, `ok` or `error`, and the result.
constexpr std::string_view drop_prefix = "drop ";

// Both halves of the script are fixed; only the origin, as a JSON string, is
// put between them.
constexpr std::string_view relay_head = R"js((() => {
  'use strict';
  const ORIGIN = )js";

// Cancelling the call event shows its sender that the relay took it. The drop listeners run in the
// capture phase, ahead of the page's own handlers on inner elements. Lines starting with `#` are
// comments in a URI list, and plain text is sent only when no URI is left.
constexpr std::string_view relay_tail = R"js(;
  if (window !== window.top || window.location.origin !== ORIGIN) return;
  const channel = window.chrome && window.chrome.webview;
  if (!channel) return;
  window.addEventListener('velmoria:call', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    const space = text.indexOf(' ');
    if (space <= 0 || !/^[0-9]+$/.test(text.slice(0, space))) return;
    event.preventDefault();
    channel.postMessage(text);
  });
  channel.addEventListener('message', (event) => {
    if (typeof event.data !== 'string') return;
    window.dispatchEvent(new CustomEvent('velmoria:reply', {detail: event.data}));
  });
  // Drops are the shell's: the page never opens what is dropped on it.
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
  }, true);
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopImmediatePropagation();
    const data = event.dataTransfer;
    if (!data) return;
    const uris = (data.getData('text/uri-list') || '').split(/\r?\n/)
        .filter((line) => line !== '' && !line.startsWith('#'));
    const text = uris.length ? '' : (data.getData('text/plain') || '');
    const files = Array.from(data.files || []);
    if (!files.length && !uris.length && !text) return;
    const message = 'drop ' + JSON.stringify({uris, text});
    if (files.length && channel.postMessageWithAdditionalObjects) {
      channel.postMessageWithAdditionalObjects(message, files);
    } else {
      channel.postMessage(message);
    }
  }, true);
})();
)js";

// The empty check is needed because `all_of` holds for an empty range, which would let a message
// starting with a space pass with no id.
bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Parses without exceptions, so bad JSON comes back as an error value. A missing `uris` or `text`
// leaves that field empty, but one wrong type rejects the whole drop.
std::expected<PageMessage, std::string> parse_drop(std::string_view body) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return std::unexpected(std::string("malformed drop message"));
  DropMessage drop;
  if (const auto uris = json.find("uris"); uris != json.end()) {
    if (!uris->is_array())
      return std::unexpected(std::string("malformed drop message: uris"));
    for (const auto& uri : *uris) {
      if (!uri.is_string())
        return std::unexpected(std::string("malformed drop message: uris"));
      drop.uris.push_back(uri.get<std::string>());
    }
  }
  if (const auto text = json.find("text"); text != json.end()) {
    if (!text->is_string())
      return std::unexpected(std::string("malformed drop message: text"));
    drop.text = text->get<std::string>();
  }
  return drop;
}

}  // namespace

std::string relay_script(std::string_view origin) {
  return std::string(relay_head) + nlohmann::json(std::string(origin)).dump() +
         std::string(relay_tail);
}

std::expected<PageMessage, std::string> parse_page_message(std::string_view message) {
  if (message.starts_with(drop_prefix))
    return parse_drop(message.substr(drop_prefix.size()));
  const auto space = message.find(' ');
  if (space == std::string_view::npos || !all_digits(message.substr(0, space)))
    return std::unexpected(std::string("malformed page message"));
  // Only the first space splits: `12 save a b` gives id `12` and call `save a b`.
  return PageCallMessage{std::string(message.substr(0, space)),
                         std::string(message.substr(space + 1))};
}

std::string reply_message(const std::string& id,
                          const std::expected<nlohmann::ordered_json, std::string>& result) {
  // Written on one line, with invalid UTF-8 replaced, since the default handler would throw and
  // leave the call unanswered. Id `12` with the result `true` gives `12 ok true`.
  if (result)
    return id + " ok " + result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return id + " error " + result.error();
}

}  // namespace velmoria::platform::win32::webview2
