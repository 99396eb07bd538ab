// StatsThread's formatters and readers: event records, cache-file names, settings
// documents, cache-file texts and service answers. None of them touches the worker's
// members except format_user_action, which copies the login facts under their lock.
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "StatsLog.h"
#include "StatsThread.h"
#include "basekit/Logger.h"
#include "http/IKelHttpService.h"
#include "mainwindow/json/JsonObject.h"
#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/TextConv.h"
#include "win32/WinTime.h"
#include "xmlscan/Xmlscan.h"

namespace {

// Strict JSON reading: comments allowed (and collected), nothing after the value.
bool ParseStrict(const std::string& text, Json::Value& out) {
  // The collected comments, like the value, are local to this call; only the value leaves it.
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  builder["allowComments"] = true;
  // Without this, "[1],[2]" would read as its first array and the rest would be dropped silently.
  // ReadCacheFileText and the custom parameters of format_user_action count on such text being
  // refused.
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  Json::Value value;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
    return false;
  // Reached only after a complete parse, so a caller's value is untouched when the answer is
  // false.
  out = std::move(value);
  return true;
}

// printf's "%0*d": at least `width` characters, zero-filled after a sign.
std::wstring ZeroFilled(int value, int width) {
  // An int takes at most 11 characters with its sign, and the widths used here are 2, 3 and 5, so
  // 16 holds the text and its zero. A much larger width would be cut by snprintf.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*d", width, value);
  return std::wstring(digits, digits + std::strlen(digits));
}

// The name of the document's first element, skipping the declaration, processing
// instructions, comments and DOCTYPE; empty when there is none.
std::string FirstElementName(const std::string& text) {
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    if (text.compare(at, 4, "<!--") == 0) {
      size_t end = text.find("-->", at + 4);
      if (end == std::string::npos)
        return std::string();
      // Goes past the whole comment, so that a "<" inside it is not taken for an element.
      at = end + 3;
      continue;
    }
    if (at + 1 < text.size() && (text[at + 1] == '?' || text[at + 1] == '!')) {
      // Only the two opening characters are skipped, not the whole construct. The next "<" is then
      // judged afresh, so declarations nested in a DOCTYPE are passed one by one.
      at += 2;
      continue;
    }
    size_t begin = at + 1;
    size_t end = begin;
    // strchr also matches the terminator of its list, so a zero byte ends the name too. A "<" that
    // is the last character gives an empty name, which the caller treats as no element.
    while (end < text.size() && !std::strchr(" \t\r\n/>", text[end]))
      ++end;
    return text.substr(begin, end - begin);
  }
  return std::string();
}

// The character data of a child element, when present.
void CopyChildText(JabberXmlNode* root, const char* name, bool& present, std::string& out) {
  // The flag separates an element that is present but empty (true, "") from an absent one, for
  // which neither argument is written.
  if (JabberXmlNode* node = JabberXmlGetChild(root, name)) {
    present = true;
    out = node->text ? node->text : "";
  }
}

// Cache-file name part: "/", "\", ":" and control characters become "_".
std::wstring SafeNamePart(const std::string& utf8) {
  std::wstring part = Utf8StringToWide(utf8);
  for (wchar_t& c : part) {
    if (c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7F)
      c = L'_';
  }
  return part;
}

}  // namespace

int64_t StatsNowSeconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // FILETIME counts steps of 100 ns from 1601, so ten million make a second; the subtracted number
  // is the seconds from 1601 to 1970. For example, 133444736000000000 ticks are 13344473600
  // seconds, which gives 1700000000.
  return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

std::wstring StatsThread::MakeEventId(int module, int page, int action) {
  // The widths are minimums: 10, 2, 9 gives "10", "002", "00009", so P1000200009, while a larger
  // number makes the id longer instead of being cut.
  return L"P" + ZeroFilled(module, 2) + ZeroFilled(page, 3) + ZeroFilled(action, 5);
}

