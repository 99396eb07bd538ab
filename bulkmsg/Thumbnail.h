// Thumbnails of pictures being sent: a JPEG of at most 120 x 120 written beside the
// picture's other files, and the centre cut that keeps a long picture readable.
//
// Free functions, safe from any thread (the worker, queue 2, calls them while a send
// job's uploads come back); two calls for one target leave one whole thumbnail.
#pragma once

#include <string>

#include "win32/GdiPlus.h"

// Writes the thumbnail of the picture `source` to `target` (wide native paths). True
// when the target exists afterwards: an existing target is kept as it is and answers
// true at once. Pictures of at most 120 x 120 are written as they are; others are
// scaled so that their longer side is 120; one whose longer side is more than three
// times its shorter is first cut to the 3:1 strip at its centre. The JPEG is written to
// a new file in the target's folder and renamed to the target only while no target
// exists, so no partial or replaced target is ever seen. False, with no file left,
// when the picture cannot be read or the thumbnail cannot be written. Never throws.
bool MakeThumbnail(const std::wstring& source, const std::wstring& target);

// A new 32-bit ARGB bitmap of width x height holding the part of `bitmap` at (x, y)
// (drawn with a texture brush of that part). Owned by the caller (delete); null when
// `bitmap` is null or failed, the size is not positive or the part is not inside it.
Gdiplus::Bitmap* CropBitmap(Gdiplus::Bitmap* bitmap, int x, int y, int width, int height);
