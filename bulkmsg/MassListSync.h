// The mass lists' server formats: list documents (read, applied to the list store or
// to the chat history, and built for one list), member URIs, the list version carried
// in the "X-Config-Version" header and the per-user version file.
//
// Everything here is free of shared state except what it is handed: the store locks
// itself, the history is the host's (any thread). Safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MassListStore.h"

class IKelHistoryData;

// Message and history times count 100 ns units since 1970; list times ("lastMsgTime",
// a store entry's last time) count milliseconds.
constexpr int64_t kHistoryTimeUnitsPerMillisecond = 10000;

// The version file's name in the account folder.
constexpr const wchar_t* kMassListVersionFileName = L"RCS_BulksendListVersion.dat";

// The user id of a member URI: the value of "uid", else of "id"; empty when neither.
std::string GetUserIdFromUri(const std::string& uri);
// The number of a member URI: the value of "tel" ("tel:" or "tel="), cut to its last 11
// characters when longer than 10; empty when none.
std::string GetNumberFromUri(const std::string& uri);
// "uid:<user id>;tel=+86<number>" with a user id, else "tel:+86<number>".
std::string MakeMemberUri(const MassMember& member);

// One item of a list document as read.
struct MassListItem {
  std::string id;
  bool deleted = false;
  bool hasTime = false;     // false: "lastMsgTime" missing, null or unusable (the item is skipped)
  int64_t lastMsgTime = 0;  // truncated toward zero
  std::string massName;
  std::vector<MassMember> members;  // in document order, repeats kept
};

enum class MassListParse {
  kUnusable,  // not JSON, root not an object, "listItems" missing, null or not an array
  kStopped,   // an item's "value" is not a JSON object: the items before it are kept
  kComplete,  // every item read
};
// Reads a list document (UTF-8). Items that are no object or have no string "id" are
// left out. "lastMsgTime" must be a number whose value times 10000 fits 64 bits.
MassListParse ParseListDocument(const std::string& text, std::vector<MassListItem>& items);

// The Apply functions below also come in a form taking a document read once by
// ParseListDocument (its outcome and items), for a body applied to both places.
bool ApplyListItemsToStore(MassListStore& store,
                           MassListParse parsed,
                           const std::vector<MassListItem>& items,
                           std::map<std::string, bool>& changes);
// Answers whether the history took every change (false when the document was not read
// to its end, the history was missing or it refused a save).
bool ApplyListItemsToHistory(MassListParse parsed,
                             const std::vector<MassListItem>& items,
                             const std::function<IKelHistoryData*()>& history,
                             const std::function<std::string()>& makeUuid);

// Applies a document to the store: a deleted item is recorded as id -> true (the entry
// stays), an item with a time replaces or adds its entry (origin -1, members without
// repeated numbers) and is recorded as id -> false. Answers true when the document was
// read to its end (the changes map is then for the panel); false when nothing is to be
// posted (an unusable document, or one that stopped at a bad item, whose earlier items
// are applied all the same).
bool ApplyListDocumentToStore(MassListStore& store,
                              const std::string& text,
                              std::map<std::string, bool>& changes);

// Applies a document to the chat history: deleted items delete their conversation,
// the others store one message with the item's members ("lastMsgTime" * 10000 as the
// time). `history` is asked for the history before each item's change; a null answer
// ends the document at a deleted item and skips a save. `makeUuid` gives each stored
// message its uuid.
void ApplyListDocumentToHistory(const std::string& text,
                                const std::function<IKelHistoryData*()>& history,
                                const std::function<std::string()>& makeUuid);

// The one-item document of an entry: {"listItems":[{"id":listId,"value":"<value>"}]}
// where value is {"lastMsgTime":…,"massName":"a,b","members":[{"name":…,"uri":…}]}, both
// written compactly.
std::string BuildLocalListDocument(const std::string& listId, const MassInfo& entry);

// A UUID as "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"; when no UUID can be
// made, all zero but the first field, which takes the tick count.
std::string MakeUuidText();

// ---- Versions ----

// A version the client sends or keeps: printable ASCII (no CR, LF, NUL or other
// control character), at most 255 characters; the empty text is acceptable.
bool IsAcceptableVersion(const std::string& version);
// Compares two versions: as unsigned decimal numbers when both are all digits (and not
// empty), else character by character as bytes (a prefix sorts first). <0, 0 or >0.
int CompareVersions(const std::string& a, const std::string& b);
// The value of a raw header block ("Name: value\r\n" lines) after the first occurrence
// of `name` (given with its colon) up to the next "\r\n", white space trimmed at both
// ends; empty unless that raw value is 1 to 255 characters long and the trimmed value
// is an acceptable version.
std::string FindVersionHeader(const char* headers, const char* name);
// The version file's text: <bulksend-list version="…" /> (no declaration). The file is
// written as UTF-8 with a byte-order mark.
std::string BuildVersionFileText(const std::string& version);
// Reads the version from the file's text (mark already skipped). False when the text
// has no "bulksend-list" element with a "version" attribute that is an acceptable
// version; `out` is then unchanged.
bool ReadVersionFileText(const std::string& text, std::string& out);
