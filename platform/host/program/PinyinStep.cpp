// The step that prints the pinyin search keys of a few contact names and finds a
// contact by its initials.
#include <cstdio>
#include <string>
#include <vector>

#include "Session.h"
#include "toolkit/Pinyin.h"
#include "toolkit/TextConv.h"

namespace hostmain {

// The search keys of a few contact names, and the contact that typing its initials
// finds.
bool PinyinSearch(Session&) {
  const wchar_t* const contacts[] = {L"张三", L"李乐乐", L"王小明", L"陈 Chen"};
  for (const wchar_t* name : contacts) {
    std::vector<PinyinCandidate> candidates;
    const std::wstring full = GetFullPinyinCandidates(name, candidates);
    printf("  %s: full pinyin \"%s\" (%zu candidates), initials \"%s\"\n", WideToUtf8(name).c_str(),
           WideToUtf8(full.c_str()).c_str(), candidates.size(),
           WideToUtf8(GetPinyinInitials(name).c_str()).c_str());
  }
  const std::wstring typed = L"wxm";
  std::vector<const wchar_t*> found;
  for (const wchar_t* name : contacts) {
    if (GetPinyinInitials(name).find(typed) != std::wstring::npos)
      found.push_back(name);
  }
  printf("  typing \"%s\" finds %zu contact(s)%s%s\n", WideToUtf8(typed.c_str()).c_str(),
         found.size(), found.empty() ? "" : ": ",
         found.empty() ? "" : WideToUtf8(found[0]).c_str());
  return found.size() == 1 && std::wstring(found[0]) == L"王小明" &&
         GetFullPinyin(L"李乐乐") == L"lilele liyuele lileyue liyueyue";
}

}  // namespace hostmain
