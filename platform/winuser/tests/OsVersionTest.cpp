// The built-in module "NTDLL" and its RtlGetVersion, reporting the version the host set.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/winuser/control/WinUserControl.h"
#include "win32/WinError.h"
#include "win32/WinModule.h"
#include "win32/WinVersion.h"

namespace {

class OsVersion : public ::testing::Test {
 protected:
  // The version set outlives a test, so it is cleared after each; ReportsTheSetVersionOrFails
  // starts by relying on none being set.
  void TearDown() override { kelhost::SetOsVersion(std::string()); }
  // Looks the function up by name, the way a Windows program would reach it; GetProcAddress gives
  // a generic function pointer, hence the cast.
  static RtlGetVersionFunc Function() {
    return reinterpret_cast<RtlGetVersionFunc>(
        GetProcAddress(GetModuleHandleW(L"NTDLL"), "RtlGetVersion"));
  }
  static RTL_OSVERSIONINFOW Record() {
    RTL_OSVERSIONINFOW info;
    std::memset(&info, 0, sizeof(info));
    // The call compares this size with its own, so a record without it would be refused.
    info.dwOSVersionInfoSize = sizeof(info);
    return info;
  }
};

TEST_F(OsVersion, NtdllIsBuiltInUnderItsWindowsNames) {
  HMODULE ntdll = GetModuleHandleW(L"NTDLL");
  ASSERT_NE(nullptr, ntdll);
  for (const wchar_t* name :
       {L"ntdll", L"ntdll.dll", L"NtDll.DLL", L"C:\\Windows\\System32\\ntdll.dll"})
    EXPECT_EQ(ntdll, GetModuleHandleW(name));
  EXPECT_NE(nullptr, GetProcAddress(ntdll, "RtlGetVersion"));
  EXPECT_EQ(nullptr, GetProcAddress(ntdll, "NtQuerySystemInformation"));
  // Read before the next lookup, which could set the error anew.
  EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, GetProcAddress(ntdll, "rtlgetversion"));  // exports keep their case
  // Never unloaded: freeing it is harmless and the handle stays good.
  EXPECT_TRUE(FreeLibrary(ntdll));
  EXPECT_EQ(ntdll, GetModuleHandleW(L"NTDLL"));
  EXPECT_NE(nullptr, GetProcAddress(ntdll, "RtlGetVersion"));
}

TEST_F(OsVersion, ReportsTheSetVersionOrFails) {
  RtlGetVersionFunc call = Function();
  ASSERT_NE(nullptr, call);
  // No version set: the call fails and leaves the record alone.
  RTL_OSVERSIONINFOW info = Record();
  info.dwMajorVersion = 77;
  EXPECT_EQ(STATUS_NOT_IMPLEMENTED, call(&info));
  EXPECT_EQ(77u, info.dwMajorVersion);

  ASSERT_TRUE(kelhost::SetOsVersion("10.0.19045"));
  info = Record();
  // Made dirty on purpose, so that the empty string found afterwards must have been written by the
  // call.
  info.szCSDVersion[0] = L'x';
  ASSERT_EQ(STATUS_SUCCESS, call(&info));
  EXPECT_EQ(10u, info.dwMajorVersion);
  EXPECT_EQ(0u, info.dwMinorVersion);
  EXPECT_EQ(19045u, info.dwBuildNumber);
  EXPECT_EQ(2u, info.dwPlatformId);
  EXPECT_EQ(L'\0', info.szCSDVersion[0]);

  // Two groups are enough; the build number is then 0.
  ASSERT_TRUE(kelhost::SetOsVersion("6.3"));
  info = Record();
  ASSERT_EQ(STATUS_SUCCESS, call(&info));
  EXPECT_EQ(6u, info.dwMajorVersion);
  EXPECT_EQ(3u, info.dwMinorVersion);
  EXPECT_EQ(0u, info.dwBuildNumber);

  // A record of another size, or none, is refused.
  info = Record();
  // One byte short is enough for a refusal, and the record stays zero.
  info.dwOSVersionInfoSize = sizeof(info) - 1;
  EXPECT_EQ(STATUS_INVALID_PARAMETER, call(&info));
  EXPECT_EQ(0u, info.dwMajorVersion);
  EXPECT_EQ(STATUS_INVALID_PARAMETER, call(nullptr));

  ASSERT_TRUE(kelhost::SetOsVersion(std::string()));
  info = Record();
  EXPECT_EQ(STATUS_NOT_IMPLEMENTED, call(&info));
}

TEST_F(OsVersion, RefusesTextsThatAreNoVersion) {
  ASSERT_TRUE(kelhost::SetOsVersion("6.1.7601"));
  // Accepted are two or three groups of digits with single dots between. Refused here are one
  // group, four groups, empty groups, letters, signs, spaces and a group of ten digits.
  const std::vector<std::string> refused = {
      "10",    "10.",   ".1",   "a.b",   "1.2.3.4", "1234567890.0",
      "10.0 ", " 10.0", "-1.0", "10..0", "10.0.",   "0x10.0",
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(kelhost::IsOsVersionText(text)) << text;
    EXPECT_FALSE(kelhost::SetOsVersion(text)) << text;
  }
  // The version set before stays.
  RTL_OSVERSIONINFOW info = Record();
  ASSERT_EQ(STATUS_SUCCESS, Function()(&info));
  EXPECT_EQ(6u, info.dwMajorVersion);
  EXPECT_EQ(7601u, info.dwBuildNumber);
  // Nine digits is the longest group shown to pass, and such a number still fits a 32-bit DWORD.
  EXPECT_TRUE(kelhost::IsOsVersionText("999999999.0.999999999"));
  EXPECT_TRUE(kelhost::IsOsVersionText(""));
}

}  // namespace
