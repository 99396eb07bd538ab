// The listener's reading of a header against the sections it names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "callwindow/ipc/IpcListenerReader.h"

namespace {

using namespace kel::ipc;

// Sections held in memory; a missing one answers null. Counts opens and releases.
class FakeSections : public IpcReaderSections {
 public:
  // Answers the current length of `ext`, so a test can shrink the section with resize. Unlike the
  // custom view it has no release call and no counter.
  const char* ExtendedView(size_t* length) override {
    if (!hasExt)
      return nullptr;
    *length = ext.size();
    return ext.data();
  }
  // The open is counted before the check for a missing section, so a failed open counts too: the
  // case "custom section missing" expects one open and no release.
  const char* OpenCustomView(size_t* length) override {
    ++customOpens;
    if (!hasCustom)
      return nullptr;
    *length = custom.size();
    return custom.data();
  }
  void ReleaseCustomView() override { ++customReleases; }

  bool hasExt = true;
  bool hasCustom = true;
  std::vector<char> ext = std::vector<char>(kIpcExtSectionSize, 'e');
  // Ten bytes longer than the extended section, which keeps the two limits apart: a size of
  // kIpcExtSectionSize + 10 is too large for kind 2 but fits kind 3 exactly.
  std::vector<char> custom = std::vector<char>(kIpcExtSectionSize + 10, 'c');
  int customOpens = 0;
  int customReleases = 0;
};

// Keeps the deliveries in order and copies the bytes during the call, because the custom view has
// already been released when the test looks at them.
class RecordingSink : public IpcReaderSink {
 public:
  // A value has no bytes, so its size is recorded as 0 and `lastBytes` keeps what it held.
  void OnValue(unsigned int type) override { delivered.push_back({'v', type, 0}); }
  void OnExtended(unsigned int type, const void* data, int size) override {
    delivered.push_back({'e', type, size});
    lastBytes.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
  }
  void OnCustom(unsigned int type, const void* data, int size) override {
    delivered.push_back({'c', type, size});
    lastBytes.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
  }
  struct Delivery {
    char how;
    unsigned type;
    int size;
  };
  std::vector<Delivery> delivered;
  std::vector<char> lastBytes;
};

// Goes through the encoder instead of writing bytes by hand, so the byte order is pinned in one
// place, by HeaderIsThreeLittleEndianWords.
IpcReadOutcome Read(int32_t kind,
                    int32_t type,
                    int32_t size,
                    FakeSections& sections,
                    RecordingSink& sink) {
  unsigned char header[sizeof(SIPC_MSG_HEAD)];
  EncodeIpcHeader(SIPC_MSG_HEAD{kind, type, size}, header);
  return ReadIpcMessage(header, sections, sink);
}

TEST(IpcReader, HeaderIsThreeLittleEndianWords) {
  // The second word is 7 + 1 * 256 = 263, which would come out differently in another byte order;
  // four 0xFF bytes must read as the signed value -1.
  const unsigned char bytes[12] = {2, 0, 0, 0, 7, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  const SIPC_MSG_HEAD head = DecodeIpcHeader(bytes);
  EXPECT_EQ(head.kind, 2);
  EXPECT_EQ(head.type, 263);
  EXPECT_EQ(head.size, -1);
  unsigned char back[12];
  EncodeIpcHeader(head, back);
  // The length 12 is passed explicitly, since the header contains zero bytes that would end a
  // plain C string early.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back), 12),
            std::string(reinterpret_cast<const char*>(bytes), 12));
}

TEST(IpcReader, DeliversOnlyWhatTheNamedSectionHolds) {
  const int32_t ext = static_cast<int32_t>(kIpcExtSectionSize);
  struct Case {
    const char* what;
    int32_t kind;
    int32_t size;
    bool hasExt;
    bool hasCustom;
    IpcReadOutcome::Result result;
    int error;
    char how;  // 0: nothing delivered
    int customOpens;
    int customReleases;
  };
  // A negative custom size must be refused before the section is opened (0 opens), while a size
  // above the section is known only from the opened view, which must then be released (1 and 1).
  // An error is expected only for a missing section, 31 for the extended and 33 for the custom
  // one; bad sizes and unknown kinds drop with error 0.
  const std::vector<Case> cases = {
      {"value", 1, 0, true, true, IpcReadOutcome::kDelivered, 0, 'v', 0, 0},
      {"value ignores its size", 1, 99, true, true, IpcReadOutcome::kDelivered, 0, 'v', 0, 0},
      {"one extended byte", 2, 1, true, true, IpcReadOutcome::kDelivered, 0, 'e', 0, 0},
      {"full extended section", 2, ext, true, true, IpcReadOutcome::kDelivered, 0, 'e', 0, 0},
      {"extended over 4 MiB", 2, ext + 1, true, true, IpcReadOutcome::kDropped, 0, 0, 0, 0},
      {"extended empty", 2, 0, true, true, IpcReadOutcome::kDropped, 0, 0, 0, 0},
      {"extended negative", 2, -5, true, true, IpcReadOutcome::kDropped, 0, 0, 0, 0},
      {"extended section missing", 2, 10, false, true, IpcReadOutcome::kDropped, 31, 0, 0, 0},
      {"custom within", 3, ext + 10, true, true, IpcReadOutcome::kDelivered, 0, 'c', 1, 1},
      {"custom above its section", 3, ext + 11, true, true, IpcReadOutcome::kDropped, 0, 0, 1, 1},
      {"custom negative", 3, -1, true, true, IpcReadOutcome::kDropped, 0, 0, 0, 0},
      {"custom section missing", 3, 5, true, false, IpcReadOutcome::kDropped, 33, 0, 1, 0},
      {"stop", 5, 0, true, true, IpcReadOutcome::kStop, 0, 0, 0, 0},
      {"kind 0", 0, 0, true, true, IpcReadOutcome::kDropped, 0, 0, 0, 0},
      {"kind 4", 4, 10, true, true, IpcReadOutcome::kDropped, 0, 0, 0, 0},
      {"kind -1", -1, 10, true, true, IpcReadOutcome::kDropped, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FakeSections sections;
    sections.hasExt = c.hasExt;
    sections.hasCustom = c.hasCustom;
    // The marks at the first extended byte and the last custom byte show that a delivery starts at
    // the beginning of the view and reaches its end.
    sections.ext[0] = 'E';
    sections.custom.back() = 'C';
    RecordingSink sink;
    const IpcReadOutcome outcome = Read(c.kind, 42, c.size, sections, sink);
    EXPECT_EQ(outcome.result, c.result) << c.what;
    EXPECT_EQ(outcome.error, c.error) << c.what;
    EXPECT_EQ(sections.customOpens, c.customOpens) << c.what;
    EXPECT_EQ(sections.customReleases, c.customReleases) << c.what;
    if (c.how == 0) {
      EXPECT_TRUE(sink.delivered.empty()) << c.what;
      continue;
    }
    // ASSERT ends the test here when the count is wrong, because the next lines index the first
    // delivery.
    ASSERT_EQ(sink.delivered.size(), 1u) << c.what;
    EXPECT_EQ(sink.delivered[0].how, c.how) << c.what;
    EXPECT_EQ(sink.delivered[0].type, 42u) << c.what;
    if (c.how == 'e') {
      EXPECT_EQ(sink.lastBytes.size(), static_cast<size_t>(c.size));
      EXPECT_EQ(sink.lastBytes[0], 'E');
    }
    if (c.how == 'c') {
      // The one delivered custom case names the full section, so the whole vector is the expected
      // length.
      EXPECT_EQ(sink.lastBytes.size(), sections.custom.size());
      EXPECT_EQ(sink.lastBytes.back(), 'C');
    }
  }
}

TEST(IpcReader, AnExtendedSectionSmallerThanItsNameSaysLimitsTheSize) {
  FakeSections sections;
  // The view now reports 4096 bytes, so 4096 is the largest size that may pass and 4097 must drop,
  // although both are far below kIpcExtSectionSize. Both reads share the sink; its single delivery
  // shows that the second never reached it.
  sections.ext.resize(4096);
  RecordingSink sink;
  EXPECT_EQ(Read(2, 1, 4096, sections, sink).result, IpcReadOutcome::kDelivered);
  EXPECT_EQ(Read(2, 1, 4097, sections, sink).result, IpcReadOutcome::kDropped);
  EXPECT_EQ(sink.delivered.size(), 1u);
}

}  // namespace
