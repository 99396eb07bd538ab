#include "toolkit/TagParserImpl.h"

#include <cstdint>
#include <cwchar>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "toolkit/AsciiCase.h"

namespace {

// A token: a piece of the parsed text (markers included), not copied.
using Token = std::wstring_view;

enum class Marker { kNone, kOpen, kClose, kEndOpen, kSelfClose, kEquals };

// Markers are recognised by their text alone, wherever the token came from.
Marker MarkerOf(Token t) {
  if (t.size() == 1) {
    switch (t[0]) {
      case L'<':
        return Marker::kOpen;
      case L'>':
        return Marker::kClose;
      case L'=':
        return Marker::kEquals;
      default:
        return Marker::kNone;
    }
  }
  if (t.size() == 2 && t[1] == L'>' && t[0] == L'/')
    return Marker::kSelfClose;
  if (t.size() == 2 && t[0] == L'<' && t[1] == L'/')
    return Marker::kEndOpen;
  return Marker::kNone;
}

// Character classes of the tokenizer, one bit each; only ASCII units have any.
enum : uint8_t { kBlank = 1, kSlash = 2, kGreater = 4, kEquals = 8 };

constexpr uint8_t ClassOf(wchar_t c) {
  switch (c) {
    case L' ':
    case L'\t':
    case L'\r':
    case L'\n':
      return kBlank;
    case L'/':
      return kSlash;
    case L'>':
      return kGreater;
    case L'=':
      return kEquals;
    default:
      return 0;
  }
}

struct ClassTable {
  uint8_t bits[128];
};

constexpr ClassTable MakeClassTable() {
  ClassTable t{};
  for (int c = 0; c < 128; ++c)
    t.bits[c] = ClassOf(static_cast<wchar_t>(c));
  return t;
}

constexpr ClassTable kClasses = MakeClassTable();

inline bool HasClass(wchar_t c, uint8_t classes) {
  return static_cast<uint32_t>(c) < 128 && (kClasses.bits[static_cast<uint32_t>(c)] & classes) != 0;
}

void TokenizeText(std::wstring_view s, std::vector<Token>& out) {
  const size_t len = s.size();
  if (len == 0)
    return;
  const wchar_t* const d = s.data();
  enum class State { kText, kEndTag, kAttributes, kValue };
  State state = State::kText;
  size_t p = 0;
  auto push = [&](size_t from, size_t to) { out.emplace_back(d + from, to - from); };
  auto skipSpace = [&] {
    while (p < len && HasClass(d[p], kBlank))
      ++p;
  };
  // Pushes the run from p up to the first unit of one of `stop` (or the end).
  auto pushRun = [&](uint8_t stop) {
    size_t q = p;
    while (q < len && !HasClass(d[q], stop))
      ++q;
    push(p, q);
    p = q;
  };
  const uint8_t nameEnd = kBlank | kSlash | kGreater;
  // After a tag name or a value: "/>" or ">" end the tag, else attributes follow.
  auto endOfTag = [&]() -> State {
    if (len - p >= 2 && d[p] == L'/' && d[p + 1] == L'>') {
      push(p, p + 2);
      p += 2;
      return State::kText;
    }
    if (p < len && d[p] == L'>') {
      push(p, p + 1);
      ++p;
      return State::kText;
    }
    return State::kAttributes;
  };

  do {
    switch (state) {
      case State::kText:
        if (p + 2 < len && d[p] == L'<' && d[p + 1] == L'/') {
          push(p, p + 2);
          p += 2;
          state = State::kEndTag;
        } else if (d[p] == L'<') {
          // A start tag always gets its name run, even when the "<" ends the text.
          push(p, p + 1);
          ++p;
          skipSpace();
          pushRun(nameEnd);
          skipSpace();
          state = endOfTag();
        } else {
          const size_t next = s.find(L'<', p);
          const size_t end = next == std::wstring_view::npos ? len : next;
          push(p, end);
          p = end;
        }
        break;
      case State::kEndTag:
        skipSpace();
        pushRun(kBlank | kGreater);
        skipSpace();
        if (p < len && d[p] == L'>') {
          push(p, p + 1);
          ++p;
          state = State::kText;
        }
        break;
      case State::kAttributes:
        skipSpace();
        pushRun(kBlank | kSlash | kGreater | kEquals);
        skipSpace();
        if (p < len && d[p] == L'=') {
          push(p, p + 1);
          ++p;
          state = State::kValue;
          break;
        }
        state = endOfTag();
        // A "/" that does not begin "/>" is passed over.
        if (state == State::kAttributes && p < len && d[p] == L'/')
          ++p;
        break;
      case State::kValue:
        skipSpace();
        if (p < len && (d[p] == L'"' || d[p] == L'\'')) {
          const wchar_t quote = d[p];
          size_t close = p + 1;
          while (close < len && d[close] != quote)
            ++close;
          if (close == len) {
            // A quote that never closes: the value runs to the end of the text.
            push(p + 1, len);
            p = len;
            break;
          }
          push(p + 1, close);
          p = close + 1;
        } else {
          pushRun(nameEnd);
          skipSpace();
        }
        state = endOfTag();
        break;
    }
  } while (p < len);
}

struct Entity {
  std::wstring_view name;  // after the "&"
  wchar_t c;
};

const Entity kEntities[] = {{L"quot;", L'"'},
                            {L"lt;", L'<'},
                            {L"gt;", L'>'},
                            {L"apos;", L'\''},
                            {L"amp;", L'&'}};

// XmlUnescape of counted text (a zero unit does not end it), in one pass into
// one buffer: every entity begins with the only "&" it holds, so none overlap and
// nothing put back is read again.
std::wstring Unescape(Token t) {
  size_t amp = t.find(L'&');
  if (amp == Token::npos)
    return std::wstring(t);
  std::wstring out;
  out.reserve(t.size());
  size_t done = 0;
  while (amp != Token::npos) {
    out.append(t.data() + done, amp - done);
    done = amp + 1;
    wchar_t c = L'&';
    for (const Entity& e : kEntities) {
      if (t.compare(done, e.name.size(), e.name) == 0) {
        c = e.c;
        done += e.name.size();
        break;
      }
    }
    out.push_back(c);
    amp = t.find(L'&', done);
  }
  out.append(t.data() + done, t.size() - done);
  return out;
}

struct Placeholder {
  std::wstring_view text;
  wchar_t c;
};

const Placeholder kPlaceholders[] = {{L"[ZOVAN-SCRIPT-LT]", L'<'},
                                     {L"[ZOVAN-SCRIPT-GT]", L'>'},
                                     {L"[ZOVAN-SCRIPT-CR]", L'\r'},
                                     {L"[ZOVAN-SCRIPT-LF]", L'\n'}};

// One pass does what the four replacements one after the other do: each
// placeholder holds one "[" (so no two overlap) and what is put back is no part
// of any placeholder.
std::wstring RestorePlaceholders(std::wstring_view text) {
  size_t at = text.find(L'[');
  if (at == std::wstring_view::npos)
    return std::wstring(text);
  std::wstring out;
  out.reserve(text.size());
  size_t done = 0;
  while (at != std::wstring_view::npos) {
    for (const Placeholder& ph : kPlaceholders) {
      if (text.compare(at, ph.text.size(), ph.text) == 0) {
        out.append(text.substr(done, at - done));
        out.push_back(ph.c);
        done = at + ph.text.size();
        break;
      }
    }
    at = text.find(L'[', at + 1 > done ? at + 1 : done);
  }
  out.append(text.substr(done));
  return out;
}

// The open elements of the top-level list by name (any case), each name's in
// the order they were added. An entry stops being open for good once its element
// is closed, gains children or leaves the top level; such entries are dropped
// when met. The last open one is the answer the backward walk of
// CTagParserImpl::FindOpenElement gives, found without the walk. The names are
// views of the parsed text, which outlives the table.
class OpenElements {
 public:
  void Add(std::wstring_view name, size_t index, CTagElement* element) {
    open_[name].push_back({index, element});
  }

