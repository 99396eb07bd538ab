// The bridge's messages as the browser process reads them (BridgeRequest.h).
#include "callwindow/window/bridge/BridgeRequest.h"

#include <climits>
#include <cwctype>
#include <utility>

namespace callwindow {
// Reads the loosely typed arguments of a bridge call into a BridgeRequest and offers the number
// and nesting checks used on page text. Malformed input ends in a default, a clamped number or
// false, and an output is written only on success.
int WideAtoi(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
    negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Capping at INT_MAX + 1 on each digit keeps the sum from overflowing and still lets
    // "-2147483648" through exactly; "2147483648" is cut to INT_MAX below.
    if (value > static_cast<long long>(INT_MAX) + 1)
      value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative)
    value = -value;
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

bool ReadBridgeRequest(const std::wstring& name,
                       const std::vector<std::optional<std::wstring>>& arguments,
                       BridgeRequest* out) {
  // An absent argument reads as empty text, which makes a missing ajax id 0.
  auto text = [&arguments](size_t i) {
    return i < arguments.size() && arguments[i] ? *arguments[i] : std::wstring();
  };
  BridgeRequest request;
  size_t first = 0;
  if (name == L"exec") {
    if (arguments.size() < 4)
      return false;
  } else if (name == L"ajax") {
    if (arguments.size() < 5)
      return false;
    request.ajax = true;
    request.id = WideAtoi(text(0));
    // The id takes slot 0, so the four shared texts start one later.
    first = 1;
  } else {
    return false;
  }
  request.module = text(first);
  request.command = text(first + 1);
  request.txt = text(first + 2);
  request.json = text(first + 3);
  *out = std::move(request);
  return true;
}

bool JsonNestingWithin(const std::wstring& text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (inString) {
      // Skips the escaped character, so \" does not end the string and brackets inside strings are
      // not counted.
      if (c == L'\\')
        ++i;
      else if (c == L'"')
        inString = false;
      continue;
    }
    if (c == L'"') {
      inString = true;
    } else if (c == L'[' || c == L'{') {
      if (++depth > limit)
        return false;
    } else if (c == L']' || c == L'}') {
      --depth;
    }
  }
  return true;
}

}  // namespace callwindow
