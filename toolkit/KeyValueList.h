// CKeyValueList: a list of key-value pairs separated by ";", each written with ":" or
// "=" (peer identities such as "uid:123;tel=+8613800000000").
//
// A token is tested for ":" and for "=" independently: "a:b=c" gives the key "a" with
// the value "b=c" and the key "a:b" with the value "c". Keys are case-sensitive; a later
// value replaces an earlier one. Not safe for concurrent use.
#pragma once

#include <map>
#include <string>

class CKeyValueList {
 public:
  // Stores the text (null: empty) and parses it when the pointer is not null.
  explicit CKeyValueList(const char* text);

  // Fills `pairs` from `text`; false only when the text is empty.
  bool Parse();
  // The value of `key` into `out`; false (and `out` untouched) when there is none.
  bool GetValue(const char* key, std::string& out) const;
  // The value of "tel", cut to its last 11 bytes when longer than 10 (so "+86" and
  // eleven digits give the eleven digits).
  bool GetTel(std::string& out) const;

  std::string text;
  std::map<std::string, std::string> pairs;
};