  int Find(const CTagNodeCollection& list, std::wstring_view name) {
    auto it = open_.find(name);
    if (it == open_.end())
      return -1;
    std::vector<Entry>& entries = it->second;
    while (!entries.empty()) {
      const Entry& e = entries.back();
      if (e.index < list.items.size() && list.items[e.index].Get() == e.element &&
          e.element->closed == 0 && e.element->selfClosing == 0 &&
          e.element->children.items.empty()) {
        return static_cast<int>(e.index);
      }
      entries.pop_back();
    }
    return -1;
  }

 private:
  struct Entry {
    size_t index;
    CTagElement* element;
  };

  // FNV-1a over the units with A-Z folded.
  struct FoldedHash {
    size_t operator()(std::wstring_view name) const {
      uint64_t h = 14695981039346656037ull;
      for (wchar_t c : name) {
        h ^= static_cast<uint32_t>(AsciiToLower(c));
        h *= 1099511628211ull;
      }
      return static_cast<size_t>(h);
    }
  };

  struct FoldedEqual {
    bool operator()(std::wstring_view a, std::wstring_view b) const {
      return AsciiEqualsIgnoreCase(a, b);
    }
  };

  std::unordered_map<std::wstring_view, std::vector<Entry>, FoldedHash, FoldedEqual> open_;
};

// Holds an arena for the length of one parse.
class ArenaHold {
 public:
  explicit ArenaHold(CSharedPtrArena* arena) : arena_(arena) {}
  ArenaHold(const ArenaHold&) = delete;
  ArenaHold& operator=(const ArenaHold&) = delete;
  ~ArenaHold() { arena_->Release(); }

