/*
 * Hands both conversions to the toolkit's checked converters with explicit lengths, so a zero ends
 * no text.
 */
#include "callwindow/ipc/IpcText.h"

#include "toolkit/TextConv.h"

namespace kel::ipc {

bool Utf8ToWstring(const std::string& in, std::wstring& out) {
  return Utf8ToWideChecked(in.data(), in.size(), out);
}

bool WstringToUtf8(const std::wstring& in, std::string& out) {
  return WideToUtf8Checked(in.data(), in.size(), out);
}

}  // namespace kel::ipc
