// The XML writer: a tree of CNode elements, usually built through CXmlStreamWrite by
// backslash-separated paths, written as one line of XML without a declaration.
// All text is UTF-8; nothing is converted. Names are written as given, attribute
// values and text with the five entities (&quot; &amp; &apos; &lt; &gt;).
//
// XmlStateGuard destroys an Xmlscan reader state on every path out of a scope.
// Objects here are used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JabberXmlState;

// One element. It owns its children: a node a caller builds and appends to a parent's
// children belongs to that parent from then on.
class CNode {
 public:
  // The name is the part of the argument after its last backslash.
  explicit CNode(const char* name);
  virtual ~CNode();
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  // Appends the pair when both are set; the same name may be added twice.
  void AddAttribute(const char* name, const char* value);
  // Replaces the text (null: empty).
  void SetText(const char* text);
  // The deepest existing element along the path from this one; the path's last part
  // (the element about to be created) is not looked up. Names match without regard to
  // ASCII case, the first matching child in order winning; a part of 64 characters or
  // more matches nothing. An element with many children keeps its last answer and,
  // from its second name looked up on, a table of its children by name (no key copies),
  // so a lookup does not walk the siblings. Both follow children appended to or removed
  // from `children`; a child replaced in place, or whose `name` changes, after a lookup
  // among its siblings is no longer found under its old name but may be missed under
  // its new one.
  CNode* FindNode(const char* path);
  // out becomes this element as XML: "<name a="v">children text</name>", or
  // "<name />" when it has neither children nor text.
  void ToXml(std::string& out) const;

  std::string name;
  std::string text;
  std::vector<std::unique_ptr<CNode>> children;
  std::vector<std::pair<std::string, std::string>> attributes;

 private:
  friend class CXmlStreamWrite;
  class Output;
  struct ChildIndex;
  // The length of the element's XML, as AppendXml writes it.
  size_t XmlLength() const;
  void AppendXml(Output& out) const;
  // The first child whose name matches `part` without regard to ASCII case, or null.
  CNode* FindChild(std::string_view part);

  std::unique_ptr<ChildIndex> index_;  // made on the first lookup among many children
};

// Tracks a root and a current element. AddNode paths:
//   "name"             a child of the current element
//   "a\b\name"         a child of the deepest of current/a/b that exists
//   "\root\a\name"     a child of the deepest of root/a that exists
//   "\root"            selects the root (it is created only once)
class CXmlStreamWrite {
 public:
  CXmlStreamWrite();
  virtual ~CXmlStreamWrite();
  CXmlStreamWrite(const CXmlStreamWrite&) = delete;
  CXmlStreamWrite& operator=(const CXmlStreamWrite&) = delete;

  // Creates and places an element; answers it (it is also the new current element).
  // The first element becomes the root. Null for a null path.
  CNode* AddNode(const char* path);
  // The root's XML (replacing out), or the empty string when there is no root.
  void ToXml(std::string& out) const;

  std::unique_ptr<CNode> root;
  CNode* current = nullptr;  // not owned
};

// Releases the Xmlscan reader state (JabberXmlDestroyState) when the scope ends.
class XmlStateGuard {
 public:
  explicit XmlStateGuard(JabberXmlState* state) : state_(state) {}
  ~XmlStateGuard();
  XmlStateGuard(const XmlStateGuard&) = delete;
  XmlStateGuard& operator=(const XmlStateGuard&) = delete;

 private:
  JabberXmlState* state_;  // owned by the caller
};
