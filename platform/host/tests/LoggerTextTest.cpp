// The logger's line text: narrow (UTF-8) and wide (UTF-16) pieces, numbers and
// formats appended in any mix make one UTF-8 line, with U+FFFD for each ill-formed
// part; and the source path the log keeps.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basekit/Logger.h"
#include "platform/testkit/HostFixture.h"

namespace {

class LoggerText : public kelhost::HostFixture {
 protected:
  // The text of the one line the logger wrote.
  std::string OnlyLineText() {
    auto lines = kelhost::TakeLogLines();
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? std::string() : lines.back().text;
  }
};

// One piece of a line: narrow text, wide text or a number.
struct Piece {
  enum Kind { kNarrow, kWide, kNumber } kind;
  std::string narrow;
  std::wstring wide;
  long long number = 0;
};
Piece N(std::string text) {
  return {Piece::kNarrow, std::move(text), {}, 0};
}
Piece W(std::wstring text) {
  return {Piece::kWide, {}, std::move(text), 0};
}
Piece D(long long value) {
  return {Piece::kNumber, {}, {}, value};
}

TEST_F(LoggerText, PiecesMakeOneUtf8Line) {
  const std::wstring high(1, static_cast<wchar_t>(0xD83D));
  const std::wstring low(1, static_cast<wchar_t>(0xDE00));
  const char kFace[] = "\xF0\x9F\x98\x80";  // U+1F600
  const char kBad[] = "\xEF\xBF\xBD";       // U+FFFD
  const struct {
    const char* name;
    std::vector<Piece> pieces;
    std::string expected;
  } cases[] = {
      {"plain narrow", {N("[MQTTClient]-- 收到"), N(" ok")}, "[MQTTClient]-- 收到 ok"},
      {"narrow four-byte", {N(kFace)}, kFace},
      {"narrow cut short", {N("a\xE6\x94"), N("b")}, std::string("a") + kBad + "b"},
      {"narrow stray byte", {N("\x80x\xFF")}, std::string(kBad) + "x" + kBad},
      {"narrow surrogate code point", {N("\xED\xA0\x80")}, std::string(kBad) + kBad + kBad},
      {"narrow overlong", {N("\xC0\xAF")}, std::string(kBad) + kBad},
      {"overlong after a long ASCII start",
       {N("abcdefghijklmnopq\xC0\xAF")},
       std::string("abcdefghijklmnopq") + kBad + kBad},
      {"cut short at the end of a long ASCII start",
       {N("abcdefgh\xE6\x94")},
       std::string("abcdefgh") + kBad},
      {"four-byte inside a long ASCII run",
       {N(std::string("abcdefg") + kFace + "hijklmnop")},
       std::string("abcdefg") + kFace + "hijklmnop"},
      {"wide and narrow", {W(L"宽"), N(" 窄 "), D(-42), W(L"!")}, "宽 窄 -42!"},
      {"pair split over two wide pieces",
       {W(L"x" + high), W(low + L"y")},
       std::string("x") + kFace + "y"},
      {"pair split with an empty piece between", {W(high), W(L""), W(low)}, kFace},
      {"high surrogate at the end", {W(L"x" + high)}, std::string("x") + kBad},
      {"high surrogate before narrow text", {W(high), N(kFace)}, std::string(kBad) + kFace},
      {"high surrogate before a number", {W(high), D(7)}, std::string(kBad) + "7"},
      {"two high surrogates", {W(high), W(high + low)}, std::string(kBad) + kFace},
      {"lone low surrogate", {W(low + L"z")}, std::string(kBad) + "z"},
      {"unit beyond UTF-16", {W(std::wstring(1, static_cast<wchar_t>(0x1F600)))}, kBad},
  };
  for (const auto& c : cases) {
    {
      kel::Logger log(1, "Caller::Step", "/src/messaging/x.cpp", 1);
      for (const Piece& piece : c.pieces) {
        switch (piece.kind) {
          case Piece::kNarrow:
            log << piece.narrow;
            break;
          case Piece::kWide:
            log << piece.wide;
            break;
          case Piece::kNumber:
            log << piece.number;
            break;
        }
      }
    }
    EXPECT_EQ(OnlyLineText(), c.expected) << c.name;
  }
}

TEST_F(LoggerText, NarrowTextStopsAtItsEndNotAtAnEmbeddedZero) {
  {
    kel::Logger log(1, "f", "s", 1);
    log << std::string("a\0b", 3) << static_cast<const char*>("c\0d");
  }
  EXPECT_EQ(OnlyLineText(), std::string("a\0bc", 4));
}

TEST_F(LoggerText, LongLinesAreKeptWhole) {
  const std::string longText(100000, 'x');
  { kel::Logger(1, "f", "s", 1) << longText << L"宽"; }
  EXPECT_EQ(OnlyLineText(), longText + "宽");
}

TEST_F(LoggerText, SourceIsKeptFromTheFirstKnownRootOnward) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"/src/project/messaging/transport/KelRCSClient.cpp", "messaging/transport/KelRCSClient.cpp"},
      // The roots are tried in a fixed order, each at its last place in the path.
      {"/w/platform/x/messaging/y.cpp", "platform/x/messaging/y.cpp"},
      {"/w/platform/a/platform/b.cpp", "platform/b.cpp"},
      {"/w/toolkit/x/stats/y.cpp", "toolkit/x/stats/y.cpp"},
      {"/w/mytoolkit/x/stats/y.cpp", "stats/y.cpp"},
      {"msg_parsers\\ScheduleMsgNotifyParser", "msg_parsers\\ScheduleMsgNotifyParser"},
      {"/no/known/root.cpp", "/no/known/root.cpp"},
      {"/messaging/", "messaging/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    { kel::Logger(1, "f", c.source, 1) << "t"; }
    auto lines = kelhost::TakeLogLines();
    ASSERT_EQ(lines.size(), 1u) << c.source;
    EXPECT_EQ(lines[0].source, c.expected) << c.source;
  }
  // A path deeper than the slashes the sink tracks is still searched whole.
  std::string deep = "/w/platform/p.cpp";
  for (int i = 0; i < 100; ++i)
    deep = "/d" + deep;
  { kel::Logger(1, "f", deep.c_str(), 1) << "t"; }
  auto lines = kelhost::TakeLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].source, "platform/p.cpp");
}

