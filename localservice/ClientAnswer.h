// Reading a desktop client's "getUserInfo" answer, as client discovery keeps it. Pure,
// safe from any thread; the result is a new value the caller owns.
#pragma once

#include <json/json.h>

#include <string>

namespace ombrel {

// `element` is the answer parsed as JSON (null when it is no JSON text, or nests deeper
// than 256 levels), and `uin` and `mobile` the texts of its members "uin" and "mobile"
// (empty when absent or neither text, number nor boolean).
struct ClientAnswer {
  Json::Value element;
  std::string uin;
  std::string mobile;
};
ClientAnswer ReadClientAnswer(const std::string& body);

}  // namespace ombrel
