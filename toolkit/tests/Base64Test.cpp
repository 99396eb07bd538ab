/*
 * Checks Base64 in both directions: text is produced through a string, a caller's buffer or a wide
 * string, and decoded into a CAutoBuffer or a caller's buffer. Fixed tables pin the exact
 * characters, while seeded random bytes go through the encoder and back, so the two halves check
 * each other. The raw calls share one size convention: the size argument holds the capacity going
 * in and a byte or character count coming out, and so has to be set again before each call that
 * depends on it.
 */
#include "toolkit/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/AutoBuffer.h"

namespace {

std::string Encode(const std::string& bytes, int flags) {
  return Base64EncodeToString(reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int>(bytes.size()), flags);
}

// The "<fail>" text keeps a refused decode distinguishable from one that gives no bytes.
std::string Decode(const std::string& text) {
  CAutoBuffer buffer;
  if (!Base64DecodeToBuffer(text, buffer))
    return "<fail>";
  std::string out;
  buffer.ToString(out);
  return out;
}

struct EncodeCase {
  std::string input;
  int flags;
  std::string expected;
};

TEST(Base64Test, EncodesWithPaddingAndLineBreaksAsFlagsSay) {
  // 57 bytes are 19 groups of three, which make 76 characters, exactly one line. Bytes of 0xFF
  // give only six-bit values of 63, so each character is '/'.
  const std::string b57(57, '\xFF');
  const std::string line76(76, '/');
  const std::vector<EncodeCase> cases = {
      {"abc", 0, "YWJj"},
      {"ab", 0, "YWI="},
      {"ab", kBase64NoPadding, "YWI"},
      {"a", 0, "YQ=="},
      {"a", kBase64NoPadding | kBase64NoLineBreaks, "YQ"},
      {"", 0, ""},
      {std::string("\x00\x10\x83", 3), 0, "ABCD"},
      {b57, 0, line76},                        // one full line, no break
      {b57 + "\xFF", 0, line76 + "\r\n/w=="},  // the 77th character starts a line
      {b57 + "\xFF", kBase64NoLineBreaks, line76 + "/w=="},
      {b57 + b57, 0, line76 + "\r\n" + line76},  // never ends in CR LF
  };
  for (const EncodeCase& c : cases)
    EXPECT_EQ(Encode(c.input, c.flags), c.expected)
        << c.input.size() << " bytes, flags " << c.flags;
}

TEST(Base64Test, EncodedLengthCoversTheTextAndRefusesHugeInputs) {
  EXPECT_EQ(Base64EncodedLength(3, kBase64NoLineBreaks), 4);
  // The real text here is 80 characters plus one CR LF, 82 in all. The answer of 84 shows that the
  // length is an upper bound, which is why the loop below compares with GE.
  EXPECT_EQ(Base64EncodedLength(58, 0), 84);
  for (int n = 0; n < 400; ++n) {
    for (int flags = 0; flags < 4; ++flags) {
      std::string bytes(static_cast<size_t>(n), 'x');
      EXPECT_GE(Base64EncodedLength(n, flags), static_cast<int>(Encode(bytes, flags).size()))
          << n << " " << flags;
    }
  }
  // The limit lies between 2^29 - 1 and 2^29 bytes; four times 2^29 is 2^31, one more than a
  // 32-bit int can hold.
  EXPECT_THROW(Base64EncodedLength(1 << 29, 0), std::length_error);
  EXPECT_THROW(Base64EncodedLength(-1, 0), std::length_error);
  EXPECT_NO_THROW(Base64EncodedLength((1 << 29) - 1, 0));
}

TEST(Base64Test, EncodeRefusesShortBuffersAndNullPointers) {
  const uint8_t bytes[] = {'a', 'b', 'c'};
  char out[8];
  int size = 3;
  EXPECT_FALSE(Base64Encode(bytes, 3, out, &size, kBase64NoLineBreaks));
  // A capacity of exactly four is enough for "YWJj", so no room for a terminating zero is asked
  // for.
  size = 4;
  EXPECT_TRUE(Base64Encode(bytes, 3, out, &size, kBase64NoLineBreaks));
  EXPECT_EQ(std::string(out, static_cast<size_t>(size)), "YWJj");
  EXPECT_FALSE(Base64Encode(nullptr, 3, out, &size, 0));
  EXPECT_FALSE(Base64Encode(bytes, 3, nullptr, &size, 0));
  EXPECT_FALSE(Base64Encode(bytes, 3, out, nullptr, 0));
  EXPECT_EQ(Base64EncodeToString(nullptr, 3, 0), "");
  // Only three bytes exist behind the pointer, so the huge count has to be refused before any are
  // read. Unlike the length function, this one answers an empty string and does not throw.
  EXPECT_EQ(Base64EncodeToString(bytes, 1 << 29, 0), "");
}

TEST(Base64Test, DecodeSkipsCharactersOutsideTheAlphabet) {
  // Padding is skipped like any other foreign character, and a short last group still counts: "YQ"
  // carries 12 bits, of which the first eight are 'a' and the other four are dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"YWJj", "abc"},
      {"YW Jj\r\n", "abc"},
      {"YWJj====", "abc"},
      {"YQ", "a"},
      {"YWI", "ab"},
      {"Y\tW\x80J\xFFj", "abc"},
      {std::string("YWJj\0YWJj", 9), "abc"},  // a zero byte where a group begins ends it
      {std::string("YW\0Jj", 5), "abc"},      // inside a group it is skipped
      {"YWJj\r\nYWJj", "abcabc"},
  };
  for (const auto& [text, bytes] : cases)
    EXPECT_EQ(Decode(text), bytes) << text;
}

