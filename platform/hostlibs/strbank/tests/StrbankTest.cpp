// The string library as plug-ins reach it: loaded by its absolute path beside the
// executables, its one export looked up by name, texts by key.
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "hostlibs/Strbank.h"

namespace {

TEST(Strbank, AnswersTheTextsOfItsKeysAndEmptyTextForOthers) {
  const std::string path = std::string(KEL_BIN_DIR) + "/" + kStrbankLibraryName;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto get = reinterpret_cast<PFN_GetStringByKey>(dlsym(library, kStrbankExportName));
  ASSERT_NE(get, nullptr);
  struct Case {
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"IDS_CHAT_MSGTIME_TODAY", "今天"},
      {"IDS_CHAT_MSGTIME_YESTERDAY", "昨天"},
      {"IDS_CHAT_MSGTIME_BEFORE_YESTERDAY", "前天"},
      {"IDS_CHAT_MSGTIME_today", ""},
      {"IDS_CHAT_MSGTIME_TODAY ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const char* text = get(c.key);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.text);
  }
  dlclose(library);
}

}  // namespace
