// The host's string library (hostapi/hostlibs/Strbank.h): the texts by key.
#include "hostlibs/Strbank.h"

#include <cstring>

namespace {

struct Entry {
  const char* key;
  const char* text;  // UTF-8
};

const Entry kTexts[] = {
    {"IDS_CHAT_MSGTIME_TODAY", "今天"},
    {"IDS_CHAT_MSGTIME_YESTERDAY", "昨天"},
    {"IDS_CHAT_MSGTIME_BEFORE_YESTERDAY", "前天"},
};

}  // namespace

KEL_PLUGIN_EXPORT const char* GetStringByKey(const std::string& key) {
  for (const Entry& entry : kTexts) {
    if (key == entry.key)
      return entry.text;
  }
  return "";
}
