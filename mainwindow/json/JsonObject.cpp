/*
 * Turns jsoncpp values into plain strings, ints and copied sub-values, with a bool for success
 * instead of exceptions or default values. Parse fills a Json::Value from text, and ParseWide
 * converts to UTF-8 and goes through it. The named getters look a member up through Member, then
 * either hand it to ValueToString or ValueToInt, or check its type and copy it out. The array
 * getters check the index against the size first and convert the same way.
 */
#include "mainwindow/json/JsonObject.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "toolkit/TextConv.h"
#include "win32/WinText.h"

bool JsonObject::Parse(const char* text, Json::Value& out) {
  if (!text)
    return false;
  try {
    // Parsing goes into a local value, so a text that fails halfway or has a root of the wrong
    // type never touches out.
    Json::Value root;
    Json::Reader reader;
    if (!reader.parse(text, text + std::strlen(text), root, false) || !root.isObject())
      return false;
    out = std::move(root);
    return true;
  } catch (const std::exception&) {
    // The reader throws on nesting beyond its stack limit.
    return false;
  }
}

bool JsonObject::ParseWide(const wchar_t* text, Json::Value& out) {
  if (!text)
    return false;
  const std::string utf8 = WideToUtf8(text);
  return Parse(utf8.c_str(), out);
}

bool JsonObject::ValueToString(const Json::Value& value, std::string& out) {
  if (value.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    // The begin and end pointers keep zero characters inside the string, which a C string read
    // would cut off.
    value.getString(&begin, &end);
    out.assign(begin ? begin : "", begin ? static_cast<size_t>(end - begin) : 0);
    return true;
  }
  // The narrowest type is tried first: 3000000000 fails isInt and is written by the isUInt branch,
  // while the real 2.0 passes isInt and gives "2".
  if (value.isInt()) {
    out = std::to_string(value.asInt());
    return true;
  }
  if (value.isUInt()) {
    out = std::to_string(value.asUInt());
    return true;
  }
  if (value.isInt64()) {
    out = std::to_string(value.asInt64());
    return true;
  }
  if (value.isUInt64()) {
    out = std::to_string(value.asUInt64());
    return true;
  }
  if (value.isBool()) {
    out = value.asBool() ? "1" : "0";
    return true;
  }
  return false;
}

bool JsonObject::ValueToInt(const Json::Value& value, int& out) {
  if (value.isInt()) {
    out = value.asInt();
    return true;
  }
  if (value.isString()) {
    // atoi's reading of the leading number, but held to the int range: atoi itself is
    // undefined for a number it cannot hold.
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    const std::string text(begin ? begin : "", begin ? static_cast<size_t>(end - begin) : 0);
    // "12abc" gives 12 and "abc" gives 0. A number too long even for long comes back from strtol
    // as LONG_MAX or LONG_MIN, so the clamp below still ends at the int limit.
    const long number = std::strtol(text.c_str(), nullptr, 10);
    out = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
    return true;
  }
  return false;
}

const Json::Value* JsonObject::Member(const char* name) const {
  // The isObject test must come before find, which jsoncpp allows only on objects and null. The
  // pointer returned points into this value, so it is good only while the value stays unchanged.
  if (!name || !*name || !isObject())
    return nullptr;
  return find(name, name + std::strlen(name));
}

bool JsonObject::GetString(const char* name, std::string& out) const {
  const Json::Value* member = Member(name);
  if (!member)
    return false;
  return ValueToString(*member, out);
}

bool JsonObject::GetWString(const char* name, std::wstring& out) const {
  std::string utf8;
  if (!GetString(name, utf8))
    return false;
  out = CodePageToWide(CP_UTF8, utf8.data(), utf8.size());
  return true;
}

bool JsonObject::GetInt(const char* name, int& out) const {
  const Json::Value* member = Member(name);
  if (!member)
    return false;
  return ValueToInt(*member, out);
}

bool JsonObject::GetObject(const char* name, Json::Value& out) const {
  const Json::Value* member = Member(name);
  if (!member || !member->isObject())
    return false;
  out = *member;
  return true;
}

bool JsonObject::GetArrayItemString(unsigned index, std::string& out) const {
  if (!isArray() || index >= size())
    return false;
  return ValueToString((*this)[index], out);
}

bool JsonObject::GetArrayItemObject(unsigned index, Json::Value& out) const {
  if (!isArray() || index >= size())
    return false;
  const Json::Value& item = (*this)[index];
  if (!item.isObject())
    return false;
  out = item;
  return true;
}

bool JsonObject::GetArray(const char* name, Json::Value& out) const {
  const Json::Value* member = Member(name);
  if (!member || !member->isArray())
    return false;
  out = *member;
  return true;
}

unsigned JsonObject::ArraySize() const {
  // size() also counts an object's members, so without the test {"a":1} would answer 1.
  return isArray() ? size() : 0;
}
