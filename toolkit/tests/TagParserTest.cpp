/*
 * Checks the way from markup text to a rendered tree: tokens, tree building, filtering, and the
 * cache that shares finished parsers. Dump writes a tree as one line with classes and flags, so a
 * table row can fix the structure and the renderings together. The tokenizer is also compared with
 * a second one written out here, over pseudo-random texts. Most tests enter through GetTagParser,
 * which fills the given pointer, consults a cache if it gets one, and filters when the filter is
 * not 0. The cache tests compare pointers to tell a shared parser from a fresh one.
 */
#include "toolkit/TagParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/TagNode.h"
#include "toolkit/TagParserImpl.h"
#include "toolkit/TextConv.h"

namespace {

// Asks the object's real type rather than its name, so a dump shows which class the parser chose.
// Anything that matches none of the casts, a null pointer included, comes out as "El".
std::wstring Kind(CTagNode* node) {
  if (dynamic_cast<CTagFontElement*>(node))
    return L"Font";
  if (dynamic_cast<CTagHyperlinkElement*>(node))
    return L"A";
  if (dynamic_cast<CTagImageElement*>(node))
    return L"Img";
  if (dynamic_cast<CTagBoldElement*>(node))
    return L"B";
  if (dynamic_cast<CTagItalicElement*>(node))
    return L"I";
  if (dynamic_cast<CTagUnderlineElement*>(node))
    return L"U";
  if (dynamic_cast<CTagStrikeElement*>(node))
    return L"S";
  if (dynamic_cast<CTagObjectElement*>(node))
    return L"Object";
  if (dynamic_cast<CTagBrElement*>(node))
    return L"Br";
  if (dynamic_cast<CTagPElement*>(node))
    return L"P";
  return L"El";
}

// A compact form of a tree: text nodes quoted; elements as
// Kind(name attr=value ...), "!" when closed, "/" when self-closing, then their
// children in braces.
std::wstring Dump(const CTagNodeCollection& list) {
  std::wstring out;
  for (const CSharedPtr<CTagNode>& node : list.items) {
    if (!out.empty())
      out += L' ';
    if (!node->IsElement()) {
      out += L'"' + node->GetText() + L'"';
      continue;
    }
    // The cast is valid only because IsElement was checked above and text nodes have already been
    // skipped.
    auto* e = static_cast<CTagElement*>(node.Get());
    out += Kind(e) + L'(' + e->name;
    for (const CSharedPtr<CTagAttribute>& a : e->attributes.items)
      out += L' ' + a->name + L'=' + a->value;
    out += L')';
    if (e->closed)
      out += L'!';
    if (e->selfClosing)
      out += L'/';
    // Recurses once per level, so Dump suits shallow trees; the deep-nesting test uses the node
    // renderings instead and dumps only a flattened result.
    if (!e->children.items.empty())
      out += L'{' + Dump(e->children) + L'}';
  }
  return out;
}

// Takes the rendering as a member pointer and joins its results over the top-level nodes; each
// rendering covers its own subtree, so no walk is needed here.
std::wstring Join(const CTagNodeCollection& list, std::wstring (CTagNode::*render)()) {
  std::wstring out;
  for (const CSharedPtr<CTagNode>& node : list.items)
    out += (node.Get()->*render)();
  return out;
}

// Every child's parent is the element that holds it; top-level nodes have none.
bool ParentsAgree(const CTagNodeCollection& list, CTagElement* parent) {
  for (const CSharedPtr<CTagNode>& node : list.items) {
    if (node->parent != parent)
      return false;
    if (node->IsElement()) {
      auto* e = static_cast<CTagElement*>(node.Get());
      // The element just checked becomes the expected parent one level down, so a node that was
      // moved without updating its parent is found at any depth.
      if (!ParentsAgree(e->children, e))
        return false;
    }
  }
  return true;
}

// One source text with the dump and the three renderings it must give, each joined over the
// top-level nodes.
struct ParseCase {
  const wchar_t* source;
  const wchar_t* tree;
  // An end tag is written when the element was closed or has children: "<b></b>" keeps both tags,
  // while an unclosed "<b>" stays a lone start tag.
  const wchar_t* html;
  // A childless element ends in "/>" whether or not it was closed, and element names become lower
  // case.
  const wchar_t* xhtml;
  const wchar_t* text;
};

// An end tag looks back for the latest open element of its name and moves everything after it
// inside. For "<b><i>x</b></i>" the list is b, i, "x" when "</b>" arrives, so i and "x" go into b;
// "</i>" then finds no open i in the top list and is dropped. An element whose end tag never comes
// therefore stays empty, with its content as siblings after it.
const ParseCase kParseCases[] = {
    {L"", L"", L"", L"", L""},
    {L"hello", L"\"hello\"", L"hello", L"hello", L"hello"},
    {L"a<b>c</b>d", L"\"a\" B(b)!{\"c\"} \"d\"", L"a<b>c</b>d", L"a<b>c</b>d", L"acd"},
    // Unclosed: the element stays open and empty, its content follows it.
    {L"<b>x", L"B(b) \"x\"", L"<b>x", L"<b/>x", L"x"},
    {L"</b>x", L"\"x\"", L"x", L"x", L"x"},
    // Mismatched: the stray end tag changes nothing.
    {L"<b><i>x</b></i>", L"B(b)!{I(i) \"x\"}", L"<b><i>x</b>", L"<b><i/>x</b>", L"x"},
    {L"<b><i>x</i>y", L"B(b) I(i)!{\"x\"} \"y\"", L"<b><i>x</i>y", L"<b/><i>x</i>y", L"xy"},
    {L"<B>x</b>", L"B(B)!{\"x\"}", L"<B>x</B>", L"<b>x</b>", L"x"},
    {L"<b></b>", L"B(b)!", L"<b></b>", L"<b/>", L""},
    {L"<b></b></b>", L"B(b)!", L"<b></b>", L"<b/>", L""},
    {L"<b>></b>", L"B(b)!", L"<b></b>", L"<b/>", L""},
    // Self-closing forms.
    {L"<br/>", L"Br(br)/", L"<br/>", L"<br/>", L""},
    {L"<br />", L"Br(br)/", L"<br/>", L"<br/>", L""},
    {L"<BR>", L"Br(BR)", L"<BR>", L"<br/>", L""},
    {L"<b/>x</b>", L"B(b)/ \"x\"", L"<b/>x", L"<b/>x", L"x"},
    // Attributes: quoted both ways, unquoted, bare, blanks around "=".
    {L"<font color='red' size=3>x</font>", L"Font(font color=red size=3)!{\"x\"}",
     L"<font color=\"red\" size=\"3\">x</font>", L"<font color=\"red\" size=\"3\">x</font>", L"x"},
    {L"<a href='x y'>", L"A(a href=x y)", L"<a href=\"x y\">", L"<a href=\"x y\"/>", L""},
    {L"<a title=\"it's\">", L"A(a title=it's)", L"<a title=\"it's\">", L"<a title=\"it's\"/>", L""},
    {L"<input checked>", L"El(input checked=)", L"<input checked=\"\">", L"<input checked/>", L""},
    {L"<img src = x>", L"Img(img src=x)", L"<img src=\"x\">", L"<img src=\"x\"/>", L""},
    {L"<img src=a/b.png>", L"Img(img src=a b.png=)", L"<img src=\"a\" b.png=\"\">",
     L"<img src=\"a\" b.png/>", L""},
    {L"<font face=\"a&quot;b&amp;c\">", L"Font(font face=a\"b&c)",
     L"<font face=\"a&quot;b&amp;c\">", L"<font face=\"a&quot;b&amp;c\"/>", L""},
    // Entities: decoded in text and values, kept inside style and script.
    {L"<p>&lt;&amp;&apos;&#65;</p>", L"P(p)!{\"<&'&#65;\"}", L"<p>&lt;&amp;'&amp;#65;</p>",
     L"<p>&lt;&amp;'&amp;#65;</p>", L"<&'&#65;"},
    {L"<script>a&lt;b</script>c&lt;d", L"El(script)!{\"a&lt;b\"} \"c<d\"",
     L"<script>a&amp;lt;b</script>c&lt;d", L"<script>a&amp;lt;b</script>c&lt;d", L"a&lt;bc<d"},
    {L"<STYLE>a&amp;b</STYLE>", L"El(STYLE)!{\"a&amp;b\"}", L"<STYLE>a&amp;amp;b</STYLE>",
     L"<style>a&amp;amp;b</style>", L"a&amp;b"},
    // Script markers, restored in every text run, never in values.
    {L"[ZOVAN-SCRIPT-LT]b[ZOVAN-SCRIPT-GT]", L"\"<b>\"", L"&lt;b&gt;", L"&lt;b&gt;", L"<b>"},
    {L"<script>if(a[ZOVAN-SCRIPT-LT]b)[ZOVAN-SCRIPT-CR][ZOVAN-SCRIPT-LF]x</script>",
     L"El(script)!{\"if(a<b)\r\nx\"}", L"<script>if(a&lt;b)\r\nx</script>",
     L"<script>if(a&lt;b)\r\nx</script>", L"if(a<b)\r\nx"},
    {L"<a x='[ZOVAN-SCRIPT-LT]'>[zovan-script-lt]",
     L"A(a x=[ZOVAN-SCRIPT-LT]) \"[zovan-script-lt]\"",
     L"<a x=\"[ZOVAN-SCRIPT-LT]\">[zovan-script-lt]",
     L"<a x=\"[ZOVAN-SCRIPT-LT]\"/>[zovan-script-lt]", L"[zovan-script-lt]"},
    // A "<" in text opens a tag; a ">" does not.
    {L"x > y", L"\"x > y\"", L"x &gt; y", L"x &gt; y", L"x > y"},
    {L"x < y", L"\"x \" El(y)", L"x <y>", L"x <y/>", L"x "},
    {L"<!-- x -->", L"El(!-- x= --=)", L"<!-- x=\"\" --=\"\">", L"<!-- x --/>", L""},
    // Whitespace in text runs is kept exactly.
    {L" a\t\r\n<b> </b>", L"\" a\t\r\n\" B(b)!{\" \"}", L" a\t\r\n<b> </b>", L" a\t\r\n<b> </b>",
     L" a\t\r\n "},
    // OBJECT types and their plain texts.
    {L"<OBJECT TYPE=\"CE\"/>", L"Object(OBJECT TYPE=CE)/", L"<OBJECT TYPE=\"CE\"/>",
     L"<object TYPE=\"CE\"/>", L"[表情]"},
    {L"a<object type='emotion'></object>b", L"\"a\" Object(object type=emotion)! \"b\"",
     L"a<object type=\"emotion\"></object>b", L"a<object type=\"emotion\"/>b", L"a[表情]b"},
    {L"<object type='ATLINK' content='@张三'></object>",
     L"Object(object type=ATLINK content=@张三)!",
     L"<object type=\"ATLINK\" content=\"@张三\"></object>",
     L"<object type=\"ATLINK\" content=\"@张三\"/>", L"@张三"},
    {L"<OBJECT TYPE=\"IMG\" ID=\"1\">[图片]</OBJECT>", L"Object(OBJECT TYPE=IMG ID=1)!{\"[图片]\"}",
     L"<OBJECT TYPE=\"IMG\" ID=\"1\">[图片]</OBJECT>",
     L"<object TYPE=\"IMG\" ID=\"1\">[图片]</object>", L"[图片]"},
    {L"<objects><object fileid=\"f\">[文件]</object></objects>",
     L"Object(objects)!{Object(object fileid=f)!{\"[文件]\"}}",
     L"<objects><object fileid=\"f\">[文件]</object></objects>",
     L"<objects><object fileid=\"f\">[文件]</object></objects>", L"[文件]"},
    {L"<object type=\"RED_BAG\" title=\"t\"></object>", L"Object(object type=RED_BAG title=t)!",
     L"<object type=\"RED_BAG\" title=\"t\"></object>", L"<object type=\"RED_BAG\" title=\"t\"/>",
     L""},
    // The xmlns rendering of an element named exactly "html".
    {L"<html><body>x</body></html>", L"El(html)!{El(body)!{\"x\"}}", L"<html><body>x</body></html>",
     L"<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>x</body></html>", L"x"},
    {L"<HTML>x</HTML>", L"El(HTML)!{\"x\"}", L"<HTML>x</HTML>", L"<html>x</html>", L"x"},
    // Cut short: the tree parsed so far.
    {L"ab<", L"\"ab\" El()", L"ab<>", L"ab</>", L"ab"},
    {L"ab</", L"\"ab\" El()", L"ab<>", L"ab</>", L"ab"},
    {L"<b", L"B(b)", L"<b>", L"<b/>", L""},
    {L"<b x", L"B(b)", L"<b>", L"<b/>", L""},  // a last token adds no attribute
    {L"<b x=", L"B(b x=)", L"<b x=\"\">", L"<b x/>", L""},
    {L"<a href=\"x y", L"A(a href=x y)", L"<a href=\"x y\">", L"<a href=\"x y\"/>", L""},
    {L"<a href='x>y</a>", L"A(a href=x>y</a>)", L"<a href=\"x&gt;y&lt;/a&gt;\">",
     L"<a href=\"x&gt;y&lt;/a&gt;\"/>", L""},
    {L"x</b", L"\"x\"", L"x", L"x", L"x"},
    // Attributes without a name are left out.
    {L"<a x=\"1\" >y</a>", L"A(a x=1)!{\"y\"}", L"<a x=\"1\">y</a>", L"<a x=\"1\">y</a>", L"y"},
    {L"<a =v x>", L"A(a x=)", L"<a x=\"\">", L"<a x/>", L""},
    {L"<a / x/ >", L"A(a x=)", L"<a x=\"\">", L"<a x/>", L""},
};

TEST(TagParserTest, ParsesAndRendersTheTable) {
  for (const ParseCase& c : kParseCases) {
    CSharedPtr<CTagDocument> doc = CreateTagDocument(c.source);
    const CTagNodeCollection& nodes = doc->nodes;
    // A list without an owner gives its nodes a null parent, which ParentsAgree relies on below.
    EXPECT_EQ(nodes.owner, nullptr);
    EXPECT_EQ(Dump(nodes), c.tree) << c.source;
    // HTML must be taken before XHTML: GetXhtml adds xmlns to an element named "html", and an HTML
    // rendering made afterwards would show it and fail that row.
    EXPECT_EQ(Join(nodes, &CTagNode::GetHtml), c.html) << c.source;
    EXPECT_EQ(Join(nodes, &CTagNode::GetXhtml), c.xhtml) << c.source;
    EXPECT_EQ(Join(nodes, &CTagNode::GetText), c.text) << c.source;
    EXPECT_TRUE(ParentsAgree(nodes, nullptr)) << c.source;
  }
}

TEST(TagParserTest, OpenTagsIgnoreChildrenAndFlags) {
  CSharedPtr<CTagDocument> doc = CreateTagDocument(L"<br/><font Color=\"a&amp;b\">x</font>");
  ASSERT_EQ(doc->nodes.GetCount(), 2);
  // The "/" of a self-closing element is not part of the open tag.
  EXPECT_EQ(doc->nodes.GetItem(0)->GetOpenTag(), L"<br>");
  // The value was decoded while parsing and is written back unescaped, so "a&amp;b" in the source
  // comes out as "a&b".
  EXPECT_EQ(doc->nodes.GetItem(1)->GetOpenTag(), L"<font Color=\"a&b\">");
}

TEST(TagParserTest, TokenizerMarksAndRuns) {
  struct Case {
    const wchar_t* source;
    std::vector<std::wstring> tokens;
  };
  // Quotes are not kept in the tokens, and an absent name or value still yields an empty token, as
  // in "<a b=>". Whoever reads the list can thus rely on a token following each "<" and "=" in
  // these cases.
  const Case cases[] = {
      {L"", {}},
      {L"a<b c='d'>e</b >", {L"a", L"<", L"b", L"c", L"=", L"d", L">", L"e", L"</", L"b", L">"}},
      {L"<br/>", {L"<", L"br", L"/>"}},
      {L"</x y>", {L"</", L"x", L"y", L">"}},
      // "</" as the last two characters is "<" and then "/".
      {L"x</", {L"x", L"<", L"", L""}},
      {L"x<", {L"x", L"<", L""}},
      {L"<a b=>", {L"<", L"a", L"b", L"=", L"", L">"}},
      {L"<a b=\"1\" >", {L"<", L"a", L"b", L"=", L"1", L"", L">"}},
  };
  // One parser serves every case, so a call to Tokenize must not be affected by the ones before
  // it.
  CTagParserImpl impl;
  for (const Case& c : cases)
    EXPECT_EQ(impl.Tokenize(c.source), c.tokens) << c.source;
}

TEST(TagParserTest, FindOpenElementAndCloseElementOnAList) {
  CTagParserImpl impl;
  CTagNodeCollection list;
  CSharedPtr<CTagElement> b1 = impl.CreateElement(L"b");
  CSharedPtr<CTagElement> b2 = impl.CreateElement(L"B");
  CSharedPtr<CTagElement> self = impl.CreateElement(L"b");
  // Makes the last "b" unsuitable as an open element, so the search has to go past it.
  self->selfClosing = 1;
  list.Add(b1);
  list.Add(b2);
  list.Add(CSharedPtr<CTagNode>(new CTagTextNode(L"x")));
  list.Add(self);
  // From the end: index 3 is self-closing, index 2 is text, and index 1 matches "b" when case is
  // ignored. The earlier match at index 0 is not the answer.
  EXPECT_EQ(impl.FindOpenElement(list, L"b"), 1);
  // Moves the items from index 2 to the end of the list below b2 and marks b2 closed.
  impl.CloseElement(list, 2, b2.Get());
  EXPECT_EQ(Dump(list), L"B(b) B(B)!{\"x\" B(b)/}");
  // b2 is closed now, so the search passes it and reaches b1.
  EXPECT_EQ(impl.FindOpenElement(list, L"B"), 0);
  EXPECT_EQ(impl.FindOpenElement(list, L"i"), -1);
  // An element never goes below itself.
  impl.CloseElement(list, 0, b1.Get());
  // The start index was that of b1 itself, so neither the list nor its closed flag changed.
  EXPECT_EQ(Dump(list), L"B(b) B(B)!{\"x\" B(b)/}");
}

TEST(TagParserTest, CreateElementPicksTheClassByName) {
  CTagParserImpl impl;
  // Names match as a whole and in any case: "bold" is not "b", and "OBJECTS" shares the class of
  // "Object". Other names, the empty one included, get the plain element class.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"FONT", L"Font"}, {L"a", L"A"},           {L"Img", L"Img"},
      {L"b", L"B"},       {L"I", L"I"},           {L"u", L"U"},
      {L"s", L"S"},       {L"Object", L"Object"}, {L"OBJECTS", L"Object"},
      {L"br", L"Br"},     {L"P", L"P"},           {L"span", L"El"},
      {L"", L"El"},       {L"usetrueno", L"El"},  {L"bold", L"El"},
  };
  for (const auto& c : cases) {
    CSharedPtr<CTagElement> e = impl.CreateElement(c.first);
    EXPECT_EQ(Kind(e.Get()), c.second) << c.first;
    // The name keeps the spelling it came with; only the choice of class ignores case.
    EXPECT_EQ(e->name, c.first);
  }
}

