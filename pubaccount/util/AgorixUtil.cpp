#include "pubaccount/util/AgorixUtil.h"

#include "toolkit/AsciiCase.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace agorix {
namespace {

// Splitting stops after this many rounds, so a hostile text cannot hold a thread.
constexpr int kMaxSplitRounds = 500000;
constexpr size_t kMaxAccountIdLength = 64;

void EraseAll(std::wstring& text, const std::wstring& part) {
  if (part.empty())
    return;
  std::wstring out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, from)) {
    out.append(text, from, at - from);
    from = at + part.size();
  }
  out.append(text, from, std::wstring::npos);
  text.swap(out);
}

}  // namespace

std::string NormalizePubId(const std::string& address, const std::string& numberPrefix) {
  std::wstring text = AsciiLowerCopy(Utf8StringToWide(address));
  EraseAll(text, L"pub:");
  EraseAll(text, L"sip:");
  EraseAll(text, Utf8StringToWide(numberPrefix));
  size_t at = text.find(L'@');
  if (at != std::wstring::npos)
    text.resize(at);
  return WideToUtf8(text.c_str());
}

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
  return base + L"Agorix/" + Utf8StringToWide(id) + L"/";
}

bool SplitString(const std::wstring& text,
                 const std::wstring& separator,
                 std::vector<std::wstring>& out) {
  out.clear();
  if (separator.empty())
    return false;
  size_t from = 0;
  for (int round = 0; round < kMaxSplitRounds; ++round) {
    size_t at = text.find(separator, from);
    if (at == std::wstring::npos) {
      if (from < text.size())
        out.emplace_back(text, from, std::wstring::npos);
      return true;
    }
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
  return ::SaveCompressedTextFile(folder, name, text, true);
}

std::wstring LoadCompressedTextFile(const std::wstring& path) {
  return ::LoadCompressedTextFile(path, true);
}

std::string FormatExplodedTime(const ExplodedTime& time) {
  return time.Format(4);
}

}  // namespace agorix
