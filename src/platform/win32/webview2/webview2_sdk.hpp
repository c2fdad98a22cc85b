// The WebView2 SDK's declarations, with the Windows headers they need first.
#pragma once

// The WebView2 SDK's MIDL-generated declarations (the package's WebView2.h,
// found through the include path the build sets up), with the Windows
// headers it needs first.
#include <windows.h>

#include <objbase.h>

#include "WebView2.h"
