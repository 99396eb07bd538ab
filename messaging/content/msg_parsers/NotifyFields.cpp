#include "NotifyFields.h"

#include <string.h>
#include <strings.h>

namespace rcs::msg::notify {

std::string LoggedLink(const char* link) {
  return pb::LinkForLog(link);
}

std::string LoggedLength(const char* text) {
  return pb::LengthForLog(text);
}

namespace {

// The attributes whose values are secrets; matched without regard to case, up to the
// colon that starts the value.
constexpr const char* kSecretAttributes[] = {"a=crypto", "a=key", "a=ice-pwd"};

// The length of the name part ("a=crypto:") of a secret line, or 0.
size_t SecretPrefix(const char* line, size_t length) {
  for (const char* name : kSecretAttributes) {
    const size_t n = strlen(name);
    if (length > n && strncasecmp(line, name, n) == 0 && line[n] == ':')
      return n + 1;
  }
  return 0;
}

}  // namespace

std::string LoggedSdp(const char* sdp) {
  std::string out;
  if (!sdp)
    return out;
  const char* line = sdp;
  while (*line) {
    // A line ends before its CR or LF; the ends themselves are kept as they were.
    const size_t length = strcspn(line, "\r\n");
    const size_t prefix = SecretPrefix(line, length);
    if (prefix) {
      out.append(line, prefix);
      out.append("***");
    } else {
      out.append(line, length);
    }
    line += length;
    const size_t ends = strspn(line, "\r\n");
    out.append(line, ends);
    line += ends;
  }
  return out;
}

}  // namespace rcs::msg::notify
