// GIF through giflib, record by record, up to the first frame only: a frame's size is
// checked against the logical screen before its rows are read, and no later frame is
// looked at.
//
// The first frame is drawn on a transparent canvas of the logical screen; its pixels of
// the transparent index, or of an index the colour table does not hold, stay
// transparent. When the screen has a background index other than 0, the canvas outside
// the frame takes that colour.
#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "PictureFormats.h"

namespace kel::win32::picture {

namespace {

struct GifSource {
  const uint8_t* bytes;
  size_t size;
  size_t at;
};

int Read(GifFileType* gif, GifByteType* data, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (length <= 0)
    return 0;
  size_t count = size_t(length);
  if (count > source->size - source->at)
    count = source->size - source->at;
  std::memcpy(data, source->bytes + source->at, count);
  source->at += count;
  return int(count);
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Skips the rest of an extension's sub-blocks.
bool SkipExtension(GifFileType* gif, GifByteType* block) {
  while (block) {
    if (DGifGetExtensionNext(gif, &block) != GIF_OK)
      return false;
  }
  return true;
}

}  // namespace

PictureStatus DecodeGif(const uint8_t* bytes,
                        size_t size,
                        const PictureHeader& header,
                        DecodedPicture* out) {
  GifSource source{bytes, size, 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&source, Read, &error));
  if (!gif || uint32_t(gif->SWidth) != header.width || uint32_t(gif->SHeight) != header.height)
    return PictureStatus::kBroken;
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK)
      return PictureStatus::kBroken;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK)
        return PictureStatus::kBroken;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
          transparent = control.TransparentColor;
      }
      if (!SkipExtension(gif.get(), block))
        return PictureStatus::kBroken;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE)
      return PictureStatus::kBroken;  // the end, or anything else, before any frame
    break;
  }
  if (DGifGetImageDesc(gif.get()) != GIF_OK)
    return PictureStatus::kBroken;
  const GifImageDesc& frame = gif->Image;
  if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0 ||
      uint32_t(frame.Left) + uint32_t(frame.Width) > header.width ||
      uint32_t(frame.Top) + uint32_t(frame.Height) > header.height)
    return PictureStatus::kBroken;
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colours || !colours->Colors || colours->ColorCount <= 0)
    return PictureStatus::kBroken;

  PictureMemory pixels(AllocatePixels(header, true));
  PictureMemory line(static_cast<uint8_t*>(std::malloc(size_t(frame.Width))));
  if (!pixels || !line)
    return PictureStatus::kBroken;
  const size_t stride = size_t(header.width) * 4;
  if (gif->SBackGroundColor > 0) {
    uint8_t background[4] = {0, 0, 0, 255};
    const ColorMapObject* global = gif->SColorMap;
    if (global && global->Colors && gif->SBackGroundColor < global->ColorCount) {
      const GifColorType& c = global->Colors[gif->SBackGroundColor];
      background[0] = c.Red;
      background[1] = c.Green;
      background[2] = c.Blue;
    }
    for (uint32_t y = 0; y < header.height; ++y)
      for (uint32_t x = 0; x < header.width; ++x) {
        const bool inFrame = y >= uint32_t(frame.Top) && y < uint32_t(frame.Top + frame.Height) &&
                             x >= uint32_t(frame.Left) && x < uint32_t(frame.Left + frame.Width);
        if (!inFrame)
          std::memcpy(pixels.get() + y * stride + x * 4, background, 4);
      }
  }
  // Interlaced rows come in four passes: every 8th row from 0, every 8th from 4, every
  // 4th from 2, every 2nd from 1.
  static const int kStart[] = {0, 4, 2, 1};
  static const int kStep[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = frame.Interlace ? kStart[pass] : 0;
    const int step = frame.Interlace ? kStep[pass] : 1;
    for (int row = start; row < frame.Height; row += step) {
      if (DGifGetLine(gif.get(), line.get(), frame.Width) != GIF_OK)
        return PictureStatus::kBroken;
      uint8_t* target = pixels.get() + size_t(frame.Top + row) * stride + size_t(frame.Left) * 4;
      for (int x = 0; x < frame.Width; ++x, target += 4) {
        const int index = line.get()[x];
        if (index == transparent || index >= colours->ColorCount)
          continue;
        const GifColorType& c = colours->Colors[index];
        target[0] = c.Red;
        target[1] = c.Green;
        target[2] = c.Blue;
        target[3] = 255;
      }
    }
  }
  out->width = header.width;
  out->height = header.height;
  out->rgba = std::move(pixels);
  return PictureStatus::kOk;
}

}  // namespace kel::win32::picture
