// Prints the callback scripts of a table of plain and hostile values, one JSON object a
// line: {"name", "id", "txt", "json", "script"}, all texts UTF-8. The Node.js test
// (callback_script.test.js) runs each script against a stub page bridge and checks that the
// page receives exactly the id, the text and the value (the given JSON, or {} when it is
// none).
#include <iostream>
#include <string>

#include <json/json.h>

#include "callwindow/control/CallbackScript.h"
#include "toolkit/TextConv.h"

namespace {

struct Case {
  const char* name;
  int id;
  std::wstring txt;
  std::wstring json;
};

}  // namespace

int main() {
  const Case cases[] = {
      {"plain", 5, L"ok", L""},
      {"blank json", 6, L"ok", L" "},
      {"object", 7, L"done", L"{\"a\":[1,2,{\"b\":\"c\"}],\"n\":null}"},
      {"number", 8, L"1", L"1"},
      {"string value", 9, L"", L"\"x'); y('\""},
      {"chinese", 10, L"中文 текст", L"{\"名\":\"值\"}"},
      {"quote breaks out", 11, L"'); globalThis.pwned = 1; ('", L"{}"},
      {"backslash quote", 12, L"\\'); globalThis.pwned = 2; //", L"{}"},
      {"line ends", 13, L"a\nb\rc\r\nd", L"{}"},
      {"line separators", 14, std::wstring(L"p") + wchar_t(0x2028) + L"q" + wchar_t(0x2029), L"{}"},
      {"script tag", 15, L"</script><script>globalThis.pwned = 3</script>", L"{}"},
      {"nul", 16, std::wstring(L"a\0b", 3), L"{}"},
      {"json breaks out", 17, L"t", L"{}); globalThis.pwned = 4; ({"},
      {"json comment", 18, L"t", L"1 // );globalThis.pwned = 5"},
      {"json code", 19, L"t", L"(function(){globalThis.pwned = 6; return 1})()"},
      {"json with line separator", 20, L"t",
       std::wstring(L"{\"s\":\"a") + wchar_t(0x2028) + L"b\"}"},
      {"negative id", -3, L"x", L"[true,false]"},
  };
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  for (const Case& c : cases) {
    Json::Value line;
    line["name"] = c.name;
    line["id"] = c.id;
    line["txt"] = WideToCodePage(65001, c.txt.data(), c.txt.size());
    line["json"] = WideToCodePage(65001, c.json.data(), c.json.size());
    std::wstring script = kel::child_ctrl::CallbackScript(c.id, 200, c.txt, c.json);
    line["script"] = WideToCodePage(65001, script.data(), script.size());
    std::cout << Json::writeString(writer, line) << "\n";
  }
  return 0;
}
