// A desktop client's "getUserInfo" answer through the local service's reader, and the
// list answer a page then gets around it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "localservice/ClientAnswer.h"
#include "localservice/OmbrelAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const ombrel::ClientAnswer answer = ombrel::ReadClientAnswer(body);
  if (!answer.element.isObject() && (!answer.uin.empty() || !answer.mobile.empty()))
    abort();  // only an object has members to read

  Json::Value list(Json::arrayValue);
  list.append(answer.element);
  // The texts a client sent become the callback and the challenge, as page and service
  // texts would: the body must stay one callback name (or none) around one JSON text.
  const std::string jsonp =
      ombrel::JsonpBody(answer.uin, ombrel::UinListSuccess(answer.mobile, list));
  const size_t open = jsonp.find('(');
  if (open == std::string::npos || jsonp.size() < open + 3 || jsonp.back() != ')' ||
      jsonp[jsonp.size() - 2] != '\n')
    abort();
  const std::string callback = jsonp.substr(0, open);
  if (!callback.empty() && (callback != answer.uin || !ombrel::IsCallbackName(callback)))
    abort();
  // The page reads it back (two levels deeper than the client's answer).
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 1000;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value again;
  const std::string json = jsonp.substr(open + 1, jsonp.size() - open - 2);
  if (!reader->parse(json.data(), json.data() + json.size(), &again, nullptr) ||
      !again.isObject() || again["uinList"].size() != 1)
    abort();
  return 0;
}