std::wstring StatsThread::EscapeJsonText(const std::wstring& text) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'"':
        out += L"\\\"";
        break;
      case L'\\':
        out += L"\\\\";
        break;
      case L'\b':
        out += L"\\b";
        break;
      case L'\f':
        out += L"\\f";
        break;
      case L'\n':
        out += L"\\n";
        break;
      case L'\r':
        out += L"\\r";
        break;
      case L'\t':
        out += L"\\t";
        break;
      default:
        if (static_cast<unsigned>(c) < 0x20) {
          out += L"\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

// The parameters go into the record as raw text, so they are first parsed on their own. Text that
// does not parse is logged and left out, and the event is still recorded without it. The record
// ends in a comma so that records can follow one another directly; ReadCacheFileText takes off the
// last one.
std::wstring StatsThread::format_user_action(int module,
                                             int page,
                                             int action,
                                             const wchar_t* params) {
  bool useParams = false;
  if (params) {
    // The parameters are members without braces, so "a":1 is tested as {"a":1}. Text that closes
    // the object early, such as "a":1},{"b":2, leaves something after the first value and is
    // refused.
    const std::string wrapped = WideToUtf8((L"{" + std::wstring(params) + L"}").c_str());
    Json::Value parsed;
    const bool parses = ParseStrict(wrapped, parsed) && parsed.isObject();
    // Empty parameters parse as {} but must not be inserted, because they would leave two commas
    // in a row. They take the plain form, with no log line.
    if (parses && params[0] != 0) {
      useParams = true;
    } else if (!parses) {
      STATS_LOG(kel::kLogTrace) << L"[数据统计]--无法解析该自定义参数，内容：" << params;
    }
  }
  // One copy under the lock, so the address, version, carrier and cache flag in a record belong
  // together even if another thread changes them meanwhile.
  LoginFacts facts = CopyFacts();
  const std::wstring head = L"{\"et\":\"cus\",\"eid\":\"" + MakeEventId(module, page, action) +
                            L"\",\"ts\":\"" + std::to_wstring(StatsNowSeconds()) +
                            L"\",\"pr\":{\"运营商\":";
  const std::wstring address = EscapeJsonText(AnsiToWide(facts.networkAddress.c_str()));
  const std::wstring version = EscapeJsonText(AnsiToWide(facts.clientVersion.c_str()));
  const std::wstring carrier = std::to_wstring(facts.carrierType);
  const std::wstring cache = facts.localCache ? L"1" : L"0";
  // The two forms differ in type as well: without parameters the carrier and cache flag are JSON
  // numbers, with parameters they are strings.
  if (!useParams) {
    return head + carrier + L",\"网络地址\":\"" + address + L"\",\"本地缓存\":" + cache +
           L",\"版本\":\"" + version + L"\"}},";
  }
  return head + L"\"" + carrier + L"\",\"网络地址\":\"" + address + L"\",\"本地缓存\":\"" + cache +
         L"\"," + params + L",\"版本\":\"" + version + L"\"}},";
}

std::wstring StatsThread::format_user_action(int module,
                                             int page,
                                             int action,
                                             const wchar_t* key,
                                             const wchar_t* value) {
  // An empty answer means there is no record; a caller must not take it for one. Key and value are
  // escaped below, so unlike the raw parameters they need no trial parse.
  if (!key || !*key || !value || !*value)
    return std::wstring();
  LoginFacts facts = CopyFacts();
  return L"{\"et\":\"cus\",\"eid\":\"" + MakeEventId(module, page, action) + L"\",\"ts\":\"" +
         std::to_wstring(StatsNowSeconds()) + L"\",\"pr\":{\"运营商\":\"" +
         std::to_wstring(facts.carrierType) + L"\",\"网络地址\":\"" +
         EscapeJsonText(AnsiToWide(facts.networkAddress.c_str())) + L"\",\"本地缓存\":\"" +
         (facts.localCache ? L"1" : L"0") + L"\",\"" + EscapeJsonText(key) + L"\":\"" +
         EscapeJsonText(value) + L"\",\"版本\":\"" +
         EscapeJsonText(AnsiToWide(facts.clientVersion.c_str())) + L"\"}},";
}

StatsThread::LoginFacts StatsThread::CopyFacts() {
  // The returned copy is made before the lock is released.
  std::lock_guard<std::mutex> lock(factsLock_);
  return facts_;
}

bool StatsThread::ReadSettingsDocument(const char* base64Text, StatsSettings& out) {
  if (!base64Text || !*base64Text)
    return false;
  CAutoBuffer decoded;
  if (!Base64DecodeToBuffer(base64Text, decoded) || !decoded.data || decoded.size == 0)
    return false;
  std::string xml;
  decoded.ToString(xml);
  const std::string rootName = FirstElementName(xml);
  if (rootName.empty())
    return false;
  JabberXmlState state{};
  if (!JabberXmlInitState(&state))
    return false;
  // Success is judged by whether the root can be found afterwards, so a document cut short still
  // gives what was read: <c><appKey>k2</appKey><secretKey>s gives "k2" and "s".
  JabberXmlParse(&state, xml.data(), static_cast<int>(xml.size()));
  JabberXmlNode* root = JabberXmlGetChild(&state, rootName.c_str());
  if (!root) {
    JabberXmlDestroyState(&state);
    return false;
  }
  // Filled apart from the caller's settings and moved over at the end, so a refused document
  // changes nothing and a good one replaces all fields, including those it does not mention. The
  // texts must be copied before the state is destroyed.
  StatsSettings settings;
  CopyChildText(root, "appKey", settings.hasAppKey, settings.appKey);
  CopyChildText(root, "secretKey", settings.hasSecretKey, settings.secretKey);
  CopyChildText(root, "sdk", settings.hasSdk, settings.sdk);
  CopyChildText(root, "debug", settings.hasDebug, settings.debug);
  JabberXmlDestroyState(&state);
  out = std::move(settings);
  return true;
}

bool StatsThread::ReadCacheFileText(const std::string& text, Json::Value& records) {
  // Up to the first zero byte, as a zero-terminated buffer reads.
  const std::string content = text.substr(0, std::strlen(text.c_str()));
  if (content.empty())
    return false;
  // The last character is dropped whatever it is; in a complete file it is the comma after the
  // last record. {"a":1},{"a":2}, becomes an array of two, and a lone comma becomes an empty
  // array, which counts as read. One damaged record refuses the whole text.
  const std::string array = "[" + content.substr(0, content.size() - 1) + "]";
  Json::Value parsed;
  if (!ParseStrict(array, parsed) || !parsed.isArray())
    return false;
  records = std::move(parsed);
  return true;
}

StatsAnswer StatsThread::ReadServiceAnswer(const KelHttpResult* result, std::string* message) {
  if (!result || result->error != 0 || !result->response || !result->body)
    return StatsAnswer::kTransportError;
  JsonObject answer;
  if (!JsonObject::Parse(result->body, answer))
    return StatsAnswer::kNotJson;
  // Starts at zero, so a JSON object counts as accepted unless GetInt stores another number.
  int code = 0;
  answer.GetInt("return_code", code);
  if (code == 0)
    return StatsAnswer::kAccepted;
  if (message) {
    // Cleared first, so that a rejection without a message does not leave the caller's earlier
    // text standing. For the other answers the message is not written.
    message->clear();
    answer.GetString("return_message", *message);
  }
  return StatsAnswer::kRejected;
}

std::wstring StatsThread::MakeCacheFileName(const std::string& account,
                                            const std::string& clientText,
                                            int64_t seconds) {
  // Only a part that is exactly "." or ".." is refused, with an empty name. Longer ones such as
  // "../x" lose their separators in SafeNamePart and become ".._x".
  for (const std::string* part : {&account, &clientText}) {
    if (*part == "." || *part == "..")
      return std::wstring();
  }
  return SafeNamePart(account) + L"_" + SafeNamePart(clientText) + L"_" + std::to_wstring(seconds);
}

std::string StatsThread::MaskDocumentForLog(const Json::Value& document) {
  Json::FastWriter writer;
  if (!document.isObject() || !document.isMember("ak"))
    return writer.write(document);
  Json::Value copy = document;
  const std::string ak = copy["ak"].isString() ? copy["ak"].asString() : std::string();
  // Cut as wide text, so that the cut cannot fall inside the UTF-8 bytes of a character. An "ak"
  // that is not a string has become empty by now.
  copy["ak"] = WideToUtf8(Utf8StringToWide(ak).substr(0, 4).c_str());
  std::string text = writer.write(copy);
  // The writer sorts the members, so "ak" opens the text; "…" goes before its end quote
  // (the writer would spell it as an escape).
  const std::string opening = "{\"ak\":\"";
  if (text.compare(0, opening.size(), opening) == 0) {
    size_t at = opening.size();
    while (at < text.size() && text[at] != '"')
      at += text[at] == '\\' ? 2 : 1;
    if (at < text.size())
      text.insert(at, "\xE2\x80\xA6");
  }
  return text;
}
