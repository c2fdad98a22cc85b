// Sorts what is dropped on the WebView2 window into this machine's files and what is ignored.
#include "platform/win32/webview2/drops_win32.hpp"

#include <utility>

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
        // The web view names each file by the path this machine opens it
        // with, a share's UNC path included: no URI is read here.
        dropped.paths.push_back(narrow(take_co_text(path)));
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
