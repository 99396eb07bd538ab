// The mass lists' readers on any bytes: the input as a list document applied to a list
// store and to a recording history, as a raw response header block and as a version
// file. Nothing throws or aborts; what is read is what is written back: every stored
// list's local document reads back with its members, a version found in a header or a
// file is an acceptable one, and a version file written for it reads back the same.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bulkmsg/MassListStore.h"
#include "bulkmsg/MassListSync.h"
#include "data/KelHistoryData.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

class RecordingHistory : public IKelHistoryData {
 public:
  bool LoadMassLists(KelMassListsLoadedFn, void*) override { return false; }
  bool LoadMassMessages(const KelMassMessagesQuery*) override { return false; }
  int SaveMassMessage(const KelMassMessageRecord* record) override {
    Check(record->numbers.size() == record->names.size());
    Check(record->userIds.size() == record->names.size());
    ++saved;
    return 0;
  }
  bool DeleteMassConversation(const wchar_t* listId) override {
    Check(listId != nullptr);
    ++deleted;
    return true;
  }
  bool DeleteMessages(const std::list<std::wstring>&, KelMessagesDeletedFn, void*) override {
    return false;
  }
  int SaveSentMassMessage(const rcs::msg::SendMessageAck*,
                          const std::vector<kel::KelString>&,
                          const std::vector<kel::KelString>&,
                          const std::vector<kel::KelString>&,
                          int,
                          int,
                          const kel::KelString&,
                          int64_t) override {
    return 1;
  }
  int SaveMassStatus(const KelMassStatusRecord*) override { return 1; }
  bool LoadMassConversation(const KelMassConversationQuery*) override { return false; }
  bool SetMassMessageState(const wchar_t*, int) override { return false; }
  bool SetMassMessageTime(const wchar_t*, int64_t) override { return false; }
  size_t saved = 0;
  size_t deleted = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<MassListItem> items;
  const MassListParse parsed = ParseListDocument(text, items);
  MassListStore store;
  std::map<std::string, bool> changes;
  const bool complete = ApplyListItemsToStore(store, parsed, items, changes);
  Check(complete == (parsed == MassListParse::kComplete));
  Check(changes.size() <= items.size());

  RecordingHistory history;
  bool present = (size & 1) != 0;  // odd sizes: the history goes away after the first save
  ApplyListItemsToHistory(
      parsed, items,
      [&]() -> IKelHistoryData* {
        IKelHistoryData* answer = present ? &history : nullptr;
        if (history.saved)
          present = false;
        return answer;
      },
      [] { return std::string("00000000-0000-0000-0000-000000000000"); });
  Check(history.saved + history.deleted <= items.size());

  for (const MassInfo& entry : store.Snapshot()) {
    const std::string id = entry.id.ToUTF8();
    std::vector<MassListItem> again;
    Check(ParseListDocument(BuildLocalListDocument(id, entry), again) == MassListParse::kComplete);
    Check(again.size() == 1 && again[0].hasTime && again[0].members.size() == entry.members.size());
  }

  const std::string header = FindVersionHeader(text.c_str(), "X-Config-Version:");
  Check(IsAcceptableVersion(header));
  std::string version;
  if (ReadVersionFileText(text, version)) {
    Check(IsAcceptableVersion(version));
    std::string back;
    Check(ReadVersionFileText(BuildVersionFileText(version), back) && back == version);
  }
  std::string headerBack;
  if (!header.empty()) {
    Check(ReadVersionFileText(BuildVersionFileText(header), headerBack) && headerBack == header);
    Check(CompareVersions(header, header) == 0);
  }
  return 0;
}
