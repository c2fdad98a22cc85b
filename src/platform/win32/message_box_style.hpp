// The styles of the Windows error and warning boxes.
#pragma once

#include <windows.h>

namespace velmoria::platform::win32 {

// The panic's box: error icon, a single OK button.
inline constexpr UINT error_box_style = MB_OK | MB_ICONERROR;
// The overlay guidance and give-up boxes: warning icon, above every other window.
inline constexpr UINT warning_box_style = MB_OK | MB_ICONWARNING | MB_TOPMOST;
// Yes and No with No the default (the second button), above every window.
inline constexpr UINT question_box_style = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST;

static_assert(error_box_style == 0x10);
static_assert(warning_box_style == 0x40030);

}  // namespace velmoria::platform::win32
