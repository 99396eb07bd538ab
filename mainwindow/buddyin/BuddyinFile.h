// The new-friend file "RCS_Buddyin.dat": its XML, its folder, and reading and writing
// it as a packed text (toolkit/PackedText.h).
//
//   <results><contacts><buddyin userID=".." mobileNo=".." name=".." crc=".." phrase=".."
//     actionType=".." requestTiem="decimal" isRead="true|false" />...</contacts></results>
//
// Entries are written in user-id order; attributes in the order above (the "requestTiem"
// spelling is what stored files hold).
//
// Threads: no shared state; the biz publisher calls these on queue 2.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "mainwindow/public/IBuddyinBiz.h"

namespace buddyin {

// The entries by user id, ordered by the id's bytes.
using BuddyinMap = std::map<std::string, BuddyinData>;

constexpr const wchar_t* kBuddyinFileName = L"RCS_Buddyin.dat";

// Whether an entry adds to the unread count: not read and not yet a friend.
bool IsCountedUnread(const BuddyinData& entry);
// The number of counted entries.
int CountUnread(const BuddyinMap& entries);

// The file's XML for the entries.
std::string BuildBuddyinXml(const BuddyinMap& entries);

// Reads the file's decoded text into `entries`: an element without "userID" or
// "mobileNo" is skipped; one read replaces a held entry of the same id. `isFriend`
// (may be empty) answers whether the person with that user id is a friend already,
// which makes the entry's action type "1". False, with nothing changed, when the text
// has no "results" or no "contacts" under it.
bool ReadBuddyinXml(const std::string& xml,
                    const std::function<bool(const char* userId)>& isFriend,
                    BuddyinMap* entries);

// The user's folder (data folder + user id + "/"); empty when there is no data folder
// or the id cannot stand as one folder name.
std::wstring BuddyinFolder(const char* userId);

}  // namespace buddyin
