// The host's wide formatter: bounds on what it reads, lengths of what it writes, and
// the Windows sizes of its integer arguments.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "basekit/KelString.h"

namespace {

// Passes its arguments on as a va_list, the form FormatWide takes. The result owns its characters,
// so it outlives va_end.
std::wstring F(const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::wstring out = kel::FormatWide(format, ap);
  va_end(ap);
  return out;
}

struct Case {
  const char* what;
  std::wstring got;
  std::wstring want;
};

// Text of exactly n units with no terminator after it, on the heap so that a read
// past it is caught.
std::unique_ptr<wchar_t[]> Unterminated(const wchar_t* text, size_t n) {
  std::unique_ptr<wchar_t[]> units(new wchar_t[n]);
  for (size_t i = 0; i < n; ++i)
    units[i] = text[i];
  return units;
}

// The same for bytes, read by %S and %hs.
std::unique_ptr<char[]> UnterminatedNarrow(const char* text, size_t n) {
  std::unique_ptr<char[]> bytes(new char[n]);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = text[i];
  return bytes;
}

TEST(FormatWide, PrecisionBoundsWhatIsReadOfAString) {
  auto abc = Unterminated(L"abc", 3);
  auto wide = Unterminated(L"\x4E2D\x6587", 2);
  auto narrow = UnterminatedNarrow("xyz", 3);
  // Precision is applied before width: %6.3s takes three units and adds three spaces on the left,
  // %-5.2ls takes two and adds three on the right. A null text is written as (null) and cut like
  // any other, which leaves (nu.
  const Case cases[] = {
      {"wide, precision = length", F(L"[%.3s]", abc.get()), L"[abc]"},
      {"wide, precision below length", F(L"[%.2s]", abc.get()), L"[ab]"},
      {"wide, padded", F(L"[%6.3s|%-5.2ls]", abc.get(), wide.get()), L"[   abc|\x4E2D\x6587   ]"},
      {"wide, precision from the arguments", F(L"[%.*s]", 3, abc.get()), L"[abc]"},
      {"wide, precision zero", F(L"[%.0s]", abc.get()), L"[]"},
      {"narrow, bytes counted", F(L"[%.3S|%.2hs]", narrow.get(), narrow.get()), L"[xyz|xy]"},
      {"terminator before the precision", F(L"[%.10s|%.10S]", L"ab", "cd"), L"[ab|cd]"},
      {"null cut to the precision", F(L"[%.3s]", static_cast<const wchar_t*>(nullptr)), L"[(nu]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(FormatWide, ConversionsAreAsLongAsTheirText) {
  // Expected padding is the field less the text: 600 - 2 = 598 spaces before 42. With %0700I64d
  // the sign comes before the zeros, so -1 needs 698 of them. For %*x the 530 is the field and 255
  // prints as ff, leaving 528 spaces.
  const Case cases[] = {
      {"wide integer field", F(L"%600d", 42), std::wstring(598, L' ') + L"42"},
      {"left in a wide field", F(L"%-600d|", -7), L"-7" + std::wstring(598, L' ') + L"|"},
      {"integer precision", F(L"%.600u", 9u), std::wstring(599, L'0') + L"9"},
      {"64-bit in a wide field", F(L"%0700I64d", -1LL), L"-" + std::wstring(698, L'0') + L"1"},
      {"long fraction", F(L"%.520f", 1.0), L"1." + std::wstring(520, L'0')},
      {"string field", F(L"%600s", L"x"), std::wstring(599, L' ') + L"x"},
      {"field from the arguments", F(L"%*x", 530, 255), std::wstring(528, L' ') + L"ff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.size(), c.want.size()) << c.what;
    EXPECT_EQ(c.got, c.want) << c.what;
  }
  // 1e300 has no exact double, so the digits past its precision are not zeros; the test therefore
  // checks the length and the first sixteen digits.
  const std::wstring large = F(L"%.0f", 1e300);  // 301 digits, not all of them zeros
  EXPECT_EQ(large.size(), 301u);
  EXPECT_EQ(large.substr(0, 16), L"1000000000000000");
}

TEST(FormatWide, LongIntegersAreThirtyTwoBitsAndLongLongSixtyFour) {
  const int32_t minusFive = -5;
  const uint32_t big = 4000000000u;
  // On 64-bit Linux a long has 64 bits, so a formatter following the platform would read too much
  // for %ld. Here it reads 32: of 0x123456789ABCDEF0 the lower half, 9abcdef0, is printed.
  const Case cases[] = {
      {"%ld of a negative", F(L"%ld|%li", minusFive, INT32_MIN), L"-5|-2147483648"},
      {"%lu of a large value", F(L"%lu", big), L"4000000000"},
      {"%lx and %lX", F(L"%lx %lX %lo", 0xDEADBEEFu, 0xABCu, 8u), L"deadbeef ABC 10"},
      {"%lx takes the low 32 bits", F(L"%lx", 0x123456789ABCDEF0ULL), L"9abcdef0"},
      {"arguments after a long stay in place", F(L"%ld %s %d", minusFive, L"mid", 7), L"-5 mid 7"},
      {"%lld", F(L"%lld %llu", INT64_MIN, UINT64_MAX),
       L"-9223372036854775808 18446744073709551615"},
      {"%I64d", F(L"%I64d %I64x", -(1LL << 40), 1ULL << 36), L"-1099511627776 1000000000"},
      {"%I32d", F(L"%I32d", minusFive), L"-5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(FormatWide, OutlandishFieldsAreRefusedWithoutLosingTheirPlace) {
  // A refused conversion is written out as it stands but still uses up its arguments: %*d consumes
  // INT_MIN and 5, so %s gets "next". INT_MIN is special because its negation does not fit an int.
  // A negative precision counts as none given.
  const Case cases[] = {
      {"negative precision from the arguments", F(L"[%.*d]", -1, 5), L"[5]"},
      {"least int as a field", F(L"[%*d|%s]", INT_MIN, 5, L"next"), L"[%*d|next]"},
      {"field beyond the limit", F(L"[%99999999999d|%s]", 5, L"next"), L"[%99999999999d|next]"},
      {"precision beyond the limit", F(L"[%.2000000s|%d]", L"abc", 9), L"[%.2000000s|9]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
