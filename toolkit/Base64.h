// Base64 with the standard alphabet (A-Z, a-z, 0-9, "+", "/").
//
// Encoding writes "=" padding and breaks the text into lines of 76 characters
// joined by CR LF, unless the flags below say otherwise. Decoding is lenient:
// every character outside the alphabet ("=", CR, LF, blanks, any other byte) is
// skipped, and a zero byte where a new group of four would begin ends the text.
// Failures are reported by the answer only. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "win32/AtlStr.h"

class CAutoBuffer;

enum Base64Flags {
  kBase64NoPadding = 1,    // leave out the "=" padding
  kBase64NoLineBreaks = 2  // one line, no CR LF
};

// The output size Base64Encode demands for n input bytes; never smaller than the
// encoded text. Throws std::length_error for n below 0 or of 2^29 and more.
int Base64EncodedLength(int n, int flags);

// Writes the text (no terminator) into out, whose capacity is *outSize, and sets
// *outSize to its length. False when a pointer is null, n is out of range or
// *outSize is below Base64EncodedLength(n, flags).
bool Base64Encode(const uint8_t* data, int n, char* out, int* outSize, int flags);

// Decodes `size` characters into out, whose capacity in bytes is *outSize on entry;
// on return *outSize is the number of bytes the whole text decodes to. False when
// text or outSize is null or when the bytes do not fit (what fits is written). A null
// out only measures, and answers false.
bool Base64Decode(const char* text, int size, char* out, int* outSize);

// The encoded text; empty when encoding fails.
std::string Base64EncodeToString(const uint8_t* data, int n, int flags);

// The decoded bytes replace out's block. False, with out untouched, for an empty
// text; false, with out emptied, when the text decodes to no bytes at all or the
// block cannot be had.
bool Base64DecodeToBuffer(const std::string& text, CAutoBuffer& out);

// The encoded text as a wide string: standard alphabet, "=" padding, one line. Empty
// for null data or a size below 1.
CStringW Base64EncodeToCString(const unsigned char* data, int size);
