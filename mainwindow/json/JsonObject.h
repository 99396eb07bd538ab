// Typed reading of JSON values (server answers, page requests, stored settings such as
// the side-bar order text) on top of jsoncpp. The getters never throw and never guess:
// they answer false when the value is not what was asked for.
//
// JsonObject is a Json::Value with no data of its own; the getters read the value they
// are called on. Strings are UTF-8 unless a member says wide (UTF-16 units in wchar_t).
// An "integer" here is anything jsoncpp's isInt holds for: integral values within the
// 32-bit signed range, integral reals included.
//
// Member lookups use Json::Value::find over the name's bytes and never create members;
// a value that is not an object has no members. Every out argument is left unchanged
// when the answer is false, except ValueToInt's (see there). Nothing is kept of the
// caller's texts. The functions touch only their own arguments, so any thread may call
// them on values it does not share.
#pragma once

#include <json/json.h>

#include <string>

class JsonObject : public Json::Value {
 public:
  using Json::Value::Value;
  JsonObject() = default;
  JsonObject(const Json::Value& value) : Json::Value(value) {}
  JsonObject(Json::Value&& value) : Json::Value(std::move(value)) {}

  // Parses the whole of text (comments are not kept). True only when it is valid JSON
  // whose root is an object; out is then the parsed value. False for null text, text
  // that does not parse, a root that is no object (such as [1,2]) and nesting deeper
  // than the reader allows; out is then unchanged.
  static bool Parse(const char* text, Json::Value& out);
  // Parse of the UTF-8 form of a UTF-16 text; false for null text.
  static bool ParseWide(const wchar_t* text, Json::Value& out);

  // The text of a scalar: a string as it stands; an integer (32-bit, then unsigned
  // 32-bit, signed 64-bit, unsigned 64-bit) in decimal; a boolean as "1" or "0".
  // False, out unchanged, for null, a real with a fraction or beyond 64 bits, an array
  // or an object.
  static bool ValueToString(const Json::Value& value, std::string& out);
  // An integer: true with its value. A string: true with its leading decimal number
  // (blanks and a sign allowed before it, 0 when there is none, held to the int range
  // when it is longer). Anything else (null, a boolean, a real with a fraction, a
  // number beyond the 32-bit signed range, an array, an object): false, out unchanged.
  static bool ValueToInt(const Json::Value& value, int& out);

  // ValueToString of member name; false for a null or empty name or a missing member.
  bool GetString(const char* name, std::string& out) const;
  // GetString, with the UTF-8 text converted to UTF-16 (all of it, zero characters
  // included); false when GetString is false.
  bool GetWString(const char* name, std::wstring& out) const;
  // ValueToInt of member name; false for a null or empty name or a missing member.
  bool GetInt(const char* name, int& out) const;
  // A copy of member name when it is an object; false for a null or empty name, a
  // missing member or one that is no object.
  bool GetObject(const char* name, Json::Value& out) const;
  // ValueToString of element index; false when this value is no array or index is not
  // below its size.
  bool GetArrayItemString(unsigned index, std::string& out) const;
  // A copy of element index when it is an object; false when this value is no array,
  // index is not below its size or the element is no object.
  bool GetArrayItemObject(unsigned index, Json::Value& out) const;
  // A copy of member name when it is an array; false for a null or empty name, a
  // missing member or one that is no array.
  bool GetArray(const char* name, Json::Value& out) const;
  // The element count when this value is an array; 0 for any other value.
  unsigned ArraySize() const;

 private:
  // The member of that name, or null when the name is null or empty, this value is no
  // object or it has no such member.
  const Json::Value* Member(const char* name) const;
};
