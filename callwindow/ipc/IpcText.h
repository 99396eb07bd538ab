// Text on the IPC channel: UTF-8 in payloads, UTF-16 units in wchar_t inside the endpoints.
// Safe from any thread.
#pragma once

#include <string>

namespace kel::ipc {

// Converts; false, `out` unchanged, for ill-formed UTF-8 (bad sequences, encoded
// surrogates, values above U+10FFFF). A character above U+FFFF becomes a surrogate pair.
// Embedded zero bytes are kept.
bool Utf8ToWstring(const std::string& in, std::wstring& out);
// Converts; false, `out` unchanged, for a lone surrogate or a unit above 0xFFFF.
bool WstringToUtf8(const std::wstring& in, std::string& out);

}  // namespace kel::ipc
