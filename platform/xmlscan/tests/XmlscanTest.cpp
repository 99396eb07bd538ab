/*
 * Tests the JabberXml functions, a forgiving parser that fills a state owned by the caller with a
 * tree of nodes. Doc runs the required order of zeroing, init, parse and destroy, and the tests
 * then look up children, attributes and text in its tree. Besides well-formed messages they feed
 * it cut, malformed, very deep and very wide documents, since a failed parse may still leave a
 * usable tree. Lookups by name and number are compared with a plain walk over the children, which
 * serves as the reference.
 */
#include "xmlscan/Xmlscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A parsed document that is always destroyed.
class Doc {
 public:
  // Passing the size keeps NUL bytes inside the text. Several tests hand over a temporary string
  // that is gone once construction ends, so the tree must not point into the text it was parsed
  // from.
  explicit Doc(const std::string& text) : Doc(text.data(), static_cast<int>(text.size())) {}
  Doc(const char* text, int length) {
    // The state is a plain C structure, so it is zeroed before init gives it its starting values.
    std::memset(&state_, 0, sizeof(state_));
    JabberXmlInitState(&state_);
    // The result is stored and not asserted, because some tests read the tree of a document that
    // was refused.
    wellFormed_ = JabberXmlParse(&state_, text, length);
  }
  ~Doc() { JabberXmlDestroyState(&state_); }
  // A copy would hold the same tree, and both destructors would then destroy it.
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;

  JabberXmlState* state() { return &state_; }
  bool wellFormed() const { return wellFormed_; }
  // Uses the overload that takes the state and searches the top level. The result belongs to the
  // state and ends with this Doc.
  JabberXmlNode* Top(const char* name) { return JabberXmlGetChild(&state_, name); }

 private:
  JabberXmlState state_;
  bool wellFormed_ = false;
};

// Turns a null answer into a visible marker, so that an absent attribute differs from one with an
// empty value and a failure prints readably.
std::string Attr(JabberXmlNode* node, const char* name) {
  const char* v = JabberXmlGetAttrValue(node, name);
  return v ? v : "<null>";
}

// A null node and a node without text give the same marker. Tests that must tell them apart check
// the node first.
std::string Text(JabberXmlNode* node) {
  return node && node->text ? node->text : "<null>";
}

// Display bodies as the chat windows and the content records write them.
struct BodyCase {
  // Printed when a check fails, since the generated test names carry just an index.
  const char* label;
  std::string body;
  const char* top;   // the name the reader asks for
  const char* attr;  // an attribute to read, with the value expected
  const char* value;
  const char* text;  // the top element's text expected ("<null>": none)
};

class DisplayBodyTest : public ::testing::TestWithParam<BodyCase> {};

// Whether the body counts as well-formed is left unchecked, because some samples break XML rules,
// with a bare ampersand or a doubled attribute, and must still be readable.
TEST_P(DisplayBodyTest, ReadsTopElementAttributeAndText) {
  const BodyCase& c = GetParam();
  Doc doc(c.body);
  JabberXmlNode* top = doc.Top(c.top);
  ASSERT_NE(top, nullptr) << c.label;
  EXPECT_EQ(Attr(top, c.attr), c.value) << c.label;
  EXPECT_EQ(Text(top), c.text) << c.label;
}

