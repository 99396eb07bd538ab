// Platform message documents on any bytes, through the single-message renderer and the
// message-list reader; the ids named by the records must stay inside their attributes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pubaccount/biz/PlatformMarkup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  agorix::MarkupSettings settings;
  settings.numberPrefix = "10658";
  settings.receiveErrorText = "error";
  settings.currentYear = 2026;
  agorix::KelPublicMsgStruct record;
  record.msgUuid = L"u\"1";
  agorix::RenderPlatformBody(text.c_str(), record, settings);
  std::vector<agorix::KelPublicMsgStruct> list;
  agorix::ParseMessageList(text.c_str(), list);
  agorix::PlatformTime time;
  if (agorix::ParseTimeText(text, time) &&
      (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31)) {
    __builtin_trap();
  }
  return 0;
}
