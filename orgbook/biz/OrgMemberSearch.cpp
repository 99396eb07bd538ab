// Member matching, ranking and the search-result message.
#include "orgbook/biz/OrgMemberSearch.h"

int MatchMember(IKelEnterpriseMemberInfo*, const std::wstring&, MemberMatch&) {
  return 0;
}

std::vector<MemberMatch> RankMembers(const std::string&,
                                     const std::vector<IKelEnterpriseMemberInfo*>&,
                                     int) {
  return {};
}

void SendSearchResult(const std::string&,
                      const std::vector<MemberMatch>&,
                      const OrgSearchRecordFiller&) {}