// The sink keeps each function and source once: a name buffer reused with other text,
// and more distinct names than it keeps once, still come out as each line gave them.
TEST_F(LoggerText, EveryLineKeepsItsOwnFunctionAndSource) {
  constexpr int kLines = 9000;  // more distinct names than the sink keeps once
  char function[32];
  char source[48];
  for (int i = 0; i < kLines; ++i) {
    snprintf(function, sizeof(function), "Caller%d::Step", i);
    snprintf(source, sizeof(source), "/src/messaging/unit%d.cpp", i);
    kel::Logger(1 + i % 3, function, source, i) << i;
  }
  auto lines = kelhost::TakeLogLines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kLines));
  for (int i = 0; i < kLines; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].function, "Caller" + std::to_string(i) + "::Step");
    EXPECT_EQ(lines[i].source, "messaging/unit" + std::to_string(i) + ".cpp");
    EXPECT_EQ(lines[i].level, 1 + i % 3);
    EXPECT_EQ(lines[i].line, i);
    EXPECT_EQ(lines[i].text, std::to_string(i));
  }
}

// A long run keeps the last 100 000 lines, oldest dropped first.
TEST_F(LoggerText, TheLastLinesAreKept) {
  constexpr int kKept = 100000;
  for (int i = 0; i < kKept + 5; ++i)
    kel::Logger(1, "f", "/src/messaging/x.cpp", 1) << i;
  auto lines = kelhost::TakeLogLines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kKept));
  EXPECT_EQ(lines.front().text, "5");
  EXPECT_EQ(lines.back().text, std::to_string(kKept + 4));
  EXPECT_EQ(lines.back().source, "messaging/x.cpp");
}

}  // namespace
