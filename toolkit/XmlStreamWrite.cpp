#include "toolkit/XmlStreamWrite.h"

#include <cstring>
#include <unordered_map>

#include "toolkit/AsciiCase.h"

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

// Below this many children a part is looked up by walking them.
const size_t kIndexFrom = 16;

}  // namespace

// The children by name (A-Z folded), each name answering the position of its first
// child. It covers children [0, covered); `last` is the child at covered - 1 then, so
// a list changed other than by appending is seen and the index made again.
struct CNode::ChildIndex {
  std::unordered_map<std::string, size_t> first;
  size_t covered = 0;
  const CNode* last = nullptr;
};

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
    CNode* next = node->FindChild(std::string_view(rest, length));
    if (!next)
      return node;
    node = next;
    rest = slash + 1;
  }
}

CNode* CNode::FindChild(std::string_view part) {
  if (children.size() < kIndexFrom) {
    for (const auto& child : children) {
      if (child && AsciiEqualsIgnoreCase(child->name, part))
        return child.get();
    }
    return nullptr;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!index_)
      index_ = std::make_unique<ChildIndex>();
    ChildIndex& index = *index_;
    const bool changed = index.covered > children.size() ||
                         (index.covered > 0 && children[index.covered - 1].get() != index.last);
    if (changed || attempt > 0) {
      index.first.clear();
      index.covered = 0;
    }
    for (; index.covered < children.size(); ++index.covered) {
      const CNode* child = children[index.covered].get();
      if (child)
        index.first.emplace(AsciiLowerCopy(child->name), index.covered);
    }
    index.last = children.empty() ? nullptr : children.back().get();

    auto found = index.first.find(AsciiLowerCopy(part));
    if (found == index.first.end())
      return nullptr;
    CNode* child = children[found->second].get();
    // A child replaced in place shows here: look again over a fresh index.
    if (child && AsciiEqualsIgnoreCase(child->name, part))
      return child;
  }
  return nullptr;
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
