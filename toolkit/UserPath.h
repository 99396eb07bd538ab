// The user's data folder and the paths below it that the plug-ins share.
//
// The data folder comes from the registry (HKEY_CURRENT_USER):
//   "SOFTWARE\Vorant\Quillon" "UserPathV5"  this generation's folder;
//   "SOFTWARE\Vorant\Quillon" "UserPath"    the previous generation's folder F, whose
//                                           sibling F + "V5" is this generation's;
//   "SOFTWARE\Vorant\Ombrel"  "UserPathV5"  the older product's folder.
// When none is set, the folder is "<Documents>/Quillon/" ("<Documents>/Ombrel/" for the
// older product), written back as "UserPathV5" when the key exists. Every call reads
// the registry afresh; nothing is cached or created on disk.
//
// Folders end in exactly one "/". Names and accounts that become one path component
// are refused (the answer is empty) when they are empty, "." or "..", or hold "/", "\",
// ":" or a control character. An empty answer also means "no data folder" (the
// Documents folder could not be had). Safe from any thread.
#pragma once

#include <string>

std::wstring GetUserDataPath();
std::wstring GetUserPath();
std::wstring GetUserPathWrapper();
std::wstring GetLegacyUserDataPath();

// Data folder, account (converted from the ANSI code page), "/".
std::wstring GetAccountDataPath(const char* account);
// Data folder, "temp/", name, ".thumb" ("low.thumb", without a dot, when `low`).
std::wstring GetThumbnailPath(const std::wstring& name, bool low = false);

// The first existing file of: account folder + "temp/" + name, data folder + "temp/" +
// name; empty when neither exists. An empty account looks in the data folder only.
std::wstring FindUserTempFile(const wchar_t* name, const char* account);
// The same two places below the older product's data folder.
std::wstring FindLegacyTempFile(const wchar_t* name, const char* account);
// FindUserTempFile, else FindLegacyTempFile.
std::wstring FindTempFile(const wchar_t* name, const char* account);

// Whether a name that came from outside (a file name, an account id) can stand as one
// component of a path: not empty, not "." or "..", and no "/", "\", ":" or control
// character, so it cannot leave the folder it is put in.
bool IsSafePathComponent(const std::wstring& name);

// The string is exactly one folder separator ("/").
bool IsBackslash(const std::wstring& text);
// Appends "V5".
void AppendV5Suffix(std::wstring& text);
