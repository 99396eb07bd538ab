/*
 * Checks JSON lookups and parsing by outcome: the return value says whether the call applied, and
 * the out argument must then hold the answer or stay exactly as it was. One table of member values
 * drives a parameterised test that reads the same value through the named getters, the static
 * converters and the array getters, so the three routes have to agree. Separate tests cover absent
 * names and positions, refused root values and UTF-16 input. Where a refusal is expected, the
 * output is filled beforehand, so that a stray write shows up as a difference.
 */
#include "mainwindow/json/JsonObject.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// What every getter answers for one member value: the text (GetString, GetWString,
// ValueToString, GetArrayItemString), the integer (GetInt, ValueToInt) and whether it
// is an object (GetObject, GetArrayItemObject).
struct ValueCase {
  // Pasted unchanged into {"m":...} and {"a":[...]}, so it must be the source text of one complete
  // JSON value, with a string's quotes included.
  const char* json;
  bool hasText;
  std::string text;
  std::wstring wide;
  bool hasInt;
  int number;
  bool isObject;
};

// Fillers for the outputs. No row of the table expects them as an answer, so finding one after a
// call proves that the getter wrote nothing.
const std::string kKeep = "unchanged";
const std::wstring kKeepWide = L"unchanged";
const int kKeepInt = -12345;

const std::vector<ValueCase>& ValueCases() {
  // Text and integer are judged separately. true reads as text "1" but gives no integer,
  // 4294967295 keeps its digits as text but does not fit an int, and 3.0 counts as 3 while 3.5
  // gives neither. Range is treated differently by type: the string "99999999999" is held to
  // INT_MAX, whereas a number out of range is refused.
  static const std::vector<ValueCase> cases = {
      {"\"12abc\"", true, "12abc", L"12abc", true, 12, false},
      {"\"abc\"", true, "abc", L"abc", true, 0, false},
      {"\"\"", true, "", L"", true, 0, false},
      {"\"  -42x\"", true, "  -42x", L"  -42x", true, -42, false},
      // Beyond int: held to the range (atoi would be undefined there).
      {"\"99999999999\"", true, "99999999999", L"99999999999", true, INT_MAX, false},
      {"\"-99999999999\"", true, "-99999999999", L"-99999999999", true, INT_MIN, false},
      // Three UTF-8 bytes, one UTF-16 unit.
      {"\"\xE4\xB8\xAD\"", true, "\xE4\xB8\xAD", L"\x4E2D", true, 0, false},
      // A zero character stays in both texts.
      {"\"a\\u0000b\"", true, std::string("a\0b", 3), std::wstring(L"a\0b", 3), true, 0, false},
      {"true", true, "1", L"1", false, 0, false},
      {"false", true, "0", L"0", false, 0, false},
      {"3.0", true, "3", L"3", true, 3, false},
      {"3.5", false, "", L"", false, 0, false},
      {"null", false, "", L"", false, 0, false},
      {"-7", true, "-7", L"-7", true, -7, false},
      {"2147483647", true, "2147483647", L"2147483647", true, INT_MAX, false},
      {"-2147483648", true, "-2147483648", L"-2147483648", true, INT_MIN, false},
      {"4294967295", true, "4294967295", L"4294967295", false, 0, false},
      {"-2147483649", true, "-2147483649", L"-2147483649", false, 0, false},
      {"9223372036854775807", true, "9223372036854775807", L"9223372036854775807", false, 0, false},
      {"18446744073709551615", true, "18446744073709551615", L"18446744073709551615", false, 0,
       false},
      {"1e300", false, "", L"", false, 0, false},
      {"[]", false, "", L"", false, 0, false},
      {"[1]", false, "", L"", false, 0, false},
      {"{}", false, "", L"", false, 0, true},
      {"{\"a\":1}", false, "", L"", false, 0, true},
  };
  return cases;
}

class JsonValueTable : public ::testing::TestWithParam<ValueCase> {};

