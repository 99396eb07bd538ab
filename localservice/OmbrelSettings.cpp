/*
 * Turns JSON text into settings, strictly: the text must be one object, and a repeated, unknown or
 * ill-formed member refuses the whole of it. Values gather in a copy of the caller's settings,
 * which replaces them after the last member has passed, so a refusal leaves them untouched.
 * Reading a second text into the same settings therefore lays it over the first, as the program
 * does with its file over kDefaultSettings.
 */
#include "OmbrelSettings.h"

#include <json/json.h>

#include <exception>
#include <memory>
#include <string>

#include "OmbrelAnswers.h"
#include "RequestGate.h"

namespace ombrel {

const char kDefaultSettings[] = R"json({
  "port": 18650,
  "checkConstant": "kel7Ombrel2Check",
  "allowedOrigins": [],
  "clientPath": ""
})json";

namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error)
    *error = text;
  return false;
}

}  // namespace

bool ReadOmbrelSettings(const std::string& json, OmbrelSettings* settings, std::string* error) {
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = true;
  // Nesting deeper than this makes the jsoncpp reader throw instead of returning false, which is
  // why parse stands in a try block.
  builder["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors))
      return Fail(error, "the settings are no JSON text");
  } catch (const std::exception&) {
    return Fail(error, "the settings are no JSON text");
  }
  if (!root.isObject())
    return Fail(error, "the settings are no JSON object");

  OmbrelSettings read = *settings;
  for (const std::string& name : root.getMemberNames()) {
    const Json::Value& value = root[name];
    if (name == "port") {
      if (!value.isInt() || value.asInt() < 0 || value.asInt() > 65535)
        return Fail(error, "\"port\" is no port number (0 to 65535)");
      read.port = value.asInt();
    } else if (name == "checkConstant") {
      if (!value.isString() || !IsCheckConstant(value.asString()))
        return Fail(error, "\"checkConstant\" is no text of 16 characters");
      read.checkConstant = value.asString();
    } else if (name == "allowedOrigins") {
      if (!value.isArray())
        return Fail(error, "\"allowedOrigins\" is no list");
      read.allowedOrigins.clear();
      for (const Json::Value& origin : value) {
        const std::string text = origin.isString() ? origin.asString() : std::string();
        const std::string form = OriginOfUrl(text);
        const std::string lower = LowerAscii(text);
        if (form.empty() || (lower != form && lower != form + "/"))
          return Fail(error, "\"allowedOrigins\" holds an entry that is no http(s) origin");
        read.allowedOrigins.push_back(form);
      }
    } else if (name == "clientPath") {
      if (!value.isString())
        return Fail(error, "\"clientPath\" is no text");
      read.clientPath = value.asString();
    } else {
      return Fail(error, "unknown member \"" + name + "\"");
    }
  }
  *settings = std::move(read);
  return true;
}

}  // namespace ombrel
