// How the page bridge judges web addresses and page-given names: the origin of a page,
// the public-page match, the addresses a page may open and the names of page functions.
//
// Addresses are taken strictly: "scheme://[user@]host[:port][/path][?query][#fragment]"
// with scheme http or https (any case), a host of letters, digits, ".", "-" and "_" (any
// case) or a bracketed IPv6 address, a decimal port from 1 to 65535, and no blank,
// control character or backslash anywhere. Anything else is no web address.
//
// Safe from any thread; nothing here keeps or logs what it is given.
#pragma once

#include <string>

struct PageUrl {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; an IPv6 address keeps its brackets
  int port = 0;        // the explicit port, or the scheme's default (80, 443)
  std::string path;    // from the first "/" after the host up to "?" or "#"; "/" when none
};

// Parses an absolute http or https address; false for anything else.
bool ParsePageUrl(const std::string& url, PageUrl* out);

// "scheme://host[:port]" of an http or https address (lower case, no default port);
// empty for anything else.
std::string PageOrigin(const std::string& url);
std::string PageOrigin(const std::wstring& url);

// Whether a page at `url` shows `origin` (a non-empty origin as PageOrigin gives it):
// PageOrigin(url) == origin, answered at once when `url` starts with the origin itself.
bool ShowsOrigin(const std::wstring& url, const std::string& origin);

// Whether `url` lies under the public-page match text `match`: an origin with an
// optional path prefix, where a text without "://" is a host (with an optional port and
// path) reached over https. Scheme, host and port must equal, and the address's path
// must be the prefix or continue it after a "/". False for an empty or unusable match
// text.
bool MatchesPublicPage(const std::string& url, const std::string& match);

// Whether `script` names a page function: JavaScript identifiers (ASCII letters, digits,
// "_" and "$", not starting with a digit) joined by ".".
bool IsScriptName(const std::wstring& script);
