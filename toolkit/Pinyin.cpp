#include "toolkit/Pinyin.h"

#include <algorithm>
#include <new>
#include <utility>

#include "toolkit/AsciiCase.h"
#include "toolkit/PinyinTables.h"
#include "toolkit/TextConv.h"

namespace {

// The text is read in its code page 936 form, and byte pairs are decoded back through
// the same code page, so that a pair always gives back the character it came from,
// whatever ANSI code page the host runs with.
constexpr unsigned kGbkCodePage = 936;
// A form of this many bytes or more, its terminating zero included, is not converted.
constexpr size_t kMaxGbkBytes = 100;
// Only this many polyphone characters of a text are expanded.
constexpr int kMaxExpansions = 3;
// A name is cut to this many UTF-16 units by the wrappers.
constexpr size_t kMaxNameUnits = 32;

bool IsAsciiAlnum(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

// The characters that the C library classes as white space.
bool IsCSpace(wchar_t c) {
  return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// One byte decoded on its own; a zero byte gives nothing.
std::wstring DecodeByte(unsigned char byte) {
  if (byte == 0)
    return std::wstring();
  if (byte < 0x80)
    return std::wstring(1, static_cast<wchar_t>(byte));
  const char c = static_cast<char>(byte);
  return CodePageToWide(kGbkCodePage, &c, 1);
}

std::wstring DecodePair(unsigned char lead, unsigned char trail) {
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  return CodePageToWide(kGbkCodePage, pair, 2);
}

// The working state of one conversion. Each character's step works on copies and
// swaps them in at its end, so a step that throws (memory exhaustion) leaves the
// candidates as they were and that character contributes nothing.
class Conversion {
 public:
  Conversion(int flags, bool withRecords)
      : initials_((flags & PINYIN_FLAG_INITIALS) != 0),
        full_((flags & PINYIN_FLAG_FULL) != 0),
        withRecords_(withRecords) {}

  // Scans the code page 936 form of the text.
  void Scan(const std::string& bytes) {
    const size_t n = bytes.size();
    // The whole form decoded at once gives one unit per character of it (an encoder's
    // output holds only whole characters, none outside the BMP); should it not, each
    // pair is decoded on its own.
    const std::wstring decoded = CodePageToWide(kGbkCodePage, bytes.data(), n);
    size_t characters = 0;
    for (size_t i = 0; i < n; ++characters)
      i += IsPair(bytes, i) ? 2 : 1;
    const bool aligned = decoded.size() == characters;
    size_t k = 0;
    for (size_t i = 0; i < n; ++k) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (IsPair(bytes, i)) {
        const auto trail = static_cast<unsigned char>(bytes[i + 1]);
        const wchar_t* unit = aligned ? &decoded[k] : nullptr;
        Step([&] { DoubleByte(byte, trail, unit); });
        i += 2;
      } else {
        if (full_ || IsAsciiAlnum(static_cast<wchar_t>(byte)))
          Step([&] { Append(DecodeByte(byte)); });
        i += 1;
      }
    }
  }

  // The candidates, each followed by one space, trimmed at both ends.
  std::wstring Joined() const {
    std::wstring out;
    for (const std::wstring& candidate : candidates_) {
      out += candidate;
      out += L' ';
    }
    size_t end = out.size();
    while (end > 0 && IsCSpace(out[end - 1]))
      --end;
    size_t start = 0;
    while (start < end && IsCSpace(out[start]))
      ++start;
    return out.substr(start, end - start);
  }

  std::vector<PinyinCandidate>& Records() { return records_; }

 private:
  template <typename F>
  void Step(F&& convert) {
    try {
      convert();
    } catch (const std::bad_alloc&) {
      // this character contributes nothing; the scan goes on
    }
  }

  static bool IsPair(const std::string& bytes, size_t i) {
    return static_cast<unsigned char>(bytes[i]) >= 0x81 && i + 1 < bytes.size() &&
           static_cast<unsigned char>(bytes[i + 1]) >= 0x40;
  }

  // `decoded`: the pair's character when the whole form was decoded, else null.
  void DoubleByte(unsigned char lead, unsigned char trail, const wchar_t* decoded) {
    if (lead == 0xA2) {  // numbered symbols
      Append(trail <= 0xA0 ? std::wstring() : std::wstring(PinyinNumberString(trail)));
      return;
    }
    if (lead == 0xA3) {  // full-width ASCII
      std::wstring reading = DecodeByte(static_cast<unsigned char>(trail - 0x80));
      if (full_ && (reading.empty() || !IsAsciiAlnum(reading[0])))
        reading.clear();
      Append(reading);
      return;
    }
    if (lead == 0xA6 || lead == 0xFF || trail == 0xFF)  // Greek letters give nothing
      return;
    const std::wstring character = decoded ? std::wstring(1, *decoded) : DecodePair(lead, trail);
    if (expansions_ < kMaxExpansions) {
      if (const wchar_t* readings = PolyphoneReadings(character)) {
        Expand(readings);
        ++expansions_;
        return;
      }
    }
    const int number = GbkSyllableIndex(lead, trail);
    if (number == 0) {
      if (withRecords_)
        Append(character);
      return;
    }
    std::wstring syllable = PinyinSyllable(number);
    if (initials_ && syllable.size() > 1)
      syllable.resize(1);
    Append(syllable);
  }

  void Append(const std::wstring& reading) {
    if (reading.empty())
      return;
    std::vector<std::wstring> candidates = candidates_;
    std::vector<PinyinCandidate> records = records_;
    AppendReadingToCandidates(candidates, reading);
    if (withRecords_)
      AppendReadingToCandidateRecords(records, reading);
    candidates_.swap(candidates);
    records_.swap(records);
  }

  // Every candidate goes on with each reading of a polyphone character: c0 ... cm-1
  // become c0r0 ... cm-1r0, then c0r1 ... c0rk-1, c1r1 ... c1rk-1, and so on.
  void Expand(const wchar_t* value) {
    std::vector<std::wstring> readings;
    std::wstring reading;
    for (const wchar_t* p = value;; ++p) {
      if (*p == L' ' || *p == L'\0') {
        if (!reading.empty())
          readings.push_back(initials_ ? reading.substr(0, 1) : reading);
        reading.clear();
        if (*p == L'\0')
          break;
      } else {
        reading.push_back(*p);
      }
    }
    if (readings.empty())
      return;
    std::vector<std::wstring> candidates = candidates_;
    std::vector<PinyinCandidate> records = records_;
    if (candidates.empty()) {
      candidates = readings;
      if (withRecords_) {
        for (const std::wstring& r : readings)
          records.push_back(PinyinCandidate{r, {static_cast<int32_t>(r.size())}});
      }
    } else {
      const size_t m = candidates.size();
      for (size_t w = 0; w < m; ++w) {
        const std::wstring base = candidates[w];
        candidates[w] += readings[0];
        for (size_t i = 1; i < readings.size(); ++i)
          candidates.push_back(base + readings[i]);
        if (withRecords_) {
          const PinyinCandidate baseRecord = records[w];
          records[w].text += readings[0];
          records[w].readingLengths.push_back(static_cast<int32_t>(readings[0].size()));
          for (size_t i = 1; i < readings.size(); ++i) {
            PinyinCandidate added = baseRecord;
            added.text += readings[i];
            added.readingLengths.push_back(static_cast<int32_t>(readings[i].size()));
            records.push_back(std::move(added));
          }
        }
      }
    }
    candidates_.swap(candidates);
    records_.swap(records);
  }

  const bool initials_;
  const bool full_;
  const bool withRecords_;
  int expansions_ = 0;
  std::vector<std::wstring> candidates_;
  std::vector<PinyinCandidate> records_;  // kept in step with candidates_
};

// The code page 936 form of the text up to its first zero unit, with A-Z for a-z;
// empty when the text is empty or its form with a terminating zero would take
// kMaxGbkBytes or more.
std::string GbkForm(const std::wstring& text) {
  const size_t length = std::min(text.find(L'\0'), text.size());
  // Every unit takes at least half a byte (a surrogate pair becomes one "?"), so a
  // longer text is refused before any conversion work.
  if (length == 0 || length > 2 * (kMaxGbkBytes - 1))
    return std::string();
  std::wstring upper(text, 0, length);
  for (wchar_t& c : upper) {
    if (c >= L'a' && c <= L'z')
      c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  std::string bytes = WideToCodePage(kGbkCodePage, upper.data(), upper.size());
  if (bytes.size() + 1 >= kMaxGbkBytes)
    return std::string();
  return bytes;
}

std::wstring Convert(const std::wstring& text, int flags, std::vector<PinyinCandidate>* records) {
  try {
    const std::string bytes = GbkForm(text);
    if (bytes.empty())
      return std::wstring();
    Conversion conversion(flags, records != nullptr);
    conversion.Scan(bytes);
    std::wstring joined = conversion.Joined();
    // The records are built apart and appended at the end: the caller's own entries
    // stay as they are, and a failure appends nothing.
    if (records) {
      std::vector<PinyinCandidate>& built = conversion.Records();
      records->insert(records->end(), std::make_move_iterator(built.begin()),
                      std::make_move_iterator(built.end()));
    }
    return joined;
  } catch (const std::bad_alloc&) {
    return std::wstring();
  }
}

std::wstring NamePrefix(const std::wstring& name) {
  return name.size() > kMaxNameUnits ? name.substr(0, kMaxNameUnits) : name;
}

std::wstring FullPinyinName(const std::wstring& name) {
  std::wstring prepared = NamePrefix(name);
  FullWidthToHalfWidth(prepared);
  return prepared;
}

}  // namespace

void AppendReadingToCandidates(std::vector<std::wstring>& candidates, const std::wstring& reading) {
  if (reading.empty())
    return;
  if (candidates.empty()) {
    candidates.push_back(reading);
    return;
  }
  for (std::wstring& candidate : candidates)
    candidate += reading;
}

void AppendReadingToCandidateRecords(std::vector<PinyinCandidate>& records,
                                     const std::wstring& reading) {
  if (reading.empty())
    return;
  const auto length = static_cast<int32_t>(reading.size());
  if (records.empty()) {
    records.push_back(PinyinCandidate{reading, {length}});
    return;
  }
  for (PinyinCandidate& record : records) {
    record.text += reading;
    record.readingLengths.push_back(length);
  }
}

std::wstring GetPinyin(const std::wstring& text, int flags) {
  return Convert(text, flags, nullptr);
}

std::wstring GetPinyinCandidates(const std::wstring& text,
                                 int flags,
                                 std::vector<PinyinCandidate>& records) {
  return Convert(text, flags, &records);
}

std::wstring GetFullPinyin(const std::wstring& name) {
  return AsciiLowerCopy(GetPinyin(FullPinyinName(name), PINYIN_FLAG_FULL));
}

std::wstring GetFullPinyinCandidates(const std::wstring& name,
                                     std::vector<PinyinCandidate>& records) {
  return AsciiLowerCopy(GetPinyinCandidates(FullPinyinName(name), PINYIN_FLAG_FULL, records));
}

std::wstring GetPinyinInitials(const std::wstring& name) {
  return AsciiLowerCopy(GetPinyin(NamePrefix(name), PINYIN_FLAG_INITIALS));
}

std::wstring GetPinyinInitialsCandidates(const std::wstring& name,
                                         std::vector<PinyinCandidate>& records) {
  return AsciiLowerCopy(GetPinyinCandidates(NamePrefix(name), PINYIN_FLAG_INITIALS, records));
}
