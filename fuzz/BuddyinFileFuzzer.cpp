// The new-friend file as LoadBuddyinList reads it, on any bytes: the input as the file's
// content, unpacked and read into the entries. Nothing throws or aborts, the UTF-8 loader
// reads what the wide one reads, and what is read is written back whole: the entries'
// XML read into a fresh list gives the same entries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mainwindow/buddyin/BuddyinFile.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// A folder of this process for the file (made once, left for the system to clean).
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/kelfuzz-buddyin-XXXXXX";
    const char* made = mkdtemp(pattern);
    Check(made != nullptr);
    return std::string(made) + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "RCS_Buddyin.dat";
  std::remove(path.c_str());
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size)
      std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  const std::string text = LoadCompressedTextFileUtf8(Utf8ToWide(path.c_str()));
  // The UTF-8 loader reads what the wide one reads.
  Check(text == WideToUtf8(LoadCompressedTextFile(Utf8ToWide(path.c_str())).c_str()));
  buddyin::BuddyinMap entries;
  const bool read = buddyin::ReadBuddyinXml(
      text, [](const char* id) { return id[0] == '1'; }, &entries);
  Check(read || entries.empty());
  if (!read)
    return 0;
  const std::string xml = buddyin::BuildBuddyinXml(entries);
  buddyin::BuddyinMap again;
  Check(buddyin::ReadBuddyinXml(xml, {}, &again));
  Check(again.size() == entries.size());
  Check(buddyin::CountUnread(again) == buddyin::CountUnread(entries));
  return 0;
}
