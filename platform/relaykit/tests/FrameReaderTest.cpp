// Reading frames through the buffered reader: however the bytes arrive (a frame in
// pieces, several frames in one write, a large body), each frame comes out whole and
// in order, and a stream that ends inside a frame or announces an oversized body
// ends the reading.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/relaykit/common/Wire.h"

namespace {

using relaykit::EncodeFrame;
using relaykit::Frame;
using relaykit::FrameReader;

struct Expected {
  uint8_t type;
  uint32_t id;
  std::string body;
};

struct ReaderCase {
  const char* label;
  std::vector<Expected> frames;
  std::vector<size_t> pieces;  // the stream is written in pieces of these sizes, then the rest
  std::string tail;            // bytes after the frames (an unfinished frame)
  bool truncateLast;           // the last frame ends the stream half-way
};

// Writes `bytes` to one end of a socket pair in pieces while the other end is read.
std::vector<Frame> ReadAllFrames(const std::string& bytes, const std::vector<size_t>& pieces) {
  int ends[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  std::thread writer([&] {
    size_t at = 0;
    for (size_t piece : pieces) {
      if (at >= bytes.size())
        break;
      const size_t n = std::min(piece, bytes.size() - at);
      relaykit::WriteAll(ends[1], bytes.data() + at, n);
      at += n;
      std::this_thread::yield();
    }
    if (at < bytes.size())
      relaykit::WriteAll(ends[1], bytes.data() + at, bytes.size() - at);
    shutdown(ends[1], SHUT_WR);
  });
  std::vector<Frame> frames;
  FrameReader reader(ends[0]);
  Frame frame;
  while (reader.Next(&frame))
    frames.push_back(frame);
  writer.join();
  close(ends[0]);
  close(ends[1]);
  return frames;
}

TEST(FrameReaderTest, FramesComeOutWholeAndInOrderHoweverTheBytesArrive) {
  const std::string big(300 * 1024, 'b');
  std::string withZeros("a\0b\0", 4);
  const ReaderCase cases[] = {
      {"one frame at once", {{7, 1, "answer"}}, {}, "", false},
      {"empty bodies", {{8, 0, ""}, {11, 0, ""}, {7, 2, "x"}}, {}, "", false},
      {"byte by byte",
       {{6, 3, "request"}, {7, 4, withZeros}},
       std::vector<size_t>(40, 1),
       "",
       false},
      {"header split from body", {{9, 0, "publish"}}, {5, 4, 3}, "", false},
      {"many frames in one write",
       {{7, 1, "a"}, {7, 2, "bb"}, {7, 3, "ccc"}, {7, 4, "dddd"}},
       {1000},
       "",
       false},
      {"a body larger than the buffer", {{9, 0, big}, {7, 5, "after"}}, {70000, 10}, "", false},
      {"stream ends inside a header", {{7, 1, "kept"}}, {}, std::string("\x05\x00", 2), false},
      {"stream ends inside a body", {{7, 1, "kept"}, {7, 2, "cut short"}}, {}, "", true},
  };
  for (const ReaderCase& c : cases) {
    std::string bytes;
    for (const Expected& e : c.frames)
      bytes += EncodeFrame(e.type, e.id, e.body);
    size_t whole = c.frames.size();
    if (c.truncateLast) {
      bytes.resize(bytes.size() - 3);
      --whole;
    }
    bytes += c.tail;
    const std::vector<Frame> frames = ReadAllFrames(bytes, c.pieces);
    ASSERT_EQ(frames.size(), whole) << c.label;
    for (size_t i = 0; i < whole; ++i) {
      EXPECT_EQ(frames[i].type, c.frames[i].type) << c.label << " #" << i;
      EXPECT_EQ(frames[i].id, c.frames[i].id) << c.label << " #" << i;
      EXPECT_EQ(frames[i].body, c.frames[i].body) << c.label << " #" << i;
    }
  }
}

TEST(FrameReaderTest, OversizedBodyEndsTheReading) {
  std::string bytes = EncodeFrame(7, 1, "first");
  std::string header = EncodeFrame(7, 2, "");
  const uint32_t length = relaykit::kMaxFrameBody + 1;
  for (int i = 0; i < 4; ++i)
    header[i] = static_cast<char>((length >> (8 * i)) & 0xff);
  bytes += header + "never read";
  const std::vector<Frame> frames = ReadAllFrames(bytes, {});
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].body, "first");
}

}  // namespace
