// The host's settings: read from a file, a text or the embedded defaults, and
// checked member by member before anything is applied.
//
// Every read answers either the settings or a clear error naming the member at
// fault; no input makes it throw or abort. Members of the wrong type are errors;
// members it does not know are left alone (later stand-ins read their own).
// Used on the thread that starts the host; depends on jsoncpp and the record types of
// the control header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/host/control/HostControl.h"

namespace kelhost {

// Largest settings text accepted, and the deepest nesting of arrays and objects.
constexpr size_t kMaxSettingsBytes = 1 << 20;
constexpr unsigned kMaxSettingsDepth = 64;

struct HostSettings {
  std::string dataRoot;         // empty: the default place
  std::string documentsFolder;  // empty: left as it is
  unsigned ansiCodePage = 0;    // 0: left as it is
  bool hasLogonHeader = false;
  std::string logonHeader;
  bool hasLogonToken = false;
  std::string logonToken;  // a secret: never in an error text or a log
  // Flat objects whose values are texts, whole numbers, fractions or true/false.
  Json::Value server{Json::objectValue};
  Json::Value proxy{Json::objectValue};
  Json::Value client{Json::objectValue};
  Json::Value owner{Json::objectValue};
  Json::Value runtime{Json::objectValue};
  // The friend list, the organisation address book and the groups (members of texts).
  std::vector<RecordFields> contacts;
  bool hasOrgTree = false;
  std::vector<std::string> orgTreeMembers;
  std::vector<GroupSetting> groups;
  std::map<std::string, std::string> resources;
  // The number ranges the host shares (CBizMiscHelper): three sets of lower bound ->
  // upper bound texts of digits ("numberRanges": {"first": {...}, "second": {...},
  // "third": {...}}).
  std::map<std::string, std::string> numberRanges[3];
  // The host's address-book version ("addressBookVersion"); absent: none.
  bool hasAddressBookVersion = false;
  std::string addressBookVersion;
  // The version NTDLL's RtlGetVersion reports ("osVersion", "major.minor" or
  // "major.minor.build"); empty: none, the call fails.
  std::string osVersion;
  // The volumes GetVolumeInformationW answers ("volumeSerials": drive letter -> serial
  // number, 0 to 4294967295) and the computer name GetComputerNameA answers
  // ("computerName"; empty: the host name).
  std::map<char, uint32_t> volumeSerials;
  std::string computerName;
  // The carrier type of each account the "logonV2" UI publisher knows ("carrierTypes":
  // account -> 1, 2 or 3).
  std::map<std::string, int> carrierTypes;
  struct RegistryValue {
    std::string key;   // below HKEY_CURRENT_USER, UTF-8
    std::string name;  // UTF-8
    std::string data;  // a REG_SZ text, UTF-8
  };
  std::vector<RegistryValue> registry;
  struct Plugin {
    std::string library;    // a path; a relative one is taken from the program's folder
    std::string publisher;  // the name its publishers are bound to; empty: none
  };
  std::vector<Plugin> plugins;
};

// Reads a settings file of at most kMaxSettingsBytes.
bool ReadSettingsFile(const std::string& path, std::string* text, std::string* error);

// Parses and checks settings text. `origin` names it in errors ("the settings file x").
bool ParseSettings(const std::string& text,
                   const std::string& origin,
                   HostSettings* settings,
                   std::string* error);

// A header line may hold no control character (CR and LF above all): it goes
// into HTTP requests as it is.
bool IsSafeHeaderLine(const std::string& line);
// A token fits the logon publisher's 512-byte buffer with its terminator and is a
// clean header value (it goes into URLs and headers).
bool IsSafeToken(const std::string& token);
// Checks a group list: every group has a non-empty id, given once.
bool CheckGroups(const std::vector<GroupSetting>& groups, std::string* error);

}  // namespace kelhost
