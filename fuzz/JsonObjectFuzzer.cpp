// The JSON object helpers on any bytes: Parse, then every getter on the root and on each
// member and element below it. Nothing throws or aborts, and the getters agree with
// each other (a member's text is its ValueToString, a wide text exists exactly when the
// UTF-8 one does, an object answer is a copy of an object).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "mainwindow/json/JsonObject.h"
#include "toolkit/TextConv.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

void Visit(const JsonObject& value, int depth) {
  std::string text;
  int number = 0;
  const bool hasText = JsonObject::ValueToString(value, text);
  Check(hasText == (value.isString() || value.isBool() || value.isUInt64() || value.isInt64()));
  const bool hasInt = JsonObject::ValueToInt(value, number);
  Check(hasInt == (value.isInt() || value.isString()));

  for (const char* name : {static_cast<const char*>(nullptr), "", "a", "data"}) {
    std::string memberText;
    std::wstring wide;
    int memberInt = 0;
    Json::Value object;
    const bool got = value.GetString(name, memberText);
    Check(value.GetWString(name, wide) == got);
    value.GetInt(name, memberInt);
    if (value.GetObject(name, object))
      Check(object.isObject());
  }

  if (value.isObject()) {
    for (const std::string& name : value.getMemberNames()) {
      const Json::Value* member = value.find(name.data(), name.data() + name.size());
      Check(member != nullptr);
      if (name.empty() || std::memchr(name.data(), 0, name.size()))
        continue;
      std::string memberText = "unchanged";
      std::string direct = "unchanged";
      Check(value.GetString(name.c_str(), memberText) ==
            JsonObject::ValueToString(*member, direct));
      Check(memberText == direct);
      std::wstring wide;
      if (value.GetWString(name.c_str(), wide))
        Check(wide == CodePageToWide(65001, direct.data(), direct.size()));
      int memberInt = 0;
      int directInt = 0;
      Check(value.GetInt(name.c_str(), memberInt) == JsonObject::ValueToInt(*member, directInt));
      Check(memberInt == directInt);
      Json::Value object;
      Check(value.GetObject(name.c_str(), object) == member->isObject());
      if (depth < 64)
        Visit(JsonObject(*member), depth + 1);
    }
  }

  const unsigned count = value.isArray() ? value.size() : 0;
  for (unsigned i = 0; i <= count; ++i) {
    std::string item = "unchanged";
    Json::Value object("unchanged");
    const bool gotText = value.GetArrayItemString(i, item);
    const bool gotObject = value.GetArrayItemObject(i, object);
    if (i == count) {
      Check(!gotText && !gotObject && item == "unchanged" && object == Json::Value("unchanged"));
      break;
    }
    Check(gotObject == value[i].isObject());
    if (depth < 64)
      Visit(JsonObject(value[i]), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  JsonObject root;
  const bool ok = JsonObject::Parse(text.c_str(), root);
  Check(!ok || root.isObject());
  if (ok)
    Visit(root, 0);
  JsonObject wideRoot;
  JsonObject::ParseWide(Utf8ToWide(text.c_str()).c_str(), wideRoot);
  return 0;
}
