// Packed text files: the plug-ins' compressed cache and list files.
//
// A packed text is the marker U+0001 followed by the Base64 (standard alphabet, "="
// padding, no line breaks) of the gzip-style frame (CGzipCodec with level -1, window
// bits -15, memory level 9, strategy 0, method 8) of the text's UTF-8 bytes. The file
// holds it as UTF-8 with EF BB BF in front, so it starts with EF BB BF 01.
//
// Readers accept plain files as well: a text without the marker is taken as it stands.
// A packed text that is cut short or corrupted reads as a failure (an empty text, which
// callers treat as "no cache"), never as a shorter text. Packing is compression, not
// protection. Safe from any thread (no shared state).
#pragma once

#include <string>

// The marker that starts a packed text.
constexpr wchar_t kPackedTextMarker = L'\x0001';

// The packed form of text (marker included); empty when packing fails.
std::wstring PackText(const std::wstring& text);
// Unpacks a packed text (marker included). False, with out emptied, when the text has
// no marker, its Base64 or frame does not decode, or the frame's recorded size differs
// from what it inflates to.
bool UnpackText(const std::wstring& packed, std::wstring& out);

// Writes folder + name with the text, packed when `encode` is set, after creating the
// folder; the old file is replaced only by a complete new one. Answers whether the file
// was written.
bool SaveCompressedTextFile(const std::wstring& folder,
                            const std::wstring& name,
                            const std::wstring& text,
                            bool encode = true);
// Reads the file as UTF-8 text. With `decode` set, a packed text is unpacked; a plain
// one is answered as read. Empty when the file cannot be read or does not unpack.
std::wstring LoadCompressedTextFile(const std::wstring& path, bool decode = true);
// The same text as UTF-8 (WideToUtf8 of LoadCompressedTextFile's answer), for readers
// that parse UTF-8: a packed file's bytes are unpacked straight into UTF-8, and a
// well-formed text is answered as it is, without a pass through wide text.
std::string LoadCompressedTextFileUtf8(const std::wstring& path, bool decode = true);
