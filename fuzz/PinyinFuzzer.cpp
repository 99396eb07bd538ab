// Names for the pinyin converters: the input's bytes, two at a time, are the UTF-16
// units of a name (lone surrogates and all); the first byte picks the flag word.
// Every converter must answer without fault and keep the records in step with the
// candidates.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "toolkit/Pinyin.h"

namespace {

void CheckRecords(const std::vector<PinyinCandidate>& records) {
  if (records.size() > 64)
    __builtin_trap();
  for (const PinyinCandidate& record : records) {
    const int64_t sum =
        std::accumulate(record.readingLengths.begin(), record.readingLengths.end(), int64_t{0});
    if (sum != static_cast<int64_t>(record.text.size()))
      __builtin_trap();
  }
}

void CheckLowerCase(const std::wstring& key) {
  for (wchar_t c : key) {
    if (c >= L'A' && c <= L'Z')
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const int flags = data[0];
  std::wstring name;
  for (size_t i = 1; i + 1 < size; i += 2)
    name.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));

  const std::wstring joined = GetPinyin(name, flags);
  std::vector<PinyinCandidate> records;
  const std::wstring candidates = GetPinyinCandidates(name, flags, records);
  CheckRecords(records);
  if (records.empty() && !candidates.empty())
    __builtin_trap();

  std::vector<PinyinCandidate> full;
  std::vector<PinyinCandidate> initials;
  const std::wstring keys[] = {GetFullPinyin(name), GetFullPinyinCandidates(name, full),
                               GetPinyinInitials(name),
                               GetPinyinInitialsCandidates(name, initials)};
  for (const std::wstring& key : keys)
    CheckLowerCase(key);
  CheckRecords(full);
  CheckRecords(initials);
  if (keys[0].size() > 64 * 32 * 6 || keys[2].size() > 64 * 33)
    __builtin_trap();
  return 0;
}
