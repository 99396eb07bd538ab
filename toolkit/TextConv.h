// Text conversion between wide (UTF-16 units in wchar_t) and UTF-8 or ANSI byte strings,
// XML entity escaping, and the folding of full-width characters. System code converts
// text only through these functions.
//
// Ill-formed input is never refused: what does not convert becomes U+FFFD (or "?" in ANSI). Nothing
// here reports an error other than by an empty answer. Safe from any thread.
#pragma once

#include <string>

// UTF-8 form of a wide C string; empty for null or empty text.
std::string WideToUtf8(const wchar_t* text);
// Wide form of a UTF-8 C string; empty for null or empty text.
std::wstring Utf8ToWide(const char* text);
// Utf8ToWide of the string's characters (up to its first zero byte, as a C string).
std::wstring Utf8StringToWide(const std::string& text);

// Wide form of text in the host's ANSI code page (936 unless the host names another);
// empty for null or empty text. A byte that begins no character of the code page
// becomes U+FFFD.
std::wstring AnsiToWide(const char* text);
// ANSI form of a wide C string; a character the code page cannot hold becomes "?".
// Empty for null or empty text.
std::string WideToAnsi(const wchar_t* text);

// Counted forms, for text that may hold zero units or bytes: `units` UTF-16 units to the
// bytes of a code page (CP_UTF8, CP_ACP, or another the host carries), and `bytes` bytes
// of a code page to UTF-16 units. Empty for null or empty text, an unknown code page, or
// text too long for the system calls (2^29 units, 2^31 bytes).
std::string WideToCodePage(unsigned codePage, const wchar_t* text, size_t units);
std::wstring CodePageToWide(unsigned codePage, const char* text, size_t bytes);

// Checked UTF-8 forms, for callers that must refuse what does not convert: false, `out`
// unchanged, for ill-formed input (a UTF-8 sequence that does not decode; a lone surrogate
// or a unit above 0xFFFF in wide text). Zero bytes and units are kept; empty input gives
// an empty `out` and true.
bool Utf8ToWideChecked(const char* text, size_t bytes, std::wstring& out);
bool WideToUtf8Checked(const wchar_t* text, size_t units, std::string& out);

// "&" -> "&amp;", then the double quote -> "&quot;", "<" -> "&lt;", ">" -> "&gt;".
// The apostrophe stays. Null gives an empty string.
std::wstring XmlEscape(const wchar_t* text);
// XmlEscape of UTF-8 text, answered in UTF-8; empty for null.
std::string XmlEscapeUtf8(const char* text);
// "&quot;", "&lt;", "&gt;", "&apos;" and last "&amp;" back to their characters; nothing
// else is decoded (so "&amp;lt;" gives "&lt;"). Null gives an empty string.
std::wstring XmlUnescape(const wchar_t* text);

// Copies UTF-8 text into a fixed field of `size` bytes: whole when it fits with its
// terminating zero, else cut to at most size - 1 bytes at a character boundary (never
// inside a character's byte sequence; a run of continuation bytes longer than a character
// is cut where it falls); always zero-terminated. Nothing is written for size 0.
void CopyUtf8Field(char* field, size_t size, const std::string& text);

// U+3000 -> U+0020 and U+FF01..U+FF5E -> U+0021..U+007E, in place.
void FullWidthToHalfWidth(std::wstring& text);
