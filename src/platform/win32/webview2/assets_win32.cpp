// Answers the web view's requests on the page's origin, with the content security policy.
#include "platform/win32/webview2/assets_win32.hpp"

#include <shlwapi.h>

#include <utility>

namespace velmoria::platform::win32::webview2 {

std::optional<std::string> page_path(std::string_view url) {
  const std::string origin = page_origin();
  // The slash must follow the origin directly; otherwise a longer host name or port that merely
  // begins with the same text would pass as the page's own.
  if (!url.starts_with(origin) || !url.substr(origin.size()).starts_with('/'))
    return std::nullopt;
  std::string_view path = url.substr(origin.size());
  // "/app.js?v=2#top" becomes "/app.js"; with neither mark the search gives npos and the whole
  // path stays. Percent escapes are not decoded.
  path = path.substr(0, path.find_first_of("?#"));
  return std::string(path);
}

PageAssets::PageAssets(std::shared_ptr<ShellState> state, AssetResolver resolve,
                       std::string content_security_policy)
    : state_(std::move(state)),
      resolve_(std::move(resolve)),
      content_security_policy_(std::move(content_security_policy)) {}

// The handler keeps a bare `this` and the token is dropped, so this object must outlive the view's
// events.
void PageAssets::serve_in(ICoreWebView2* view) {
  EventRegistrationToken token{};
  // The page is served from the embedded assets on its own origin.
  const std::wstring filter = wide(page_origin() + "/*");
  // WebView2 raises the event only for addresses that match a filter.
  view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view->add_WebResourceRequested(
      on_event<ICoreWebView2WebResourceRequestedEventHandler>([this](auto* args) {
        serve_asset(args);
      }).get(),
      &token);
}

void PageAssets::serve_asset(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(&uri)))
    return;
  const std::string url = narrow(take_co_text(uri));
  std::optional<AssetResponse> asset;
  // A refused address and a path the resolver does not know both leave `asset` empty and end as a
  // 404.
  if (const auto path = page_path(url))
    asset = resolve_(*path);
  const std::string body = asset ? asset->body : std::string("not found");
  std::string headers = "Content-Type: " + (asset ? asset->mime_type : "text/plain");
  // The prefix test also matches a type with parameters, such as "text/html; charset=utf-8".
  if (asset && asset->mime_type.starts_with("text/html") && !content_security_policy_.empty())
    headers += "\r\nContent-Security-Policy: " + content_security_policy_;
  // The stream copies the bytes, so `body` may end with this call; its first reference is adopted,
  // since adding another would leak it.
  const auto stream = ComPtr<IStream>::adopt(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
  if (!stream)
    return;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (FAILED(state_->environment->CreateWebResourceResponse(
          stream.get(), asset ? 200 : 404, asset ? L"OK" : L"Not Found", wide(headers).c_str(),
          response.put())) ||
      !response)
    return;
  args->put_Response(response.get());
}

}  // namespace velmoria::platform::win32::webview2
