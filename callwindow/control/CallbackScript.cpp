// The page's callback script (CallbackScript.h).
#include "CallbackScript.h"

namespace kel::child_ctrl {
namespace {

// Builds the script that hands an ajax answer to the page. The text is rewritten character by
// character for a literal, while the JSON is only checked, then copied unchanged or replaced by
// {}. The check is a recursive descent parser that builds no values: its methods move one shared
// position, at_, forward, and a false result ends the whole check. Value and Container call each
// other, so nesting uses the call stack, which kMaxDepth bounds.
constexpr int kMaxDepth = 256;

// One object serves one check, since at_ is not reset; the text is held by reference and must
// outlive it.
class JsonChecker {
 public:
  explicit JsonChecker(const std::wstring& text) : text_(text) {}

  bool Whole() {
    SkipBlanks();
    if (!Value(0))
      return false;
    SkipBlanks();
    // One value has to use up the text: for "{} {}" the position stops at the second opening
    // brace, so the answer is false.
    return at_ == text_.size();
  }

 private:
  bool More() const { return at_ < text_.size(); }
  // The NUL given past the end matches no character the grammar looks for, so callers can compare
  // without asking More first.
  wchar_t Peek() const { return More() ? text_[at_] : L'\0'; }

  void SkipBlanks() {
    while (More() && (Peek() == L' ' || Peek() == L'\t' || Peek() == L'\r' || Peek() == L'\n'))
      ++at_;
  }

  bool Literal(const wchar_t* word) {
    for (; *word; ++word, ++at_)
      if (!More() || text_[at_] != *word)
        return false;
    return true;
  }

  static bool Digit(wchar_t c) { return c >= L'0' && c <= L'9'; }
  static bool Hex(wchar_t c) {
    return Digit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
  }

  bool Digits() {
    size_t start = at_;
    while (More() && Digit(Peek()))
      ++at_;
    return at_ > start;
  }

  bool Number() {
    if (Peek() == L'-')
      ++at_;
    // A leading zero stands alone: in "01" the 1 stays unread and is refused as a leftover by the
    // caller.
    if (Peek() == L'0')
      ++at_;
    else if (!Digits())
      return false;
    if (Peek() == L'.') {
      ++at_;
      if (!Digits())
        return false;
    }
    if (Peek() == L'e' || Peek() == L'E') {
      ++at_;
      if (Peek() == L'+' || Peek() == L'-')
        ++at_;
      if (!Digits())
        return false;
    }
    return true;
  }

  bool String() {
    ++at_;  // the opening quote
    while (More()) {
      wchar_t c = text_[at_++];
      if (c == L'"')
        return true;
      if (c < 0x20)
        return false;
      if (c != L'\\')
        continue;
      if (!More())
        return false;
      // Consuming the escaped character here keeps an escaped quote from ending the string.
      wchar_t e = text_[at_++];
      switch (e) {
        case L'"':
        case L'\\':
        case L'/':
        case L'b':
        case L'f':
        case L'n':
        case L'r':
        case L't':
          break;
        case L'u':
          for (int i = 0; i < 4; ++i, ++at_)
            if (!More() || !Hex(text_[at_]))
              return false;
          break;
        default:
          return false;
      }
    }
    return false;
  }

  bool Container(int depth, wchar_t close, bool members) {
    ++at_;  // the opening bracket
    SkipBlanks();
    if (Peek() == close) {
      ++at_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      if (members) {
        if (Peek() != L'"' || !String())
          return false;
        SkipBlanks();
        if (Peek() != L':')
          return false;
        ++at_;
        SkipBlanks();
      }
      if (!Value(depth + 1))
        return false;
      SkipBlanks();
      // After a comma another element is required, so "[1,]" fails when Value meets the closing
      // bracket.
      if (Peek() == L',') {
        ++at_;
        continue;
      }
      if (Peek() != close)
        return false;
      ++at_;
      return true;
    }
  }

  bool Value(int depth) {
    if (depth > kMaxDepth || !More())
      return false;
    switch (Peek()) {
      case L'{':
        return Container(depth, L'}', true);
      case L'[':
        return Container(depth, L']', false);
      case L'"':
        return String();
      case L't':
        return Literal(L"true");
      case L'f':
        return Literal(L"false");
      case L'n':
        return Literal(L"null");
      default:
        return Number();
    }
  }

  const std::wstring& text_;
  size_t at_ = 0;
};

}  // namespace

std::wstring EscapeScriptText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size() + 8);
  for (wchar_t c : text) {
    switch (c) {
      case L'\\':
        out += L"\\\\";
        break;
      case L'\'':
        out += L"\\'";
        break;
      case L'\r':
        out += L"\\r";
        break;
      case L'\n':
        out += L"\\n";
        break;
      case 0x2028:
        out += L"\\u2028";
        break;
      case 0x2029:
        out += L"\\u2029";
        break;
      // Keeps "</script>" out of the text, where an HTML parser would end the script element.
      case L'<':
        out += L"\\u003c";
        break;
      case L'\0':  // would end the script where the window reads it
        out += L"\\u0000";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool IsJsonValue(const std::wstring& json) {
  return JsonChecker(json).Whole();
}

std::wstring CallbackScript(int id, int status, const std::wstring& txt, const std::wstring& json) {
  // One branch is a temporary, so the conditional yields a copy either way, and the reference
  // keeps it alive until the return.
  const std::wstring& value = IsJsonValue(json) ? json : std::wstring(L"{}");
  return L"TM._api_._run_callback_('" + std::to_wstring(id) + L"', " + std::to_wstring(status) +
         L", '" + EscapeScriptText(txt) + L"', " + value + L");";
}

}  // namespace kel::child_ctrl