std::wstring Repeat(const std::wstring& piece, size_t times) {
  std::wstring out;
  // The final length is known, so reserving it avoids repeated copying while megabytes are
  // appended.
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

TEST(TagParserTest, DeepNestingParsesFiltersRendersAndGoes) {
  const size_t depth = 100000;
  // The filter keeps "b" elements, so both settings must give the same tree.
  for (int filter : {0, 1}) {
    const std::wstring text = Repeat(L"<b>", depth) + L"x" + Repeat(L"</b>", depth);
    CSharedPtr<CTagParser> parser;
    GetTagParser(parser, nullptr, text, filter);
    ASSERT_EQ(parser->GetNodes().GetCount(), 1);
    CSharedPtr<CTagNode> top = parser->GetNodes().GetItem(0);
    EXPECT_EQ(top->GetText(), L"x");
    // The source is in lower case, fully closed and has no empty element, so HTML and XHTML both
    // reproduce it exactly.
    EXPECT_TRUE(top->GetHtml() == text);
    EXPECT_TRUE(top->GetXhtml() == text);
  }
  // Unknown elements nested as deep are unwrapped by the filter.
  const std::wstring divs = Repeat(L"<div>", depth) + L"y" + Repeat(L"</div>", depth);
  CSharedPtr<CTagParser> parser;
  GetTagParser(parser, nullptr, divs, 1);
  // Each unwrapped div hands its children up until only the text is left, which also makes the
  // recursive Dump harmless here.
  EXPECT_EQ(Dump(parser->GetNodes()), L"\"y\"");
  // Start tags that never close stay flat.
  CSharedPtr<CTagDocument> open = CreateTagDocument(Repeat(L"<i>z", depth));
  // Every piece leaves two top-level nodes, the childless "i" and its "z", hence twice the depth.
  EXPECT_EQ(open->nodes.GetCount(), static_cast<int>(2 * depth));
}

// Ten megabytes of stray end tags among text and unclosed start tags: the build
// must stay linear (a backward walk of the list per end tag would take hours).
TEST(TagParserTest, TenMegabyteFragmentsParseInLinearTime) {
  const std::wstring piece = L"<i>abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrst</zz>";
  // A piece has 64 characters (3 for "<i>", 56 of text, 5 for "</zz>"), so this is 10485760 / 64 =
  // 163840 pieces.
  const size_t times = (10u << 20) / piece.size();
  CSharedPtr<CTagDocument> doc = CreateTagDocument(Repeat(piece, times));
  // "</zz>" matches nothing and adds nothing, so each piece gives one open element and one text
  // node, 327680 in all.
  EXPECT_EQ(doc->nodes.GetCount(), static_cast<int>(2 * times));
  // Skips the 3 characters of the start tag and leaves off the 5 of the end tag, 8 together, which
  // gives the 56 of text.
  EXPECT_EQ(doc->nodes.GetItem(1)->GetText(), piece.substr(3, piece.size() - 8));

  // Every end tag closes the element just before it.
  const size_t count = 1u << 17;
  CSharedPtr<CTagParser> parser;
  GetTagParser(parser, nullptr, Repeat(L"<font>x</font>", count), 1);
  std::wstring joined;
  for (const CSharedPtr<CTagNode>& node : parser->GetNodes().items)
    joined += node->GetText();
  // Each font element takes only the "x" after it, so the list ends with one element per piece,
  // 131072 in all.
  EXPECT_EQ(parser->GetNodes().GetCount(), static_cast<int>(count));
  EXPECT_EQ(joined.size(), count);
}

// Just these four characters separate tokens; other Unicode spaces count as ordinary text or as
// part of a name.
bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// The tokenizer written plainly, state by state: the parser's own must cut every
// text the same way.
std::vector<std::wstring> ReferenceTokens(std::wstring_view s) {
  std::vector<std::wstring> out;
  const size_t len = s.size();
  // The loop below runs its body once before it compares p with len, so an empty text has to leave
  // here or s[0] would be read past the end.
  if (len == 0)
    return out;
  // kText also covers the "<" and name of a start tag; the other states begin inside a tag. Each
  // state leaves p at the next unread character.
  enum class State { kText, kEndTag, kAttributes, kValue };
  State state = State::kText;
  size_t p = 0;
  auto push = [&](size_t from, size_t to) { out.emplace_back(s.substr(from, to - from)); };
  auto skipSpace = [&] {
    while (p < len && IsBlank(s[p]))
      ++p;
  };
  // Pushes the run from p up to the first character `stop` accepts (or the end).
  auto pushRun = [&](auto stop) {
    // The run may be empty, and it is pushed even then, so a missing name or value keeps its place
    // in the list.
    size_t q = p;
    while (q < len && !stop(s[q]))
      ++q;
    push(p, q);
    p = q;
  };
  // "=" does not end a tag name or an unquoted value, but "/" does: "src=a/b.png" gives the value
  // "a", and "b.png" is read as the next attribute name.
  auto nameEnd = [](wchar_t c) { return IsBlank(c) || c == L'/' || c == L'>'; };
  // After a tag name or a value: "/>" or ">" end the tag, else attributes follow.
  auto endOfTag = [&]() -> State {
    // p never passes len, so the unsigned subtraction cannot wrap, and the check keeps s[p + 1]
    // inside the text.
    if (len - p >= 2 && s[p] == L'/' && s[p + 1] == L'>') {
      push(p, p + 2);
      p += 2;
      return State::kText;
    }
    if (p < len && s[p] == L'>') {
      push(p, p + 1);
      ++p;
      return State::kText;
    }
    // Also the answer at the end of the text, where the loop stops before the state is used.
    return State::kAttributes;
  };

  do {
    switch (state) {
      case State::kText:
        // Needs at least one character after "</". For "x</" the length is 3 and p is 1, so 1 + 2
        // < 3 fails and "<" is taken as a start tag: an empty name, then an empty attribute name,
        // then the "/" is passed over.
        if (p + 2 < len && s[p] == L'<' && s[p + 1] == L'/') {
          push(p, p + 2);
          p += 2;
          state = State::kEndTag;
        } else if (s[p] == L'<') {
          // A start tag always gets its name run, even when the "<" ends the text.
          push(p, p + 1);
          ++p;
          skipSpace();
          pushRun(nameEnd);
          // Passes the blank in "<br />", so that endOfTag sees "/>" at once and no empty
          // attribute name is pushed.
          skipSpace();
          state = endOfTag();
        } else {
          // The character at p is not "<" in this branch, so the run holds at least one character
          // and the loop moves on.
          const size_t next = s.find(L'<', p);
          const size_t end = next == std::wstring_view::npos ? len : next;
          push(p, end);
          p = end;
        }
        break;
      case State::kEndTag:
        skipSpace();
        pushRun([](wchar_t c) { return IsBlank(c) || c == L'>'; });
        skipSpace();
        // Without a ">" here the state stays kEndTag and the next pass reads another run, which is
        // how "</x y>" gives both "x" and "y".
        if (p < len && s[p] == L'>') {
          push(p, p + 1);
          ++p;
          state = State::kText;
        }
        break;
      case State::kAttributes:
        skipSpace();
        // "=" ends the run here, unlike in a tag name. In "<a =v x>" the run before "=" is empty,
        // which gives an attribute without a name.
        pushRun([](wchar_t c) { return IsBlank(c) || c == L'/' || c == L'>' || c == L'='; });
        skipSpace();
        if (p < len && s[p] == L'=') {
          push(p, p + 1);
          ++p;
          state = State::kValue;
          // Leaves the switch before endOfTag is called, which would overwrite the kValue state
          // just set.
          break;
        }
        // The step over a lone "/" after this call keeps the loop moving: the name run stops at
        // "/" without consuming it, so the next pass would push another empty token at the same
        // place, without end.
        state = endOfTag();
        // A "/" that does not begin "/>" is passed over.
        if (state == State::kAttributes && p < len && s[p] == L'/')
          ++p;
        break;
      case State::kValue:
        skipSpace();
        if (p < len && (s[p] == L'"' || s[p] == L'\'')) {
          // Searches for the same quote character that opened the value, so an apostrophe inside
          // double quotes is kept.
          const size_t close = s.find(s[p], p + 1);
          if (close == std::wstring_view::npos) {
            // A quote that never closes: the value runs to the end of the text.
            push(p + 1, len);
            // Ends the loop; the break also skips endOfTag, so the value is the last token.
            p = len;
            break;
          }
          push(p + 1, close);
          // Blanks after the closing quote are not skipped here, so for b="1" followed by a blank
          // and ">" endOfTag returns kAttributes, and an empty name is pushed before the ">".
          p = close + 1;
        } else {
          pushRun(nameEnd);
          // After an unquoted value the blanks are skipped, so no empty name comes before the end
          // of the tag.
          skipSpace();
        }
        state = endOfTag();
        break;
    }
  } while (p < len);
  return out;
}

// Random texts over the characters the tokenizer reacts to (and some it must not).
TEST(TagParserTest, TokenizerCutsLikeThePlainOne) {
  // Besides the markup characters this holds a vertical tab, a no-break space and an ideographic
  // space, which IsBlank does not accept and neither tokenizer may treat as a separator.
  const wchar_t alphabet[] = L"<>/= \t\r\n\"'ab&;\x0B\xA0\x3000";
  const size_t kinds = sizeof(alphabet) / sizeof(alphabet[0]);  // the zero unit too
  // A fixed start value, so every run tests the same texts and a failure can be repeated. The
  // 32-bit unsigned product wraps by definition and gives the same sequence everywhere.
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    // Drops the low bits, which repeat after very few steps in a generator of this kind.
    return state >> 8;
  };
  CTagParserImpl impl;
  for (int round = 0; round < 20000; ++round) {
    std::wstring text;
    // Lengths run from 0 to 23, so the empty text is among the cases.
    const size_t length = next() % 24;
    for (size_t k = 0; k < length; ++k)
      text.push_back(alphabet[next() % kinds]);
    ASSERT_EQ(impl.Tokenize(text), ReferenceTokens(text)) << testing::PrintToString(text);
  }
}

