// The tag tokenizer, tree builder and filter on any text, then every rendering
// of every node, the object types, and the cache answering the same parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/TagNode.h"
#include "toolkit/TagParser.h"
#include "toolkit/TagParserImpl.h"

namespace {

// Visits every node below the list without recursion; checks the back pointers.
void Walk(const CTagNodeCollection& top, bool checkParents, volatile size_t& sink) {
  struct Item {
    CTagNode* node;
    CTagElement* parent;
  };
  std::vector<Item> pending;
  for (const CSharedPtr<CTagNode>& n : top.items)
    pending.push_back({n.Get(), nullptr});
  while (!pending.empty()) {
    Item item = pending.back();
    pending.pop_back();
    if (checkParents && item.node->parent != item.parent)
      __builtin_trap();
    sink = sink + item.node->GetOpenTag().size();
    if (!item.node->IsElement())
      continue;
    auto* e = static_cast<CTagElement*>(item.node);
    if (auto* object = dynamic_cast<CTagObjectElement*>(e)) {
      const int type = object->GetObjectType();
      if (type < 0 || type > 32)
        __builtin_trap();
    }
    for (int i = 0; i < e->attributes.GetCount(); ++i) {
      CSharedPtr<CTagAttribute> a = e->attributes.GetItem(i);
      if (a->name.empty() || e->attributes.IndexOf(a->name) > i)
        __builtin_trap();
    }
    for (const CSharedPtr<CTagNode>& child : e->children.items)
      pending.push_back({child.Get(), e});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const int filter = data[0] & 1;
  // Each further byte is one unit; bytes from 0xF0 on stand for a few CJK units
  // so that wide text takes part.
  std::wstring text;
  text.reserve(size - 1);
  for (size_t i = 1; i < size; ++i)
    text.push_back(data[i] >= 0xF0 ? static_cast<wchar_t>(0x4E00 + data[i]) : data[i]);

  volatile size_t sink = 0;
  CTagParserImpl impl;
  for (const std::wstring& token : impl.Tokenize(text))
    sink = sink + token.size();

  CSharedPtr<CTagDocument> doc = CreateTagDocument(text);
  Walk(doc->nodes, true, sink);

  CTagParserCache cache;
  CSharedPtr<CTagParser> parser, again;
  GetTagParser(parser, &cache, text, filter);
  GetTagParser(again, &cache, text, filter);
  if (parser.Get() != again.Get() || parser->text != text)
    __builtin_trap();
  Walk(parser->GetNodes(), true, sink);
  for (const CSharedPtr<CTagNode>& node : parser->GetNodes().items) {
    sink = sink + node->GetHtml().size() + node->GetXhtml().size() + node->GetText().size();
    sink = sink + node->GetXhtml().size();  // a second XHTML rendering after "xmlns" went in
  }
  return 0;
}
