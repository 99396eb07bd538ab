// The receiver search of the mass-message composer: which members of a mass list match
// what the user typed, and the flat result block the view gets with command 556.
#include <string>

#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"

bool CBulksendBiz::MatchReceiver(const MassMember& member, const std::wstring& keyword) {
  return false;
}

RCSMassReceiversSearchRstArgs* CBulksendBiz::FindReceivers(const std::string& massId,
                                                           const std::string& keyword) {
  return nullptr;
}

void CBulksendBiz::SearchReceivers(SEARCH_INFO args) {}