// XmlUnescape over each stretch between zero units, the zeros kept.
std::wstring UnescapeCounted(const std::wstring& text) {
  std::wstring out;
  size_t start = 0;
  for (;;) {
    // XmlUnescape receives a C string and would stop at a zero, so each stretch goes in alone. An
    // entity split by a zero, such as "&", zero, "amp;", is therefore never joined.
    const size_t zero = text.find(L'\0', start);
    // In the last stretch `zero` is npos; the count is then far larger than what is left, and
    // substr cuts it to the end of the text.
    out += XmlUnescape(text.substr(start, zero - start).c_str());
    if (zero == std::wstring::npos)
      return out;
    out.push_back(L'\0');
    start = zero + 1;
  }
}

// Text runs and attribute values decode exactly as XmlUnescape does, zero units
// and placeholders included; runs inside script keep their entities.
TEST(TagParserTest, EntitiesDecodeAsXmlUnescapeDoes) {
  using namespace std::string_literals;
  // The s suffix keeps the zero units; without it the text would end at the first one. No case may
  // contain "<" or a bare apostrophe, since each is also placed inside a quoted attribute value.
  const std::wstring cases[] = {
      L"&",
      L"a&",
      L"&amp;lt;",
      L"&quot",
      L"&lt&gt;&",
      L"&&amp;&&apos;",
      L"x&#65;y&AMP;",
      L"a&\0amp;b&am\0p;&lt;\0"s,
      L"[&amp;]",
      L"[ZOVAN-SCRIPT-LT]&lt;[",
      L"&[ZOVAN-SCRIPT-GT]amp;&amp[ZOVAN-SCRIPT-LF];",
  };
  CTagParserImpl impl;
  for (const std::wstring& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c));
    // What a text run looks like once the placeholders are replaced; attribute values are compared
    // with the unrestored case instead.
    const std::wstring text = impl.RestoreScriptText(c);
    // Neither tag is closed, so the result is flat: b, text, script, text.
    CTagNodeCollection list = impl.BuildTree(L"<b x='" + c + L"'>" + c + L"<script>" + c);
    // Stops before the fixed indexes below are used on a list of another shape.
    ASSERT_EQ(list.GetCount(), 4);
    auto* b = static_cast<CTagElement*>(list.items[0].Get());
    EXPECT_EQ(b->attributes.GetItem(0)->value, UnescapeCounted(c));
    // The placeholders are replaced first and the entities decoded afterwards, so
    // "&[ZOVAN-SCRIPT-GT]amp;" becomes "&>amp;" and is no entity.
    EXPECT_EQ(list.items[1]->GetText(), UnescapeCounted(text));
    // The run after the script start tag stays undecoded although that element is never closed.
    EXPECT_EQ(list.items[3]->GetText(), text);
  }
}

