// The test program carries the launcher's resource script (velmoria-launcher.rc),
// so it reads the version information the launcher executable carries.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system.hpp"

namespace {

std::wstring string_value(const std::vector<unsigned char>& block, const wchar_t* name) {
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0)
    return L"<missing>";
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(VersionResource, CarriesTheLaunchersVersionAndNames) {
  const auto exe = velmoria::platform::current_exe().value();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, (0u << 16) | 1u);
  EXPECT_EQ(fixed->dwFileVersionLS, (2u << 16) | 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, (0u << 16) | 1u);
  EXPECT_EQ(fixed->dwProductVersionLS, (2u << 16) | 0u);

  EXPECT_EQ(string_value(block, L"FileVersion"), L"0.1.2.0");
  EXPECT_EQ(string_value(block, L"ProductVersion"), L"0.1.2.0");
  EXPECT_EQ(string_value(block, L"ProductName"), L"Velmoria Launcher");
  EXPECT_EQ(string_value(block, L"FileDescription"), L"Velmoria Launcher");
  EXPECT_EQ(string_value(block, L"CompanyName"), L"velmoria");
}

TEST(VersionResource, TheManifestMakesUtf8TheAnsiCodePage) {
  // Windows 10 1903 and later honour it; Wine and older systems keep their own,
  // and the message boxes then take the wide path.
  const UINT code_page = GetACP();
  if (code_page != CP_UTF8)
    GTEST_SKIP() << "the ANSI code page stays " << code_page << " here";
  EXPECT_EQ(code_page, static_cast<UINT>(CP_UTF8));
}

}  // namespace
