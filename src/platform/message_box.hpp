// Modal error and warning boxes (gtk/message_box_gtk.cpp, win32/message_box_win32.cpp).
#pragma once

#include <string>

namespace velmoria::platform {

// A modal error box with no owner window and a single OK button; returns when
// the user has closed it. When no display can be opened the text goes to
// standard error instead. Callable from any thread.
void show_error_box(const std::string& caption, const std::string& text);

// The same with the warning icon, kept above every other window.
void show_warning_box(const std::string& caption, const std::string& text);

}  // namespace velmoria::platform