// Nodes and attributes a caller keeps stay whole after the parser and its
// document go, on whichever thread the last pointer goes.
TEST(TagParserTest, KeptNodesOutliveTheirDocument) {
  CSharedPtr<CTagNode> text;
  CSharedPtr<CTagAttribute> type;
  CSharedPtr<CTagNode> object;
  {
    CSharedPtr<CTagParser> parser;
    GetTagParser(parser, nullptr,
                 L"<font color=red>see <b>you</b></font><OBJECT TYPE=\"ATLINK\" content=\"@a\"/>",
                 1);
    ASSERT_EQ(parser->GetNodes().GetCount(), 2);
    // A raw pointer that is good only while the parser lives; what must last longer is taken as a
    // shared pointer in the next lines.
    auto* font = static_cast<CTagElement*>(parser->GetNodes().items[0].Get());
    text = font->children.GetItem(0);
    object = parser->GetNodes().GetItem(1);
    type = static_cast<CTagElement*>(object.Get())->attributes.GetAttribute(L"type");
  }
  EXPECT_EQ(text->GetText(), L"see ");
  EXPECT_EQ(type->GetValue(), L"ATLINK");
  EXPECT_EQ(object->GetText(), L"@a");
  // Joined at once, so the two threads never touch the pointer at the same moment. The attribute
  // read next has outlived the element it belonged to.
  std::thread([&] { object.Reset(); }).join();
  EXPECT_EQ(type->GetOpenTag(), L"TYPE=\"ATLINK\"");
  text.Reset();
  type.Reset();
}

