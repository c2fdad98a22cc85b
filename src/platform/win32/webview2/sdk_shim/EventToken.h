// The SDK's WebView2.h includes the Windows SDK's "EventToken.h"; MinGW-w64
// ships that header in lower case, which a case-sensitive file system does
// not find under the SDK's spelling.
#pragma once
#include <eventtoken.h>
