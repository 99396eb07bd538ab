// Picture files for tests of the GDI+ images and of what is built on them: encoded
// bytes made with stb, headers that announce a size without any picture data, and JPEG
// bytes with segments taken out or changed. Tests only; header-only (link libstb).
#pragma once

#include <stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kel::win32::testing {

// Straight RGBA pixels, row by row.
struct TestPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  TestPicture(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
  uint8_t* At(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    uint8_t* p = At(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
  }
};

inline void AppendEncoded(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

inline std::string EncodePng(const TestPicture& p) {
  std::string bytes;
  stbi_write_png_to_func(AppendEncoded, &bytes, p.width, p.height, 4, p.rgba.data(), p.width * 4);
  return bytes;
}

inline std::string EncodeJpeg(const TestPicture& p, int quality) {
  std::string bytes;
  stbi_write_jpg_to_func(AppendEncoded, &bytes, p.width, p.height, 4, p.rgba.data(), quality);
  return bytes;
}

inline std::string EncodeBmp(const TestPicture& p) {
  std::string bytes;
  stbi_write_bmp_to_func(AppendEncoded, &bytes, p.width, p.height, 4, p.rgba.data());
  return bytes;
}

inline std::string EncodeTga(const TestPicture& p) {
  std::string bytes;
  stbi_write_tga_to_func(AppendEncoded, &bytes, p.width, p.height, 4, p.rgba.data());
  return bytes;
}

// A PNG signature and header announcing a size (8-bit RGBA), with no picture data.
inline std::string PngHeader(uint32_t width, uint32_t height) {
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(char(v >> shift));
  bytes.append("\x08\x06\0\0\0\0\0\0\0", 9);  // depth, colour type, methods, then a CRC
  return bytes;
}

// A 1 x 1 GIF whose one pixel is palette entry 0, red.
inline std::string RedGif() {
  return std::string(
      "GIF89a\x01\0\x01\0\x80\0\0\xff\0\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35);
}

// The offset of the first marker segment of the kind in JPEG bytes (walking the segments
// from the start), or npos; the start of scan's segment ends the walk.
inline size_t JpegSegmentAt(const std::string& jpeg, uint8_t marker) {
  size_t at = 2;
  while (at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF) {
    const uint8_t kind = uint8_t(jpeg[at + 1]);
    if (kind == marker)
      return at;
    if (kind == 0xDA)
      break;
    at += 2 + (size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]));
  }
  return std::string::npos;
}

// The JPEG bytes without their marker segments of the kind before the scan (0xC4 the
// tables of codes, 0xDB the quantisation tables).
inline std::string WithoutJpegSegments(std::string jpeg, uint8_t marker) {
  for (size_t at; (at = JpegSegmentAt(jpeg, marker)) != std::string::npos;)
    jpeg.erase(at, 2 + (size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3])));
  return jpeg;
}

// The JPEG bytes with the frame header's size replaced.
inline std::string WithJpegSize(std::string jpeg, uint16_t width, uint16_t height) {
  for (uint8_t frame : {0xC0, 0xC1, 0xC2}) {
    const size_t at = JpegSegmentAt(jpeg, frame);
    if (at == std::string::npos)
      continue;
    jpeg[at + 5] = char(height >> 8);
    jpeg[at + 6] = char(height);
    jpeg[at + 7] = char(width >> 8);
    jpeg[at + 8] = char(width);
  }
  return jpeg;
}

}  // namespace kel::win32::testing
