// The tag document model: the tree into which the tag parser (TagParserImpl.h,
// TagParser.h) turns a rich-text fragment such as a chat display body, and the
// renderings every node offers (open tag, HTML, XHTML, plain text).
//
// Ownership: nodes are never copied; they are shared through CSharedPtr. A node
// lives as long as some pointer holds it (its parent's `children`, a top-level
// list, or a copy a caller keeps). `parent` and `owner` are plain back pointers
// that keep nothing alive.
//
// Threads: after parsing a tree is only read, and any number of threads may read
// one tree at once (reference counts are atomic), with one exception: GetXhtml of
// an element named "html" without an "xmlns" attribute adds that attribute to
// the element, so a shared tree that may hold one must not be rendered to XHTML
// on two threads at once, nor while another thread reads that element's
// attributes. Plug-ins read shared trees only through GetText.
//
// Deep trees: renderings, the object texts and destruction walk the tree
// without recursion, so any depth of nesting is safe.
//
// Names are compared without regard to case by folding A-Z only.
#pragma once

#include <string>
#include <vector>

#include "toolkit/SharedPtr.h"

class CTagElement;

// The base of every node.
class CTagNode {
 public:
  CTagNode() = default;
  CTagNode(const CTagNode&) = delete;
  CTagNode& operator=(const CTagNode&) = delete;
  virtual ~CTagNode();
  // The node as its start tag (an element) or as its text (a text node).
  virtual std::wstring GetOpenTag() = 0;
  // HTML and XHTML renderings. These re-emit names and every attribute as parsed,
  // escaping only "&", the double quote, "<" and ">": they are no sanitizer, and
  // a received body must never be rendered into a page through them.
  virtual std::wstring GetHtml() = 0;
  virtual std::wstring GetXhtml() = 0;
  // The plain text of the node and everything below it.
  virtual std::wstring GetText() = 0;
  virtual bool IsTextNode();
  virtual bool IsElement();

  // The element whose children hold this node; null for a node of a top-level list.
  CTagElement* parent = nullptr;
};

// A run of text, entities already decoded.
class CTagTextNode : public CTagNode {
 public:
  explicit CTagTextNode(std::wstring text);
  ~CTagTextNode() override;
  std::wstring GetOpenTag() override;
  std::wstring GetHtml() override;
  std::wstring GetXhtml() override;
  std::wstring GetText() override;
  bool IsTextNode() override;
  bool IsElement() override;

  std::wstring text;
};

class CTagAttribute {
 public:
  CTagAttribute(std::wstring name, std::wstring value);
  CTagAttribute(const CTagAttribute&) = delete;
  CTagAttribute& operator=(const CTagAttribute&) = delete;
  virtual ~CTagAttribute();
  std::wstring GetName();
  std::wstring GetValue();
  // n="v" with v as stored (n="" when v is empty).
  std::wstring GetOpenTag();
  // n="v" with v escaped (n="" when v is empty).
  std::wstring GetHtml();
  // n="v" with v escaped; the lower-cased name alone when v is empty.
  std::wstring GetXhtml();

  std::wstring name;  // as written
  std::wstring value;
};

// The attributes of an element, in source order; a name may occur more than once.
class CHtmlAttributeCollection {
 public:
  virtual ~CHtmlAttributeCollection();
  // Wraps the new attribute (which the collection then owns) and appends it;
  // null is ignored.
  void Add(CTagAttribute* attribute);
  int GetCount() const;
  // The attribute at `index`, or an empty pointer when `index` lies outside
  // 0 to count - 1.
  CSharedPtr<CTagAttribute> GetItem(int index) const;
  // The index of the first attribute whose name equals `name` without regard to
  // case; -1 when there is none.
  int IndexOf(const std::wstring& name) const;
  // The attribute at IndexOf(name), or an empty pointer.
  CSharedPtr<CTagAttribute> GetAttribute(const std::wstring& name) const;

  CTagElement* owner = nullptr;
  std::vector<CSharedPtr<CTagAttribute>> items;
};

