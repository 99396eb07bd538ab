/*
 * Decides whether a URL may carry the logon header, and fetches and checks that header. The URL
 * and each server setting pass through the same parser, so both sides compare as a scheme and a
 * lower-case host. Loopback targets are accepted before any setting is compared; the overload
 * taking a char pointer reads the settings afresh on each call. ReadLogonHeader does not look at
 * the URL, so its caller must still ask about the destination.
 */
#include "toolkit/LogonHeaderRule.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "publishers/IKelLogonBiz.h"
#include "toolkit/AsciiCase.h"

namespace {

constexpr int kConfigDataId = 101;

enum class Scheme { kNone, kHttp, kHttps, kOther };

struct Authority {
  Scheme scheme = Scheme::kNone;
  std::string host;  // lower case; an IPv6 address without its brackets
  bool bracketed = false;
};

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// Empty text passes, so "host:" with no port number is accepted.
bool IsDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// Splits "[scheme://][user@]host[:port][/...]" into scheme and host. False when
// the text holds a blank or a control character, or the host is empty or not
// made of host characters.
bool ParseAuthority(const std::string& text, Authority* out) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f)
      return false;
  }
  size_t start = 0;
  size_t separator = text.find("://");
  if (separator != std::string::npos) {
    // Whatever stands before "://" counts as the scheme, so "ftp" or an empty one becomes kOther,
    // while text without "://" keeps kNone.
    std::string scheme = AsciiLowerCopy(text.substr(0, separator));
    out->scheme = scheme == "https"  ? Scheme::kHttps
                  : scheme == "http" ? Scheme::kHttp
                                     : Scheme::kOther;
    start = separator + 3;
  }
  size_t end = text.find_first_of("/?#", start);
  if (end == std::string::npos)
    end = text.size();
  std::string authority = text.substr(start, end - start);
  // URL parsers differ on a backslash and on a second "@": such a URL names no
  // host for sure.
  if (authority.find('\\') != std::string::npos)
    return false;
  // In "a@b:80" the host is b; leaving the user part in would compare the wrong name.
  size_t at = authority.find('@');
  if (at != std::string::npos) {
    if (authority.find('@', at + 1) != std::string::npos)
      return false;
    authority.erase(0, at + 1);
  }

  std::string host;
  std::string port;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos)
      return false;
    // "[::1]:80" has its closing bracket at 4, giving the host "::1" and the port "80".
    host = authority.substr(1, close - 1);
    std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':')
        return false;
      port = rest.substr(1);
    }
    in6_addr address;
    if (inet_pton(AF_INET6, host.c_str(), &address) != 1)
      return false;
    out->bracketed = true;
  } else {
    size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos)
      port = authority.substr(colon + 1);
  }
  if (!IsDigits(port))
    return false;
  host = AsciiLowerCopy(host);
  if (host.empty())
    return false;
  // A bracketed host has already passed inet_pton, and its colons would fail this test.
  if (!out->bracketed) {
    for (char c : host) {
      if (!IsHostChar(c))
        return false;
    }
  }
  out->host = host;
  return true;
}

bool IsLoopback(const Authority& a) {
  if (a.bracketed) {
    in6_addr address;
    if (inet_pton(AF_INET6, a.host.c_str(), &address) != 1)
      return false;
    return IN6_IS_ADDR_LOOPBACK(&address) ||
           (IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127);
  }
  if (a.host == "localhost")
    return true;
  in_addr address;
  // inet_pton takes only the full dotted form, so a short "127.1" is not treated as loopback.
  if (inet_pton(AF_INET, a.host.c_str(), &address) != 1)
    return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

IKelServerConfig* ServerConfig() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  IKelDataRegistry* registry = v1 ? v1->GetDataRegistry() : nullptr;
  auto* config =
      registry ? dynamic_cast<IKelConfigData*>(registry->GetData(kConfigDataId)) : nullptr;
  return config ? config->GetServerConfig() : nullptr;
}

}  // namespace

