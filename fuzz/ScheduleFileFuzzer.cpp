// The scheduled-message list's file reader on any bytes: the input as the file's
// content. Nothing throws or aborts; what is read is what is written back: the list
// packed again and read into a fresh list gives the same document.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bulkmsg/ScheduleMsgData.h"
#include "toolkit/PackedText.h"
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
  // Files are removed before they are written again: truncating a written file makes the
  // file system flush it, which would make every run slow.
  const std::string input = Folder() + "input.dat";
  std::remove(input.c_str());
  FILE* file = std::fopen(input.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(data, 1, size, file) == size);
  std::fclose(file);

  ScheduleMsgData list;
  const bool read = list.LoadFromPath(Utf8StringToWide(input));
  const std::string document = list.ToDocument();
  if (!read)
    Check(list.Size() == 0);

  // The packed form SaveToFolder writes (written here without its flush to disk, which
  // would make every run slow).
  const std::wstring packed = PackText(Utf8StringToWide(document));
  Check(!packed.empty());
  const std::string saved = Folder() + "saved.dat";
  const std::string bytes = "\xEF\xBB\xBF" + WideToUtf8(packed.c_str());
  std::remove(saved.c_str());
  file = std::fopen(saved.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  std::fclose(file);
  ScheduleMsgData again;
  Check(again.LoadFromPath(Utf8StringToWide(saved)));
  Check(again.Size() == list.Size());
  Check(again.ToDocument() == document);
  return 0;
}
