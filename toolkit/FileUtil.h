// File utilities: folders with their parents, deletion, existence, UTF-8 detection and
// whole text files in one of four encodings.
//
// Paths are wide native paths; "/" separates folders. Failures are reported by the
// answer alone; nothing is logged or shown. Safe from any thread (two threads writing
// one file leave one of the two whole texts).
//
// Text file modes:
//   mode | reading                                              | writing
//   0    | by the first byte: 0xEF as 2, 0xFF or 0xFE as 1, else 3 | refused
//   1    | UTF-16LE, a leading FF FE skipped                      | FF FE, then UTF-16LE
//   2    | UTF-8, a leading EF BB BF skipped                      | EF BB BF, then UTF-8 (*)
//   3    | UTF-8 when IsUtf8Text, else the ANSI code page         | ANSI code page, no mark
// (*) no mark when the UTF-8 form is under 3 bytes or begins with the byte 0xEF.
#pragma once

#include <cstdint>
#include <string>

#include "win32/WinTypes.h"

// Files larger than this are not read (ReadTextFile answers
// HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)).
constexpr int64_t kMaxTextFileSize = int64_t{1} << 30;

// Creates the folder and every missing parent (the root is never created). True when
// the folder exists afterwards; false when something else (a file) has its name.
bool CreateDirectoryRecursive(const wchar_t* path);

// Deletes a file, or a folder with everything below it, permanently and silently.
// Refused (false, nothing touched): null, 260 or more UTF-16 units, wildcards ("*", "?"),
// relative paths, roots (only separators) and paths with a ".." part. False for a
// missing path.
bool DeletePath(const wchar_t* path);

// True when the path exists and is not a folder.
bool FileExists(const wchar_t* path);

// A path for a new file in the folder of `path` that no other writer picks, of the shape
// WriteTextFile's new files have ("<folder>/.~<16 lowercase hex digits>.tmp"), so a
// later write in that folder removes one that a killed writer left. Nothing is created.
std::wstring SiblingTempPath(const std::wstring& path);

// True when the bytes are well-formed by lead-byte counting and hold at least one byte
// with the top bit set. Lead bytes are not examined further (overlong forms, surrogates
// and 0xF8..0xFF leads pass when enough continuation bytes follow).
bool IsUtf8Text(const char* data, int size);

// Reads the whole file's bytes. Answers 0 (an empty file gives no bytes);
// E_INVALIDARG for a null path; otherwise the answers of ReadTextFile below. `out` is
// changed only when the answer is 0.
int ReadFileBytes(const wchar_t* path, std::string& out);

// Reads the whole file and decodes it by `mode`; the text ends at its first zero
// character. Answers 0 (an empty file gives an empty text); 1 for a mode other than
// 0 to 3 (nothing is read); HRESULT_FROM_WIN32 of the system error when the file cannot
// be opened or read (0x80070002 for a missing file); 0x80070026 when fewer bytes than its
// size could be read; HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) above kMaxTextFileSize.
// `out` is changed only when the answer is 0.
int ReadTextFile(const wchar_t* path, std::wstring& out, int mode);

// Writes `text` by `mode` (1 to 3) and replaces the file in one step: the bytes go to a
// new file beside it (".~<16 hex digits>.tmp"), which is then renamed over it, so the old
// file stays whole until the new one is complete. The file keeps its permissions; a new
// file is private to its owner (0600). A symbolic link stays a link and the file it leads
// to is replaced; a link that leads nowhere, or to another file system, is refused (false,
// nothing changed). A mode outside 1 to 3 answers false before anything is touched. Each
// write also removes, from the same folder, new files of that exact name shape left by
// writers that were killed mid-write (ones not written to for an hour). Answers whether
// the file now holds the text.
bool WriteTextFile(const wchar_t* path, const std::wstring& text, int mode);