TEST(Base64Test, DecodeWithoutBytesOrWithoutTextFails) {
  EXPECT_EQ(Decode(""), "<fail>");
  // A single character carries six bits, less than one byte, so nothing is decoded and the call
  // fails just as it does for padding alone.
  EXPECT_EQ(Decode("Q"), "<fail>");
  EXPECT_EQ(Decode("===="), "<fail>");
  EXPECT_EQ(Decode("!!!!***"), "<fail>");

  CAutoBuffer kept;
  ASSERT_TRUE(Base64DecodeToBuffer("YWJj", kept));
  EXPECT_FALSE(Base64DecodeToBuffer("", kept));
  EXPECT_EQ(kept.size, 3u);  // an empty text leaves the buffer as it was
}

TEST(Base64Test, DecodeMeasuresAndReportsTheFullCountWhenOutputIsShort) {
  const std::string text = "YWJjZGVm";  // "abcdef"
  int size = 0;
  // A null output with size 0 serves to measure: the answer is false, but size becomes the 6 bytes
  // needed.
  EXPECT_FALSE(Base64Decode(text.data(), static_cast<int>(text.size()), nullptr, &size));
  EXPECT_EQ(size, 6);

  char out[4] = {0, 0, 0, 0};
  // The measuring call left 6 in size, so the true capacity is put back before decoding into four
  // bytes.
  size = 4;
  EXPECT_FALSE(Base64Decode(text.data(), static_cast<int>(text.size()), out, &size));
  EXPECT_EQ(size, 6);
  EXPECT_EQ(std::string(out, 3), "abc");  // the group that fits is written, no more
  EXPECT_EQ(out[3], 0);

  EXPECT_FALSE(Base64Decode(nullptr, 4, out, &size));
  EXPECT_FALSE(Base64Decode(text.data(), 4, out, nullptr));
}

TEST(Base64Test, DecodeSkipsStrayBytesAnywhereInLongText) {
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 rng(11);
  std::string bytes(3000, '\0');
  for (char& c : bytes)
    c = static_cast<char>(rng());
  // Without padding and line breaks the encoded text holds alphabet characters only, so whatever
  // has to be skipped comes from the strays added below.
  const std::string clean = Encode(bytes, kBase64NoLineBreaks | kBase64NoPadding);
  // Stray bytes (never a zero) after random runs of alphabet characters, so they fall
  // at every position inside and between groups.
  const std::string strays = std::string("=\r\n \t-.*~\x7F\x80\xC3\xFF", 13);
  std::string noisy;
  for (size_t i = 0; i < clean.size();) {
    // A run may be 0 to 8 characters long. Near the end it may pass the last character: append
    // then copies just what is left, and the advanced index ends the loop.
    size_t run = rng() % 9;
    noisy.append(clean, i, run);
    i += run;
    for (unsigned k = rng() % 3; k > 0; --k)
      noisy.push_back(strays[rng() % strays.size()]);
  }
  EXPECT_EQ(Decode(noisy), bytes);

  // The block holds exactly the decoded bytes, however much the text had to skip.
  CAutoBuffer buffer;
  ASSERT_TRUE(Base64DecodeToBuffer("YWJj" + std::string(5000, ' ') + "ZA", buffer));
  // "YWJj" gives three bytes and "ZA" one; a size estimated from the 5006 characters would be in
  // the thousands.
  EXPECT_EQ(buffer.size, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data), 4), "abcd");
}

