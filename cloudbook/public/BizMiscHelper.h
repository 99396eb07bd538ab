// CBizMiscHelper: the number-range test and the URL opener that the feature plug-ins
// share. The host may hand out one filled instance through configuration info 13
// (IKelSingletonInfo::GetBizMiscHelper); a plug-in that finds none uses a private
// static instance whose range sets are empty, so that every number tests false.
//
// The layout below is the one the host and every plug-in build with: the host's
// instance is read by plug-ins compiled separately, so members are never reordered.
// The member functions are compiled into each plug-in that uses them (no vtable slot
// but the destructor; a plug-in never deletes the host's instance).
//
// Threads: Instance and IsInNumberRanges from any thread; the range sets are only read
// (whoever fills the host's instance does so before plug-ins start). OpenUrl from any
// thread. Ownership: the host's instance is the host's; LocalInstance is a static of
// the calling library.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win32/AtlStr.h"

class IKelFramework;
class IKelConfigInfo;

class CBizMiscHelper {
 public:
  using RangeSet = std::map<CStringW, CStringW>;  // lower bound -> upper bound

  CBizMiscHelper() = default;
  virtual ~CBizMiscHelper() = default;

  // The host's instance when it offers one, else LocalInstance(). Asked afresh at
  // every call.
  static CBizMiscHelper* Instance();
  // This library's own instance: empty range sets, empty device id.
  static CBizMiscHelper* LocalInstance();

  // True when the number lies in the first, else the third, else the second range set.
  bool IsInNumberRanges(const CStringW& number) const;
  // Opens a web page in the user's browser: only an absolute http or https address
  // without blanks, quotes or control characters (after XML character references are
  // replaced) is opened. Answers the result of the last attempt (ShellExecuteW's, or
  // WinExec's when a browser command from the registry was run); 0 for a refused
  // address.
  int OpenUrl(const wchar_t* url, int showCommand);

  // Device identity (defined by the enterprise address book's copy of this class,
  // orgbook/biz/DeviceIdentity.cpp). Any thread; the id is computed at most once per
  // success and kept in deviceId.
  //
  // The MD5 digest of the bytes as 32 lower-case hex digits into `out` (at least 33
  // bytes); answers `out`. On a failure of the hash service answers null with the
  // failure's name in `out` ("Error acquiring context", "Error creating hash", "Error
  // hashing data" or "Error getting hash param"). Null, `out` untouched, for a null out.
  char* Md5Hex(const unsigned char* data, unsigned length, char* out);
  // The device id: the upper-case MD5 of the GUID text in "key.dat" (the default identity
  // text when the file is short), else the lower-case MD5 of the volume serials, the
  // computer name or the default identity text. Empty when it cannot be computed (the
  // next call tries again).
  std::string GetDeviceId();
  // The serials of the volumes "C:\" to "F:\" that answer, as "%08x" each, into `out`
  // (260 bytes). True when the text stayed empty.
  bool GetVolumeSerials(char* out);
  // The folder of the key file: the common application-data folder and "Ombrel", with a
  // trailing separator; empty when the common folder is not known.
  std::wstring GetKeyFileFolder();

  // Number ranges: key = lower bound, value = upper bound; digits, of which the first
  // 11 are compared position by position.
  RangeSet firstRanges;
  RangeSet secondRanges;
  RangeSet thirdRanges;
  // The cached device-id text (used by the device-identity members another plug-in's
  // copy of this class adds).
  std::string deviceId;
  // Guards deviceId (GetDeviceId may run on several threads at once).
  std::mutex deviceIdMutex;
};

// Configuration info 13 of the host, or null when any step is missing.
IKelConfigInfo* GetSingletonConfigInfo(IKelFramework* framework);
// Whether the number lies in one range of the set (per-digit test, see BizMiscHelper.cpp).
bool MatchNumberRange(const CStringW& number, const CBizMiscHelper::RangeSet& ranges);
// The address OpenUrl accepts: XmlUnescape'd text that is an absolute http or https
// URL with a host, free of blanks, quotes and control characters; empty when refused.
std::wstring AcceptedBrowserUrl(const wchar_t* url);

// The browser command line run when the shell cannot open a page: the registry command
// cut before its "%1" placeholder (a quoted one with its quotes), lower-cased, trimmed,
// put in double quotes as a whole when it does not begin with one, split by the Windows
// command-line rules, with the URL appended as one more argument and joined again with Windows
// quoting. Empty when no program is left.
std::wstring BrowserCommandLine(const std::wstring& registryCommand, const std::wstring& url);
// The Windows command-line rules (CommandLineToArgvW): the program name, then the
// arguments; and the quoting that gives the same arguments back.
std::vector<std::wstring> SplitWindowsCommandLine(const std::wstring& line);
std::wstring JoinWindowsCommandLine(const std::vector<std::wstring>& args);
