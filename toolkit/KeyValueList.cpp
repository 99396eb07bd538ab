/*
 * Splits semicolon-separated text into a map at construction; the getters then search that map
 * without reading the text again.
 */
#include "toolkit/KeyValueList.h"

CKeyValueList::CKeyValueList(const char* source) : text(source ? source : "") {
  if (source)
    Parse();
}

bool CKeyValueList::Parse() {
  if (text.empty())
    return false;
  size_t start = 0;
  // For "a=1;b=2" the tokens end at 3 and 7, and start then becomes 8, past the size of 7, which
  // ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos)
      end = text.size();
    if (end > start) {
      const std::string token = text.substr(start, end - start);
      for (char separator : {':', '='}) {
        size_t at = token.find(separator);
        if (at != std::string::npos)
          pairs[token.substr(0, at)] = token.substr(at + 1);
      }
    }
    start = end + 1;
  }
  return true;
}

bool CKeyValueList::GetValue(const char* key, std::string& out) const {
  if (!key)
    return false;
  auto it = pairs.find(key);
  if (it == pairs.end())
    return false;
  out = it->second;
  return true;
}

bool CKeyValueList::GetTel(std::string& out) const {
  if (!GetValue("tel", out))
    return false;
  // There are at least 11 bytes here, so the subtraction cannot wrap; a 14-byte value is cut from
  // offset 3.
  if (out.size() > 10)
    out = out.substr(out.size() - 11);
  return true;
}
