#include "toolkit/TagNode.h"

#include <cwchar>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "toolkit/AsciiCase.h"
#include "toolkit/TextConv.h"

namespace {

// XmlEscape of counted text: a zero unit does not end it.
std::wstring EscapeText(const std::wstring& text) {
  // XmlEscape takes a pointer without a length, so the whole text can go through in one call only
  // when it holds no zero unit.
  if (text.find(L'\0') == std::wstring::npos)
    return XmlEscape(text.c_str());
  std::wstring out;
  size_t start = 0;
  for (;;) {
    const size_t zero = text.find(L'\0', start);
    // Without a further zero, the count npos - start is larger than what is left and substr cuts
    // it at the end of the text. For "a", zero, "b" the pieces are "a" and "b", and the zero is
    // put back between them. A text that ends in a zero gives an empty last piece.
    out += XmlEscape(text.substr(start, zero - start).c_str());
    if (zero == std::wstring::npos)
      return out;
    out.push_back(L'\0');
    start = zero + 1;
  }
}

const wchar_t kXhtmlNamespace[] = L"http://www.w3.org/1999/xhtml";

// One open element of a walk: the next child to visit and where its output began.
struct WalkFrame {
  CTagElement* element;
  size_t next;
  // Only AppendText reads this; the markup walkers store 0.
  size_t start;
};

// Appends the HTML of `top` and everything below it.
void AppendHtml(CTagElement* top, std::wstring& out) {
  std::vector<WalkFrame> stack;
  auto enter = [&](CTagElement* e) {
    out += L'<';
    out += e->name;
    for (const CSharedPtr<CTagAttribute>& a : e->attributes.items) {
      out += L' ';
      out += a->GetHtml();
    }
    // Children decide first: an element that has them gets an end tag whatever its flags say. The
    // flags matter only without children, and closed wins over selfClosing.
    if (!e->children.items.empty()) {
      out += L'>';
      stack.push_back({e, 0, 0});
    } else if (e->closed == 1) {
      out += L"></";
      out += e->name;
      out += L'>';
    } else if (e->selfClosing == 1) {
      out += L"/>";
    } else {
      out += L'>';
    }
  };
  enter(top);
  while (!stack.empty()) {
    WalkFrame& f = stack.back();
    if (f.next < f.element->children.items.size()) {
      // Step `next` before entering the child: enter may push a frame, which can move the stack's
      // storage and leave `f` dangling. Nothing below may use `f` in this round.
      CTagNode* child = f.element->children.items[f.next++].Get();
      if (child->IsElement()) {
        enter(static_cast<CTagElement*>(child));
      } else {
        out += child->GetHtml();
      }
      continue;
    }
    out += L"</";
    out += f.element->name;
    out += L'>';
    stack.pop_back();
  }
}

// Appends the XHTML of `top` and everything below it.
void AppendXhtml(CTagElement* top, std::wstring& out) {
  std::vector<WalkFrame> stack;
  auto enter = [&](CTagElement* e) {
    // This must come before the attribute loop so that the new attribute is written too. The name
    // test is case-sensitive, while the xmlns lookup is not. A second rendering finds the
    // attribute and adds no other.
    if (e->name == L"html" && e->attributes.IndexOf(L"xmlns") == -1)
      e->attributes.Add(new CTagAttribute(L"xmlns", kXhtmlNamespace));
    out += L'<';
    out += AsciiLowerCopy(e->name);
    for (const CSharedPtr<CTagAttribute>& a : e->attributes.items) {
      out += L' ';
      out += a->GetXhtml();
    }
    if (e->children.items.empty()) {
      out += L"/>";
    } else {
      out += L'>';
      stack.push_back({e, 0, 0});
    }
  };
  enter(top);
  while (!stack.empty()) {
    WalkFrame& f = stack.back();
    if (f.next < f.element->children.items.size()) {
      CTagNode* child = f.element->children.items[f.next++].Get();
      if (child->IsElement()) {
        enter(static_cast<CTagElement*>(child));
      } else {
        out += child->GetXhtml();
      }
      continue;
    }
    out += L"</";
    out += AsciiLowerCopy(f.element->name);
    out += L'>';
    stack.pop_back();
  }
}

// Appends the text of `top` and everything below it; an element whose children
// gave nothing adds its TextWhenEmpty.
void AppendText(CTagElement* top, std::wstring& out) {
  // Most elements hold text runs alone: no walk needed.
  bool flat = true;
  size_t length = 0;
  for (const CSharedPtr<CTagNode>& child : top->children.items) {
    CTagNode* node = child.Get();
    // The exact type is compared, not IsTextNode, because this path reads the `text` field
    // directly and would pass over a GetText overridden in a derived class.
    if (node && typeid(*node) == typeid(CTagTextNode)) {
      length += static_cast<CTagTextNode*>(node)->text.size();
    } else {
      flat = false;
      break;
    }
  }
  // An element without children also lands here, with length 0, and goes straight to
  // TextWhenEmpty.
  if (flat) {
    const size_t start = out.size();
    out.reserve(start + length);
    for (const CSharedPtr<CTagNode>& child : top->children.items)
      out += static_cast<CTagTextNode*>(child.Get())->text;
    // Compared with `start` and not with zero, since `out` may already hold text from before this
    // element.
    if (out.size() == start)
      out += top->TextWhenEmpty();
    return;
  }
  std::vector<WalkFrame> stack;
  stack.push_back({top, 0, out.size()});
  while (!stack.empty()) {
    WalkFrame& f = stack.back();
    if (f.next < f.element->children.items.size()) {
      CTagNode* child = f.element->children.items[f.next++].Get();
      if (child->IsElement()) {
        // The child's start is the output length at this moment, so its frame can later tell
        // whether its subtree added anything.
        stack.push_back({static_cast<CTagElement*>(child), 0, out.size()});
      } else {
        out += child->GetText();
      }
      continue;
    }
    if (out.size() == f.start)
      out += f.element->TextWhenEmpty();
    stack.pop_back();
  }
}

// The index of the first attribute named `name` (any case), or -1.
int IndexOfName(const std::vector<CSharedPtr<CTagAttribute>>& items, std::wstring_view name) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (AsciiEqualsIgnoreCase(items[i]->name, name))
      return static_cast<int>(i);
  }
  return -1;
}

