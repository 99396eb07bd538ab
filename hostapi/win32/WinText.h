// Code-page conversion (MultiByteToWideChar / WideCharToMultiByte).
//
// CP_UTF8 (our own codec): each maximal ill-formed subpart of the input (a lead byte
// and the continuation bytes that were right so far; a stray continuation byte;
// overlong forms, encoded surrogates and values above U+10FFFF) becomes one U+FFFD, as
// Windows does. When encoding, a lone surrogate or a wchar_t above 0xFFFF (not a UTF-16
// unit) becomes U+FFFD. Flags: 0, or MB_ERR_INVALID_CHARS (0x8) / WC_ERR_INVALID_CHARS
// (0x80) to fail with ERROR_NO_UNICODE_TRANSLATION instead; `defaultChar` and
// `usedDefault` must be null (ERROR_INVALID_PARAMETER otherwise, as on Windows).
// CP_ACP and CP_THREAD_ACP: the host's ANSI code page (a host setting, 936 by
// default), carried by iconv ("CP936"); other code pages may be named directly.
// Encoding: a character the code page cannot hold (a surrogate pair counts as one, a
// lone surrogate too) becomes `defaultChar` (one character; "?" when null) and sets
// *usedDefault; no best-fit mapping is made. Decoding: each byte that does not begin a
// valid sequence (a lone lead byte, a lead byte before a bad trail byte, a byte the
// code page does not define) becomes U+FFFD and decoding goes on with the next byte.
// Lengths count units of the source and destination (bytes or UTF-16 units);
// a source length of -1 means "up to and including the terminating zero".
// A destination length of 0 asks for the needed length. Answers 0 on failure
// (null or empty source, buffer too small: ERROR_INSUFFICIENT_BUFFER, unknown code
// page: ERROR_INVALID_PARAMETER, unknown flags: ERROR_INVALID_FLAGS), with the last
// error set. Safe from any thread (iconv handles are kept per thread).
#pragma once

#include <string>

#include "win32/WinTypes.h"

#define CP_ACP 0
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008

KEL_HOST_API int MultiByteToWideChar(UINT codePage,
                                     DWORD flags,
                                     const char* source,
                                     int sourceLength,
                                     wchar_t* dest,
                                     int destLength);
KEL_HOST_API int WideCharToMultiByte(UINT codePage,
                                     DWORD flags,
                                     const wchar_t* source,
                                     int sourceLength,
                                     char* dest,
                                     int destLength,
                                     const char* defaultChar,
                                     BOOL* usedDefault);
// The ANSI code page now in force.
KEL_HOST_API UINT GetACP();