TEST(TagParserFilterTest, DropsStyleAndScriptAndUnwrapsUnknownElements) {
  struct Case {
    const wchar_t* source;
    int filter;
    const wchar_t* tree;
    const wchar_t* text;
  };
  // An element whose name contains "script" or "style" goes with its content, so noscript and
  // StyleSheet vanish too. Other unknown elements are replaced by their children, while usetrueno
  // stays despite its plain class. In the last row script is dropped, div gives way to "t", and p
  // is left holding "t".
  const Case cases[] = {
      {L"<style>x</style>y", 1, L"\"y\"", L"y"},
      {L"<style>x</style>y", 0, L"El(style)!{\"x\"} \"y\"", L"xy"},
      {L"<div>a<b>c</b></div>", 1, L"\"a\" B(b)!{\"c\"}", L"ac"},
      {L"<font><span>x</span></font>", 1, L"Font(font)!{\"x\"}", L"x"},
      {L"<noscript>x</noscript>", 1, L"", L""},
      {L"<mystyle>x</mystyle>", 1, L"", L""},
      {L"<StyleSheet>x</StyleSheet>z", 1, L"\"z\"", L"z"},
      {L"<usetrueno>x</usetrueno>", 1, L"El(usetrueno)!{\"x\"}", L"x"},
      {L"<b>x", 1, L"B(b) \"x\"", L"x"},
      {L"", 1, L"", L""},
      {L"<p><div><script>s</script>t</div></p>", 2, L"P(p)!{\"t\"}", L"t"},
  };
  for (const Case& c : cases) {
    CSharedPtr<CTagParser> parser;
    GetTagParser(parser, nullptr, c.source, c.filter);
    CTagNodeCollection nodes = parser->GetNodes();
    EXPECT_EQ(Dump(nodes), c.tree) << c.source << L" filter " << c.filter;
    EXPECT_EQ(Join(nodes, &CTagNode::GetText), c.text) << c.source << L" filter " << c.filter;
    // Children of an unwrapped element get a new holder, so their parent must be that element, or
    // null at the top.
    EXPECT_TRUE(ParentsAgree(nodes, nullptr)) << c.source;
    // The parser keeps the source as it was given, whatever the filter removed from the tree.
    EXPECT_EQ(parser->text, c.source);
  }
}

