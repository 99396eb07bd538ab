// The XML reader on any bytes: parse, then walk every element by index and by name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "xmlscan/Xmlscan.h"

// Parses the input in one call, then walks whatever tree resulted, even from malformed or cut-off
// text. A lookup that disagrees with the tree traps, which the fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JabberXmlState state;
  std::memset(&state, 0, sizeof(state));
  JabberXmlInitState(&state);
  JabberXmlParse(&state, reinterpret_cast<const char*>(data), static_cast<int>(size));

  // Volatile, so the text reads below are not optimised away.
  volatile size_t sink = 0;
  std::vector<JabberXmlNode*> pending;
  // Find the top element by trying the names that follow each "<" near the start.
  const char* text = reinterpret_cast<const char*>(data);
  for (size_t i = 0; i < size && i < 512 && pending.empty(); ++i) {
    if (text[i] != '<')
      continue;
    size_t end = i + 1;
    // For "<a b>" with i = 0 this stops at end = 2, giving the name "a".
    while (end < size && std::strchr(" \t\r\n/>", text[end]) == nullptr && text[end] != '\0')
      ++end;
    const std::string name(text + i + 1, end - i - 1);
    if (JabberXmlNode* top = JabberXmlGetChild(&state, name.c_str())) {
      if (JabberXmlGetChild(&state, top->name) != top)
        __builtin_trap();
      pending.push_back(top);
    }
  }
  // An explicit stack keeps deeply nested input from using up the call stack in this walk.
  while (!pending.empty()) {
    JabberXmlNode* node = pending.back();
    pending.pop_back();
    if (node->text)
      sink = sink + std::strlen(node->text);
    for (int i = 0; i < node->numAttr; ++i) {
      if (!JabberXmlGetAttrValue(node, node->attr[i].name))
        __builtin_trap();
    }
    for (int i = 0; i < node->numChild; ++i) {
      JabberXmlNode* child = JabberXmlGetNthChildWithoutTag(node, i);
      // Siblings may share a name, so the by-name lookups must find some child, not necessarily
      // this one.
      if (!child || child->parent != node || !JabberXmlGetChild(node, child->name) ||
          !JabberXmlGetNthChild(node, child->name, 1))
        __builtin_trap();
      pending.push_back(child);
    }
  }
  JabberXmlDestroyState(&state);
  return 0;
}
