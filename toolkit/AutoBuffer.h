// CAutoBuffer: an owned, zero-filled block of bytes.
//
// Both fields are public: callers write into `data` after Alloc, read `size` and
// `data`, and may hand the buffer a block of their own made with new[] (free the old
// block first; the buffer owns the new one from then on and frees it with delete[]).
// An empty buffer has `size` 0 and `data` null. Not safe for concurrent use.
#pragma once

#include <cstdint>
#include <string>

class CAutoBuffer {
 public:
  CAutoBuffer();
  virtual ~CAutoBuffer();
  CAutoBuffer(const CAutoBuffer&) = delete;
  CAutoBuffer& operator=(const CAutoBuffer&) = delete;

  // Frees the block; the buffer is empty afterwards.
  void Release();
  // Size 0: frees the block and answers false. The current size with a block present:
  // zero-fills it again (same block). Otherwise a new zero-filled block of `size` bytes;
  // false (and `size` 0) when it cannot be had.
  bool Alloc(uint32_t size);
  // Null `from` frees the block and answers false. Otherwise the buffer becomes a copy
  // of the `count` bytes at `from` (which may lie inside this buffer's own block); false,
  // and an empty buffer, for a count of 0 or when the block cannot be had. Answers
  // whether bytes were copied.
  bool SetData(const void* from, uint32_t count);
  // The buffer becomes its old bytes followed by the `count` bytes at `from` (which may
  // lie inside this buffer's own block). Nothing changes for null `from`, a count of 0,
  // a total above 2^32 - 1 bytes or when the larger block cannot be had.
  void AppendData(const void* from, uint32_t count);
  // `out` becomes the `size` bytes at `data`; empty when there are none.
  void ToString(std::string& out) const;

  uint32_t size;
  uint8_t* data;
};