TEST(TagParserCacheTest, SameTextAndFilterShareOneParser) {
  CTagParserCache cache;
  CSharedPtr<CTagParser> a, b, c;
  GetTagParser(a, &cache, L"<b>x</b>", 0);
  GetTagParser(b, &cache, L"<b>x</b>", 0);
  GetTagParser(c, &cache, L"<B>x</B>", 0);
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_NE(a.Get(), c.Get());
  // The third text differs only in case, which is enough for an entry of its own.
  EXPECT_EQ(cache.entries.size(), 2u);

  // Without a cache every call parses afresh.
  CSharedPtr<CTagParser> d, e;
  GetTagParser(d, nullptr, L"<b>x</b>", 0);
  GetTagParser(e, nullptr, L"<b>x</b>", 0);
  // Equal texts give separate objects here, so sharing comes from the cache alone.
  EXPECT_NE(d.Get(), e.Get());
}

// Every distinct text is kept, up to a bound: a full cache starts again, and the parsers
// already handed out stay whole.
TEST(TagParserCacheTest, AFullCacheStartsAgainAndHandedOutParsersLiveOn) {
  CTagParserCache cache;
  CSharedPtr<CTagParser> first;
  GetTagParser(first, &cache, L"<b>0</b>", 0);
  // Starts at 1 because `first` already fills one place; the loop brings the cache exactly to its
  // bound.
  for (size_t i = 1; i < CTagParserCache::kMaxEntries; ++i) {
    CSharedPtr<CTagParser> p;
    GetTagParser(p, &cache, L"<b>" + std::to_wstring(i) + L"</b>", 0);
  }
  EXPECT_EQ(cache.entries.size(), CTagParserCache::kMaxEntries);
  CSharedPtr<CTagParser> again;
  GetTagParser(again, &cache, L"<b>0</b>", 0);  // a text already there: no new entry
  // A hit in a full cache must not empty it; the same parser as before comes back.
  EXPECT_EQ(again.Get(), first.Get());
  CSharedPtr<CTagParser> next;
  GetTagParser(next, &cache, L"<b>new</b>", 0);
  // The new text found the cache full, so the old entries went and only this one was stored.
  EXPECT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(Join(first->nodes, &CTagNode::GetText), L"0");
}