// Several samples ask for names in another case than the body uses, such as Object for OBJECT, and
// must still get an answer. An entity is decoded once, so the escaped ampersand in desc gives A&B,
// while the bare one in bodyLink stays as it is. Elements with nothing between their tags expect
// the null marker as text.
INSTANTIATE_TEST_SUITE_P(
    Samples,
    DisplayBodyTest,
    ::testing::Values(
        BodyCase{"upper-case image body read with mixed-case names",
                 "<OBJECT TYPE=\"IMG\" url=\"http://h/a\" compressUrl=\"\" compressMd5=\"\" "
                 "compressSize=\"0\" name=\"a.jpg\" size=\"12\" ID=\"abc\" WIDTH=\"3\" "
                 "HEIGHT=\"4\">[\xE5\x9B\xBE\xE7\x89\x87]</OBJECT>",
                 "Object", "width", "3", "[\xE5\x9B\xBE\xE7\x89\x87]"},
        BodyCase{"font body whose end tag differs in case keeps its text",
                 "<FONT Face='\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91' "
                 "Color='-16777216' Size='10'>hi</Font>",
                 "Font", "Size", "10", "hi"},
        BodyCase{"emoticon body with a run of blanks between attributes",
                 "<OBJECT TYPE=\"OUT_CE\" url=\"\" name=\"e1.fce\" size=\"2048\"             "
                 "ID=\"e1\" WIDTH=\"0\" HEIGHT=\"0\" suitid=\"s1\">[smile]</OBJECT>",
                 "Object", "id", "e1", "[smile]"},
        BodyCase{"location body decodes an escaped value once",
                 "<object type=\"LOCATION\" name=\"39.9,116.3\" desc=\"A&amp;B\" "
                 "zoom=\"16.000000\">t</object>",
                 "Object", "desc", "A&B", "t"},
        BodyCase{"card body keeps a bare ampersand and decodes a quote entity",
                 "<object type=\"OUT_CARD\" title=\"say &quot;hi&quot;\" author=\"\" "
                 "thumbLink=\"\" originalLink=\"\" bodyLink=\"http://h/p?a=1&b=2\" "
                 "sourceLink=\"\" mainText=\"\" mediaUuid=\"\"></object>",
                 "object", "bodyLink", "http://h/p?a=1&b=2", "<null>"},
        BodyCase{"reply card with a doubled attribute answers the first",
                 "<object type=\"REPLY_CARD\" type=\"news\" title=\"t\" authorName=\"\" "
                 "authorUri=\"\" replierName=\"\" replierUri=\"\" replyText=\"\" "
                 "mediaUuid=\"\"></object>",
                 "object", "type", "REPLY_CARD", "<null>"},
        BodyCase{"read report",
                 "<report type=\"displayed-status\" peeruri=\"tel:1\" lastMsgId=\"42\" "
                 "totalUnreadCount=\"3\"></report>",
                 "report", "lastMsgId", "42", "<null>"},
        BodyCase{"declaration and byte-order mark before the element",
                 "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><body a='1'>x</body>",
                 "body", "a", "1", "x"},
        BodyCase{"prefixed names are plain names", "<gml:pos srsName='w'>1 2</gml:pos>", "gml:pos",
                 "srsName", "w", "1 2"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so the labels with
      // their blanks cannot serve. The index makes each name unique, from Case0 on.
      return "Case" + std::to_string(info.index);
    });

TEST(XmlscanTest, CloudFileAndFileActionBodiesReachTheirChildren) {
  Doc file(
      "<objects><object fileid=\"f1\" linkUrl=\"u\" filename=\"a&amp;b.txt\" filesize=\"5\" "
      "filetype=\"txt\" desc=\"\" source=\"\">[Nimbra\xE6\x96\x87\xE4\xBB\xB6]</object></objects>");
  // The first step matches exactly, while the second asks for Object where the document has object
  // and relies on the match that ignores case.
  JabberXmlNode* object = JabberXmlGetChild(file.Top("objects"), "Object");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(Attr(object, "filename"), "a&b.txt");
  // An attribute written with an empty value gives an empty string, and an absent one gives null.
  EXPECT_EQ(Attr(object, "desc"), "");
  EXPECT_EQ(Attr(object, "missing"), "<null>");

  Doc action(
      "<action type=\"t\" event=\"e\"><file userId=\"7\" id=\"i\" filename=\"n\" filesize=\"1\" "
      "desc=\"\" xi=\"x\" sender=\"s\"/></action>");
  JabberXmlNode* f = JabberXmlGetChild(action.Top("action"), "file");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Attr(f, "userId"), "7");
  // A self-closed element has a null text pointer, not an empty string, so readers must test it
  // before use.
  EXPECT_EQ(f->text, nullptr);
  EXPECT_EQ(f->numChild, 0);
}

TEST(XmlscanTest, RevocationNoticeAnswersIdAndNullForEmptyElement) {
  Doc doc("<imRevoke><Message-ID>abc-1</Message-ID></imRevoke>");
  EXPECT_TRUE(doc.wellFormed());
  EXPECT_EQ(Text(JabberXmlGetChild(doc.Top("imRevoke"), "Message-ID")), "abc-1");

  Doc empty("<imRevoke><Message-ID></Message-ID><Other/></imRevoke>");
  JabberXmlNode* id = JabberXmlGetChild(empty.Top("imRevoke"), "Message-ID");
  // The element must be found although it is empty. Without this check, a failed lookup and an
  // empty element could be confused.
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->text, nullptr);
}