wchar_t AsciiToUpper(wchar_t c) {
  // Folds a to z only and ignores the locale; other units pass unchanged.
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

struct ObjectTypeName {
  std::wstring_view name;
  int type;
};

// Names must be written in upper case, because only the attribute's value is folded before the
// comparison. Several spellings may share a number, as IMAGE and IMG share 4.
constexpr ObjectTypeName kObjectTypes[] = {
    {L"E", 0},
    {L"EMOTION", 0},
    {L"CE", 1},
    {L"CUSTOMIZEDEMOTION", 1},
    {L"OUT_CE", 2},
    {L"FUN_CE", 3},
    {L"IMAGE", 4},
    {L"IMG", 4},
    {L"WILDCARD", 5},
    {L"IMGS", 6},
    {L"AUDIO", 7},
    {L"VIDEO", 8},
    {L"VEDIO", 8},
    {L"PUB_VIDEO", 9},
    {L"OUT_VIDEO", 10},
    {L"OUT_AUDIO", 11},
    {L"OUT_CARD", 12},
    {L"LOCATION", 13},
    {L"QUENDO_CARD", 14},
    {L"PHONE_CARD", 15},
    {L"MULTI_PICTEXT", 16},
    {L"OP_CARD", 17},
    {L"FOUCE_PICTEXT", 18},
    {L"FOCUS_PICTEXT", 18},
    {L"SUB_PICTEXT", 19},
    {L"EMAIL", 20},
    {L"APP", 21},
    {L"CE_AUDIO", 22},
    {L"FILE_CARD", 23},
    {L"NBFILE_CARD", 24},
    {L"BILL", 25},
    {L"NBFILE", 26},
    {L"ATLINK", 27},
    {L"KEYLINK", 28},
    {L"GROUP_CARD", 29},
    {L"REDBAG", 30},
    {L"REPLYABLE_CARD", 31},
};

// One past the highest number in the table; a new kind must not take it.
const int kOtherObjectType = 32;
// Must stay equal to the ATLINK row above.
const int kAtLinkObjectType = 27;

}  // namespace

