// CStringW, BSTR, module handles and opaque bitmaps (no host needed).
#include <gtest/gtest.h>

#include "platform/winuser/control/WinUserControl.h"
#include "win32/AtlStr.h"
#include "win32/GdiPlus.h"
#include "win32/OleAuto.h"
#include "win32/WinError.h"
#include "win32/WinModule.h"
#include "win32/WinTypes.h"

namespace {

// Checks the string types, module lookup and bitmap handles through direct calls, with no fixture.
// The string tests follow text between BSTR, CStringW and UTF-8, where lengths count 16-bit units
// and embedded zeros must survive. The module tests look up and load the host library under
// Windows and native names, and read the program's path. The bitmap test takes one image through a
// handle and back. Many failure checks set the last error to 0 first, so that an old value cannot
// pass for the expected one.
TEST(BstrTest, KeepsEmbeddedZerosAndSurrogatePairsByLength) {
  // "a", zero, U+1F600 as its surrogate pair, zero, "b".
  const wchar_t units[] = {L'a', 0, 0xD83D, 0xDE00, 0, L'b'};
  BSTR text = SysAllocStringLen(units, 6);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 6u);
  EXPECT_EQ(SysStringByteLen(text), 12u);
  EXPECT_EQ(std::wstring(text, 6), std::wstring(units, 6));
  EXPECT_EQ(text[6], 0);  // terminated after its length

  // Without a length the copy stops at the first zero, so only "a" is kept.
  BSTR upToZero = SysAllocString(text);
  EXPECT_EQ(SysStringLen(upToZero), 1u);
  // The source lies inside text, so text must stay allocated until this returns. The call replaces
  // the string through the pointer, and upToZero must be read again afterwards.
  ASSERT_TRUE(SysReAllocStringLen(&upToZero, text + 2, 2));  // may point into another
  EXPECT_EQ(SysStringLen(upToZero), 2u);
  EXPECT_EQ(upToZero[1], 0xDE00);

  // A null source with a length still allocates, here three zero units; a null source without a
  // length gives null.
  BSTR zeros = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(std::wstring(zeros, 3), std::wstring(3, L'\0'));
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  // At two bytes a unit this asks for 2^31 bytes, and the answer must be null rather than a short
  // block.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);
  SysFreeString(nullptr);
  SysFreeString(text);
  SysFreeString(upToZero);
  SysFreeString(zeros);
}

TEST(CStringWTest, UnitsAboveTheBmpTravelAsSurrogatePairs) {
  const char utf8[] = "x\xF0\x9F\x98\x80y";  // x U+1F600 y
  CA2W wide(utf8, CP_UTF8);
  CStringW text(wide);
  // The four UTF-8 bytes in the middle become two units, so x, the pair and y make 4.
  ASSERT_EQ(text.GetLength(), 4);
  EXPECT_EQ(text[1], 0xD83D);
  EXPECT_EQ(text[2], 0xDE00);
  EXPECT_EQ(text.Mid(1, 2).GetLength(), 2);
  BSTR copy = text.AllocSysString();
  EXPECT_EQ(SysStringLen(copy), 4u);
  EXPECT_EQ(std::string(CW2A(copy, CP_UTF8)), utf8);
  SysFreeString(copy);

  // The explicit 3 keeps the unit after the zero; a length found by scanning would stop at 1.
  CStringW withZero(L"a\0b", 3);
  EXPECT_EQ(withZero.GetLength(), 3);
  BSTR zero = withZero.AllocSysString();
  EXPECT_EQ(SysStringLen(zero), 3u);
  SysFreeString(zero);
}

