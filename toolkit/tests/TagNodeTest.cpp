/*
 * Exercises shared pointers and the tag tree built on them. The pointer tests hand each held
 * object an atomic counter, so destruction shows up as a number beside UseCount. The node tests
 * build trees by hand through children.Add and attributes.Add and compare the open tag, HTML,
 * XHTML and text renderings. Parents are raw pointers set on adding to an owned collection, while
 * the collections hold the shares that keep nodes alive. GetXhtml can add an attribute to an
 * element, so the order of rendering calls matters.
 */
#include "toolkit/TagNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/SharedPtr.h"

namespace {

// A held type that counts its live instances.
class Counted {
 public:
  explicit Counted(std::atomic<int>* live) : live_(live) { ++*live_; }
  // Virtual, so that a DerivedCounted released through a CSharedPtr<Counted> is destroyed as its
  // full type.
  virtual ~Counted() { --*live_; }

 private:
  // Borrowed, not owned: the counter must outlive every instance, because the destructor still
  // writes to it.
  std::atomic<int>* live_;
};

class DerivedCounted : public Counted {
 public:
  using Counted::Counted;
};

TEST(SharedPtrTest, CountsCopiesAndDeletesWithTheLastOne) {
  std::atomic<int> live{0};
  {
    CSharedPtr<Counted> a(new Counted(&live));
    EXPECT_EQ(a.UseCount(), 1);
    {
      CSharedPtr<Counted> b = a;
      CSharedPtr<Counted> c;
      c = b;
      // a, b and c each hold one share; leaving the block drops two of them, hence the 1 that
      // follows.
      EXPECT_EQ(a.UseCount(), 3);
      EXPECT_EQ(c.Get(), a.Get());
    }
    EXPECT_EQ(a.UseCount(), 1);
    a = a;  // self-assignment changes nothing
    EXPECT_EQ(a.UseCount(), 1);
    EXPECT_EQ(live.load(), 1);
    // The new object is built before the old one is released, so the counter goes 1, 2 and is back
    // at 1 when the statement ends.
    a = CSharedPtr<Counted>(new Counted(&live));  // the old object goes
    EXPECT_EQ(live.load(), 1);
  }
  EXPECT_EQ(live.load(), 0);
}

TEST(SharedPtrTest, EmptyPointersHoldNothing) {
  CSharedPtr<Counted> empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.UseCount(), 0);
  CSharedPtr<Counted> fromNull(nullptr);
  EXPECT_TRUE(fromNull.IsEmpty());
  // Copying and assigning empty pointers must work without an object to count; the result still
  // tests as false.
  CSharedPtr<Counted> copy = empty;
  copy = fromNull;
  EXPECT_FALSE(copy);
}

TEST(SharedPtrTest, BasePointerSharesTheCountAndDeletesThroughTheVirtualDestructor) {
  std::atomic<int> live{0};
  CSharedPtr<DerivedCounted> derived(new DerivedCounted(&live));
  CSharedPtr<Counted> base = derived;
  EXPECT_EQ(derived.UseCount(), 2);
  derived.Reset();
  // The base pointer is now the only owner, so the object must still be alive although the pointer
  // it was made with is empty.
  EXPECT_EQ(live.load(), 1);
  base.Reset();
  EXPECT_EQ(live.load(), 0);
}

// Walking down a tree held only by the walking pointer: each assignment takes a
// child of the object the pointer is about to release.
TEST(SharedPtrTest, AssigningAValueReachableOnlyThroughTheOldOneIsSafe) {
  CSharedPtr<CTagNode> p(new CTagElement(L"outer"));
  // A raw pointer, valid only while p or another share holds the element; it must not be used
  // after p moves on.
  auto* outer = static_cast<CTagElement*>(p.Get());
  CSharedPtr<CTagNode> inner(new CTagElement(L"inner"));
  outer->children.Add(inner);
  static_cast<CTagElement*>(inner.Get())
      ->children.Add(CSharedPtr<CTagNode>(new CTagTextNode(L"x")));
  // Drops the local share, so that only the children list of "outer" keeps "inner" alive when p is
  // reassigned.
  inner.Reset();
  p = outer->children.items[0];  // "outer" goes with this assignment
  ASSERT_TRUE(p->IsElement());
  EXPECT_EQ(static_cast<CTagElement*>(p.Get())->name, L"inner");
  // The same step one level down: the source pointer sits inside the element being released, so
  // its share must be taken before the old one is dropped.
  p = static_cast<CTagElement*>(p.Get())->children.items[0];
  EXPECT_EQ(p->GetText(), L"x");
  EXPECT_EQ(p.UseCount(), 1);
}

