// Title and script carriers of the call window's messages (CallWindowMessages.h).
#include "CallWindowMessages.h"

#include <algorithm>
#include <cstring>

namespace callwindow {

BOOL PostTitle(HWND window, const std::wstring& title) {
  size_t units = title.size() + 1;
  std::unique_ptr<wchar_t[]> array(new wchar_t[units]);
  std::copy(title.begin(), title.end(), array.get());
  array[title.size()] = L'\0';
  if (!PostMessageW(window, WM_CEF_TITLE, reinterpret_cast<WPARAM>(array.get()),
                    static_cast<LPARAM>(units)))
    return FALSE;
  // The window's thread may already have freed the array by now, so this only gives up the pointer
  // and must not touch the text.
  array.release();
  return TRUE;
}

std::wstring TakeTitle(WPARAM wParam, LPARAM lParam) {
  // Owned before the checks, so a length below 1 still frees the array.
  std::unique_ptr<wchar_t[]> array(reinterpret_cast<wchar_t*>(wParam));
  if (!array || lParam < 1)
    return std::wstring();
  size_t limit = static_cast<size_t>(lParam) - 1;
  const wchar_t* begin = array.get();
  // For "abc" lParam is 4 and the search covers 3 units; without a NUL among them all 3 are taken.
  return std::wstring(begin, std::find(begin, begin + limit, L'\0'));
}

std::string ScriptOf(WPARAM wParam) {
  const auto* payload = reinterpret_cast<const std::vector<char>*>(wParam);
  if (!payload)
    return std::string();
  return std::string(payload->begin(), std::find(payload->begin(), payload->end(), '\0'));
}

}  // namespace callwindow
