// Member search of the enterprise address book: what the user typed matched against a
// member's name, the name's pinyin and the member's mobile number, the candidates
// ranked, and the best ten handed to the contact view in the search-result message 379.
//
// Match kinds (lower is better):
//   1  the text equals the name or its full pinyin        field 0, 0 .. name length - 1
//   2  the text equals the name's initials                field 0, 0 .. name length - 1
//   3  the text occurs in the name                        field 0, offset .. offset + len - 1
//   4  the text occurs in a full-pinyin or initials       field 0, the name characters
//      reading (polyphone names give several readings)            the reading range covers
//   9  the mobile number begins with the text (>= 3 units) field 2, 0 .. len - 1
//   10 the text occurs later in the mobile number          field 2, offset .. offset + len - 1
//   0  no match
// The text is trimmed and ASCII-lower-cased first; a text holding "候" that matches
// nothing is tried once more with every "候" written "侯". A polyphone name's full
// pinyin key joins all its readings, so such a name never equals a typed reading and
// is found at kind 4.
//
// Ranking: every candidate whose kind the filter accepts, the first of each member key
// only, in the order (kind, first matched position, server order); a stable sort, so no
// two candidates ever displace each other. At most ten records leave in message 379.
//
// The pinyin keys of the names are kept between searches (typing repeats a search over
// the same candidates): every name a ranking pass reads stays kept for the next one, and
// what is kept is bounded by the names of the last two passes (at least 20 000 names are
// kept whatever the passes), so a pass costs the same per candidate however many
// distinct names it reads.
//
// Threads: everything here runs on the caller's thread (the HTTP service's completion
// thread for both searches) and may run on several at once; the kept keys have a lock of
// their own. The texts ranked are the caller's copies, so the searches copy what they
// need under the tree's lock and rank without it. Member nodes given to MatchMember and
// RankMembers are borrowed: the caller keeps them alive, and holds the tree's lock while
// nodes of the tree are read, for the whole call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class IKelEnterpriseMemberInfo;
class IKelUIComponentManager;

// Matched fields.
constexpr int kMatchFieldName = 0;
constexpr int kMatchFieldMobile = 2;

// Match kinds (see above).
constexpr int kMatchNone = 0;
constexpr int kMatchWhole = 1;
constexpr int kMatchInitials = 2;
constexpr int kMatchInName = 3;
constexpr int kMatchInReading = 4;
constexpr int kMatchMobileStart = 9;
constexpr int kMatchMobileLater = 10;

// One ranked result. The member is borrowed (from the tree or from the search).
struct MemberMatch {
  IKelEnterpriseMemberInfo* member = nullptr;
  int field = 0;
  int first = 0;
  int last = 0;  // inclusive
};

// The texts of a member that a match reads (UTF-8, as the tree holds them).
struct MemberTexts {
  std::string name;
  std::string mobile;
  std::string key;
};

// The kind of the match of `text` (wide) against a member's name and mobile number
// (wide); `out`'s field and positions are set when the kind is not 0 (its member is
// left as it is).
int MatchMemberTexts(const std::wstring& name,
                     const std::wstring& mobile,
                     const std::wstring& text,
                     MemberMatch& out);
// The same for a member node (its name and mobile number); 0 for a null member.
int MatchMember(IKelEnterpriseMemberInfo* member, const std::wstring& text, MemberMatch& out);

// Turns a letter range of a full-pinyin reading into the range of name characters
// whose syllables hold its two ends. In: `first` the first letter, `last` the range's
// length; out: the first and last character index. `syllables` holds the letter count
// of each character's syllable; past the last syllable the last character is taken;
// with fewer than two syllables both answers are 0.
void MapPinyinRangeToCharacters(int& first, int& last, const std::vector<int32_t>& syllables);

// A filter of 0 accepts every kind but 0; any other value only that kind.
// The ranked candidates as (index into `candidates`, match), best first.
std::vector<std::pair<size_t, MemberMatch>>
RankMemberTexts(const std::string& text, const std::vector<MemberTexts>& candidates, int filter);
// The ranked member nodes (text in UTF-8; the nodes in server order, none null).
std::vector<MemberMatch> RankMembers(const std::string& text,
                                     const std::vector<IKelEnterpriseMemberInfo*>& candidates,
                                     int filter);

// The kept keys of names: how many were made since the process began, and how many
// are kept now. A diagnostic; any thread.
struct NameKeyStats {
  size_t made = 0;
  size_t kept = 0;
};
NameKeyStats GetNameKeyStats();

// ---- The search-result message ----

constexpr int kSearchResultMessage = 379;
constexpr int kSearchResultView = 106;
constexpr size_t kSearchResultMaxRecords = 10;
constexpr size_t kSearchResultHeaderSize = 1756;
constexpr size_t kSearchResultRecordSize = 1424;
constexpr size_t kSearchResultFirstRecord = 332;

// The texts of one record (UTF-8); each is cut to its field, never inside a character.
struct OrgSearchRecordFields {
  std::string id;               // 64 bytes
  std::string name;             // 256
  std::string enterpriseName;   // 256
  std::string departmentNames;  // 256 (cross-enterprise search only)
  std::string position;         // 256: position, or department name (organisation search)
  std::string mobile;           // 64
  std::string key;              // 64
};

// Writes the record texts of one match in the caller's flavour.
using OrgSearchRecordFiller = std::function<void(const MemberMatch&, OrgSearchRecordFields&)>;

// The payload of message 379: 1756 + 1424 * n bytes for n = min(matches, 10), zero
// where nothing is written; n at 4, the search text at 8 (256 bytes), record i at
// 332 + 1424 * i: the texts, then at 1408 the constant 6, the matched field and the
// first and last positions (native ints).
std::vector<char> BuildSearchResultPayload(const std::string& text,
                                           const std::vector<MemberMatch>& matches,
                                           const OrgSearchRecordFiller& filler);

// Sends a payload built above as message 379 to the contact view (type 106, no key)
// through `manager`, the payload allocated with the message (flag 1). 0 when the host
// took it, 1 when the manager, the view or the message was missing.
int SendSearchPayloadTo(IKelUIComponentManager* manager, const std::vector<char>& payload);
// The same through the host's UI component manager.
int SendSearchPayload(const std::vector<char>& payload);
// Builds the payload and sends it through the host's UI component manager.
int SendSearchResult(const std::string& text,
                     const std::vector<MemberMatch>& matches,
                     const OrgSearchRecordFiller& filler);
