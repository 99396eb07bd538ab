// CGzipCodec: a gzip-style frame over zlib's raw deflate.
//
// Frame written by Compress for n input bytes:
//   1F 8B 08 00 | time (seconds since 1970, low 32 bits, LE) | 04 | 00 |
//   raw deflate data ending in a sync flush (00 00 FF FF), no final block |
//   00 00 00 00 (checksum field, always zero) | n mod 2^32 (LE)
// It is not a complete gzip file: only this codec reads it back. Decompress skips the
// 10-byte header and ignores the 8-byte trailer.
//
// Each Compress and Decompress starts a fresh stream, so one object can serve many
// frames; the raw Deflate and Inflate steps continue the stream they find. An object
// is used by one thread at a time; objects share nothing.
//
// Inflating is capped: one Decompress or Inflate call produces at most `limit` bytes
// (by default kMaxInflatedSize, the largest text file the toolkit reads). Data that
// inflates to more is a failure, never a cut result, so a small hostile frame cannot
// exhaust memory.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/FileUtil.h"

class CGzipCodec {
 public:
  // zlib's parameters; the plug-ins' packed text uses (-1, -15, 9, 0, 8). No zlib call
  // is made here.
  CGzipCodec(int level, int windowBits, int memLevel, int strategy, int method);
  virtual ~CGzipCodec();
  CGzipCodec(const CGzipCodec&) = delete;
  CGzipCodec& operator=(const CGzipCodec&) = delete;

  // out becomes the frame of the n bytes at data. False when deflating fails (out then
  // holds the header and whatever was deflated, without trailer).
  bool Compress(const void* data, int n, std::string& out);
  bool CompressString(const std::string& in, std::string& out);
  static constexpr size_t kMaxInflatedSize = static_cast<size_t>(kMaxTextFileSize);

  // out becomes the inflated data of the frame. False for a frame under 18 bytes, for
  // an empty deflate part and for data zlib rejects (out then holds what inflated
  // before the fault); false with out emptied for data that inflates to more than
  // `limit` bytes.
  bool Decompress(const std::string& in, std::string& out, size_t limit = kMaxInflatedSize);

  // The raw steps, appending to out. Deflate of fewer than 1 byte appends nothing and
  // answers true; Inflate of fewer than 1 byte answers false. Inflate of data that
  // gives more than `limit` bytes appends nothing and answers false.
  bool Deflate(const void* data, int n, std::string& out);
  bool Inflate(const void* data, int n, std::string& out, size_t limit = kMaxInflatedSize);

  // The frame's fixed parts.
  static const int kHeaderSize = 10;
  static const int kTrailerSize = 8;

 private:
  // Inflate with room for about `expected` bytes made ahead (a hint, not trusted).
  bool InflateSized(const void* data, int n, std::string& out, size_t limit, size_t expected);

  z_stream inflateStream;
  z_stream deflateStream;
  bool deflateReady = false;
  bool inflateReady = false;
  int32_t level;
  int32_t method;
  int32_t windowBits;
  int32_t memLevel;
  int32_t strategy;
};
