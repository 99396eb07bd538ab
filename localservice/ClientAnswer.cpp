#include "ClientAnswer.h"

#include <exception>
#include <memory>
#include <string>

namespace ombrel {

namespace {

// Text of a member that holds a text, a number or a boolean; empty otherwise.
std::string MemberText(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  if (member.isString() || member.isNumeric() || member.isBool())
    return member.asString();
  return std::string();
}

}  // namespace

ClientAnswer ReadClientAnswer(const std::string& body) {
  ClientAnswer answer;
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  builder["stackLimit"] = 256;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  try {
    if (!reader->parse(body.data(), body.data() + body.size(), &value, &errors))
      return answer;
  } catch (const std::exception&) {  // nesting beyond the stack limit
    return answer;
  }
  answer.element = value;
  if (value.isObject()) {
    answer.uin = MemberText(value, "uin");
    answer.mobile = MemberText(value, "mobile");
  }
  return answer;
}

}  // namespace ombrel
