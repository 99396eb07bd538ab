// Small routines of the file transfer: the JPEG thumbnail that travels, Base64-encoded,
// in the notice of an offline picture; the short size text of the no-space failure
// message.
//
// Pictures are decoded from the file's bytes (PNG, JPEG, GIF's first frame, BMP) by the
// host's picture decoder (win32/PictureDecoder.h); the file is read whole first, so a
// file over kMaxPictureFileBytes or a picture over kMaxPicturePixels is refused before
// pixel memory is taken, and a picture cut short or corrupt is refused whole. Every
// failure gives an empty answer. Safe from any thread; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t kMaxPictureFileBytes = uint64_t{64} << 20;
constexpr uint64_t kMaxPicturePixels = 50000000;
// The longest side of a thumbnail and its JPEG quality.
constexpr int kThumbnailSide = 128;
constexpr int kThumbnailQuality = 50;

struct ThumbnailSize {
  int width = 0;
  int height = 0;
};

// The thumbnail size of a w x h picture: pictures with a side over 128 shrink, in
// single precision, so that their longer side is 128 (the shorter truncated, at least
// 1); smaller pictures keep their size.
ThumbnailSize GetThumbnailSize(int width, int height);

// The whole file, read in chunks of 51200 bytes; false (out emptied) when it cannot be
// opened, is no regular file or is larger than kMaxPictureFileBytes.
bool LoadFileToStream(const std::wstring& path, std::vector<uint8_t>* bytes);

// A picture as 8-bit R, G, B, A rows.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Decodes picture bytes; false for bytes that are no picture, a side of 0 or a picture
// over kMaxPicturePixels.
bool DecodePicture(const uint8_t* data, size_t size, Picture* picture);

// The picture scaled to the size by nearest neighbour, sampling each target pixel's
// centre (the half-pixel offset), drawn over opaque white. Sizes below 1 give an empty
// picture.
Picture DrawOnWhite(const Picture& source, int width, int height);

// The picture as a JPEG of the quality (1 to 100; -1 the encoder's default, 90); false
// for an empty picture.
bool SaveImageToBuffer(const Picture& picture, std::vector<uint8_t>* buffer, int quality);

// The Base64 text (one line) of a JPEG thumbnail of the picture bytes; empty on failure.
std::wstring MakeJpegThumbnailFromBytes(const uint8_t* data, size_t size);
// The same for the picture file at the path.
std::wstring MakeJpegThumbnail(const std::wstring& path);

// 1023 -> "1023B", 1536 -> "2KB", 1048576 -> "1.0MB", 1073741824 -> "1.00GB".
std::wstring FormatSizeText(uint64_t bytes);
