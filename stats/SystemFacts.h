// Facts about the machine and the installation that the statistics thread sends:
// the operating-system name, the release channel, and the program folder the channel
// file is read from.
//
// Threads: called on the statistics thread when it sets up a user or collects the
// client facts; each call reads afresh, keeps nothing and is safe from any thread.
// Answers are the caller's copies.
#pragma once

#include <string>

// The name of the operating system, from NTDLL's RtlGetVersion (win32/WinVersion.h):
// "Windows_2000" (5.0), "Windows_XP" (5.1), "Windows_2003" (5.2), "Windows_Vista" (6.0),
// "Windows_7" (6.1), "Windows_8" (6.2), "Windows_8.1" (6.3), "Windows_10" (10.x),
// "OS_Feather" (6.4 and above, 7, 8, 9, 11 and above), else "Unknown" (the module, the
// function or the call failed, a major below 5, 5 with a minor above 2).
std::string GetOsName();

// The name the table of GetOsName gives a major and minor version.
std::string OsNameForVersion(unsigned major, unsigned minor);

// The release channel (UTF-8): the text of the element "Tag" inside "OemSetting"
// inside the top element (whatever its name) of the file "oem.config" in the program
// folder. Empty when the file cannot be read or is not well-formed XML, or an element
// is missing.
std::string GetReleaseChannel();

// The release channel read from the given document (the reading of GetReleaseChannel).
std::string ReadReleaseChannel(const std::wstring& configPath);

// The folder of the running program's executable (GetModuleFileNameW, at most 260
// characters), ending in its separator: the path cut after its last "/" or "\"; empty
// when the path cannot be had or holds no separator.
std::wstring GetModuleDirectory();
