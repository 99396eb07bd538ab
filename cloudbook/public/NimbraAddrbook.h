// The records of the cloud address book that other code reads: one contact, one search
// result and the argument of an edit.
//
// Plain value types: they own their texts (UTF-8 in std::string) and are copied freely;
// every hand-over between threads copies them. Nothing in them is locked.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

// (tag, value) pairs in the order read; a new entry is appended at the end.
using NimbraTagValueList = std::list<std::pair<std::string, std::string>>;

// One contact of the address book.
struct NimbraAddrbookInfo {
  // The part of the contact's id from its first decimal digit on: the key of the map.
  std::string contactId;
  // The characters of the id before its first digit. The full id the service knows
  // is contactIdPrefix followed by contactId.
  std::string contactIdPrefix;
  std::string contactUserId;
  std::string userId;  // the owner's user id as the service sends it
  std::string groupName;
  std::string name;
  // The first number of `tels` inside the number ranges; empty when none is.
  std::string mobile;
  NimbraTagValueList companys;
  NimbraTagValueList companyWebsites;
  NimbraTagValueList departments;
  NimbraTagValueList positions;
  NimbraTagValueList notes;
  NimbraTagValueList days;
  // Telephone numbers: the tag names the kind ("mobile", "homeTel" ...), the value is
  // the normalised number.
  NimbraTagValueList tels;
  NimbraTagValueList emails;
  NimbraTagValueList messages;
  NimbraTagValueList addresses;
  NimbraTagValueList websites;
};

// Where a search result matched.
constexpr int32_t kNimbraMatchName = 0;
constexpr int32_t kNimbraMatchMobile = 2;

// One search result: the contact's copy and the matched range (inclusive positions in
// characters of the name, or of the mobile number).
struct NimbraMatchInfo {
  NimbraAddrbookInfo info;
  int32_t matchField = kNimbraMatchName;
  int32_t matchStart = 0;
  int32_t matchEnd = 0;
};

// Edit kinds of KelUpdateAddrbookInfoArgs (and of the change notices).
enum UPDATELIST_TYPE : int {
  kNimbraEditNone = 1,
  kNimbraEditAdd = 2,
  kNimbraEditUpdate = 3,
  kNimbraEditDelete = 4,
  kNimbraListLoaded = 5,  // change notices only: a whole list was loaded
};

// One add, update or delete: deletes use the ids (decimal text of contactId), adds
// and updates the contacts.
struct KelUpdateAddrbookInfoArgs {
  int kind = kNimbraEditNone;
  std::vector<std::string> contactIds;
  std::vector<NimbraAddrbookInfo> contacts;
};

// Contacts handed to the UI thread: the vector is a heap object that the receiving
// member deletes (null for none); enable is the sync button's state.
struct NimbraAddrData {
  std::vector<NimbraAddrbookInfo>* contacts = nullptr;
  bool enable = true;
  int kind = kNimbraEditNone;
};
