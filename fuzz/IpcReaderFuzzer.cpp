// The channel's listener reading a header the peer wrote: the first 12 input bytes are the
// header, the next byte says which payload sections exist, and the rest is the contents
// of both the extended and the custom section (each exactly that long, so a read past a
// section's end is seen). Whatever is delivered must lie within its section, and a
// custom section opened must be released.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "callwindow/ipc/IpcListenerReader.h"

namespace {

using namespace kel::ipc;

class Sections : public IpcReaderSections {
 public:
  const char* ExtendedView(size_t* length) override {
    if (!hasExt || ext.empty())
      return nullptr;
    *length = ext.size();
    return ext.data();
  }
  const char* OpenCustomView(size_t* length) override {
    if (open)
      __builtin_trap();  // the previous one was not released
    if (!hasCustom || custom.empty())
      return nullptr;  // a section is never empty
    open = true;
    *length = custom.size();
    return custom.data();
  }
  void ReleaseCustomView() override { open = false; }
  bool hasExt = true;
  bool hasCustom = true;
  bool open = false;
  std::vector<char> ext;
  std::vector<char> custom;
};

class Sink : public IpcReaderSink {
 public:
  explicit Sink(const Sections& s) : sections(s) {}
  void OnValue(unsigned int) override { ++deliveries; }
  void OnExtended(unsigned int, const void* data, int size) override {
    Check(data, size, sections.ext);
  }
  void OnCustom(unsigned int, const void* data, int size) override {
    Check(data, size, sections.custom);
  }
  void Check(const void* data, int size, const std::vector<char>& section) {
    const auto* bytes = static_cast<const char*>(data);
    if (size < 1 || bytes < section.data() ||
        bytes + size > section.data() + static_cast<ptrdiff_t>(section.size()))
      __builtin_trap();
    copy.assign(bytes, bytes + size);  // every delivered byte is read
    ++deliveries;
  }
  const Sections& sections;
  std::vector<char> copy;
  int deliveries = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(SIPC_MSG_HEAD) + 1)
    return 0;
  unsigned char header[sizeof(SIPC_MSG_HEAD)];
  std::memcpy(header, data, sizeof(header));
  Sections sections;
  sections.hasExt = (data[12] & 1) != 0;
  sections.hasCustom = (data[12] & 2) != 0;
  const char* rest = reinterpret_cast<const char*>(data) + 13;
  sections.ext.assign(rest, rest + (size - 13));
  sections.custom.assign(rest, rest + (size - 13));
  Sink sink(sections);
  const IpcReadOutcome outcome = ReadIpcMessage(header, sections, sink);
  if (sections.open)
    __builtin_trap();
  if ((outcome.result == IpcReadOutcome::kDelivered) != (sink.deliveries == 1))
    __builtin_trap();
  return 0;
}
