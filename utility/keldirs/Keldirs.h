// Keldirs: path and file helpers the host program calls, exported in namespace kel::path.
//
// Paths are native (folders separated by "/"); wide texts hold UTF-16 units (DESIGN.md).
// Results are returned by value or written into the caller's buffer, which the caller owns;
// nothing is kept between calls. No function throws: every failure is answered with an empty
// text, false or 0. Every function is safe from any thread.
//
// Normalising a path makes it absolute (against the current folder) and puts the long-path
// prefix "\\?\" (the Windows marker of a long path) in front of a result longer than 239
// units. Kel_SortOut hands that text to the caller; the folder creation reads past the
// prefix, which names nothing on this system.
#pragma once

#include <string>
#include <vector>

#if defined(KELDIRS_BUILD)
#define KELDIRS_API __attribute__((visibility("default")))
#else
#define KELDIRS_API
#endif

namespace kel::path {

// Copies GetCurProcessnDirW() with its terminating zero into `buffer` (`count` units);
// false, the buffer untouched, when the buffer is null, the folder is empty or count is not
// larger than its length.
KELDIRS_API bool C_GetCurProcessnDirW(wchar_t* buffer, unsigned int count);
// The same for GetCurProcessnPathW().
KELDIRS_API bool C_GetCurProcessnPathW(wchar_t* buffer, unsigned int count);
// Normalises `path` and creates it with every missing parent; true when the folder exists
// afterwards (an existing folder gives true; a file of that name, false). `reserved` is
// ignored.
KELDIRS_API bool Kel_EnsureDirectory(const wchar_t* path, const wchar_t* reserved);
// True when `path` (relative to the current folder unless absolute) names an existing
// folder whose entries can be listed. False for null or empty, a file, or a missing path.
KELDIRS_API bool Kel_IsFolder(const wchar_t* path);
// Normalises `path` (read up to its zero) into `out` without a terminating zero and
// answers its length, or 0: for a null or empty path, pathLength 0, a null `out`,
// outCount 0, a failed normalisation, or a result not shorter than outCount.
KELDIRS_API unsigned int Kel_SortOut(const wchar_t* path,
                                     unsigned int pathLength,
                                     wchar_t* out,
                                     unsigned int outCount);
// The product version of `file` as {major, minor, build, revision}; false, `version` left
// as it was, when the file holds no version information.
KELDIRS_API bool GetBinaryVersion(std::wstring& file, std::vector<int>& version);
// Folder of the running program, without a trailing separator; empty when unknown.
KELDIRS_API std::string GetCurProcessnDirA();
KELDIRS_API std::wstring GetCurProcessnDirW();
// Full path of the running program's executable; empty when unknown.
KELDIRS_API std::string GetCurProcessnPathA();
KELDIRS_API std::wstring GetCurProcessnPathW();
// Extension of the last path element, dot included ("" when it has none).
KELDIRS_API std::wstring SplitExt(const std::wstring& path);
// True when the file can be opened for reading (a folder cannot).
KELDIRS_API bool is_file(const wchar_t* path);

}  // namespace kel::path
