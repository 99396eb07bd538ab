// File and URL helpers of the messaging libraries (the transport's offline fetch and
// the content parsers' chat bodies), of the toolkit's file-utility family and kept
// beside it so that both libraries reach them without reaching into one another;
// compiled into every library that needs them (static library kel_transport_util).
//
// Paths are wide native paths ("/" separates folders). Failures are reported by the
// answer alone; nothing is logged. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

// True for A-Z, a-z, 0-9 and ! ' ( ) * - . _ ("~" is not among them).
bool IsUrlSafeChar(unsigned char c);

// The UTF-8 form of `text` with URL-safe bytes kept, white space (space, \t, \n,
// \v, \f, \r) dropped and every other byte written as "%" and two upper-case hex
// digits. A null text gives the empty string.
std::wstring UrlEncodeDropSpace(const wchar_t* text);

// The user's temporary folder: data folder + "temp/". Names given to the two
// functions below become one file name in that folder; a name that is empty, "."
// or "..", or holds "/", "\", ":" or a control character is refused (false, or
// an empty path), as is everything while there is no data folder.

// True when temp folder + name + suffix is an existing entry that is not a folder.
bool TempFileExists(const std::wstring& name, const std::wstring& suffix);
// Temp folder + base + the extension of `source` (its part from the last "." on,
// or the whole source when it has none).
std::wstring TempPathWithExtension(const std::wstring& source, const std::wstring& base);

// Replaces the file at `path` with the `size` bytes: they are written to a new file
// beside it, which is then renamed over it, so the old file stays whole unless the
// new one is complete. Size 0 gives an empty file. False (nothing changed) for a
// null path, a negative size, null data with a positive size, or a failed write.
bool WriteBinaryFile(const wchar_t* path, const char* data, int size);

// Reads the whole file into `out`. False, `out` unchanged, for a missing path, a
// folder, a read error or a file larger than 1 GiB; a file that shrinks while it
// is read gives what was there.
bool ReadFileToString(const wchar_t* path, std::string& out);

// For a file: its size into *size, true. For a folder: *size = GetDirectorySize
// and the answer false (callers use the size). False, *size untouched, otherwise.
bool GetPathSize(const wchar_t* path, uint64_t* size);

// The sum of the sizes of all files below the folder, recursively. Symbolic links
// to folders are not followed (each file is counted once, and a link loop ends);
// a folder that cannot be listed counts 0.
uint64_t GetDirectorySize(const wchar_t* folder);
