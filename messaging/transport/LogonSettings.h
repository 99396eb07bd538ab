// What the messaging client's logon reads from the host and the system: the logon
// mode, the user's proxy and its switch, client settings, the system proxy, and the
// check of a user id. Any thread; nothing here is kept or logged.
#pragma once

#include <cstdint>
#include <string>

// The logon mode the host's connection type asks for: 1 direct ("0" or none), 2 the
// system proxy ("1"), 4 the user's proxy ("2").
int LogonModeFromHost();
// The user's proxy: 0 when loaded; -1 no configuration data, -2 no proxy
// configuration, -3 no host or port. The password is never read here: the
// session's tunnel takes no credentials.
int LoadUserProxy(std::string* host, int* port, std::string* userName);
// Whether the user switched their proxy on.
bool ProxySwitchOn();
// A client setting of the host's configuration; empty when missing.
std::string ClientSetting(const char* key);
// True for 1 to 19 ASCII digits whose value fits a signed 64-bit number; *value gets it.
bool ParseUserId(const char* text, int64_t* value);
// The proxy of the system's Internet settings: false when none is set.
bool GetIeProxy(std::string* host, int* port);
