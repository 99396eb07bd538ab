// Any bytes as "<public-page match text>\n<address>" through the page bridge's address
// tests: the origin, the public-page match, the page function name test and the form
// of an address in a log line. Nothing may crash; an address has an origin exactly when
// it parses, an origin is its own origin, the quick origin test agrees with the full
// one, a matching address has the origin of the match text, a function name holds only identifier
// characters and dots, and a logged address holds no query or fragment.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"
#include "webpage/jsbridge/PageUrl.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string match = newline == std::string::npos ? std::string() : input.substr(0, newline);
  const std::string url = newline == std::string::npos ? input : input.substr(newline + 1);

  PageUrl parsed;
  const bool ok = ParsePageUrl(url, &parsed);
  const std::string origin = PageOrigin(url);
  Check(ok == !origin.empty());
  if (ok) {
    Check(PageOrigin(origin) == origin);
    Check(!parsed.path.empty() && parsed.path[0] == '/');
    Check(parsed.port >= 1 && parsed.port <= 65535);
    Check(origin.find_first_of("@?#\\ ", 0) == std::string::npos);
    Check(origin.find('/', origin.find("://") + 3) == std::string::npos);
  }
  // The quick origin test agrees with the full one.
  const std::wstring wideUrl = Utf8StringToWide(url);
  const std::string wideOrigin = PageOrigin(wideUrl);
  if (!wideOrigin.empty())
    Check(ShowsOrigin(wideUrl, wideOrigin));
  // With an origin as PageOrigin writes it (the match text's, when it is one), the quick
  // test says yes only for an address of that origin, or one that starts with it.
  const std::string other =
      PageOrigin(match).empty() ? std::string("https://pages.example") : PageOrigin(match);
  if (ShowsOrigin(wideUrl, other)) {
    if (!wideOrigin.empty())
      Check(wideOrigin == other);
    else
      Check(WideToUtf8(wideUrl.c_str()).compare(0, other.size(), other) == 0);
  }

  if (MatchesPublicPage(url, match)) {
    Check(ok);
    const std::string where =
        match.find("://") == std::string::npos ? PageOrigin("https://" + match) : PageOrigin(match);
    Check(where == origin);
  }

  const std::wstring wide = Utf8StringToWide(input);
  if (IsScriptName(wide)) {
    for (wchar_t c : wide)
      Check((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
            c == L'_' || c == L'$' || c == L'.');
  }

  const std::string logged = UrlPathForLog(url.c_str());
  Check(logged.find_first_of("?#") == std::string::npos);
  return 0;
}