TEST(CStringWTest, FormatReadsArgumentsTheWayWindowsDoes) {
  struct Case {
    CStringW got;
    const wchar_t* expected;
  };
  auto format = [](const wchar_t* f, auto... args) {
    CStringW s;
    s.Format(f, args...);
    return s;
  };
  // In these wide formats %s takes wide text and %S narrow text. %hd keeps the low 16 bits, so
  // 70000 prints as 70000 - 65536 = 4464. The expected text with \x4E2D is split in two literals
  // because a following A would be read as one more hex digit.
  const Case cases[] = {
      {format(L"[%s|%ls|%S|%hs]", L"wide", L"also", "narrow", "too"), L"[wide|also|narrow|too]"},
      {format(L"[%5s|%-5s|%.2s]", L"ab", L"ab", L"abc"), L"[   ab|ab   |ab]"},
      {format(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
      {format(L"%d %i %u %ld %lu", -5, 6, 7u, -8, 9u), L"-5 6 7 -8 9"},
      {format(L"%I64d %lld %I64u", -(1LL << 40), 1LL << 41, ~0ULL),
       L"-1099511627776 2199023255552 18446744073709551615"},
      {format(L"%zu %Iu", size_t{1} << 33, size_t{5}), L"8589934592 5"},
      {format(L"%04x %X %#o %+d %hd", 0xab, 0xBEEFu, 8, 3, 70000), L"00ab BEEF 010 +3 4464"},
      {format(L"%*d|%-*d|%.*f", 4, 7, 3, 1, 2, 3.14159), L"   7|1  |3.14"},
      {format(L"%c%C%%", L'\x4E2D', 'A'),
       L"\x4E2D"
       L"A%"},
      {format(L"%.3e %g", 12345.678, 0.5), L"1.235e+04 0.5"},
      {format(L"%n|%y", 1), L"%n|%y"},  // not conversions here: copied as they stand
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::wstring(c.got.GetString()), std::wstring(c.expected));
  CStringW s(L"x");
  s.AppendFormat(L"=%d", 12);
  EXPECT_EQ(s, L"x=12");
}

TEST(CStringWTest, CutsAndSearchesClampAtTheEnds) {
  const CStringW t(L"alpha.beta.gamma");
  EXPECT_EQ(t.Left(-1), L"");
  EXPECT_EQ(t.Left(99), t);
  EXPECT_EQ(t.Mid(6, 4), L"beta");
  // A negative start is raised to 0 without shortening the count, so all five units of "alpha"
  // come back.
  EXPECT_EQ(t.Mid(-3, 5), L"alpha");
  EXPECT_EQ(t.Mid(99), L"");
  EXPECT_EQ(t.Right(5), L"gamma");
  EXPECT_EQ(t.Find(L"beta"), 6);
  // The search starts at index 6, past the dot at 5, and the answer still counts from the start of
  // the string.
  EXPECT_EQ(t.Find(L'.', 6), 10);
  EXPECT_EQ(t.Find(L'.', 99), -1);
  EXPECT_EQ(t.ReverseFind(L'.'), 10);
  EXPECT_EQ(t.Find(static_cast<const wchar_t*>(nullptr)), -1);

  CStringW r(L"aaa");
  EXPECT_EQ(r.Replace(L"aa", L"b"), 1);  // left to right, not overlapping
  EXPECT_EQ(r, L"ba");
  // An empty pattern matches nothing, while a null replacement deletes each match, turning "ba"
  // into "b".
  EXPECT_EQ(r.Replace(L"", L"x"), 0);
  EXPECT_EQ(r.Replace(L"a", nullptr), 1);
  EXPECT_EQ(r, L"b");

  CStringW mixed(L"\x00C9T\x00C9 \x0416");
  EXPECT_EQ(mixed.MakeLower(), L"\x00E9t\x00E9 \x0436");
  EXPECT_EQ(CStringW(L"  x \t").Trim(), L"x");
  EXPECT_EQ(CStringW(L"Abc").CompareNoCase(L"aBC"), 0);

  int at = 0;
  std::vector<std::wstring> tokens;
  // Tokenize moves at forward and sets it to -1 only when no token is left. The check therefore
  // comes before the push, and "gamma", which ends the string, is still collected.
  for (CStringW token = t.Tokenize(L".", at); at != -1; token = t.Tokenize(L".", at))
    tokens.push_back(token.Std());
  EXPECT_EQ(tokens, (std::vector<std::wstring>{L"alpha", L"beta", L"gamma"}));

  CStringW buffer;
  wchar_t* raw = buffer.GetBuffer(8);
  raw[0] = L'o';
  raw[1] = L'k';
  raw[2] = 0;
  // With no argument the length is taken from the terminator, so raw[2] must be written first.
  // After this call raw should no longer be used.
  buffer.ReleaseBuffer();
  EXPECT_EQ(buffer, L"ok");
}

TEST(ModuleTest, ALoadedLibraryIsFoundByItsWindowsName) {
  struct Case {
    const wchar_t* name;
    bool found;
  };
  // Folder, letter case and extension do not matter for the match, and the native lib name finds
  // the same library.
  const Case cases[] = {
      {L"kelhost.dll", true},   {L"KELHOST.DLL", true}, {L"C:\\bin\\kelhost.dll", true},
      {L"libkelhost.so", true}, {L"kelhost", true},     {L"NotLoaded.dll", false},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    HMODULE module = GetModuleHandleW(c.name);
    EXPECT_EQ(module != nullptr, c.found) << std::string(CW2A(c.name, CP_UTF8));
    if (!c.found) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
  }
  HMODULE host = GetModuleHandleW(L"kelhost.dll");
  // The host's calls are C++ functions: their exported names are the mangled ones.
  EXPECT_NE(GetProcAddress(host, "_Z16GetModuleHandleWPKw"), nullptr);
  EXPECT_EQ(GetProcAddress(host, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

TEST(ModuleTest, LibrariesLoadByTheirWindowsPathBesideTheProgram) {
  wchar_t program[1024] = {};
  const DWORD length = GetModuleFileNameW(nullptr, program, 1024);
  ASSERT_GT(length, 0u);
  std::wstring folder(program, length);
  // Keeps the trailing slash, so that file names can be appended directly.
  folder.resize(folder.find_last_of(L'/') + 1);
  std::wstring windowsFolder = folder;
  for (wchar_t& c : windowsFolder)
    if (c == L'/')
      c = L'\\';
  // The host runtime beside the program, already loaded: the same library, one more
  // reference each time.
  HMODULE host = GetModuleHandleW(L"kelhost.dll");
  for (const std::wstring& path :
       {folder + L"kelhost.dll", windowsFolder + L"kelhost.DLL", folder + L"libkelhost.so"}) {
    HMODULE module = LoadLibraryW(path.c_str());
    EXPECT_EQ(module, host) << std::string(CW2A(path.c_str(), CP_UTF8));
    // Gives back the reference LoadLibraryW just took; the host stays loaded because it was loaded
    // before the loop.
    EXPECT_TRUE(FreeLibrary(module));
  }
  struct Failure {
    std::wstring path;
    DWORD error;
  };
  const Failure failures[] = {
      {folder + L"Plugin\\Missing\\Missing.dll", ERROR_MOD_NOT_FOUND},
      {folder, ERROR_MOD_NOT_FOUND},  // a folder names no library
      {L"", ERROR_INVALID_PARAMETER},
  };
  for (const Failure& f : failures) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(f.path.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), f.error);
  }
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
  // The host's handle is live, yet it has no path to give here; the program's own path is asked
  // for with null.
  EXPECT_EQ(GetModuleFileNameW(host, program, 1024), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(ModuleTest, TheProgramPathIsCutToTheBufferAndPathsTellRelativeFromAbsolute) {
  kelhost::SetExecutablePath("/opt/kel/bin/hostmain");
  wchar_t program[64] = {};
  EXPECT_EQ(GetModuleFileNameW(nullptr, program, 64), 21u);
  EXPECT_EQ(std::wstring(program), L"/opt/kel/bin/hostmain");
  SetLastError(0);
  // Five units hold four characters and the terminator. The cut shows in the result equal to the
  // buffer size and in the last error.
  EXPECT_EQ(GetModuleFileNameW(nullptr, program, 5), 5u);
  EXPECT_EQ(std::wstring(program), L"/opt");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  kelhost::SetExecutablePath("");
  EXPECT_NE(GetModuleFileNameW(nullptr, program, 64), 21u);

  struct Case {
    const wchar_t* path;
    BOOL relative;
  };
  // Any drive prefix or leading slash makes a path count as absolute, even c:x.dll, which has no
  // slash after the drive. Empty and null count as relative.
  const Case cases[] = {
      {L"Plugin\\Theme\\Theme.dll", TRUE},
      {L"Theme.dll", TRUE},
      {L"", TRUE},
      {nullptr, TRUE},
      {L"/opt/x.so", FALSE},
      {L"\\\\share\\x.dll", FALSE},
      {L"C:\\x.dll", FALSE},
      {L"c:x.dll", FALSE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathIsRelativeW(c.path), c.relative)
        << (c.path ? std::string(CW2A(c.path, CP_UTF8)) : std::string("null"));
}

TEST(BitmapTest, BitmapsAndHandlesCarryTheirSizeAndName) {
  Gdiplus::Bitmap bitmap(32, 16, L"portrait");
  HBITMAP handle = nullptr;
  ASSERT_EQ(bitmap.GetHBITMAP(Gdiplus::Color(), &handle), Gdiplus::Ok);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(handle, sizeof(info), &info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.bmWidth, 32);
  EXPECT_EQ(info.bmHeight, 16);
  EXPECT_EQ(BitmapHandleName(handle), L"portrait");
  // FromHBITMAP returns a new object that the caller must delete, separate from the handle, which
  // DeleteObject ends below.
  std::unique_ptr<Gdiplus::Bitmap> back(Gdiplus::Bitmap::FromHBITMAP(handle, nullptr));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetWidth(), 32u);
  // The requested area is clipped to the 32 by 16 image: 32 - 30 leaves a width of 2 and 16 - 10 a
  // height of 6. A start past the edge, as with 40 below, gives null.
  std::unique_ptr<Gdiplus::Bitmap> part(bitmap.Clone(30, 10, 10, 10, PixelFormat32bppARGB));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->GetWidth(), 2u);
  EXPECT_EQ(part->GetHeight(), 6u);
  EXPECT_EQ(bitmap.Clone(40, 0, 5, 5, PixelFormat32bppARGB), nullptr);
  EXPECT_TRUE(DeleteObject(handle));
  // A deleted handle is dead: a second delete fails and no bitmap can be made from it.
  EXPECT_FALSE(DeleteObject(handle));
  EXPECT_EQ(Gdiplus::Bitmap::FromHBITMAP(handle, nullptr), nullptr);
  // A constructor cannot return an error, so a zero width shows up in the object's status.
  EXPECT_EQ(Gdiplus::Bitmap(0, 5).GetLastStatus(), Gdiplus::InvalidParameter);
}

}  // namespace
