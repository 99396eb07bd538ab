// What the business operations and the public-account helper share: the host's data
// objects, the token taken from the logon header, and the answer that carries a token.
// Internal to the page bridge.
//
// The data objects are asked of the host's data registry on each use (the host owns
// them; a host that stops and starts again hands out new ones). Every lookup answers
// null while the framework, the registry or the object is missing. Any thread.
#pragma once

#include <string>

class IKelOwnerInfoFriendListData;
class IKelContactInfo;
class IKelGroupData;
class IKelConfigData;

namespace bridge {

// Data object 102, the owner's record and friend list; null when missing.
IKelOwnerInfoFriendListData* OwnerData();
// The logged-in user's contact record; null when unknown.
IKelContactInfo* OwnerContact();
// Data object 103, the groups; null when missing.
IKelGroupData* GroupData();
// Data object 101, the configuration; null when missing.
IKelConfigData* ConfigData();

// A host text, or the empty text for null.
inline std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

// The token of a logon header line "Name: value": the text after the first colon, with
// one blank right after it left out. Empty for a line without colon (the header reader
// never hands one out) or with nothing after it.
std::string TokenOfLogonHeader(const char* header);

// The token of the current logon header (ReadLogonHeader); empty without one. The
// header's buffer is wiped before this returns.
std::string ReadLogonToken();

// Overwrites the characters of a string that held a credential.
void WipeString(std::string& text);
void WipeString(std::wstring& text);

// Answers `answer` (UTF-8; it carries a token) to the page of request `id`, on queue 1,
// only while the request's control shows a URL that may carry the logon header; the
// request is dropped otherwise (a warning names the page's scheme and host). The posted
// call owns the answer and wipes it when done. Any thread.
void AnswerTokenToAllowedPage(unsigned long id, std::string answer);

}  // namespace bridge
