// The host's emoticon manager (data object 108); controls in
// platform/host/control/EmoticonControl.h. Any thread: one lock guards the tables.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "data/KelEmoticonData.h"
#include "platform/host/control/EmoticonControl.h"

namespace kelhost {

class EmoticonData : public IKelEmoticonDataMgr {
 public:
  bool ReplaceEmoticons(kel::KelString& text) override;
  const wchar_t* ReplaceEmoticonsEx(const wchar_t* text) override;

  void SetTables(const std::vector<EmoticonReplacement>& codes,
                 const std::vector<EmoticonReplacement>& extended);

  std::atomic<bool> absent{false};

 private:
  // Code -> markup, longest codes first.
  using Table = std::vector<std::pair<std::wstring, std::wstring>>;
  // Replaces with the table; true when anything was replaced.
  bool Replace(const Table& table, std::wstring& text);

  std::mutex lock_;
  Table codes_;
  Table extended_;
};

}  // namespace kelhost