 private:
  CSharedPtrArena* arena_;
};

// The class a tag name selects, compared without regard to case.
// Objects of one parse come from its arena; without one each is allocated alone.
template <typename T, typename... Args>
CSharedPtr<T> MakeIn(CSharedPtrArena* arena, Args&&... args) {
  if (arena)
    return arena->Make<T>(std::forward<Args>(args)...);
  return CSharedPtr<T>::Make(std::forward<Args>(args)...);
}

CSharedPtr<CTagElement> NewElement(std::wstring_view name, CSharedPtrArena* arena) {
  std::wstring text(name);
  switch (name.size()) {
    case 1:
      switch (AsciiToLower(name[0])) {
        case L'a':
          return MakeIn<CTagHyperlinkElement>(arena, std::move(text));
        case L'b':
          return MakeIn<CTagBoldElement>(arena, std::move(text));
        case L'i':
          return MakeIn<CTagItalicElement>(arena, std::move(text));
        case L'u':
          return MakeIn<CTagUnderlineElement>(arena, std::move(text));
        case L's':
          return MakeIn<CTagStrikeElement>(arena, std::move(text));
        case L'p':
          return MakeIn<CTagPElement>(arena, std::move(text));
        default:
          break;
      }
      break;
    case 2:
      if (AsciiEqualsIgnoreCase(name, L"br"))
        return MakeIn<CTagBrElement>(arena, std::move(text));
      break;
    case 3:
      if (AsciiEqualsIgnoreCase(name, L"img"))
        return MakeIn<CTagImageElement>(arena, std::move(text));
      break;
    case 4:
      if (AsciiEqualsIgnoreCase(name, L"font"))
        return MakeIn<CTagFontElement>(arena, std::move(text));
      break;
    case 6:
    case 7:
      if (AsciiEqualsIgnoreCase(name, L"object") || AsciiEqualsIgnoreCase(name, L"objects"))
        return MakeIn<CTagObjectElement>(arena, std::move(text));
      break;
    default:
      break;
  }
  return MakeIn<CTagElement>(arena, std::move(text));
}

}  // namespace

CTagParserImpl::~CTagParserImpl() = default;

std::vector<std::wstring> CTagParserImpl::Tokenize(const std::wstring& text) {
  std::vector<Token> tokens;
  TokenizeText(text, tokens);
  std::vector<std::wstring> out;
  out.reserve(tokens.size());
  for (Token t : tokens)
    out.emplace_back(t);
  return out;
}

