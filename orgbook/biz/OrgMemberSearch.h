// Member matching, ranking and the search-result message (UI message 379).
//
// Threads: any thread; the functions keep no state. Members handed in are borrowed for
// the call (hold the organisation tree's lock while they are tree nodes).
#pragma once

#include <functional>
#include <string>
#include <vector>

class IKelEnterpriseMemberInfo;

// One ranked result.
struct MemberMatch {
  IKelEnterpriseMemberInfo* member = nullptr;  // borrowed
  int field = 0;                               // 0 the name, 2 the mobile number
  int first = 0;                               // first matched position
  int last = 0;                                // last matched position (inclusive)
};

// The texts of one record of message 379, as the search flavour fills them (UTF-8).
struct OrgSearchRecordFields {
  std::string id;
  std::string name;
  std::string enterpriseName;
  std::string departmentNames;
  std::string position;  // or the department name (organisation search)
  std::string mobile;
  std::string key;
};
using OrgSearchRecordFiller = std::function<void(const MemberMatch&, OrgSearchRecordFields&)>;

// The match kind of a member against a typed text (0: no match).
int MatchMember(IKelEnterpriseMemberInfo* member, const std::wstring& text, MemberMatch& out);
// The candidates (in server order) that match, in rank order; filter 0 accepts every kind.
std::vector<MemberMatch> RankMembers(const std::string& text,
                                     const std::vector<IKelEnterpriseMemberInfo*>& candidates,
                                     int filter);
// Sends message 379 to the contact view with the text and at most ten of the matches,
// each record's texts written by `filler`.
void SendSearchResult(const std::string& text,
                      const std::vector<MemberMatch>& matches,
                      const OrgSearchRecordFiller& filler);