TEST(XmlscanTest, CommonTemplateWalkByNameAndByIndex) {
  Doc doc(
      "<commontemplate><extensionType>ActiveMessage</extensionType>"
      "<extensionVer>V1.0</extensionVer><extensionInfo><Forwardable>0</Forwardable>"
      "<ActMsg><Title>T</Title><ThumbLink>L</ThumbLink><Summary>S</Summary>"
      "<Timestamp>1434449100</Timestamp><MediaType>DisplayNot</MediaType>"
      "<DisplayNot><message-id></message-id><datetime>d</datetime><From>pub:1</From>"
      "<Type>PublicMsg</Type><DisplayedList>"
      "<Item Address=\"a1\" Type=\"t1\" datetime=\"d1\"/>"
      "<!-- a comment is not a child -->"
      "<Other Address=\"a2\" datetime=\"d2\"/>text between"
      "<Item Address=\"a3\" Type=\"t3\" datetime=\"d3\"/>"
      "</DisplayedList></DisplayNot></ActMsg></extensionInfo></commontemplate>");
  ASSERT_TRUE(doc.wellFormed());
  JabberXmlNode* root = doc.Top("commontemplate");
  // Lookups can be nested without checks between them, since a null node as input gives null as
  // the answer.
  JabberXmlNode* act = JabberXmlGetChild(JabberXmlGetChild(root, "extensionInfo"), "ActMsg");
  EXPECT_EQ(Text(JabberXmlGetChild(act, "MediaType")), "DisplayNot");
  EXPECT_EQ(Text(JabberXmlGetChild(act, "Summary")), "S");
  EXPECT_EQ(Text(JabberXmlGetChild(act, "ThumbLink")), "L");

  JabberXmlNode* list = JabberXmlGetChild(JabberXmlGetChild(act, "DisplayNot"), "DisplayedList");
  ASSERT_NE(list, nullptr);
  // Item, Other and Item count. The comment and the text between them are not children, so they do
  // not shift the indexes.
  ASSERT_EQ(list->numChild, 3);
  std::vector<std::string> addresses;
  for (int i = 0; i < list->numChild; ++i) {
    // This index starts at 0 and ignores names, unlike JabberXmlGetNthChild, which starts at 1 and
    // counts matching names.
    JabberXmlNode* item = JabberXmlGetNthChildWithoutTag(list, i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->parent, list);
    addresses.push_back(Attr(item, "Address") + "/" + Attr(item, "Type"));
  }
  // The middle element has no Type, which shows as the null marker, and the order is that of the
  // document.
  EXPECT_EQ(addresses, (std::vector<std::string>{"a1/t1", "a2/<null>", "a3/t3"}));
  EXPECT_EQ(JabberXmlGetNthChildWithoutTag(list, 3), nullptr);
  EXPECT_EQ(JabberXmlGetNthChildWithoutTag(list, -1), nullptr);
  EXPECT_EQ(Text(list), "text between");
}

TEST(XmlscanTest, NthChildCountsFromOneAmongElementsOfThatName) {
  Doc doc(
      "<contacts><buddyin userID=\"1\"/><other/><buddyin userID=\"2\"/><BUDDYIN userID=\"3\"/>"
      "</contacts>");
  JabberXmlNode* contacts = doc.Top("contacts");
  EXPECT_EQ(Attr(JabberXmlGetNthChild(contacts, "buddyin", 1), "userID"), "1");
  EXPECT_EQ(Attr(JabberXmlGetNthChild(contacts, "buddyin", 2), "userID"), "2");
  // Exact matches exist, so the upper-case spelling is not counted among them.
  EXPECT_EQ(JabberXmlGetNthChild(contacts, "buddyin", 3), nullptr);
  // Numbers start at 1, so 0 matches nothing.
  EXPECT_EQ(JabberXmlGetNthChild(contacts, "buddyin", 0), nullptr);
  // No exact match: every spelling counts, in order.
  EXPECT_EQ(Attr(JabberXmlGetNthChild(contacts, "Buddyin", 3), "userID"), "3");
}

