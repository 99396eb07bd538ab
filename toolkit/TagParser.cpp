#include "toolkit/TagParser.h"

#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/AsciiCase.h"

namespace {

// The tag names the filter keeps (lower case). A constant table: nothing to build
// at run time, so first uses on several threads at once are safe.
constexpr std::wstring_view kKnownTagNames[] = {L"font", L"a", L"img",     L"b",
                                                L"i",    L"u", L"s",       L"object",
                                                L"br",   L"p", L"objects", L"usetrueno"};

bool IsKnownTagName(std::wstring_view lower) {
  for (std::wstring_view known : kKnownTagNames) {
    if (lower == known)
      return true;
  }
  return false;
}

const wchar_t kFilteredKeyMarker = 0x0001;
const wchar_t kEscapedKeyMarker = 0x0002;

}  // namespace

CTagParser::CTagParser(const std::wstring& text, int filter) : text(text), filter(filter) {}

CTagParser::~CTagParser() = default;

void CTagParser::Parse() {
  document = CreateTagDocument(text);
  if (filter != 0) {
    nodes = FilterNodes(document->nodes, nullptr);
  } else {
    nodes = document->nodes;
  }
}

CTagNodeCollection& CTagParser::GetNodes() {
  return nodes;
}

// Walks with a stack of its own, so nesting of any depth is safe. An unknown
// element's filtered children go to the list the element stood in, in its place;
// a known element's go back into its own children.
CTagNodeCollection CTagParser::FilterNodes(const CTagNodeCollection& source, CTagElement* parent) {
  struct Frame {
    std::vector<CSharedPtr<CTagNode>> source;  // a copy: the lists change as we go
    size_t next;
    std::vector<CSharedPtr<CTagNode>>* out;
    CTagElement* parent;
  };
  CTagNodeCollection result;
  result.items.reserve(source.items.size());
  std::vector<Frame> stack;
  stack.push_back({source.items, 0, &result.items, parent});
  std::wstring lower;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.source.size()) {
      stack.pop_back();
      continue;
    }
    CSharedPtr<CTagNode> node = std::move(f.source[f.next++]);
    std::vector<CSharedPtr<CTagNode>>* out = f.out;
    CTagElement* nodeParent = f.parent;
    if (!node)
      continue;
    if (!node->IsElement()) {
      node->parent = nodeParent;
      out->push_back(std::move(node));
      continue;
    }
    auto* element = static_cast<CTagElement*>(node.Get());
    lower.assign(element->name);
    for (wchar_t& c : lower)
      c = AsciiToLower(c);
    if (IsKnownTagName(lower)) {
      element->parent = nodeParent;
      out->push_back(std::move(node));
      // Children that are all text filter to themselves: they stay in place.
      std::vector<CSharedPtr<CTagNode>>& own = element->children.items;
      bool textOnly = true;
      for (const CSharedPtr<CTagNode>& child : own) {
        if (!child || child->IsElement()) {
          textOnly = false;
          break;
        }
      }
      if (textOnly) {
        for (const CSharedPtr<CTagNode>& child : own)
          child->parent = element;
        continue;
      }
      std::vector<CSharedPtr<CTagNode>> children = std::move(element->children.items);
      element->children.items.clear();
      element->children.items.reserve(children.size());
      stack.push_back({std::move(children), 0, &element->children.items, element});
    } else if (lower.find(L"style") != std::wstring::npos ||
               lower.find(L"script") != std::wstring::npos) {
      // Left out with everything below it.
    } else {
      stack.push_back({element->children.items, 0, out, nodeParent});
    }
  }
  return result;
}

bool CTagParserCache::Find(const std::wstring& key, CSharedPtr<CTagParser>& out) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  auto it = entries.find(key);
  if (it == entries.end())
    return false;
  out = it->second;
  return true;
}

void CTagParserCache::Store(const std::wstring& key, const CSharedPtr<CTagParser>& parser) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  // A client runs for days and every distinct message text would stay: a full cache
  // starts again empty. Parsers handed out live on in their holders' shared pointers.
  if (entries.size() >= kMaxEntries && entries.find(key) == entries.end())
    entries.clear();
  entries[key] = parser;
}

std::wstring TagParserCacheKey(const std::wstring& text, int filter) {
  if (filter != 0)
    return kFilteredKeyMarker + text;
  if (!text.empty() && (text[0] == kFilteredKeyMarker || text[0] == kEscapedKeyMarker))
    return kEscapedKeyMarker + text;
  return text;
}

void GetTagParser(CSharedPtr<CTagParser>& out,
                  CTagParserCache* cache,
                  const std::wstring& text,
                  int filter) {
  std::wstring key;
  if (cache) {
    key = TagParserCacheKey(text, filter);
    if (cache->Find(key, out))
      return;
  }
  CSharedPtr<CTagParser> parser = CSharedPtr<CTagParser>::Make(text, filter);
  parser->Parse();
  if (cache)
    cache->Store(key, parser);
  out = std::move(parser);
}