TEST_P(JsonValueTable, EveryGetterAnswersAsTheValueAllows) {
  const ValueCase& c = GetParam();
  JsonObject root;
  ASSERT_TRUE(JsonObject::Parse(("{\"m\":" + std::string(c.json) + "}").c_str(), root));
  JsonObject array;
  ASSERT_TRUE(JsonObject::Parse(("{\"a\":[" + std::string(c.json) + "]}").c_str(), array));
  // The temporary is finished before the assignment replaces the object that its element was read
  // from.
  array = JsonObject(array["a"]);
  const Json::Value& value = root["m"];

  std::string text = kKeep;
  EXPECT_EQ(root.GetString("m", text), c.hasText);
  // For 3.5 the getter must answer false and text must still be "unchanged"; for true it must be
  // "1".
  EXPECT_EQ(text, c.hasText ? c.text : kKeep);
  text = kKeep;
  EXPECT_EQ(JsonObject::ValueToString(value, text), c.hasText);
  EXPECT_EQ(text, c.hasText ? c.text : kKeep);
  text = kKeep;
  EXPECT_EQ(array.GetArrayItemString(0, text), c.hasText);
  EXPECT_EQ(text, c.hasText ? c.text : kKeep);
  std::wstring wide = kKeepWide;
  EXPECT_EQ(root.GetWString("m", wide), c.hasText);
  EXPECT_EQ(wide, c.hasText ? c.wide : kKeepWide);

  int number = kKeepInt;
  EXPECT_EQ(root.GetInt("m", number), c.hasInt);
  EXPECT_EQ(number, c.hasInt ? c.number : kKeepInt);
  number = kKeepInt;
  EXPECT_EQ(JsonObject::ValueToInt(value, number), c.hasInt);
  EXPECT_EQ(number, c.hasInt ? c.number : kKeepInt);

  // A string value, so it differs from any object a getter could deliver and from a null or
  // emptied result.
  const Json::Value keep("kept");
  Json::Value object = keep;
  EXPECT_EQ(root.GetObject("m", object), c.isObject);
  EXPECT_EQ(object, c.isObject ? value : keep);
  object = keep;
  EXPECT_EQ(array.GetArrayItemObject(0, object), c.isObject);
  EXPECT_EQ(object, c.isObject ? value : keep);
}

INSTANTIATE_TEST_SUITE_P(Values, JsonValueTable, ::testing::ValuesIn(ValueCases()));

// Names, members and positions that are not there; values the getter does not apply to.
TEST(JsonObjectLookup, MissingNamesAndPositionsAnswerFalseAndLeaveOutAlone) {
  JsonObject root;
  // The member with the empty name exists on purpose: looking up "" must still fail, which shows
  // that an empty name is refused rather than merely not found. Likewise "S" must not match "s".
  ASSERT_TRUE(JsonObject::Parse("{\"s\":\"x\",\"o\":{},\"\":\"empty-name\",\"a\":[1,{}]}", root));
  const JsonObject array(root["a"]);
  const JsonObject scalar(Json::Value("text"));
  const Json::Value keep("kept");

  // The cast gives all list entries the same type; a bare nullptr would keep the loop's
  // initializer list from being deduced.
  for (const char* name : {static_cast<const char*>(nullptr), "", "missing", "S"}) {
    SCOPED_TRACE(name ? name : "(null)");
    std::string text = kKeep;
    std::wstring wide = kKeepWide;
    int number = kKeepInt;
    Json::Value object = keep;
    EXPECT_FALSE(root.GetString(name, text));
    EXPECT_FALSE(root.GetWString(name, wide));
    EXPECT_FALSE(root.GetInt(name, number));
    EXPECT_FALSE(root.GetObject(name, object));
    EXPECT_EQ(text, kKeep);
    EXPECT_EQ(wide, kKeepWide);
    EXPECT_EQ(number, kKeepInt);
    EXPECT_EQ(object, keep);
  }
  // In jsoncpp a non-const operator[] adds a null member for an unknown name, so a getter built on
  // it would leave "missing" behind.
  EXPECT_FALSE(root.isMember("missing")) << "lookups never create members";

  // Member lookups on values that have no members; element lookups on non-arrays.
  for (const JsonObject* holder : {&array, &scalar}) {
    std::string text = kKeep;
    Json::Value object = keep;
    EXPECT_FALSE(holder->GetString("s", text));
    EXPECT_FALSE(holder->GetObject("o", object));
    EXPECT_EQ(text, kKeep);
  }
  std::string text = kKeep;
  Json::Value object = keep;
  EXPECT_FALSE(root.GetArrayItemString(0, text));
  EXPECT_FALSE(root.GetArrayItemObject(0, object));
  EXPECT_FALSE(scalar.GetArrayItemString(0, text));

  // [1, {}]: only index 1 is an object; index 2 is past the end.
  EXPECT_FALSE(array.GetArrayItemObject(0, object));
  EXPECT_EQ(object, keep);
  EXPECT_TRUE(array.GetArrayItemObject(1, object));
  EXPECT_EQ(object, Json::Value(Json::objectValue));
  object = keep;
  EXPECT_FALSE(array.GetArrayItemObject(2, object));
  EXPECT_FALSE(array.GetArrayItemString(2, text));
  // The largest index: a bounds check that added one to it would wrap round to 0 and let it pass.
  EXPECT_FALSE(array.GetArrayItemObject(UINT_MAX, object));
  EXPECT_EQ(object, keep);
  EXPECT_EQ(text, kKeep);
}