TEST(Base64Test, ShortOutputTakesWholeGroupsOnlyFromALongText) {
  std::string bytes(300, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('a' + i % 26);
  const std::string text = Encode(bytes, 0);  // with line breaks
  for (int capacity : {0, 1, 2, 3, 100, 101, 299}) {
    // '#' does not occur among the letters a to z, so any position past the whole groups that is
    // written shows up. For a capacity of 100, 33 groups or 99 bytes may be written, and byte 99
    // must still be '#'.
    std::string out(301, '#');
    int size = capacity;
    EXPECT_FALSE(Base64Decode(text.data(), static_cast<int>(text.size()), &out[0], &size));
    EXPECT_EQ(size, 300) << capacity;
    const size_t written = static_cast<size_t>(capacity / 3 * 3);
    EXPECT_EQ(out.substr(0, written), bytes.substr(0, written)) << capacity;
    EXPECT_EQ(out.find_first_not_of('#', written), std::string::npos) << capacity;
  }
  // A final short group that does not fit is not written either.
  char out[2] = {'#', '#'};
  int size = 1;
  EXPECT_FALSE(Base64Decode("YWI=", 4, out, &size));
  EXPECT_EQ(size, 2);
  EXPECT_EQ(out[0], '#');
}

TEST(Base64Test, RandomBytesRoundTripUnderEveryFlag) {
  std::mt19937 rng(7);
  // The sizes cover each remainder of a three-byte group, both sides of the 57-byte line, and a
  // count past 16 bits.
  for (int n : {0, 1, 2, 3, 56, 57, 58, 1000, 65537}) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (char& c : bytes)
      c = static_cast<char>(rng());
    for (int flags = 0; flags < 4; ++flags) {
      const std::string text = Encode(bytes, flags);
      // An empty text does not decode, so for n = 0 the encoded text itself is compared with the
      // empty input.
      EXPECT_EQ(n == 0 ? text : Decode(text), bytes) << n << " " << flags;
      if (flags & kBase64NoLineBreaks) {
        EXPECT_EQ(text.find('\n'), std::string::npos);
      }
    }
  }
}

}  // namespace

TEST(Base64EncodeToCString, WritesOneLineWithPadding) {
  // 100 bytes make 34 groups, or 136 characters. That is longer than a 76-character line, so a
  // break would appear if breaks were on.
  const std::string bytes(100, 'x');
  const std::wstring text =
      Base64EncodeToCString(reinterpret_cast<const unsigned char*>(bytes.data()), 100).Std();
  EXPECT_EQ(std::wstring::npos, text.find(L'\n'));
  EXPECT_EQ(136u, text.size());
  EXPECT_EQ(L"eHg=", Base64EncodeToCString(reinterpret_cast<const unsigned char*>("xx"), 2).Std());
  EXPECT_EQ(L"", Base64EncodeToCString(nullptr, 3).Std());
  EXPECT_EQ(L"", Base64EncodeToCString(reinterpret_cast<const unsigned char*>("x"), 0).Std());
  // Every byte value survives: the wide text is the narrow encoding widened unit by unit.
  std::string all;
  for (int i = 0; i < 256; ++i)
    all.push_back(static_cast<char>(i));
  // 256 is 85 groups and one byte more, so this comparison also covers the padding. The characters
  // are all ASCII and widen without change of value.
  const std::string narrow =
      Base64EncodeToString(reinterpret_cast<const uint8_t*>(all.data()), 256, kBase64NoLineBreaks);
  EXPECT_EQ(std::wstring(narrow.begin(), narrow.end()),
            Base64EncodeToCString(reinterpret_cast<const unsigned char*>(all.data()), 256).Std());
}