// A caller that filters never gets another caller's unfiltered tree, nor the reverse.
TEST(TagParserCacheTest, FilteredAndUnfilteredParsersAreSeparateEntries) {
  // Runs both orders, so whichever kind is stored first cannot be handed out for the other.
  for (int first : {0, 1}) {
    CTagParserCache cache;
    const std::wstring body = L"<style>x</style>y";
    CSharedPtr<CTagParser> p1, p2;
    GetTagParser(p1, &cache, body, first);
    GetTagParser(p2, &cache, body, 1 - first);
    EXPECT_NE(p1.Get(), p2.Get());
    // The unfiltered tree still has the style text, giving "xy"; the filtered one has only "y".
    EXPECT_EQ(Join(p1->GetNodes(), &CTagNode::GetText), first ? L"y" : L"xy");
    EXPECT_EQ(Join(p2->GetNodes(), &CTagNode::GetText), first ? L"xy" : L"y");
    CSharedPtr<CTagParser> again;
    GetTagParser(again, &cache, body, 7);  // any filter other than 0 filters
    EXPECT_EQ(again.Get(), (first ? p1 : p2).Get());
  }
}

TEST(TagParserCacheTest, KeysNeverCollide) {
  // If a key marked filtering by a leading character alone, a filtered "a" could equal an
  // unfiltered text that starts with that character. The units 1 and 2 in front, singly and
  // together, test for this.
  const std::wstring texts[] = {L"",
                                L"a",
                                std::wstring(1, wchar_t{1}) + L"a",
                                std::wstring(1, wchar_t{2}) + L"a",
                                std::wstring(1, wchar_t{2}) + std::wstring(1, wchar_t{1}) + L"a",
                                std::wstring(1, wchar_t{1})};
  std::set<std::wstring> keys;
  size_t pairs = 0;
  for (const std::wstring& text : texts) {
    for (int filter : {0, 1}) {
      keys.insert(TagParserCacheKey(text, filter));
      ++pairs;
    }
  }
  // The set drops duplicates, so it reaches 6 texts times 2 filters, 12, only when every key is
  // different.
  EXPECT_EQ(keys.size(), pairs);
  // An ordinary unfiltered text serves as its own key.
  EXPECT_EQ(TagParserCacheKey(L"<b>", 0), L"<b>");

  CTagParserCache cache;
  CSharedPtr<CTagParser> plain, filtered;
  GetTagParser(filtered, &cache, L"a", 1);
  // Looks up the text that begins with unit 1 after the filtered "a" was stored; it must miss and
  // be parsed for itself.
  GetTagParser(plain, &cache, std::wstring(1, wchar_t{1}) + L"a", 0);
  EXPECT_NE(plain.Get(), filtered.Get());
  EXPECT_EQ(plain->text, std::wstring(1, wchar_t{1}) + L"a");
}