bool IsLogonHeaderAllowed(const std::string& url, const std::vector<std::string>& namedServers) {
  Authority target;
  if (!ParseAuthority(url, &target))
    return false;
  if (target.scheme != Scheme::kHttp && target.scheme != Scheme::kHttps)
    return false;
  if (IsLoopback(target))
    return true;
  for (const std::string& value : namedServers) {
    // Each setting needs a fresh Authority, since the parser does not reset `bracketed` or the
    // scheme left by an earlier value.
    Authority named;
    if (value.empty() || !ParseAuthority(value, &named))
      continue;
    // A setting without a scheme is kNone and passes here, to match https targets only. IPv6 hosts
    // compare as text, so another spelling of the same address does not match.
    if (named.scheme == Scheme::kOther || named.host != target.host ||
        named.bracketed != target.bracketed)
      continue;
    // A bare host or an https one names the server for https only.
    if (target.scheme == Scheme::kHttps || named.scheme == Scheme::kHttp)
      return true;
  }
  return false;
}

std::vector<std::string> NamedHttpServers() {
  std::vector<std::string> values;
  IKelServerConfig* server = ServerConfig();
  if (!server)
    return values;
  const char* texts[] = {
      server->GetOfflineMessageServer(),
      server->GetConfigServer(),
      server->GetScheduleServer(),
      server->GetAddressBookServer(),
      server->GetOrgAddressServer(),
      server->GetInterflowServer(),
      server->GetFileServer(),
      server->GetFileServer2(),
      server->GetStatisticsUploadUrl(),
      server->GetWorkbenchUrl(),
      server->GetStatisticsDefaultUploadUrl(),
      server->GetPlatformAddress(),
      server->GetSearchHost(),
  };
  for (const char* text : texts) {
    if (text && *text)
      values.emplace_back(text);
  }
  return values;
}

bool IsLogonHeaderAllowed(const char* url) {
  if (!url)
    return false;
  return IsLogonHeaderAllowed(std::string(url), NamedHttpServers());
}

bool IsCleanHeaderLine(const char* line) {
  if (!line)
    return false;
  const char* colon = std::strchr(line, ':');
  if (!colon || colon == line)
    return false;
  for (const char* p = line; *p; ++p) {
    // Without the unsigned cast, bytes from 0x80 up could turn negative and be refused as control
    // characters; they are allowed in the value but not in the name.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7f)
      return false;
    if (p < colon && (c <= 0x20 || c >= 0x7f || std::strchr("()<>@,;\\\"/[]?={}", c)))
      return false;
  }
  return true;
}

bool ReadLogonHeader(char* buffer) {
  if (!buffer)
    return false;
  // Zeroed before the publisher lookup, so the buffer holds no stale bytes when there is no
  // publisher.
  std::memset(buffer, 0, kLogonHeaderBufferSize);
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  auto* logon =
      framework ? dynamic_cast<IKelLogonBiz*>(framework->GetBizPublisher("logonV2")) : nullptr;
  if (!logon)
    return false;
  logon->GetLogonHeader(buffer);
  // The scan in IsCleanHeaderLine stops at a zero byte, so one is forced at the end whatever the
  // publisher wrote.
  buffer[kLogonHeaderBufferSize - 1] = '\0';
  if (buffer[0] == '\0')
    return false;
  if (!IsCleanHeaderLine(buffer)) {
    WipeSecret(buffer, kLogonHeaderBufferSize);
    KEL_LOG(kel::kLogWarning) << "logon header refused: not one clean header line";
    return false;
  }
  return true;
}

void WipeSecret(char* buffer, size_t size) {
  // Volatile writes must be performed even when the buffer is not read again, so the compiler
  // cannot drop them.
  volatile char* p = buffer;
  for (size_t i = 0; i < size; ++i)
    p[i] = 0;
}
