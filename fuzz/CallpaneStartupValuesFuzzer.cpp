// The start-up values text: any text is read or refused, never a crash; what a map writes
// reads back to the same members.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "callwindow/window/bridge/StartupValues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
  std::vector<std::pair<std::wstring, std::wstring>> members;
  if (!callwindow::ReadStartupValuesText(text, &members) && !members.empty())
    __builtin_trap();

  // The same units as a map of BMP texts (no surrogates): keys and values split at NUL.
  std::map<std::wstring, std::wstring> values;
  std::wstring key, value;
  bool inValue = false;
  for (wchar_t c : text) {
    if (c >= 0xD800 && c <= 0xDFFF)
      continue;
    if (c == 0) {
      if (inValue && !key.empty())
        values.emplace(key, value);
      if (inValue)
        key.clear(), value.clear();
      inValue = !inValue;
      continue;
    }
    (inValue ? value : key).push_back(c);
  }
  std::wstring written;
  if (!callwindow::BuildStartupValuesText(values, &written))
    return 0;
  if (!callwindow::ReadStartupValuesText(written, &members))
    __builtin_trap();
  std::vector<std::pair<std::wstring, std::wstring>> expected(values.begin(), values.end());
  if (members != expected)
    __builtin_trap();
  return 0;
}