// A list of nodes: an element's children (owner set) or a top-level list (owner
// null). Copying a collection shares its nodes; it does not clone them.
class CTagNodeCollection {
 public:
  CTagNodeCollection() = default;
  explicit CTagNodeCollection(CTagElement* owner) : owner(owner) {}
  CTagNodeCollection(const CTagNodeCollection&) = default;
  CTagNodeCollection(CTagNodeCollection&&) = default;
  CTagNodeCollection& operator=(const CTagNodeCollection&) = default;
  CTagNodeCollection& operator=(CTagNodeCollection&&) = default;
  virtual ~CTagNodeCollection();
  // Sets the node's parent to `owner` when the collection has one, and appends it.
  void Add(const CSharedPtr<CTagNode>& node);
  int GetCount() const;
  // The node at `index`, or an empty pointer when `index` lies outside 0 to count - 1.
  CSharedPtr<CTagNode> GetItem(int index) const;

  CTagElement* owner = nullptr;
  std::vector<CSharedPtr<CTagNode>> items;
};

class CTagElement : public CTagNode {
 public:
  explicit CTagElement(std::wstring name);
  ~CTagElement() override;
  std::wstring GetName();
  // The value of the first attribute named `name` (any case), else `defaultValue`.
  std::wstring GetAttribute(const std::wstring& name, const std::wstring& defaultValue);
  // True when the name, lower-cased, is exactly "style" or "script".
  bool IsStyleOrScript();

  // "<", the name, the attributes, ">"; children and flags are ignored.
  std::wstring GetOpenTag() override;
  // With children: start tag, children, end tag. Without: "></name>" when the
  // element was closed, "/>" when it was self-closing, else ">" alone.
  std::wstring GetHtml() override;
  // Names lower-cased; "/>" for an element without children. An element named
  // exactly "html" gets the XHTML namespace added to its own attributes when it
  // has no "xmlns" (see the thread note at the top of this file).
  std::wstring GetXhtml() override;
  // The children's texts joined without separator (an element adds none of its
  // own), or TextWhenEmpty() when they join to nothing.
  std::wstring GetText() override;
  bool IsTextNode() override;
  bool IsElement() override;

  // The text of an element whose children give none (the empty string here).
  virtual std::wstring TextWhenEmpty();

  std::wstring name;  // as written, letter case included
  CTagNodeCollection children{this};
  CHtmlAttributeCollection attributes;
  int selfClosing = 0;  // 1: the start tag ended with "/>"
  int closed = 0;       // 1: a matching end tag closed the element
};

class CTagFontElement : public CTagElement {
 public:
  using CTagElement::CTagElement;
  ~CTagFontElement() override;
};

class CTagHyperlinkElement : public CTagElement {
 public:
  using CTagElement::CTagElement;
  ~CTagHyperlinkElement() override;
};

class CTagImageElement : public CTagElement {
 public:
  using CTagElement::CTagElement;
  ~CTagImageElement() override;
};

class CTagBoldElement : public CTagElement {
 public:
  using CTagElement::CTagElement;
  ~CTagBoldElement() override;
};

class CTagItalicElement : public CTagElement {
 public:
  using CTagElement::CTagElement;
  ~CTagItalicElement() override;
};

class CTagUnderlineElement : public CTagElement {
 public:
  using CTagElement::CTagElement;
  ~CTagUnderlineElement() override;
};

class CTagStrikeElement : public CTagElement {
 public:
  using CTagElement::CTagElement;
  ~CTagStrikeElement() override;
};

class CTagBrElement : public CTagElement {
 public:
  using CTagElement::CTagElement;
  ~CTagBrElement() override;
};

class CTagPElement : public CTagElement {
 public:
  using CTagElement::CTagElement;
  ~CTagPElement() override;
};

// An OBJECT (or "objects") element: rich content whose "type" attribute names
// its kind.
class CTagObjectElement : public CTagElement {
 public:
  using CTagElement::CTagElement;
  ~CTagObjectElement() override;
  // The kind named by the "type" attribute, upper-cased and compared exactly:
  // 0 to 31 for the known names, 32 for any other value, an empty one or none.
  int GetObjectType();
  // Without text of its own, an emoticon (types 0 to 3) reads "[表情]" and an
  // at-link (type 27) its "content" attribute.
  std::wstring TextWhenEmpty() override;
};