// Objects of an arena go one by one with their last pointers, in any order and
// on any thread, and stay valid after the maker lets go of the arena.
TEST(SharedPtrTest, ArenaObjectsLiveOnTheirOwnCounts) {
  std::atomic<int> live{0};
  CSharedPtrArena* arena = CSharedPtrArena::Create(64);
  std::vector<CSharedPtr<Counted>> made;
  for (int i = 0; i < 1000; ++i)  // past the first chunks
    made.push_back(i % 2 ? arena->Make<DerivedCounted>(&live) : arena->Make<Counted>(&live));
  // A second share in one object from the middle, which lets that object survive the clearing of
  // the vector.
  CSharedPtr<Counted> kept = made[500];
  EXPECT_EQ(kept.UseCount(), 2);
  // Removes indexes 0 to 399, so 600 objects stay; number 500 is among them.
  made.erase(made.begin(), made.begin() + 400);
  EXPECT_EQ(live.load(), 600);
  // Gives up the maker's hold while 600 objects are still in use, so their storage has to stay
  // valid without it.
  arena->Release();
  // The vector moves into the thread, which releases 599 objects there; the one also held by
  // `kept` is left.
  std::thread other([moved = std::move(made)]() mutable { moved.clear(); });
  other.join();
  EXPECT_EQ(live.load(), 1);
  EXPECT_EQ(kept.UseCount(), 1);
  kept.Reset();
  EXPECT_EQ(live.load(), 0);
}

// Returns the element type rather than CTagNode, so tests reach children and attributes without a
// cast.
CSharedPtr<CTagElement> Element(const std::wstring& name) {
  return CSharedPtr<CTagElement>(new CTagElement(name));
}

TEST(TagNodeTest, CollectionsSetParentsOnlyWithAnOwner) {
  CSharedPtr<CTagElement> e = Element(L"b");
  CSharedPtr<CTagNode> child(new CTagTextNode(L"x"));
  e->children.Add(child);
  EXPECT_EQ(child->parent, e.Get());

  // Made without an owner, unlike the children list of an element, so nodes added here keep a null
  // parent.
  CTagNodeCollection top;
  CSharedPtr<CTagNode> loose(new CTagTextNode(L"y"));
  top.Add(loose);
  EXPECT_EQ(loose->parent, nullptr);

  // A copy shares the nodes.
  CTagNodeCollection copy = top;
  EXPECT_EQ(copy.GetItem(0).Get(), loose.Get());
  // One share is `loose` itself, one is in `top` and one in `copy`.
  EXPECT_EQ(loose.UseCount(), 3);
  // Indexes outside the list answer an empty pointer.
  EXPECT_TRUE(copy.GetItem(1).IsEmpty());
  EXPECT_TRUE(copy.GetItem(-1).IsEmpty());
  EXPECT_TRUE(e->attributes.GetItem(0).IsEmpty());
}

TEST(TagNodeTest, AttributeLookupIgnoresCaseAndTakesTheFirst) {
  CSharedPtr<CTagElement> e = Element(L"object");
  EXPECT_EQ(e->attributes.IndexOf(L"type"), -1);
  EXPECT_TRUE(e->attributes.GetAttribute(L"type").IsEmpty());
  e->attributes.Add(new CTagAttribute(L"id", L"1"));
  e->attributes.Add(new CTagAttribute(L"type", L"IMG"));
  e->attributes.Add(new CTagAttribute(L"TYPE", L"AUDIO"));
  // Index 1 and not 2: the later "TYPE" attribute is stored but hidden behind the first match.
  EXPECT_EQ(e->attributes.IndexOf(L"TYPE"), 1);
  EXPECT_EQ(e->attributes.GetAttribute(L"Type")->value, L"IMG");
  EXPECT_EQ(e->GetAttribute(L"tYpE", L"none"), L"IMG");
  // The default is returned here because the attribute is absent; the lookup above ignored the
  // same default since a value was found.
  EXPECT_EQ(e->GetAttribute(L"missing", L"none"), L"none");
}

