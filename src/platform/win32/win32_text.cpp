// Conversions between UTF-8 and the system's UTF-16.
#include "platform/win32/win32_text.hpp"

#include <windows.h>

namespace velmoria::platform::win32 {
namespace {

std::optional<std::string> narrow(std::wstring_view text, DWORD flags) {
  // The system call fails for a length of 0, so empty text would otherwise come back as
  // std::nullopt.
  if (text.empty())
    return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0)
    return std::nullopt;
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), result.data(),
                      length, nullptr, nullptr);
  return result;
}

}  // namespace

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty())
    return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0)
    return {};
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                      length);
  return result;
}

std::string utf8_from_wide(std::wstring_view text) {
  // Any failure left, having no replacement character to show for it, becomes the empty string.
  return narrow(text, 0).value_or(std::string());
}

std::optional<std::string> exact_utf8_from_wide(std::wstring_view text) {
  return narrow(text, WC_ERR_INVALID_CHARS);
}

}  // namespace velmoria::platform::win32
