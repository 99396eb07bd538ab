// The scheduled-message list's file reader on any bytes: the input as the file's
// content. Nothing throws or aborts; what is read is what is written back: the list
// saved again and read into a fresh list gives the same document.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bulkmsg/ScheduleMsgData.h"
#include "toolkit/TextConv.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// A folder of this process for the files (made once, left for the system to clean).
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/kelfuzz-schedule-XXXXXX";
    const char* made = mkdtemp(pattern);
    Check(made != nullptr);
    return std::string(made) + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = Folder() + "input.dat";
  FILE* file = std::fopen(input.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(data, 1, size, file) == size);
  std::fclose(file);

  ScheduleMsgData list;
  const bool read = list.LoadFromPath(Utf8StringToWide(input));
  const std::string document = list.ToDocument();
  if (!read)
    Check(list.Size() == 0);

  const std::wstring folder = Utf8StringToWide(Folder() + "saved/");
  Check(list.SaveToFolder(folder));
  ScheduleMsgData again;
  Check(again.LoadFromPath(folder + ScheduleMsgData::FileName()));
  Check(again.Size() == list.Size());
  Check(again.ToDocument() == document);
  return 0;
}
