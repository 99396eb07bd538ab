#include "toolkit/UrlForLog.h"

std::string UrlForLog(const char* url, bool originOnly) {
  const std::string text = url ? url : "";
  const size_t scheme = text.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = text.find_first_of("/?#", start);
  std::string authority =
      text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos)
    authority.erase(0, at + 1);
  std::string out = text.substr(0, start) + authority;
  if (!originOnly && end != std::string::npos)
    out += text.substr(end);
  return out;
}

std::string UrlPathForLog(const char* url) {
  const std::string text = url ? url : "";
  return UrlForLog(text.substr(0, text.find_first_of("?#")).c_str());
}
