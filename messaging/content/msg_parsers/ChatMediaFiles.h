// The files the chat bodies keep in the user's temporary folder (data folder +
// "temp/"): cached thumbnails "<id>.thumb", GIF markers "<id>.gif" and compressed
// copies "<md5>.jpg" of pictures being sent.
//
// Names come from message bodies, so every name must pass the name rule (not empty,
// not "." or "..", no "/", "\", ":" or control character): a refused name is treated
// as a missing file and nothing outside the temporary folder is ever read or written.
// Safe from any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace rcs::msg {

// A thumbnail travels inline with a picture only up to this many bytes.
constexpr uint64_t kMaxInlineThumbnail = 10240;

// Temp folder + name + suffix for a UTF-8 name; empty when the name is refused or
// there is no data folder.
std::wstring ChatTempPath(const std::string& name, const wchar_t* suffix);

// The cached thumbnail of `name`: its path, GetThumbnailPath's ".thumb" form (empty
// when refused).
std::wstring ChatThumbnailPath(const std::string& name);

// True when temp folder + name + suffix is an existing file (not a folder).
bool ChatTempFileExists(const std::string& name, const wchar_t* suffix);

// The pixel size of a picture file (JPEG, PNG, GIF, BMP, whatever its extension);
// false, *width and *height unchanged, when it is missing or cannot be read.
bool PictureSize(const std::wstring& path, int32_t* width, int32_t* height);

// Writes the thumbnail cache file of `name` unless it exists: the bytes go to a new
// file beside it, which is moved into place only when the target is still missing, so
// readers see either no file or the whole of one, and the first complete file stays.
// False when the name is refused, the file exists already or the write fails.
bool StoreThumbnailOnce(const std::string& name, const char* bytes, size_t count);

}  // namespace rcs::msg
