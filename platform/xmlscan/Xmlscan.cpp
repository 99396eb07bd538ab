// Xmlscan over pugixml: pugixml parses (keeping the partial tree of a faulty text),
// then the tree is copied into the plain element records that callers walk.

#include "xmlscan/Xmlscan.h"

#include <pugixml.hpp>

#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Everything one parsed text owns. Records live in deques so their addresses stay put.
struct ParsedDocument {
  pugi::xml_document doc;
  std::deque<JabberXmlNode> nodes;
  std::deque<std::vector<JabberXmlNode*>> childLists;
  std::deque<std::vector<JabberXmlAttr>> attrLists;
  std::deque<std::string> texts;
  JabberXmlNode* top = nullptr;
};

ParsedDocument* DocumentOf(JabberXmlState* state) {
  return state ? static_cast<ParsedDocument*>(state->impl) : nullptr;
}

bool IsAsciiUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = IsAsciiUpper(*a) ? static_cast<char>(*a - 'A' + 'a') : *a;
    char cb = IsAsciiUpper(*b) ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (ca != cb)
      return false;
    if (ca == '\0')
      return true;
  }
}

// Copies the pugixml element `source` into `target`, queueing its element children.
void FillNode(ParsedDocument& parsed,
              pugi::xml_node source,
              JabberXmlNode* target,
              std::vector<std::pair<pugi::xml_node, JabberXmlNode*>>& pending) {
  target->name = source.name();
  target->parent = nullptr;  // set once every record exists

  std::string text;
  bool hasText = false;
  std::vector<JabberXmlNode*>& children = parsed.childLists.emplace_back();
  for (pugi::xml_node child = source.first_child(); child; child = child.next_sibling()) {
    switch (child.type()) {
      case pugi::node_element: {
        JabberXmlNode* record = &parsed.nodes.emplace_back();
        children.push_back(record);
        pending.emplace_back(child, record);
        break;
      }
      case pugi::node_pcdata:
      case pugi::node_cdata:
        text += child.value();
        hasText = true;
        break;
      default:
        break;
    }
  }
  target->numChild = static_cast<int>(children.size());
  target->child = children.empty() ? nullptr : children.data();

  if (hasText && !text.empty())
    target->text = parsed.texts.emplace_back(std::move(text)).c_str();
  else
    target->text = nullptr;

  std::vector<JabberXmlAttr>& attrs = parsed.attrLists.emplace_back();
  for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute())
    attrs.push_back(JabberXmlAttr{a.name(), a.value()});
  target->numAttr = static_cast<int>(attrs.size());
  target->attr = attrs.empty() ? nullptr : attrs.data();
}

// Builds the records breadth-first with an explicit queue, so deep nesting cannot
// exhaust the stack.
void BuildTree(ParsedDocument& parsed) {
  pugi::xml_node topSource;
  for (pugi::xml_node n = parsed.doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element) {
      topSource = n;
      break;
    }
  }
  if (!topSource)
    return;
  parsed.top = &parsed.nodes.emplace_back();
  std::vector<std::pair<pugi::xml_node, JabberXmlNode*>> pending;
  pending.emplace_back(topSource, parsed.top);
  std::vector<std::pair<pugi::xml_node, JabberXmlNode*>> next;
  while (!pending.empty()) {
    next.clear();
    for (auto& [source, target] : pending)
      FillNode(parsed, source, target, next);
    pending.swap(next);
  }
  // Parents: each record's children point back to it.
  for (JabberXmlNode& node : parsed.nodes) {
    for (int i = 0; i < node.numChild; ++i)
      node.child[i]->parent = &node;
  }
}

}  // namespace

bool JabberXmlInitState(JabberXmlState* state) {
  if (!state)
    return false;
  std::memset(static_cast<void*>(state), 0, sizeof(*state));
  return true;
}

bool JabberXmlParse(JabberXmlState* state, const char* text, int length) {
  if (!state)
    return false;
  delete DocumentOf(state);
  state->impl = nullptr;
  if (!text)
    return false;
  size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);

  auto* parsed = new (std::nothrow) ParsedDocument;
  if (!parsed)
    return false;
  // Comments, processing instructions and the declaration are dropped; entities are
  // decoded once; no DTD is read.
  unsigned options =
      pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute;
  pugi::xml_parse_result result;
  try {
    result = parsed->doc.load_buffer(text, size, options, pugi::encoding_utf8);
    BuildTree(*parsed);
  } catch (const std::bad_alloc&) {
    delete parsed;
    return false;
  }
  state->impl = parsed;
  return result.status == pugi::status_ok && parsed->top != nullptr;
}

JabberXmlNode* JabberXmlGetChild(JabberXmlState* state, const char* name) {
  ParsedDocument* parsed = DocumentOf(state);
  if (!parsed || !parsed->top || !name)
    return nullptr;
  JabberXmlNode* top = parsed->top;
  if (std::strcmp(top->name, name) == 0 || EqualsIgnoringAsciiCase(top->name, name))
    return top;
  return nullptr;
}

JabberXmlNode* JabberXmlGetChild(JabberXmlNode* node, const char* name) {
  return JabberXmlGetNthChild(node, name, 1);
}

JabberXmlNode* JabberXmlGetNthChild(JabberXmlNode* node, const char* name, int n) {
  if (!node || !name || n < 1)
    return nullptr;
  bool anyExact = false;
  for (int i = 0; i < node->numChild && !anyExact; ++i)
    anyExact = std::strcmp(node->child[i]->name, name) == 0;
  int seen = 0;
  for (int i = 0; i < node->numChild; ++i) {
    const char* childName = node->child[i]->name;
    bool match =
        anyExact ? std::strcmp(childName, name) == 0 : EqualsIgnoringAsciiCase(childName, name);
    if (match && ++seen == n)
      return node->child[i];
  }
  return nullptr;
}

JabberXmlNode* JabberXmlGetNthChildWithoutTag(JabberXmlNode* node, int n) {
  if (!node || n < 0 || n >= node->numChild)
    return nullptr;
  return node->child[n];
}

const char* JabberXmlGetAttrValue(JabberXmlNode* node, const char* name) {
  if (!node || !name)
    return nullptr;
  for (int i = 0; i < node->numAttr; ++i) {
    if (std::strcmp(node->attr[i].name, name) == 0)
      return node->attr[i].value;
  }
  for (int i = 0; i < node->numAttr; ++i) {
    if (EqualsIgnoringAsciiCase(node->attr[i].name, name))
      return node->attr[i].value;
  }
  return nullptr;
}

void JabberXmlDestroyState(JabberXmlState* state) {
  if (!state)
    return;
  delete DocumentOf(state);
  std::memset(static_cast<void*>(state), 0, sizeof(*state));
}
