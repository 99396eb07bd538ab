// libprotobuf's log goes to the host logger, bounded per minute of the host clock:
// a peer that floods the SDK with text fields that are not valid UTF-8 writes a
// bounded number of lines, and one line later says how many were dropped.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/control/HostControl.h"
#include "platform/relaykit/tests/SdkTestSupport.h"
#include "platform/testkit/HostFixture.h"

namespace {

constexpr int kBound = 20;  // lines per minute

class ProtobufLogTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_TRUE(relaytest::PrepareSdk());
    // A "ConnectAck" whose "reason" text is not valid UTF-8.
    rly_proto* ack = rly_proto_new("ConnectAck");
    rly_proto_put_integer(ack, "code", 200);
    rly_proto_put_bytes(ack, "reason", "bad \xff\xfe text", 11);
    char* bytes = nullptr;
    const int length = rly_proto_serialize(ack, &bytes);
    invalid_.assign(bytes, static_cast<size_t>(length));
  }

  // Parses the invalid message `times` times: the lines of libprotobuf written.
  std::vector<std::string> Flood(int times) {
    kelhost::TakeLogLines();
    for (int i = 0; i < times; ++i) {
      EXPECT_NE(
          rly_proto_deserialize("ConnectAck", invalid_.data(), static_cast<int>(invalid_.size())),
          nullptr);
    }
    std::vector<std::string> lines;
    for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
      if (line.text.find("libprotobuf") == std::string::npos)
        continue;
      lines.push_back(line.text);
      EXPECT_EQ(line.text.find("bad "), std::string::npos) << "no field value is logged";
    }
    return lines;
  }

  std::string invalid_;
};

TEST_F(ProtobufLogTest, AFloodOfInvalidTextWritesABoundedNumberOfLines) {
  // A new minute on the host clock, whatever earlier tests wrote.
  kelhost::AdvanceClock(60 * 1000);
  const std::vector<std::string> first = Flood(1000);
  ASSERT_EQ(first.size(), static_cast<size_t>(kBound)) << "one line per parse, up to the bound";
  EXPECT_NE(first[0].find("UTF-8"), std::string::npos) << first[0];
  EXPECT_TRUE(Flood(1000).empty()) << "the minute's lines are used up";
  // The next minute: one line tells how many were dropped, then lines flow again.
  kelhost::AdvanceClock(60 * 1000);
  const std::vector<std::string> next = Flood(1);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_NE(next[0].find(std::to_string(2000 - kBound) + " more lines were dropped"),
            std::string::npos)
      << next[0];
  EXPECT_NE(next[1].find("UTF-8"), std::string::npos) << next[1];
}

}  // namespace