TEST(TagParserCacheTest, FindLeavesTheOutputAloneOnAMissAndStoreReplaces) {
  CTagParserCache cache;
  CSharedPtr<CTagParser> kept(new CTagParser(L"k", 0));
  CSharedPtr<CTagParser> out = kept;
  EXPECT_FALSE(cache.Find(L"k", out));
  // The pointer was filled beforehand, so a miss that cleared it would show.
  EXPECT_EQ(out.Get(), kept.Get());
  CSharedPtr<CTagParser> other(new CTagParser(L"k", 0));
  cache.Store(L"k", kept);
  cache.Store(L"k", other);
  EXPECT_EQ(kept.UseCount(), 2);  // `kept` and `out`: the cache let go of it
  EXPECT_TRUE(cache.Find(L"k", out));
  EXPECT_EQ(out.Get(), other.Get());
}

// Two threads parse and read the same cached parsers at once (run under
// ThreadSanitizer in CI).
TEST(TagParserCacheTest, TwoThreadsParseAndReadSharedParsers) {
  std::vector<std::wstring> bodies;
  for (int i = 0; i < 16; ++i) {
    // Holds something each filter treats differently: the style text "s" appears only without
    // filtering, while the "d" inside div appears with both settings.
    bodies.push_back(L"<FONT Face='x' Size='10'>line " + std::to_wstring(i) +
                     L"<OBJECT TYPE=\"CE\"/><style>s</style><div>d</div></Font>"
                     L"<object type='ATLINK' content='@u" +
                     std::to_wstring(i) + L"'></object>");
  }
  // The texts each filter gives, worked out beforehand without a cache.
  std::vector<std::wstring> expected[2];
  for (int filter : {0, 1}) {
    for (const std::wstring& body : bodies) {
      CSharedPtr<CTagParser> p;
      GetTagParser(p, nullptr, body, filter);
      expected[filter].push_back(Join(p->GetNodes(), &CTagNode::GetText));
    }
  }
  // If both filters gave the same text, a mix-up between cached entries could not be noticed
  // below.
  ASSERT_NE(expected[0][0], expected[1][0]);

  CTagParserCache cache;
  std::atomic<int> mismatches{0};
  auto work = [&](int seed) {
    for (int round = 0; round < 50; ++round) {
      for (size_t i = 0; i < bodies.size(); ++i) {
        // With seeds 0 and 1 the threads ask for opposite filters at the same step, and each round
        // swaps them, so both threads use every combination.
        const int filter = static_cast<int>((i + round + seed) % 2);
        CSharedPtr<CTagParser> p;
        GetTagParser(p, &cache, bodies[i], filter);
        // A local copy of the list that shares its nodes with the cached parser, so both threads
        // read the same node objects.
        CTagNodeCollection nodes = p->GetNodes();
        std::wstring text;
        for (int k = 0; k < nodes.GetCount(); ++k) {
          CSharedPtr<CTagNode> node = nodes.GetItem(k);
          text += node->GetText();
          // The result is not compared; the call is there to read the shared nodes while the other
          // thread may be doing the same.
          node->GetHtml();
        }
        if (text != expected[filter][i])
          ++mismatches;
      }
    }
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  // Both threads must have ended before the entries are read directly.
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
  // 16 bodies times 2 filters give 32 entries, even if both threads missed the same key at the
  // same time.
  EXPECT_EQ(cache.entries.size(), 2 * bodies.size());
}

}  // namespace
