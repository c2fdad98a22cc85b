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

// A modal question with Yes and No, No the default, no owner window, kept
// above every other window; true for Yes. Closing it answers No. Called on
// the main thread while the launcher's window runs (its loop goes on).
bool ask_yes_no(const std::string& caption, const std::string& text);

}  // namespace velmoria::platform