struct ParseCase {
  const char* text;
  bool ok;
};

TEST(JsonObjectParse, OnlyAnObjectRootIsAccepted) {
  // Both strings must outlive the table, which holds only their c_str() pointers. The bare arrays
  // would already fail for not being an object; wrapped in {"a":...} the root is acceptable, so
  // only the depth of 5000 can cause the refusal.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  const std::string deepInObject = "{\"a\":" + deep + "}";
  const std::vector<ParseCase> cases = {
      {"{}", true},
      {" {\"a\": [1, 2], \"b\": \"\xE4\xB8\xAD\"} ", true},
      {"// note\n{\"a\":1}", true},
      {"[1,2]", false},
      {"\"text\"", false},
      {"12", false},
      {"null", false},
      {"", false},
      {"{", false},
      {"{\"a\":}", false},
      {"{'a':1}", false},
      {deep.c_str(), false},
      {deepInObject.c_str(), false},
  };
  for (const ParseCase& c : cases) {
    // Keeps the trace readable, since the deep inputs are 10,000 characters or longer.
    SCOPED_TRACE(std::string(c.text).substr(0, 40));
    Json::Value out("kept");
    EXPECT_EQ(JsonObject::Parse(c.text, out), c.ok);
    if (c.ok)
      EXPECT_TRUE(out.isObject());
    else
      EXPECT_EQ(out, Json::Value("kept"));
  }
  // One output serves all three refusals and is compared once at the end, so a write by any of
  // them is noticed.
  Json::Value out("kept");
  EXPECT_FALSE(JsonObject::Parse(nullptr, out));
  EXPECT_FALSE(JsonObject::ParseWide(nullptr, out));
  EXPECT_FALSE(JsonObject::ParseWide(L"[1,2]", out));
  EXPECT_EQ(out, Json::Value("kept"));
}

TEST(JsonObjectParse, WideTextIsReadAsUtf16) {
  JsonObject root;
  // U+4E2D and U+1F600 (a surrogate pair) in the member's value.
  ASSERT_TRUE(JsonObject::ParseWide(L"{\"k\":\"\x4E2D\xD83D\xDE00\",\"n\":5}", root));
  std::string text;
  ASSERT_TRUE(root.GetString("k", text));
  // Three bytes for U+4E2D and four for U+1F600. Had the surrogates been converted one by one, the
  // pair would not come out as a single four-byte sequence.
  EXPECT_EQ(text, "\xE4\xB8\xAD\xF0\x9F\x98\x80");
  std::wstring wide;
  ASSERT_TRUE(root.GetWString("k", wide));
  EXPECT_EQ(wide, std::wstring(L"\x4E2D\xD83D\xDE00"));
  int number = 0;
  EXPECT_TRUE(root.GetInt("n", number));
  EXPECT_EQ(number, 5);
}

}  // namespace