CTagNodeCollection CTagParserImpl::BuildTree(const std::wstring& text) {
  std::vector<Token> t;
  t.reserve(text.size() / 4 + 16);
  TokenizeText(text, t);
  // A display body's nodes take about eight bytes for each unit of its text; the
  // chunks after the first grow with the tree.
  const size_t kFirstChunkLimit = size_t{256} << 10;
  CSharedPtrArena* arena = CSharedPtrArena::Create(
      text.size() < kFirstChunkLimit / 8 ? text.size() * 8 : kFirstChunkLimit);
  ArenaHold hold(arena);
  CTagNodeCollection list;
  std::vector<CSharedPtr<CTagNode>>& items = list.items;
  OpenElements open;
  CTagElement* current = nullptr;
  const size_t n = t.size();
  size_t i = 0;
  while (i < n) {
    switch (MarkerOf(t[i])) {
      case Marker::kOpen: {
        if (i + 1 == n)
          return list;
        CSharedPtr<CTagElement> element = NewElement(t[i + 1], arena);
        current = element.Get();
        size_t attributes = 0;
        for (size_t w = i + 2;
             w < n && MarkerOf(t[w]) != Marker::kClose && MarkerOf(t[w]) != Marker::kSelfClose;
             w += w + 1 < n && MarkerOf(t[w + 1]) == Marker::kEquals ? 3 : 1) {
          ++attributes;
        }
        element->attributes.items.reserve(attributes);
        size_t w = i + 2;
        while (w < n && MarkerOf(t[w]) != Marker::kClose && MarkerOf(t[w]) != Marker::kSelfClose) {
          if (w + 1 == n) {
            ++w;
          } else if (MarkerOf(t[w + 1]) == Marker::kEquals) {
            if (!t[w].empty()) {
              element->attributes.items.push_back(arena->Make<CTagAttribute>(
                  std::wstring(t[w]), w + 2 < n ? Unescape(t[w + 2]) : std::wstring()));
            }
            w += 3;
          } else {
            if (!t[w].empty())
              element->attributes.items.push_back(
                  arena->Make<CTagAttribute>(std::wstring(t[w]), std::wstring()));
            w += 1;
          }
        }
        if (w < n && MarkerOf(t[w]) == Marker::kSelfClose) {
          element->selfClosing = 1;
          current = nullptr;
          ++w;
        } else if (w < n) {
          ++w;
        }
        if (element->selfClosing == 0)
          open.Add(t[i + 1], items.size(), element.Get());
        items.emplace_back(std::move(element));
        i = w;
        break;
      }
      case Marker::kClose:
        ++i;
        break;
      case Marker::kEndOpen: {
        if (i + 1 == n)
          return list;
        const int k = open.Find(list, t[i + 1]);
        if (k != -1)
          CloseElement(list, k + 1, static_cast<CTagElement*>(items[static_cast<size_t>(k)].Get()));
        size_t j = i + 2;
        while (j < n && MarkerOf(t[j]) != Marker::kClose)
          ++j;
        i = j < n ? j + 1 : n;
        current = nullptr;
        break;
      }
      default: {
        // Restoring puts back no "&" and joins no entity, so a run without
        // placeholders is decoded straight from the text.
        const bool decode = !(current && current->IsStyleOrScript());
        std::wstring run;
        if (t[i].find(L'[') == Token::npos) {
          run = decode ? Unescape(t[i]) : std::wstring(t[i]);
        } else {
          run = RestorePlaceholders(t[i]);
          if (decode && run.find(L'&') != std::wstring::npos)
            run = Unescape(run);
        }
        items.push_back(arena->Make<CTagTextNode>(std::move(run)));
        ++i;
        break;
      }
    }
  }
  return list;
}

CSharedPtr<CTagElement> CTagParserImpl::CreateElement(const std::wstring& name) {
  return NewElement(name, nullptr);
}

int CTagParserImpl::FindOpenElement(CTagNodeCollection& list, const std::wstring& name) {
  for (size_t k = list.items.size(); k-- > 0;) {
    CTagNode* node = list.items[k].Get();
    if (!node || !node->IsElement())
      continue;
    auto* e = static_cast<CTagElement*>(node);
    if (AsciiEqualsIgnoreCase(e->name, name) && e->children.items.empty() && e->closed == 0 &&
        e->selfClosing == 0) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

// The moved entries are the tail of the list: it is cut once, nothing shifts.
void CTagParserImpl::CloseElement(CTagNodeCollection& list, int start, CTagElement* element) {
  std::vector<CSharedPtr<CTagNode>>& items = list.items;
  if (!element || start < 0)
    return;
  const size_t from =
      static_cast<size_t>(start) < items.size() ? static_cast<size_t>(start) : items.size();
  for (size_t k = from; k < items.size(); ++k) {
    if (items[k].Get() == element)
      return;  // an element cannot hold itself: nothing moves
  }
  element->children.items.reserve(element->children.items.size() + (items.size() - from));
  for (size_t k = from; k < items.size(); ++k) {
    items[k]->parent = element;
    element->children.items.push_back(std::move(items[k]));
  }
  items.resize(from);
  element->closed = 1;
}

std::wstring CTagParserImpl::RestoreScriptText(const std::wstring& text) {
  return RestorePlaceholders(text);
}

CTagDocument::~CTagDocument() = default;

void CTagDocument::Parse(const std::wstring& text) {
  CTagParserImpl impl;
  nodes = impl.BuildTree(text);
}

CSharedPtr<CTagDocument> CreateTagDocument(const std::wstring& text) {
  CSharedPtr<CTagDocument> document = CSharedPtr<CTagDocument>::Make();
  document->Parse(text);
  return document;
}