TEST(TagNodeTest, AttributeRenderings) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    const wchar_t* openTag;
    const wchar_t* html;
    const wchar_t* xhtml;
  };
  // The open tag writes values raw, while HTML and XHTML escape &, <, > and the double quote but
  // leave the apostrophe. XHTML turns an empty value into a bare name in lower case (SIZE becomes
  // size), yet Href, which has a value, keeps its case.
  const Case cases[] = {
      {L"size", L"", L"size=\"\"", L"size=\"\"", L"size"},
      {L"SIZE", L"", L"SIZE=\"\"", L"SIZE=\"\"", L"size"},
      {L"title", L"a\"b", L"title=\"a\"b\"", L"title=\"a&quot;b\"", L"title=\"a&quot;b\""},
      {L"Href", L"x&y<z>'", L"Href=\"x&y<z>'\"", L"Href=\"x&amp;y&lt;z&gt;'\"",
       L"Href=\"x&amp;y&lt;z&gt;'\""},
  };
  for (const Case& c : cases) {
    CTagAttribute a(c.name, c.value);
    EXPECT_EQ(a.GetOpenTag(), c.openTag) << c.name;
    EXPECT_EQ(a.GetHtml(), c.html) << c.name;
    EXPECT_EQ(a.GetXhtml(), c.xhtml) << c.name;
  }
}

TEST(TagNodeTest, TextNodeEscapesOnlyInMarkupRenderings) {
  CTagTextNode t(L"a<b & \"c\" 'd'");
  EXPECT_EQ(t.GetHtml(), L"a&lt;b &amp; &quot;c&quot; 'd'");
  EXPECT_EQ(t.GetXhtml(), L"a&lt;b &amp; &quot;c&quot; 'd'");
  EXPECT_EQ(t.GetText(), L"a<b & \"c\" 'd'");
  EXPECT_EQ(t.GetOpenTag(), L"a<b & \"c\" 'd'");
  // A zero unit does not cut the text short.
  CTagTextNode z(std::wstring(L"a\0<", 3));
  // Six units: "a", the zero and the four of "&lt;". Both lengths are given explicitly because a
  // plain wide literal would end at the zero.
  EXPECT_EQ(z.GetHtml(), std::wstring(L"a\0&lt;", 6));
}

TEST(TagNodeTest, XhtmlAddsTheNamespaceOnceToAnElementNamedHtml) {
  CSharedPtr<CTagElement> html = Element(L"html");
  html->children.Add(CSharedPtr<CTagNode>(new CTagTextNode(L"x")));
  const wchar_t* expected = L"<html xmlns=\"http://www.w3.org/1999/xhtml\">x</html>";
  EXPECT_EQ(html->GetXhtml(), expected);
  // The first rendering added the xmlns attribute to the element itself, so the second must find
  // it there and not add another.
  EXPECT_EQ(html->GetXhtml(), expected);
  EXPECT_EQ(html->attributes.GetCount(), 1);
  // It stays, and other renderings show it.
  EXPECT_EQ(html->GetHtml(), expected);

  // The name test is exact: "HTML" gets no namespace, even though it is written in lower case.
  CSharedPtr<CTagElement> upper = Element(L"HTML");
  EXPECT_EQ(upper->GetXhtml(), L"<html/>");
  EXPECT_EQ(upper->attributes.GetCount(), 0);

  CSharedPtr<CTagElement> own = Element(L"html");
  // An xmlns attribute in any case counts as present, so the element keeps its own "urn:x".
  own->attributes.Add(new CTagAttribute(L"XMLNS", L"urn:x"));
  EXPECT_EQ(own->GetXhtml(), L"<html XMLNS=\"urn:x\"/>");
  EXPECT_EQ(own->attributes.GetCount(), 1);
}

TEST(TagNodeTest, ObjectTypes) {
  struct Case {
    const wchar_t* type;  // null: no attribute
    int expected;
  };
  // The whole value must match, ignoring case. Several spellings share a number, such as IMAGE and
  // img (4) or VEDIO and video (8), while IMGS is a type of its own (6). An unknown name, a
  // leading blank, an empty value and a missing attribute all give 32.
  const Case cases[] = {
      {L"E", 0},
      {L"emotion", 0},
      {L"Ce", 1},
      {L"CUSTOMIZEDEMOTION", 1},
      {L"out_ce", 2},
      {L"FUN_CE", 3},
      {L"IMAGE", 4},
      {L"img", 4},
      {L"Img", 4},
      {L"WILDCARD", 5},
      {L"IMGS", 6},
      {L"AUDIO", 7},
      {L"VEDIO", 8},
      {L"video", 8},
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
      // The names the display-body writer uses for red packets and reply cards
      // are not in the table.
      {L"RED_BAG", 32},
      {L"REPLY_CARD", 32},
      {L" img", 32},
      {L"", 32},
      {nullptr, 32},
  };
  for (const Case& c : cases) {
    CTagObjectElement e(L"OBJECT");
    // A null type leaves the attribute out, which is a different input from an empty value
    // although both expect 32.
    if (c.type)
      e.attributes.Add(new CTagAttribute(L"TYPE", c.type));
    EXPECT_EQ(e.GetObjectType(), c.expected) << (c.type ? c.type : L"(none)");
  }
}

