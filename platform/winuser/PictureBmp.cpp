// BMP, read here: the format is simple enough to read with every offset and size
// checked against the bytes, which a general decoder library would not do better.
//
// Read: the information headers of 12 (OS/2), 40, 56, 108 and 124 bytes; 1, 4 and 8 bits
// per pixel through the colour table, 16 and 32 bits uncompressed (5-5-5, or BGRA) or
// through contiguous bit-field masks, and 24 bits. Compressed kinds (run-length, JPEG,
// PNG inside) are not read. A 32-bit picture without masks whose alpha bytes are all 0
// is opaque (those bytes were never meant as alpha). A colour index beyond the table
// gives black. The rows must all be there.
#include <cstring>

#include "PictureFormats.h"

namespace kel::win32::picture {

namespace {

constexpr uint32_t kFileHeaderSize = 14;

uint32_t Little16(const uint8_t* p) {
  return uint32_t(p[1]) << 8 | p[0];
}
uint32_t Little32(const uint8_t* p) {
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// One channel of a bit-field mask: where it starts and how many bits it has (at most 8
// are used: the highest).
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // False for a mask whose bits are not contiguous.
  bool Set(uint32_t value) {
    mask = value;
    shift = 0;
    bits = 0;
    if (!value)
      return true;
    while (!((value >> shift) & 1))
      ++shift;
    const uint32_t field = value >> shift;
    while (bits < 32 && ((field >> bits) & 1))
      ++bits;
    return bits == 32 || (field >> bits) == 0;
  }

  // The channel's value scaled to 8 bits by repeating its bits.
  uint8_t Of(uint32_t pixel) const {
    uint32_t value = (pixel & mask) >> shift;
    int width = bits;
    if (width == 0)
      return 0;
    if (width > 8) {
      value >>= width - 8;
      width = 8;
    }
    uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += width)
      out |=
          8 - filled - width >= 0 ? value << (8 - filled - width) : value >> (filled + width - 8);
    return uint8_t(out);
  }
};

}  // namespace

PictureStatus DecodeBmp(const uint8_t* bytes,
                        size_t size,
                        const PictureHeader& header,
                        DecodedPicture* out) {
  if (size < kFileHeaderSize + 4)
    return PictureStatus::kBroken;
  const uint32_t dataOffset = Little32(bytes + 10);
  const uint32_t infoSize = Little32(bytes + 14);
  if (infoSize != 12 && infoSize != 40 && infoSize != 56 && infoSize != 108 && infoSize != 124)
    return PictureStatus::kBroken;
  if (size < kFileHeaderSize + infoSize)
    return PictureStatus::kBroken;
  const uint8_t* info = bytes + kFileHeaderSize;
  const bool core = infoSize == 12;
  const uint32_t planes = Little16(info + (core ? 8 : 12));
  const uint32_t depth = Little16(info + (core ? 10 : 14));
  const uint32_t compression = core ? 0 : Little32(info + 16);
  const bool topDown = !core && int32_t(Little32(info + 8)) < 0;
  if (planes != 1)
    return PictureStatus::kBroken;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    return PictureStatus::kBroken;
  // 0: none; 3: bit fields (16 and 32 bits only).
  if (compression != 0 && !(compression == 3 && (depth == 16 || depth == 32)))
    return PictureStatus::kBroken;

  // Where the colour table or the masks after a 40-byte header begin.
  size_t after = kFileHeaderSize + infoSize;
  Channel red, green, blue, alpha;
  bool zeroAlphaIsOpaque = false;
  if (compression == 3) {
    uint32_t masks[4] = {0, 0, 0, 0};
    if (infoSize == 40) {
      if (size < after + 12)
        return PictureStatus::kBroken;
      for (int i = 0; i < 3; ++i)
        masks[i] = Little32(bytes + after + size_t(i) * 4);
      after += 12;
    } else {
      for (int i = 0; i < 4; ++i)
        masks[i] = Little32(info + 40 + size_t(i) * 4);
    }
    if (!masks[0] || !masks[1] || !masks[2] || !red.Set(masks[0]) || !green.Set(masks[1]) ||
        !blue.Set(masks[2]) || !alpha.Set(masks[3]))
      return PictureStatus::kBroken;
  } else if (depth == 16) {
    red.Set(0x7C00);
    green.Set(0x03E0);
    blue.Set(0x001F);
  } else if (depth == 32) {
    red.Set(0x00FF0000);
    green.Set(0x0000FF00);
    blue.Set(0x000000FF);
    alpha.Set(0xFF000000);
    zeroAlphaIsOpaque = true;
  }

  // The colour table: as many entries as the header says (all the depth allows when it
  // says 0), at most what fits before the pixels.
  uint8_t table[256][4];
  uint32_t entries = 0;
  if (depth <= 8) {
    const size_t entrySize = core ? 3 : 4;
    uint32_t wanted = core ? 0 : Little32(info + 32);
    if (wanted == 0 || wanted > (1u << depth))
      wanted = 1u << depth;
    const size_t room = dataOffset > after ? (size_t(dataOffset) - after) / entrySize : 0;
    entries = uint32_t(room < wanted ? room : wanted);
    if (entries == 0 || after + entries * entrySize > size)
      return PictureStatus::kBroken;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = bytes + after + i * entrySize;
      table[i][0] = e[2];
      table[i][1] = e[1];
      table[i][2] = e[0];
      table[i][3] = 255;
    }
    after += entries * entrySize;
  }

  const uint64_t rowBits = uint64_t(header.width) * depth;
  const size_t stride = size_t((rowBits + 31) / 32 * 4);
  if (dataOffset < after || dataOffset > size || (size - dataOffset) / stride < header.height)
    return PictureStatus::kBroken;

  PictureMemory pixels(AllocatePixels(header, false));
  if (!pixels)
    return PictureStatus::kBroken;
  uint32_t alphaSeen = 0;
  for (uint32_t row = 0; row < header.height; ++row) {
    const uint8_t* from = bytes + dataOffset + size_t(row) * stride;
    const uint32_t y = topDown ? row : header.height - 1 - row;
    uint8_t* to = pixels.get() + size_t(y) * size_t(header.width) * 4;
    for (uint32_t x = 0; x < header.width; ++x, to += 4) {
      if (depth <= 8) {
        const uint32_t perByte = 8 / depth;
        const uint32_t shift = 8 - depth - (x % perByte) * depth;
        const uint32_t index = (from[x / perByte] >> shift) & ((1u << depth) - 1);
        if (index < entries) {
          std::memcpy(to, table[index], 4);
        } else {
          to[0] = to[1] = to[2] = 0;
          to[3] = 255;
        }
        continue;
      }
      if (depth == 24) {
        const uint8_t* p = from + size_t(x) * 3;
        to[0] = p[2];
        to[1] = p[1];
        to[2] = p[0];
        to[3] = 255;
        continue;
      }
      const uint32_t value =
          depth == 16 ? Little16(from + size_t(x) * 2) : Little32(from + size_t(x) * 4);
      to[0] = red.Of(value);
      to[1] = green.Of(value);
      to[2] = blue.Of(value);
      to[3] = alpha.mask ? alpha.Of(value) : 255;
      alphaSeen |= to[3];
    }
  }
  if (zeroAlphaIsOpaque && alphaSeen == 0)
    for (size_t i = 0, n = size_t(header.width) * header.height; i < n; ++i)
      pixels.get()[i * 4 + 3] = 255;
  out->width = header.width;
  out->height = header.height;
  out->rgba = std::move(pixels);
  return PictureStatus::kOk;
}

}  // namespace kel::win32::picture
