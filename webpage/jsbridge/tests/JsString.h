// Reads a page script "<function>("<string>")" back as the page would: the function name
// and the string argument's value.
#pragma once

#include <string>

namespace bridge_test {

// Reads a JavaScript string literal's body (the escapes the bridge writes: \\, \" and
// \uXXXX); false on anything a literal between double quotes may not hold unescaped.
inline bool ReadJsString(const std::wstring& body, std::wstring* out) {
  out->clear();
  for (size_t i = 0; i < body.size(); ++i) {
    const wchar_t c = body[i];
    if (c == L'"' || c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029 || c == 0)
      return false;
    if (c != L'\\') {
      *out += c;
      continue;
    }
    if (++i == body.size())
      return false;
    const wchar_t e = body[i];
    if (e == L'\\' || e == L'"') {
      *out += e;
    } else if (e == L'u' && i + 4 < body.size()) {
      *out += static_cast<wchar_t>(std::stoul(body.substr(i + 1, 4), nullptr, 16));
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

// The script after the head that lets an answer run only in a document of one origin
// (`if(location.origin==="<origin>")`); the script itself when it has none.
inline std::wstring WithoutOriginGuard(const std::wstring& script) {
  const std::wstring head = L"if(location.origin===\"";
  if (script.compare(0, head.size(), head) != 0)
    return script;
  const size_t end = script.find(L"\")", head.size());
  return end == std::wstring::npos ? script : script.substr(end + 2);
}

// The string argument of a script `name("...")` (after an origin guard); false when the
// script has another form.
inline bool ReadAnswer(const std::wstring& guarded,
                       const std::wstring& name,
                       std::wstring* answer) {
  const std::wstring script = WithoutOriginGuard(guarded);
  const std::wstring head = name + L"(\"";
  if (script.size() < head.size() + 2 || script.compare(0, head.size(), head) != 0 ||
      script.compare(script.size() - 2, 2, L"\")") != 0)
    return false;
  return ReadJsString(script.substr(head.size(), script.size() - head.size() - 2), answer);
}

}  // namespace bridge_test
