// The host's emoticon manager (EmoticonData.h).
#include "platform/host/runtime/EmoticonData.h"

#include <algorithm>

#include "platform/host/runtime/Runtime.h"

namespace kelhost {
namespace {

// Swaps emoticon codes in a text for their markup, using one table for ReplaceEmoticons and
// another for ReplaceEmoticonsEx. SetTables builds both through MakeTable, which turns UTF-8 into
// wide text and drops empty codes; Replace depends on that, because an empty code would match at
// each position without moving forward. Both replace calls work on a copy of the caller's text and
// hold lock_ while they read a table.
std::vector<std::pair<std::wstring, std::wstring>> MakeTable(
    const std::vector<EmoticonReplacement>& entries) {
  std::vector<std::pair<std::wstring, std::wstring>> table;
  for (const EmoticonReplacement& e : entries) {
    if (e.code.empty())
      continue;
    table.emplace_back(kel::KelString::FromUTF8(e.code.c_str()).str(),
                       kel::KelString::FromUTF8(e.markup.c_str()).str());
  }
  // Longest first, so that at each position the longest code wins.
  std::stable_sort(table.begin(), table.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  return table;
}

}  // namespace

// The result grows in a separate string, so inserted markup is not scanned for codes again. With
// the codes ":)" and ":))", the text "a:))" copies "a", matches ":))" at 1 and ends at 4.
bool EmoticonData::Replace(const Table& table, std::wstring& text) {
  if (table.empty())
    return false;
  std::wstring out;
  bool replaced = false;
  size_t at = 0;
  while (at < text.size()) {
    // The first hit counts, and the stable sort keeps equal lengths in the given order, so of two
    // entries with the same code the earlier wins.
    const auto hit = std::find_if(table.begin(), table.end(), [&](const auto& entry) {
      return text.compare(at, entry.first.size(), entry.first) == 0;
    });
    if (hit == table.end()) {
      out.push_back(text[at]);
      ++at;
      continue;
    }
    out += hit->second;
    at += hit->first.size();
    replaced = true;
  }
  if (replaced)
    text.swap(out);
  return replaced;
}

bool EmoticonData::ReplaceEmoticons(kel::KelString& text) {
  std::wstring value = text.str();
  bool replaced;
  {
    std::lock_guard<std::mutex> guard(lock_);
    replaced = Replace(codes_, value);
  }
  if (replaced)
    text = kel::KelString(value);
  return replaced;
}

const wchar_t* EmoticonData::ReplaceEmoticonsEx(const wchar_t* text) {
  if (!text)
    return nullptr;
  // The answer of the calling thread's last call.
  thread_local std::wstring answer;
  std::wstring value(text);
  bool replaced;
  {
    std::lock_guard<std::mutex> guard(lock_);
    replaced = Replace(extended_, value);
  }
  if (!replaced)
    return nullptr;
  // The pointer holds until this thread's next call that replaces something; a call returning null
  // leaves it alone.
  answer.swap(value);
  return answer.c_str();
}

void EmoticonData::SetTables(const std::vector<EmoticonReplacement>& codes,
                             const std::vector<EmoticonReplacement>& extended) {
  // Built before the lock is taken, so readers wait only for the swaps; the old tables are freed
  // after the lock is released.
  Table c = MakeTable(codes);
  Table e = MakeTable(extended);
  std::lock_guard<std::mutex> guard(lock_);
  codes_.swap(c);
  extended_.swap(e);
}

void SetEmoticonTables(const std::vector<EmoticonReplacement>& codes,
                       const std::vector<EmoticonReplacement>& extended) {
  if (Runtime* rt = Rt())
    rt->emoticons.SetTables(codes, extended);
}

void SetEmoticonManagerAbsent(bool absent) {
  if (Runtime* rt = Rt())
    rt->emoticons.absent = absent;
}

}  // namespace kelhost
