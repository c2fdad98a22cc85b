// Sorts what is dropped on the WebView2 window into this machine's files and what is ignored.
#include "platform/win32/webview2/drops_win32.hpp"

#include <utility>

#include "platform/dropped_files.hpp"

namespace velmoria::platform::win32::webview2 {

void take_drop(const DropMessage& drop, ICoreWebView2WebMessageReceivedEventArgs* args,
               WebViewHost& web_view) {
  DroppedItems dropped;
  if (const auto with_objects = query<ICoreWebView2WebMessageReceivedEventArgs2>(args)) {
    ComPtr<ICoreWebView2ObjectCollectionView> objects;
    UINT32 count = 0;
    if (SUCCEEDED(with_objects->get_AdditionalObjects(objects.put())) && objects &&
        SUCCEEDED(objects->get_Count(&count))) {
      for (UINT32 index = 0; index < count; ++index) {
        ComPtr<IUnknown> object;
        if (FAILED(objects->GetValueAtIndex(index, object.put())))
          continue;
        LPWSTR path = nullptr;
        const auto file = query<ICoreWebView2File>(object.get());
        if (!file || FAILED(file->get_Path(&path)))
          continue;
        // A file on another host is not one of this machine's files.
        std::string text = narrow(take_co_text(path));
        if (windows_path_is_on_another_host(text))
          dropped.ignored.push_back(std::move(text));
        else
          dropped.paths.push_back(std::move(text));
      }
    }
  }
  dropped.ignored.insert(dropped.ignored.end(), drop.uris.begin(), drop.uris.end());
  if (!drop.text.empty())
    dropped.ignored.push_back(drop.text);
  if (web_view.on_dropped && (!dropped.paths.empty() || !dropped.ignored.empty()))
    web_view.on_dropped(dropped);
}

}  // namespace velmoria::platform::win32::webview2
