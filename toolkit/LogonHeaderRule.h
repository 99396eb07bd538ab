// Where the logon header may go, and what a usable logon header line is.
//
// The logon header (and any token taken from it) is a credential. Every sender
// of it, the HTTP wrapper and every other plug-in code that attaches it to a
// request or a page, asks IsLogonHeaderAllowed first and sends without it when
// the answer is false. A URL may carry it when it is
//  - https to a host that the server settings name (configuration data 101,
//    IKelServerConfig: the HTTP server getters), whether the setting is given
//    as "https://host[:port]/...", "http://host[:port]/..." or a bare
//    "host[:port]";
//  - plain http to a host that the settings name with its "http://" scheme;
//  - http or https to loopback: 127.0.0.0/8, [::1] or "localhost".
// Hosts compare without regard to case; ports and paths do not matter. Any
// other scheme, a URL without "://", an empty host or a host with characters
// outside letters, digits, ".", "-" and "_" (or a bracketed IPv6 address) is
// refused, as is a URL with a control character or a blank.
//
// Safe from any thread; nothing here keeps or logs the header.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The size of the buffer the "logonV2" publisher fills with the header line.
constexpr size_t kLogonHeaderBufferSize = 512;

// Whether `url` may carry the logon header, against the host's server settings
// as they are now. False for a null URL, and for every URL but loopback when the
// settings cannot be reached.
bool IsLogonHeaderAllowed(const char* url);

// The same rule against the given setting values (as the getters answer them;
// empty ones are ignored).
bool IsLogonHeaderAllowed(const std::string& url, const std::vector<std::string>& namedServers);

// The values of the server settings that name HTTP servers, as the host answers
// them now (missing and empty ones left out).
std::vector<std::string> NamedHttpServers();

// Whether `line` is one header line that may be sent as it is: "Name: value"
// with a non-empty token as name, and no CR, LF or other control character
// (tab included) anywhere.
bool IsCleanHeaderLine(const char* line);

// Fills `buffer` (kLogonHeaderBufferSize bytes) with the current logon header
// line of the "logonV2" publisher and answers true; answers false with the
// buffer zeroed when there is no publisher, nobody is logged on, or the line is
// not clean (a warning is logged then, without the line). The caller wipes the
// buffer after use.
bool ReadLogonHeader(char* buffer);

// Overwrites `size` bytes of a buffer that held a credential, in a way the
// compiler keeps.
void WipeSecret(char* buffer, size_t size);
