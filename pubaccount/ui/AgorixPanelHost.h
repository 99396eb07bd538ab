// What the public-account panels read from the host: the friend-list data and its
// contacts, the owner's user id, the server settings the panels use, the UI component
// manager and the portrait cache, and the program's folder. Each lookup is made anew
// on every call and answers null (or empty) when the host has no such object.
//
// Threads: the panels call these on the UI thread (queue 1); the host's data objects
// are safe from any thread. Ownership: every object answered is the host's, borrowed.
#pragma once

#include <string>

class IKelContactInfo;
class IKelOwnerInfoFriendListData;
class IKelServerConfig;
class IKelUIComponentManager;
class IKelPortraitCache;

namespace agorixpanel {

IKelOwnerInfoFriendListData* FriendListData();
// The contact of an account id (IKelOwnerInfoFriendListData::GetContactByUri).
IKelContactInfo* ContactByUri(const std::string& accountId);
// The logged-on owner's user id; empty when unknown.
std::string OwnerUserId();
IKelServerConfig* ServerConfig();
// The platform's account-number prefix; empty when none.
std::string NumberPrefix();
// The search host setting; empty when none.
std::string SearchHost();
IKelUIComponentManager* UIComponentManager();
IKelPortraitCache* PortraitCache();
// A path the way the host's files name it ("#TestImage\Portraits\x.png"): relative
// paths (those without ":") are taken from the program's folder and backslashes become
// the native separator. Empty when the program's folder is unknown.
std::wstring ProgramRelativePath(const std::wstring& path);

}  // namespace agorixpanel
