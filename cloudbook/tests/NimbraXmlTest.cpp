// The address book's XML writer: texts escaped once, the empty-element form, the
// singular and plural forms, and texts that must read back as written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cloudbook/NimbraXml.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace {

// The writer is built on a reference to the string that is returned, so the result is whatever the
// callback has written by the time it returns.
std::string Written(const std::function<void(NimbraXmlWriter&)>& write) {
  std::string out;
  NimbraXmlWriter xml(out);
  write(xml);
  return out;
}

// The text of the top element as the host's reader gives it back.
std::string ReadBack(const std::string& xml) {
  // The returned string is a copy, so it does not depend on the parse state, which is local to
  // this call.
  JabberXmlState state{};
  JabberXmlInitState(&state);
  XmlStateGuard guard(&state);
  // A parse failure gives a marker that no case expects, which keeps it apart from an element
  // without text, read back as "".
  if (!JabberXmlParse(&state, xml.c_str(), static_cast<int>(xml.size())))
    return "<not read>";
  JabberXmlNode* root = JabberXmlGetChild(&state, "t");
  return root && root->text ? root->text : "";
}

TEST(NimbraXmlTest, TextsAreEscapedOnceAndReadBackAsWritten) {
  struct Case {
    std::string text;
    std::string xml;
  };
  // The input is taken as plain text, so "A&amp;B" has its ampersand escaped again. Text made of
  // white space alone becomes character references, while " x " keeps its blanks. The carriage
  // return needs &#13; because an XML reader turns a literal CR LF into LF.
  const std::vector<Case> cases = {
      {"plain \xE5\xBC\xA0", "<t>plain \xE5\xBC\xA0</t>"},
      {"A&B <c> \"q\" it's", "<t>A&amp;B &lt;c&gt; &quot;q&quot; it&apos;s</t>"},
      {"O'Brien \"Bo\" <x>", "<t>O&apos;Brien &quot;Bo&quot; &lt;x&gt;</t>"},
      {"'", "<t>&apos;</t>"},
      {"A&amp;B", "<t>A&amp;amp;B</t>"},
      {"", "<t />"},
      {" ", "<t>&#32;</t>"},
      {"\t\n", "<t>&#9;&#10;</t>"},
      {"a\r\nb", "<t>a&#13;\nb</t>"},
      {" x ", "<t> x </t>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string xml = Written([&](NimbraXmlWriter& w) { w.Text("t", c.text); });
    EXPECT_EQ(xml, c.xml);
    EXPECT_EQ(ReadBack(xml), c.text);
  }
}

TEST(NimbraXmlTest, ListsTakeTheirSingularOrPluralFormAndSkipEmptyValuesAndBadTags) {
  struct Case {
    const char* what;
    NimbraTagValueList list;
    std::string single;  // SingleOrPlural("company", "companys")
    std::string plural;  // PairList("tels")
  };
  // With one pair SingleOrPlural uses its own singular name, drops the pair's tag ("branch") and
  // keeps an empty value; PairList keeps the tag and drops empty values. Of the odd tags, "x:y"
  // and "f-1" pass as names.
  const std::vector<Case> cases = {
      {"none", {}, "", "<tels />"},
      {"one", {{"branch", "A"}}, "<company>A</company>", "<tels><branch>A</branch></tels>"},
      {"one empty", {{"company", ""}}, "<company />", "<tels />"},
      {"two",
       {{"company", "A"}, {"company", "B&C"}},
       "<companys><company>A</company><company>B&amp;C</company></companys>",
       "<tels><company>A</company><company>B&amp;C</company></tels>"},
      {"empty values and tags that are no names",
       {{"a", ""}, {"x:y", "1"}, {"b c", "2"}, {"<d>", "3"}, {"9e", "4"}, {"", "5"}, {"f-1", "6"}},
       "<companys><x:y>1</x:y><f-1>6</f-1></companys>",
       "<tels><x:y>1</x:y><f-1>6</f-1></tels>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written([&](NimbraXmlWriter& w) { w.SingleOrPlural("company", "companys", c.list); }),
              c.single);
    EXPECT_EQ(Written([&](NimbraXmlWriter& w) { w.PairList("tels", c.list); }), c.plural);
    // An empty list is what suppresses the element: a list whose one value is empty still gives
    // "<tels />".
    EXPECT_EQ(Written([&](NimbraXmlWriter& w) { w.PairListIfAny("tels", c.list); }),
              c.list.empty() ? "" : c.plural);
  }
  // Each Close takes the value its own Open returned. Nothing is written inside b, so it collapses
  // to the empty form, while a holds b and gets an end tag.
  EXPECT_EQ(Written([](NimbraXmlWriter& w) {
              const size_t outer = w.Open("a");
              const size_t inner = w.Open("b");
              w.Close("b", inner);
              w.TextIfAny("c", "");
              w.Close("a", outer);
            }),
            "<a><b /></a>");
}

}  // namespace
