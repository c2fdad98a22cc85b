// The error and warning boxes on Windows (MessageBoxW), standard error without a desktop.
#include <windows.h>

#include <cstdio>

#include "platform/message_box.hpp"
#include "platform/win32/message_box_style.hpp"
#include "platform/win32/win32_text.hpp"

namespace velmoria::platform {
namespace {

void report_on_stderr(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace

void show_error_box(const std::string& caption, const std::string& text) {
  // The text is handed over as bytes: one holding a NUL shows an empty body.
  const std::string body = text.find('\0') == std::string::npos ? text : std::string();
  int answer = 0;
  if (GetACP() == CP_UTF8) {
    // The launcher's manifest makes UTF-8 the process's code page, so the
    // bytes are shown as the text they are.
    answer = MessageBoxA(nullptr, body.c_str(), caption.c_str(), win32::error_box_style);
  } else {
    // An older system ignores that part of the manifest; the ANSI box would
    // show UTF-8 as mojibake there.
    answer = MessageBoxW(nullptr, win32::wide_from_utf8(body).c_str(),
                         win32::wide_from_utf8(caption).c_str(), win32::error_box_style);
  }
  if (answer == 0)
    report_on_stderr(caption, text);
}

void show_warning_box(const std::string& caption, const std::string& text) {
  if (MessageBoxW(nullptr, win32::wide_from_utf8(text).c_str(),
                  win32::wide_from_utf8(caption).c_str(), win32::warning_box_style) == 0) {
    report_on_stderr(caption, text);
  }
}

bool ask_yes_no(const std::string& caption, const std::string& text) {
  return MessageBoxW(nullptr, win32::wide_from_utf8(text).c_str(),
                     win32::wide_from_utf8(caption).c_str(), win32::question_box_style) == IDYES;
}

}  // namespace velmoria::platform
