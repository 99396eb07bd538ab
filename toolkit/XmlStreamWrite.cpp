#include "toolkit/XmlStreamWrite.h"

#include <cstring>

#include "xmlscan/Xmlscan.h"

namespace {

const size_t kMaxPartLength = 64;

void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
}

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b, size_t length) {
  if (a.size() != length)
    return false;
  for (size_t i = 0; i < length; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

}  // namespace

CNode::CNode(const char* path) {
  if (!path)
    return;
  const char* last = std::strrchr(path, '\\');
  name = last ? last + 1 : path;
}

CNode::~CNode() = default;

void CNode::AddAttribute(const char* attrName, const char* value) {
  if (attrName && value)
    attributes.emplace_back(attrName, value);
}

void CNode::SetText(const char* value) {
  text = value ? value : "";
}

CNode* CNode::FindNode(const char* path) {
  CNode* node = this;
  const char* rest = path ? path : "";
  for (;;) {
    const char* slash = std::strchr(rest, '\\');
    if (!slash)
      return node;
    const size_t length = static_cast<size_t>(slash - rest);
    if (length >= kMaxPartLength)
      return node;
    CNode* next = nullptr;
    for (const auto& child : node->children) {
      if (EqualsIgnoringAsciiCase(child->name, rest, length)) {
        next = child.get();
        break;
      }
    }
    if (!next)
      return node;
    node = next;
    rest = slash + 1;
  }
}

void CNode::ToXml(std::string& out) const {
  out.clear();
  AppendXml(out);
}

void CNode::AppendXml(std::string& out) const {
  out += '<';
  out += name;
  for (const auto& [attrName, value] : attributes) {
    out += ' ';
    out += attrName;
    out += "=\"";
    AppendEscaped(out, value);
    out += '"';
  }
  if (children.empty() && text.empty()) {
    out += " />";
    return;
  }
  out += '>';
  for (const auto& child : children)
    child->AppendXml(out);
  AppendEscaped(out, text);
  out += "</";
  out += name;
  out += '>';
}

CXmlStreamWrite::CXmlStreamWrite() = default;

CXmlStreamWrite::~CXmlStreamWrite() = default;

CNode* CXmlStreamWrite::AddNode(const char* path) {
  if (!path)
    return nullptr;
  if (!root) {
    root = std::make_unique<CNode>(path);
    current = root.get();
    return current;
  }
  CNode* parent;
  if (path[0] == '\\') {
    const char* second = std::strchr(path + 1, '\\');
    if (!second) {
      // The root again: select it rather than create an element outside the tree.
      current = root.get();
      return current;
    }
    parent = root->FindNode(second + 1);
  } else {
    parent = current->FindNode(path);
  }
  parent->children.push_back(std::make_unique<CNode>(path));
  current = parent->children.back().get();
  return current;
}

void CXmlStreamWrite::ToXml(std::string& out) const {
  out.clear();
  if (root)
    root->AppendXml(out);
}

XmlStateGuard::~XmlStateGuard() {
  JabberXmlDestroyState(state_);
}
