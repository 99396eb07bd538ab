// The answers of the local service: the answer objects of its three paths, their
// JSONP form, and the checks of the service and of the client calls (which the client's
// own service computes too). Pure functions, safe from any thread; every result is a
// new value the caller owns.
#pragma once

#include <json/json.h>

#include <string>

namespace ombrel {

// The three paths the service answers; any other path gets 404 "Not Found".
inline constexpr char kNewInstancePath[] = "/newinstance";
inline constexpr char kUinListPath[] = "/getUinList";
inline constexpr char kAccessTokenPath[] = "/getAccessToken";

// The actions of the request check and of the calls to a client.
inline constexpr char kUinListAction[] = "getUinList";
inline constexpr char kAccessTokenAction[] = "getAccessToken";
inline constexpr char kUserInfoAction[] = "getUserInfo";
inline constexpr char kUserTokenAction[] = "getUserToken";

// The "Content-Type" of every JSONP answer.
inline constexpr char kAnswerContentType[] = "text/json; charset=UTF-8";

// True for a script name a page may have its answer wrapped in: a letter, "_" or "$",
// then up to 63 letters, digits, "_", "$" or ".". Any other "callback" counts as absent.
bool IsCallbackName(const std::string& callback);

// The answer object's JSON text: compact, members in jsoncpp's order, with a final line
// feed, as jsoncpp's FastWriter writes it, except that characters beyond ASCII stay
// UTF-8 instead of "\u" escapes.
std::string AnswerJson(const Json::Value& answer);

// The body of an answer: the callback (empty when absent or no script name), "(", the
// answer's JSON text with its line feed, ")".
std::string JsonpBody(const std::string& callback, const Json::Value& answer);

// "/newinstance": "success"/"200" when the client started, else "failure"/"401".
Json::Value NewInstanceAnswer(bool started);
// "/getUinList" failures: `statusCode` "401" (check failed) or "-1" (no client answered),
// with an empty "uinList".
Json::Value UinListFailure(const char* statusCode);
// "/getUinList" with clients: "success"/"200", the new "pkv" and the clients' answers.
Json::Value UinListSuccess(const std::string& pkv, const Json::Value& uinList);
// "/getAccessToken": `checked` false gives "failure"/"401"; otherwise "success" with
// "200" and the token, or "-1" and an empty "token" array when the token is empty.
Json::Value AccessTokenAnswer(bool checked, const std::string& uin, const std::string& token);

// The texts the request check digests: v + "getUinList" + constant, and
// v + pkv + "getAccessToken" + constant + uin.
std::string UinListCheckText(const std::string& v, const std::string& constant);
std::string AccessTokenCheckText(const std::string& v,
                                 const std::string& pkv,
                                 const std::string& constant,
                                 const std::string& uin);
// The check of a call to a client: random number + action + constant + port, all decimal.
std::string ClientCheckText(int random,
                            const std::string& action,
                            const std::string& constant,
                            int port);

// True for a check constant: a text of 16 characters (UTF-8).
bool IsCheckConstant(const std::string& text);

// The MD5 digest (RFC 1321) of `text` as 32 lower-case hexadecimal digits; empty when
// the digest cannot be made.
std::string Md5Hex(const std::string& text);

// ASCII lower case (the check's hexadecimal digits); other bytes stay.
std::string LowerAscii(std::string text);

}  // namespace ombrel