TEST(TagNodeTest, ObjectTextsForEmoticonsAndAtLinks) {
  struct Case {
    const wchar_t* type;
    const wchar_t* content;  // null: no "content" attribute
    const wchar_t* child;    // null: no children
    const wchar_t* expected;
  };
  // Text from children wins when it is not empty, so ATLINK with both a child and a content
  // attribute gives the child's. Without it, the emoticon types give a fixed placeholder, ATLINK
  // gives its content, and IMG gives nothing even when content is set.
  const Case cases[] = {
      {L"CE", nullptr, nullptr, L"[表情]"}, {L"emotion", nullptr, nullptr, L"[表情]"},
      {L"OUT_CE", L"c", L"", L"[表情]"},  // an empty text child gives no text either
      {L"CE", nullptr, L"smile", L"smile"}, {L"ATLINK", L"@张三", nullptr, L"@张三"},
      {L"ATLINK", nullptr, nullptr, L""},   {L"ATLINK", L"@张三", L"@李四", L"@李四"},
      {L"IMG", L"x", nullptr, L""},         {L"IMG", nullptr, L"[图片]", L"[图片]"},
  };
  for (const Case& c : cases) {
    CSharedPtr<CTagElement> outer = Element(L"p");
    CSharedPtr<CTagNode> object(new CTagObjectElement(L"object"));
    auto* o = static_cast<CTagObjectElement*>(object.Get());
    o->attributes.Add(new CTagAttribute(L"type", c.type));
    if (c.content)
      o->attributes.Add(new CTagAttribute(L"content", c.content));
    if (c.child)
      o->children.Add(CSharedPtr<CTagNode>(new CTagTextNode(c.child)));
    EXPECT_EQ(object->GetText(), c.expected) << c.type;
    // The same text where the object stands deeper in a tree.
    outer->children.Add(object);
    EXPECT_EQ(outer->GetText(), c.expected) << c.type;
  }
}

// 200 000 levels: the renderings and the release of the tree use no recursion.
TEST(TagNodeTest, DeepTreesRenderAndGoWithoutRecursion) {
  const int depth = 200000;
  CSharedPtr<CTagNode> top(new CTagBoldElement(L"b"));
  auto* e = static_cast<CTagElement*>(top.Get());
  // Only the outermost element is marked closed; the ones below keep the default flag.
  e->closed = 1;
  for (int i = 1; i < depth; ++i) {
    CSharedPtr<CTagNode> next(new CTagElement(L"Div"));
    e->children.Add(next);
    // `next` ends with this pass, so the raw pointer stays valid only because the parent's
    // children list now holds the element.
    e = static_cast<CTagElement*>(next.Get());
  }
  CSharedPtr<CTagNode> object(new CTagObjectElement(L"object"));
  static_cast<CTagElement*>(object.Get())->attributes.Add(new CTagAttribute(L"type", L"E"));
  e->children.Add(object);
  EXPECT_EQ(top->GetText(), L"[表情]");
  std::wstring opens, closes, lowerOpens, lowerCloses;
  // Starts at 1 because the outermost of the 200000 levels is the "b" element, which leaves 199999
  // Div levels.
  for (int i = 1; i < depth; ++i) {
    opens += L"<Div>";
    closes += L"</Div>";
    lowerOpens += L"<div>";
    lowerCloses += L"</div>";
  }
  // The Div elements are not marked closed, yet their end tags appear because they have children;
  // the object has neither and gets a start tag alone. EXPECT_TRUE keeps a failure from printing
  // strings of over two million characters.
  EXPECT_TRUE(top->GetHtml() == L"<b>" + opens + L"<object type=\"E\">" + closes + L"</b>");
  // XHTML lower-cases the element names and ends the childless object with "/>".
  EXPECT_TRUE(top->GetXhtml() ==
              L"<b>" + lowerOpens + L"<object type=\"E\"/>" + lowerCloses + L"</b>");
  top.Reset();  // releases 200 000 levels
}

}  // namespace
