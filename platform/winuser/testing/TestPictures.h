// Picture files for tests of the GDI+ images and of what is built on them: encoded
// bytes made with stb, and headers that announce a size without any picture data.
// Tests only; header-only (link libstb).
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

}  // namespace kel::win32::testing