CTagNode::~CTagNode() = default;

bool CTagNode::IsTextNode() {
  return false;
}

// The walkers cast to CTagElement on the strength of this answer, so only classes derived from
// CTagElement may return true.
bool CTagNode::IsElement() {
  return false;
}

// Inside the initializer `text` means the parameter, which is moved into the field of the same
// name.
CTagTextNode::CTagTextNode(std::wstring text) : text(std::move(text)) {}
CTagTextNode::~CTagTextNode() = default;

std::wstring CTagTextNode::GetOpenTag() {
  return text;
}

std::wstring CTagTextNode::GetHtml() {
  return EscapeText(text);
}

std::wstring CTagTextNode::GetXhtml() {
  return EscapeText(text);
}

std::wstring CTagTextNode::GetText() {
  return text;
}

bool CTagTextNode::IsTextNode() {
  return true;
}

bool CTagTextNode::IsElement() {
  return false;
}

CTagAttribute::CTagAttribute(std::wstring name, std::wstring value)
    : name(std::move(name)), value(std::move(value)) {}
CTagAttribute::~CTagAttribute() = default;

std::wstring CTagAttribute::GetName() {
  return name;
}

std::wstring CTagAttribute::GetValue() {
  return value;
}

std::wstring CTagAttribute::GetOpenTag() {
  return name + L"=\"" + value + L'"';
}

std::wstring CTagAttribute::GetHtml() {
  return name + L"=\"" + EscapeText(value) + L'"';
}

std::wstring CTagAttribute::GetXhtml() {
  // A name "Checked" with an empty value gives checked here, while GetHtml gives Checked="".
  if (value.empty())
    return AsciiLowerCopy(name);
  return name + L"=\"" + EscapeText(value) + L'"';
}

CHtmlAttributeCollection::~CHtmlAttributeCollection() = default;

void CHtmlAttributeCollection::Add(CTagAttribute* attribute) {
  if (attribute)
    items.emplace_back(attribute);
}

int CHtmlAttributeCollection::GetCount() const {
  return static_cast<int>(items.size());
}

CSharedPtr<CTagAttribute> CHtmlAttributeCollection::GetItem(int index) const {
  // The sign is tested before the cast, which would turn -1 into a huge index. GetAttribute relies
  // on this: a failed IndexOf passes -1 and comes back as an empty pointer.
  if (index < 0 || static_cast<size_t>(index) >= items.size())
    return CSharedPtr<CTagAttribute>();
  return items[static_cast<size_t>(index)];
}

int CHtmlAttributeCollection::IndexOf(const std::wstring& name) const {
  return IndexOfName(items, name);
}

CSharedPtr<CTagAttribute> CHtmlAttributeCollection::GetAttribute(const std::wstring& name) const {
  return GetItem(IndexOf(name));
}

CTagNodeCollection::~CTagNodeCollection() = default;

void CTagNodeCollection::Add(const CSharedPtr<CTagNode>& node) {
  // A list without an owner leaves the node's parent as it was.
  if (owner && node)
    node->parent = owner;
  items.push_back(node);
}

int CTagNodeCollection::GetCount() const {
  return static_cast<int>(items.size());
}

CSharedPtr<CTagNode> CTagNodeCollection::GetItem(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= items.size())
    return CSharedPtr<CTagNode>();
  return items[static_cast<size_t>(index)];
}

CTagElement::CTagElement(std::wstring name) : name(std::move(name)) {
  // The children list receives its owner from its member initializer, the attributes only here.
  // Elements cannot be copied, so both back pointers stay right for the element's whole life.
  attributes.owner = this;
}

