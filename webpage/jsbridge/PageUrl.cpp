/*
 * Takes web addresses and page-given names apart and refuses what does not fit a narrow form, so
 * that the bridge can compare origins as plain text. An address is checked for unsafe characters,
 * split at "://", and the rest goes through ParseAfterScheme to ParseHostPort; a failure at one
 * stage ends the parse. PageOrigin builds a canonical text from the result, and ShowsOrigin and
 * MatchesPublicPage rest on the same parser. No state is kept between calls.
 */
#include "webpage/jsbridge/PageUrl.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "toolkit/AsciiCase.h"
#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"

namespace {

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

bool IsIdentifierStart(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L'$';
}

bool IsIdentifierPart(wchar_t c) {
  return IsIdentifierStart(c) || (c >= L'0' && c <= L'9');
}

int DefaultPort(const std::string& scheme) {
  return scheme == "https" ? 443 : 80;
}

// Parses "host[:port]" (after any user information was removed) into `out`.
bool ParseHostPort(const std::string& authority, PageUrl* out) {
  std::string host;
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos)
      return false;
    std::string address = authority.substr(1, close - 1);
    in6_addr parsed;
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1)
      return false;
    host = "[" + AsciiLowerCopy(address) + "]";
    std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':')
        return false;
      port = rest.substr(1);
    }
  } else {
    // Without a colon, find gives npos and substr takes the whole text as the host. With "a:1:2"
    // the port becomes "1:2" and fails the digit check.
    size_t colon = authority.find(':');
    host = AsciiLowerCopy(authority.substr(0, colon));
    if (colon != std::string::npos)
      port = authority.substr(colon + 1);
    if (host.empty())
      return false;
    for (char c : host) {
      if (!IsHostChar(c))
        return false;
    }
  }
  out->host = host;
  // Needs out->scheme already set. The default also stands for an empty port, so "host:" parses
  // like "host".
  out->port = DefaultPort(out->scheme);
  if (!port.empty()) {
    // At most five digits keep value at or below 99999, far from int overflow, before the range
    // check.
    if (port.size() > 5)
      return false;
    int value = 0;
    for (char c : port) {
      if (c < '0' || c > '9')
        return false;
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535)
      return false;
    out->port = value;
  }
  return true;
}

// Parses what follows "scheme://" into host, port and path.
bool ParseAfterScheme(const std::string& text, size_t start, PageUrl* out) {
  size_t end = text.find_first_of("/?#", start);
  std::string authority =
      text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.find('@');
  if (at != std::string::npos) {
    // Parsers differ on a second "@": such an address names no host for sure.
    if (authority.find('@', at + 1) != std::string::npos)
      return false;
    authority.erase(0, at + 1);
  }
  if (!ParseHostPort(authority, out))
    return false;
  out->path = "/";
  if (end != std::string::npos && text[end] == '/') {
    size_t pathEnd = text.find_first_of("?#", end);
    out->path = text.substr(end, pathEnd == std::string::npos ? std::string::npos : pathEnd - end);
  }
  return true;
}

// Bytes are taken as unsigned, so UTF-8 bytes from 0x80 up pass here, in a path for example; in a
// host IsHostChar refuses them.
bool HasUnsafeChar(const std::string& text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f || c == '\\')
      return true;
  }
  return false;
}

}  // namespace

bool ParsePageUrl(const std::string& url, PageUrl* out) {
  if (HasUnsafeChar(url))
    return false;
  size_t separator = url.find("://");
  if (separator == std::string::npos)
    return false;
  // Filled as a local, so *out stays untouched when a later step fails.
  PageUrl parsed;
  parsed.scheme = AsciiLowerCopy(url.substr(0, separator));
  if (parsed.scheme != "http" && parsed.scheme != "https")
    return false;
  if (!ParseAfterScheme(url, separator + 3, &parsed))
    return false;
  *out = std::move(parsed);
  return true;
}

std::string PageOrigin(const std::string& url) {
  PageUrl parsed;
  if (!ParsePageUrl(url, &parsed))
    return std::string();
  std::string origin = parsed.scheme + "://" + parsed.host;
  if (parsed.port != DefaultPort(parsed.scheme))
    origin += ":" + std::to_string(parsed.port);
  return origin;
}

std::string PageOrigin(const std::wstring& url) {
  return PageOrigin(WideToUtf8(url.c_str()));
}

bool ShowsOrigin(const std::wstring& url, const std::string& origin) {
  if (origin.empty())
    return false;
  // The common case, an address the browser wrote out in the origin's own form: the
  // origin followed by the end, a path, a query or a fragment.
  if (url.size() >= origin.size() && (url.size() == origin.size() || url[origin.size()] == L'/' ||
                                      url[origin.size()] == L'?' || url[origin.size()] == L'#')) {
    bool same = true;
    for (size_t i = 0; i < origin.size() && same; ++i)
      same = url[i] == static_cast<unsigned char>(origin[i]);
    if (same)
      return true;
  }
  // Other spellings of the origin, such as capitals, user information or a written default port,
  // need the full parse.
  return PageOrigin(url) == origin;
}

bool MatchesPublicPage(const std::string& url, const std::string& match) {
  if (match.empty())
    return false;
  PageUrl where;
  if (match.find("://") == std::string::npos) {
    if (HasUnsafeChar(match))
      return false;
    where.scheme = "https";
    if (!ParseAfterScheme(match, 0, &where))
      return false;
  } else if (!ParsePageUrl(match, &where)) {
    return false;
  }
  PageUrl page;
  if (!ParsePageUrl(url, &page))
    return false;
  if (page.scheme != where.scheme || page.host != where.host || page.port != where.port)
    return false;
  const std::string& prefix = where.path;
  if (page.path.compare(0, prefix.size(), prefix) != 0)
    return false;
  // With the prefix "/app", the paths "/app" and "/app/x" match and "/apple" does not. A prefix
  // ending in "/", such as the default "/", already stops at a segment boundary.
  return page.path.size() == prefix.size() || prefix.back() == '/' ||
         page.path[prefix.size()] == '/';
}

bool IsScriptName(const std::wstring& script) {
  // True where an identifier must begin: at the start and after a dot. An empty name, "a..b" and
  // "a." fail because of it.
  bool atStart = true;
  for (wchar_t c : script) {
    if (atStart) {
      if (!IsIdentifierStart(c))
        return false;
      atStart = false;
    } else if (c == L'.') {
      atStart = true;
    } else if (!IsIdentifierPart(c)) {
      return false;
    }
  }
  return !atStart;
}