// The n-th child by name, found by walking the children: the exact spelling when any
// child has it, else every spelling that differs only in ASCII case.
JabberXmlNode* WalkForNthChild(JabberXmlNode* node, const std::string& name, int n) {
  // The rule is settled by a full pass before any counting. One exact match anywhere, even at the
  // end, excludes the other spellings.
  bool anyExact = false;
  for (int i = 0; i < node->numChild; ++i)
    anyExact = anyExact || name == node->child[i]->name;
  int seen = 0;
  for (int i = 0; i < node->numChild; ++i) {
    std::string a = node->child[i]->name, b = name;
    // Just the letters A to Z are folded. Bytes of UTF-8 characters outside ASCII stay as they
    // are, so an accented capital does not match its small form.
    if (!anyExact) {
      for (char& c : a)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      for (char& c : b)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    // The counter rises only on a match and is at least 1 when compared, so an n of 0 or less runs
    // through to the null result.
    if (a == b && ++seen == n)
      return node->child[i];
  }
  return nullptr;
}

TEST(XmlscanTest, NthChildAmongFewOrManySiblingsFollowsTheNameRules) {
  // One round of six has item twice and Item and ITEM once each. With 6 siblings, item therefore
  // has 2 matches, while iTeM, which no child spells exactly, has 4. The last entry is a UTF-8
  // name with accented letters.
  const char* spellings[] = {"item", "Item", "other", "ITEM", "item", "\xC3\x89t\xC3\xA9"};
  // The sizes run from a single round of spellings to a long list, with 15, 16 and 17 next to each
  // other so that a change of method near there would show.
  for (int siblings : {6, 15, 16, 17, 300}) {
    std::string text = "<list>";
    for (int i = 0; i < siblings; ++i)
      text += "<" + std::string(spellings[i % 6]) + " n=\"" + std::to_string(i) + "\"/>";
    Doc doc(text + "</list>");
    JabberXmlNode* list = doc.Top("list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->numChild, siblings);
    for (const char* name : {"item", "Item", "ITEM", "iTeM", "other", "OTHER", "missing", "",
                             "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}) {
      // The range starts below the first valid number and ends past the number of siblings, so it
      // includes lookups that must give null. Pointers are compared, so the same record is
      // required, not just an equal one.
      for (int n = -1; n <= siblings + 1; ++n) {
        EXPECT_EQ(JabberXmlGetNthChild(list, name, n), WalkForNthChild(list, name, n))
            << siblings << " siblings, " << name << " #" << n;
      }
    }
    // Looking up again on the same element answers the same.
    EXPECT_EQ(JabberXmlGetNthChild(list, "ITEM", 1), WalkForNthChild(list, "ITEM", 1));
  }
}

// A crowded element answers the same whatever the order of the lookups: continuing
// from the last answer, repeating it, jumping back or ahead, past the end, switching
// between more names than it follows at once, or starting with a case-insensitive name.
TEST(XmlscanTest, NthChildAnswersTheSameInAnyOrderOfLookups) {
  // Forty children make five rounds of these eight spellings. That gives 10 named item, 5 each of
  // Item, ITEM and other, and 20 that match iTeM.
  const char* spellings[] = {"item", "Item", "other", "ITEM", "item", "x", "y", "z"};
  std::string text = "<list>";
  for (int i = 0; i < 40; ++i)
    text += "<" + std::string(spellings[i % 8]) + " n=\"" + std::to_string(i) + "\"/>";
  text += "</list>";
  using Lookups = std::vector<std::pair<std::string, int>>;
  // Both ends are included, and the direction follows from their order. From 12 down to 1 gives
  // 12, 11 and so on to 1, and with 10 children named item the first two lookups must give null.
  auto upTo = [](const std::string& name, int from, int to) {
    Lookups lookups;
    for (int n = from; from <= to ? n <= to : n >= to; n += from <= to ? 1 : -1)
      lookups.push_back({name, n});
    return lookups;
  };
  // Seven names take turns in each round, so no two lookups in a row share a name. Twelve rounds
  // go past the last item and the last other, and X has no exact match and falls back to x.
  Lookups interleaved;
  for (int n = 1; n <= 12; ++n) {
    for (const char* name : {"item", "Item", "ITEM", "iTeM", "other", "X", "y"})
      interleaved.push_back({name, n});
  }
  const struct {
    const char* label;
    Lookups lookups;
  } cases[] = {
      {"descending", upTo("item", 12, 1)},
      {"case-insensitive first", upTo("iTeM", 1, 22)},
      {"repeated and past the end",
       {{"item", 1},
        {"item", 1},
        {"item", 2},
        {"item", 2},
        {"item", 10},
        {"item", 11},
        {"item", 12},
        {"item", 11},
        {"item", 1}}},
      {"jumps",
       {{"other", 3},
        {"other", 4},
        {"other", 1},
        {"other", 2},
        {"other", 5},
        {"OTHER", 2},
        {"OTHER", 3},
        {"other", 3},
        {"missing", 1},
        {"missing", 2}}},
      {"more names than cursors", interleaved},
  };
  for (const auto& c : cases) {
    // Each case parses its own document, so nothing remembered from the lookups of one case can
    // help or disturb the next.
    Doc doc(text);
    JabberXmlNode* list = doc.Top("list");
    ASSERT_NE(list, nullptr);
    for (const auto& [name, n] : c.lookups) {
      EXPECT_EQ(JabberXmlGetNthChild(list, name.c_str(), n), WalkForNthChild(list, name, n))
          << c.label << ": " << name << " #" << n;
    }
  }
}

TEST(XmlscanTest, RecordsKeepOrderParentsTextPiecesAndAttributes) {
  Doc doc(
      "<r a=\"1\" a=\"2\" b=\"\"><x>1<y/>2<![CDATA[3]]></x><![CDATA[]]><z><![CDATA[]]></z>"
      "tail<w>&lt;</w></r>");
  // The attribute a appears twice, and the document still counts as well-formed.
  ASSERT_TRUE(doc.wellFormed());
  JabberXmlNode* r = doc.Top("r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->parent, nullptr);
  // A node's text holds just its own pieces. The digits belong to x, and the empty CDATA section
  // adds nothing.
  EXPECT_EQ(Text(r), "tail");
  // Both copies of the doubled attribute are kept and counted, and the lookup by name answers the
  // first.
  ASSERT_EQ(r->numAttr, 3);
  EXPECT_EQ(Attr(r, "a"), "1");
  EXPECT_EQ(Attr(r, "b"), "");
  ASSERT_EQ(r->numChild, 3);
  JabberXmlNode* x = r->child[0];
  EXPECT_STREQ(x->name, "x");
  // The pieces 1, 2 and 3 are joined in order, although y stands between the first two and the
  // last comes from CDATA.
  EXPECT_EQ(Text(x), "123");
  EXPECT_EQ(x->numAttr, 0);
  // With a count of 0 the array pointer is null, so code must go by the count before it touches
  // the array. The child array of y below follows the same rule.
  EXPECT_EQ(x->attr, nullptr);
  ASSERT_EQ(x->numChild, 1);
  EXPECT_STREQ(x->child[0]->name, "y");
  EXPECT_EQ(x->child[0]->parent, x);
  EXPECT_EQ(x->child[0]->numChild, 0);
  EXPECT_EQ(x->child[0]->child, nullptr);
  EXPECT_EQ(Text(x->child[0]), "<null>");
  EXPECT_STREQ(r->child[1]->name, "z");
  EXPECT_EQ(Text(r->child[1]), "<null>");  // only an empty CDATA section
  EXPECT_EQ(Text(r->child[2]), "<");
  for (int i = 0; i < r->numChild; ++i)
    EXPECT_EQ(r->child[i]->parent, r);
}

TEST(XmlscanTest, ExactNameWinsOverCaseInsensitiveMatch) {
  Doc doc("<a ID=\"upper\" id=\"lower\"><Item>1</Item><item>2</item></a>");
  JabberXmlNode* a = doc.Top("a");
  EXPECT_EQ(Text(JabberXmlGetChild(a, "item")), "2");
  EXPECT_EQ(Text(JabberXmlGetChild(a, "Item")), "1");
  // No child is spelled ITEM, so the first match that ignores case wins, which is Item with the
  // text 1.
  EXPECT_EQ(Text(JabberXmlGetChild(a, "ITEM")), "1");
  EXPECT_EQ(Attr(a, "id"), "lower");
  EXPECT_EQ(Attr(a, "Id"), "upper");
  EXPECT_EQ(doc.Top("b"), nullptr);
  // The top level follows the same name rules, and the answer is the very same node.
  EXPECT_EQ(doc.Top("A"), a);
}

TEST(XmlscanTest, EntitiesAreDecodedExactlyOnce) {
  // Decoding must not run over its own output: an escaped ampersand followed by lt; becomes the
  // four characters of the lt entity, not a less-than sign. Reference 65 gives A, and hexadecimal
  // 4e2d gives three UTF-8 bytes. The unknown nbsp entity and everything inside CDATA stay as
  // written.
  Doc doc(
      "<a v=\"&amp;lt;&#65;&#x4e2d;\">&amp;amp; &lt;b&gt; &apos;&quot; &nbsp;"
      "<![CDATA[<raw&amp;>]]></a>");
  JabberXmlNode* a = doc.Top("a");
  EXPECT_EQ(Attr(a, "v"), "&lt;A\xE4\xB8\xAD");
  EXPECT_EQ(Text(a), "&amp; <b> '\" &nbsp;<raw&amp;>");
}

TEST(XmlscanTest, CutDocumentKeepsTreeParsedSoFar) {
  const std::string full =
      "<AddressBookLists><statusCode>200</statusCode><version>v9</version>"
      "<list><contactId>1</contactId></list><list><contactId>2</contactId></list>"
      "</AddressBookLists>";
  Doc whole(full);
  EXPECT_TRUE(whole.wellFormed());

  // Cut inside the second contact: the first contact and the cut one's opened
  // elements are still there.
  size_t cut = full.find("<list><contactId>2") + std::strlen("<list><cont");
  // No NUL stands at the cut, so the parser must stop at the given length and not read on into the
  // rest of the string.
  Doc doc(full.data(), static_cast<int>(cut));
  EXPECT_FALSE(doc.wellFormed());
  JabberXmlNode* root = doc.Top("AddressBookLists");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Text(JabberXmlGetChild(root, "version")), "v9");
  EXPECT_EQ(Text(JabberXmlGetChild(JabberXmlGetNthChild(root, "list", 1), "contactId")), "1");
  // A node is in the tree as soon as its start tag has been read, so a list without an end tag is
  // still found.
  EXPECT_NE(JabberXmlGetNthChild(root, "list", 2), nullptr);
}

TEST(XmlscanTest, MalformedTextGivesNoElementAndNoCrash) {
  // The text that begins with a NUL byte needs its length of 5, since it would otherwise become an
  // empty string.
  const std::vector<std::string> texts = {
      "",
      "<",
      "not xml at all",
      "<<<>>>",
      "</a>",
      "<b c=>",
      "<!DOCTYPE a [<!ENTITY x 'y'>]>",
      "<?xml?>",
      std::string("\0<a/>", 5),
      "\xFF\xFE<\0a\0/\0>\0",
  };
  for (const std::string& text : texts) {
    Doc doc(text);
    EXPECT_FALSE(doc.wellFormed()) << text;
    EXPECT_EQ(doc.Top("a"), nullptr) << text;
  }
}

TEST(XmlscanTest, DeepNestingDoesNotExhaustTheStack) {
  // None of these elements is closed, so all are open at once when the text ends. Parsing and the
  // destruction at the end of the test both have to cope with this depth, which a recursive call
  // per level could not be relied on to do.
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += "<d>";
  text += "x";
  Doc doc(text);
  JabberXmlNode* node = doc.Top("d");
  int levels = 0;
  // Stops at the innermost element, which has no child, and also if a lookup gives null.
  while (node && node->numChild == 1) {
    node = JabberXmlGetNthChildWithoutTag(node, 0);
    ++levels;
  }
  // The first element is reached without a step, so 200000 nested elements take 199999 steps.
  EXPECT_EQ(levels, depth - 1);
  EXPECT_EQ(Text(node), "x");
}

TEST(XmlscanTest, StateLifecycle) {
  JabberXmlState state;
  std::memset(&state, 0, sizeof(state));
  // A zeroed state may be destroyed and searched before init, and it behaves like an empty
  // document.
  JabberXmlDestroyState(&state);  // never parsed
  EXPECT_EQ(JabberXmlGetChild(&state, "a"), nullptr);

  ASSERT_TRUE(JabberXmlInitState(&state));
  // With -1 as length, the text is read up to its terminating NUL.
  EXPECT_TRUE(JabberXmlParse(&state, "<a>1</a>", -1));
  EXPECT_EQ(Text(JabberXmlGetChild(&state, "a")), "1");
  // A second text replaces the first.
  EXPECT_TRUE(JabberXmlParse(&state, "<b>2</b><ignored/>", 8));
  // The length 8 covers just the b element, so the second top element after it is not part of the
  // text and the parse succeeds.
  EXPECT_EQ(JabberXmlGetChild(&state, "a"), nullptr);
  EXPECT_EQ(Text(JabberXmlGetChild(&state, "b")), "2");
  // A null text is refused, and it also drops the tree of the previous parse.
  EXPECT_FALSE(JabberXmlParse(&state, nullptr, 0));
  EXPECT_EQ(JabberXmlGetChild(&state, "b"), nullptr);
  JabberXmlDestroyState(&state);
  // Destroying leaves a state that can be destroyed again without harm.
  JabberXmlDestroyState(&state);

  EXPECT_FALSE(JabberXmlInitState(nullptr));
  EXPECT_FALSE(JabberXmlParse(nullptr, "<a/>", 4));
  // The cast selects the node overload, since a bare null pointer would fit the state overload as
  // well.
  EXPECT_EQ(JabberXmlGetChild(static_cast<JabberXmlNode*>(nullptr), "a"), nullptr);
  EXPECT_EQ(JabberXmlGetAttrValue(nullptr, "a"), nullptr);
  JabberXmlDestroyState(nullptr);
}

}  // namespace

// Records and runs are kept in blocks of growing size: every element, wherever its
// record, attributes and child pointers fall, reads back as written.
TEST(XmlscanTest, ManyElementsAndAttributesReadBackAcrossStorageBlocks) {
  for (int items : {1, 15, 16, 17, 47, 48, 2031, 2032, 2033, 5000}) {
    // A list of groups of three items; item i has i % 40 attributes.
    std::string text = "<list>";
    for (int i = 0; i < items; ++i) {
      // A group opens at every third item and closes after its third or after the last one. With
      // 17 items, five groups are full and the sixth holds items 15 and 16, which matches (17 + 2)
      // / 3 = 6 below.
      if (i % 3 == 0)
        text += "<group>";
      text += "<item n=\"" + std::to_string(i) + "\"";
      // Attribute n is written for each item, and a1 up to i % 40 - 1 follow it. Item 39 has n and
      // a1 to a38, 39 in all, while item 40 has n alone, hence the minimum of 1 in the check
      // below. A value such as 1705 stands for item 17 and a5, so a mix-up between items or
      // attributes shows.
      for (int a = 1; a < i % 40; ++a)
        text += " a" + std::to_string(a) + "=\"" + std::to_string(i * 100 + a) + "\"";
      text += "><leaf/></item>";
      if (i % 3 == 2 || i == items - 1)
        text += "</group>";
    }
    Doc doc(text + "</list>");
    ASSERT_TRUE(doc.wellFormed()) << items;
    JabberXmlNode* list = doc.Top("list");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->numChild, (items + 2) / 3) << items;
    // Runs on across the groups, so it equals the index i that the item had when the text was
    // built.
    int seen = 0;
    for (int g = 0; g < list->numChild; ++g) {
      JabberXmlNode* group = list->child[g];
      ASSERT_EQ(group->parent, list);
      for (int k = 0; k < group->numChild; ++k, ++seen) {
        JabberXmlNode* item = group->child[k];
        ASSERT_STREQ(item->name, "item");
        ASSERT_EQ(item->parent, group);
        ASSERT_EQ(Attr(item, "n"), std::to_string(seen)) << items;
        ASSERT_EQ(item->numAttr, std::max(1, seen % 40)) << items << " #" << seen;
        for (int a = 1; a < seen % 40; ++a)
          ASSERT_EQ(Attr(item, ("a" + std::to_string(a)).c_str()), std::to_string(seen * 100 + a));
        ASSERT_EQ(item->numChild, 1);
        ASSERT_STREQ(item->child[0]->name, "leaf");
        ASSERT_EQ(item->child[0]->parent, item);
      }
    }
    // Confirms that no item was lost at the end, which the checks inside the loops could not
    // notice.
    EXPECT_EQ(seen, items);
  }
}
