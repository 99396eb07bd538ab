/*
 * Builds the JSON answers of the service, wraps them as JSONP, and joins the texts that the checks
 * digest. Answer supplies the two status members that the other builders extend, and JsonpBody
 * turns the finished object into the response body. The check texts are plain joins without
 * separators, so both sides must use the same order of parts.
 */
#include "OmbrelAnswers.h"

#include <string>

namespace ombrel {

namespace {

// Explicit ASCII ranges keep the result independent of the locale; bytes of multi-byte UTF-8
// characters fail.
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}

bool IsNamePart(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.';
}

Json::Value Answer(const char* status, const char* statusCode) {
  Json::Value answer(Json::objectValue);
  answer["status"] = status;
  answer["statusCode"] = statusCode;
  return answer;
}

}  // namespace

// The name is written unescaped at the head of a script, so only these characters may pass:
// "app.done" does, while "9x", ".a" and "a(b" do not.
bool IsCallbackName(const std::string& callback) {
  if (callback.empty() || callback.size() > 64 || !IsNameStart(callback[0]))
    return false;
  for (char c : callback) {
    if (!IsNamePart(c))
      return false;
  }
  return true;
}

std::string AnswerJson(const Json::Value& answer) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, answer) + "\n";
}

std::string JsonpBody(const std::string& callback, const Json::Value& answer) {
  // A refused name is dropped and the answer still goes out, as a bare parenthesised object.
  std::string body = IsCallbackName(callback) ? callback : std::string();
  body += "(";
  body += AnswerJson(answer);
  body += ")";
  return body;
}

Json::Value NewInstanceAnswer(bool started) {
  return started ? Answer("success", "200") : Answer("failure", "401");
}

Json::Value UinListFailure(const char* statusCode) {
  Json::Value answer = Answer("failure", statusCode);
  answer["uinList"] = Json::Value(Json::arrayValue);
  return answer;
}

Json::Value UinListSuccess(const std::string& pkv, const Json::Value& uinList) {
  Json::Value answer = Answer("success", "200");
  answer["pkv"] = pkv;
  answer["uinList"] = uinList;
  return answer;
}

// "token" changes type: a text when there is one, otherwise an empty array. A passed check without
// a token still reads "success", so the caller has to look at the status code too.
Json::Value AccessTokenAnswer(bool checked, const std::string& uin, const std::string& token) {
  Json::Value answer = !checked        ? Answer("failure", "401")
                       : token.empty() ? Answer("success", "-1")
                                       : Answer("success", "200");
  answer["uin"] = uin;
  if (checked && !token.empty())
    answer["token"] = token;
  else
    answer["token"] = Json::Value(Json::arrayValue);
  return answer;
}

std::string UinListCheckText(const std::string& v, const std::string& constant) {
  return v + kUinListAction + constant;
}

std::string AccessTokenCheckText(const std::string& v,
                                 const std::string& pkv,
                                 const std::string& constant,
                                 const std::string& uin) {
  return v + pkv + kAccessTokenAction + constant + uin;
}

std::string ClientCheckText(int random,
                            const std::string& action,
                            const std::string& constant,
                            int port) {
  // For random 5, action "getUserInfo" and port 8080 the text is "5getUserInfo", the constant,
  // then "8080".
  return std::to_string(random) + action + constant + std::to_string(port);
}

bool IsCheckConstant(const std::string& text) {
  size_t characters = 0;
  for (unsigned char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a character counts once
    // at its lead byte: "é" (C3 A9) adds one, not two.
    if ((c & 0xC0) != 0x80)
      ++characters;
  }
  return characters == 16;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace ombrel
