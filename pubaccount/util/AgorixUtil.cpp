/*
 * Reduces account addresses to ids, decides which ids may name a folder, and builds the cache path
 * from them. An id from NormalizePubId is not yet fit for a path: GetAgorixAccountFolder puts it
 * through IsCacheableAccountId and answers an empty path when it fails. The remaining functions
 * split text or adapt toolkit calls to the types and settings used here. Nothing is kept between
 * calls.
 */
#include "pubaccount/util/AgorixUtil.h"

#include <algorithm>

#include "toolkit/AsciiCase.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace agorix {
namespace {

// Splitting stops after this many rounds, so a hostile text cannot hold a thread.
constexpr int kMaxSplitRounds = 500000;
constexpr size_t kMaxAccountIdLength = 64;
// Addresses up to this long are reduced on their bytes when they are ASCII.
constexpr size_t kMaxAsciiStepsLength = 1 << 20;

// Copies the stretches between matches in one pass from left to right. Text that a removal brings
// together is not searched again: erasing "pub:" from "pupub:b:x" leaves "pub:x". An empty part
// has to return early, since it would match at the same place forever.
template <typename Text>
void EraseAllOf(Text& text, const Text& part) {
  if (part.empty())
    return;
  Text out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(part); at != Text::npos; at = text.find(part, from)) {
    out.append(text, from, at - from);
    from = at + part.size();
  }
  out.append(text, from, Text::npos);
  text.swap(out);
}

bool IsAscii(const std::string& text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  }
  return true;
}

}  // namespace

// With the prefix "12590", "PUB:sip:12590Bank@host" is lower-cased, then loses "pub:", "sip:" and
// "12590" in turn, and is cut at the "@" to give "bank". Lower-casing comes first so that "PUB:"
// is found as well.
std::string NormalizePubId(const std::string& address, const std::string& numberPrefix) {
  // Both texts as the wide conversion reads them: up to their first zero byte.
  const std::string head(address.c_str());
  const std::string prefix(numberPrefix.c_str());
  if (head.size() <= kMaxAsciiStepsLength && IsAscii(head) && IsAscii(prefix)) {
    // ASCII reads as wide text unit for unit: the same steps on the bytes.
    std::string text = AsciiLowerCopy(head);
    EraseAllOf(text, std::string("pub:"));
    EraseAllOf(text, std::string("sip:"));
    EraseAllOf(text, prefix);
    // Without an "@", find answers npos and the minimum keeps the whole text.
    text.resize(std::min(text.find('@'), text.size()));
    return text;
  }
  std::wstring text = AsciiLowerCopy(Utf8StringToWide(address));
  EraseAllOf(text, std::wstring(L"pub:"));
  EraseAllOf(text, std::wstring(L"sip:"));
  EraseAllOf(text, Utf8StringToWide(numberPrefix));
  size_t at = text.find(L'@');
  if (at != std::wstring::npos)
    text.resize(at);
  return WideToUtf8(text.c_str());
}

// No path separator is among the allowed characters, so an accepted id adds exactly one folder
// level.
bool IsCacheableAccountId(const std::string& id) {
  if (id.empty() || id.size() > kMaxAccountIdLength || id == "." || id == "..")
    return false;
  for (char c : id) {
    bool allowed =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!allowed)
      return false;
  }
  return true;
}

std::wstring GetAgorixAccountFolder(const std::string& owner, const std::string& id) {
  if (!IsCacheableAccountId(id))
    return std::wstring();
  std::wstring base = GetAccountDataPath(owner.c_str());
  if (base.empty())
    return std::wstring();
  // The base is joined as it is, so it must already end with a separator.
  return base + L"Agorix/" + Utf8StringToWide(id) + L"/";
}

bool SplitString(const std::wstring& text,
                 const std::wstring& separator,
                 std::vector<std::wstring>& out) {
  out.clear();
  if (separator.empty())
    return false;
  size_t from = 0;
  // Every separator uses up a round, even when the piece before it is empty and not stored.
  for (int round = 0; round < kMaxSplitRounds; ++round) {
    size_t at = text.find(separator, from);
    if (at == std::wstring::npos) {
      if (from < text.size())
        out.emplace_back(text, from, std::wstring::npos);
      return true;
    }
    // In "a,,b" the second comma is found at 2, where from already stands, so nothing is stored
    // between the two commas.
    if (at > from)
      out.emplace_back(text, from, at - from);
    from = at + separator.size();
    if (from >= text.size())
      return true;
  }
  return false;
}

std::string XmlUnescapeUtf8(const char* text) {
  if (!text)
    return std::string();
  return WideToUtf8(XmlUnescape(Utf8ToWide(text).c_str()).c_str());
}

bool SaveCompressedTextFile(const std::wstring& folder,
                            const std::wstring& name,
                            const std::wstring& text) {
  // The leading :: reaches the toolkit's function. Without it, lookup would stop at this
  // namespace's three-parameter one and the call would not compile.
  return ::SaveCompressedTextFile(folder, name, text, true);
}

std::wstring LoadCompressedTextFile(const std::wstring& path) {
  return ::LoadCompressedTextFile(path, true);
}

std::string FormatExplodedTime(const ExplodedTime& time) {
  return time.Format(4);
}

}  // namespace agorix