// Subtrees held only by this element are taken apart here, level by level, so
// that releasing a deeply nested tree never recurses: each element reached is
// emptied of its children before it goes.
CTagElement::~CTagElement() {
  std::vector<CSharedPtr<CTagNode>> pending = std::move(children.items);
  children.items.clear();
  while (!pending.empty()) {
    CSharedPtr<CTagNode> node = std::move(pending.back());
    pending.pop_back();
    // A count of 1 means this local pointer is the last holder. A node held elsewhere outlives
    // this element and must keep its children.
    if (node.UseCount() == 1 && node->IsElement()) {
      std::vector<CSharedPtr<CTagNode>>& below =
          static_cast<CTagElement*>(node.Get())->children.items;
      // The children move to `pending` while `node` still keeps their list alive. When `node` goes
      // at the end of the round, its own destructor finds no children and returns at once.
      for (CSharedPtr<CTagNode>& child : below)
        pending.push_back(std::move(child));
      below.clear();
    }
  }
}

std::wstring CTagElement::GetName() {
  return name;
}

std::wstring CTagElement::GetAttribute(const std::wstring& attributeName,
                                       const std::wstring& defaultValue) {
  const int index = attributes.IndexOf(attributeName);
  // An attribute that is present but empty gives the empty string, not the default.
  return index < 0 ? defaultValue : attributes.items[static_cast<size_t>(index)]->value;
}

bool CTagElement::IsStyleOrScript() {
  // Whole names are compared, so "noscript" is false here, although the filter in CTagParser drops
  // names that merely contain "script".
  return AsciiEqualsIgnoreCase(name, std::wstring_view(L"style")) ||
         AsciiEqualsIgnoreCase(name, std::wstring_view(L"script"));
}

std::wstring CTagElement::GetOpenTag() {
  std::wstring out = L"<" + name;
  for (const CSharedPtr<CTagAttribute>& a : attributes.items) {
    out += L' ';
    out += a->GetOpenTag();
  }
  out += L'>';
  return out;
}

std::wstring CTagElement::GetHtml() {
  std::wstring out;
  AppendHtml(this, out);
  return out;
}

std::wstring CTagElement::GetXhtml() {
  std::wstring out;
  AppendXhtml(this, out);
  return out;
}

std::wstring CTagElement::GetText() {
  std::wstring out;
  AppendText(this, out);
  return out;
}

bool CTagElement::IsTextNode() {
  return false;
}

bool CTagElement::IsElement() {
  return true;
}

// Derived elements override this; AppendText calls it once the element's children have added
// nothing.
std::wstring CTagElement::TextWhenEmpty() {
  return std::wstring();
}

CTagFontElement::~CTagFontElement() = default;
CTagHyperlinkElement::~CTagHyperlinkElement() = default;
CTagImageElement::~CTagImageElement() = default;
CTagBoldElement::~CTagBoldElement() = default;
CTagItalicElement::~CTagItalicElement() = default;
CTagUnderlineElement::~CTagUnderlineElement() = default;
CTagStrikeElement::~CTagStrikeElement() = default;
CTagBrElement::~CTagBrElement() = default;
CTagPElement::~CTagPElement() = default;
CTagObjectElement::~CTagObjectElement() = default;

int CTagObjectElement::GetObjectType() {
  const int index = IndexOfName(attributes.items, L"type");
  if (index < 0)
    return kOtherObjectType;
  const std::wstring& type = attributes.items[static_cast<size_t>(index)]->value;
  for (const ObjectTypeName& entry : kObjectTypes) {
    const size_t length = entry.name.size();
    // Equal lengths keep type[k] in range and stop "E" from matching the start of "EMOTION". A
    // value "img" passes the length test at IMG, folds to the same letters and gives 4.
    if (type.size() != length)
      continue;
    size_t k = 0;
    while (k < length && AsciiToUpper(type[k]) == entry.name[k])
      ++k;
    if (k == length)
      return entry.type;
  }
  return kOtherObjectType;
}

std::wstring CTagObjectElement::TextWhenEmpty() {
  const int type = GetObjectType();
  if (type >= 0 && type <= 3)
    return L"[表情]";
  if (type == kAtLinkObjectType) {
    const int index = IndexOfName(attributes.items, L"content");
    // An at-link without a "content" attribute falls through to the empty string.
    if (index >= 0)
      return attributes.items[static_cast<size_t>(index)]->value;
  }
  return std::wstring();
}
