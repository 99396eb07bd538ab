#include "toolkit/XmlStreamWrite.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "xmlscan/Xmlscan.h"

namespace {

std::string Xml(const CXmlStreamWrite& writer) {
  std::string out = "stale";
  writer.ToXml(out);
  return out;
}

TEST(XmlStreamWriteTest, EmptyWriterWritesNothing) {
  CXmlStreamWrite writer;
  EXPECT_EQ(Xml(writer), "");
  EXPECT_EQ(writer.AddNode(nullptr), nullptr);
  EXPECT_EQ(Xml(writer), "");
}

TEST(XmlStreamWriteTest, RelativePathsNestUnderTheCurrentElement) {
  CXmlStreamWrite writer;
  writer.AddNode("args");
  writer.AddNode("item");
  writer.AddNode("sub");
  EXPECT_EQ(Xml(writer), "<args><item><sub /></item></args>");
  // A relative path with parts walks down from the current element.
  writer.AddNode("\\args\\item");  // "item" again, under the root
  writer.AddNode("x");
  writer.AddNode("x\\y");  // the current "x" has no child "x": "y" goes under it
  EXPECT_EQ(Xml(writer), "<args><item><sub /></item><item><x><y /></x></item></args>");
}

TEST(XmlStreamWriteTest, AbsolutePathsResolveFromTheRootWithoutRegardToCase) {
  CXmlStreamWrite writer;
  writer.AddNode("args");
  writer.AddNode("item");
  writer.AddNode("deep");
  writer.AddNode("\\args\\item\\sub")->SetText("1");
  writer.AddNode("\\ARGS\\ITEM\\sub")->SetText("2");
  writer.AddNode("\\args\\missing\\sub")->SetText("3");
  EXPECT_EQ(Xml(writer), "<args><item><deep /><sub>1</sub><sub>2</sub></item><sub>3</sub></args>");
}

TEST(XmlStreamWriteTest, ReAddingTheRootSelectsIt) {
  CXmlStreamWrite writer;
  CNode* root = writer.AddNode("list");
  writer.AddNode("a");
  EXPECT_EQ(writer.AddNode("\\list"), root);
  EXPECT_EQ(writer.current, root);
  writer.AddNode("b");  // lands under the root and shows in the output
  EXPECT_EQ(Xml(writer), "<list><a /><b /></list>");
}

TEST(XmlStreamWriteTest, EscapesAttributeValuesAndTextButNotNames) {
  CXmlStreamWrite writer;
  CNode* root = writer.AddNode("r");
  root->AddAttribute("v", "\"&'<>");
  root->AddAttribute("v", "dup");
  root->AddAttribute("n", nullptr);
  root->AddAttribute(nullptr, "x");
  writer.AddNode("t")->SetText("a<b");
  writer.AddNode("\\r\\e")->SetText(nullptr);
  EXPECT_EQ(Xml(writer), "<r v=\"&quot;&amp;&apos;&lt;&gt;\" v=\"dup\"><t>a&lt;b</t><e /></r>");
}

TEST(XmlStreamWriteTest, ChildrenComeBeforeTextAndCallerBuiltNodesJoinTheTree) {
  CXmlStreamWrite writer;
  CNode* root = writer.AddNode("root\\part");  // the name is the last part
  root->SetText("tail");
  auto child = std::make_unique<CNode>("a\\b\\kid");
  child->AddAttribute("k", "v");
  root->children.push_back(std::move(child));
  EXPECT_EQ(Xml(writer), "<part><kid k=\"v\" />tail</part>");

  std::string one;
  root->children[0]->ToXml(one);
  EXPECT_EQ(one, "<kid k=\"v\" />");
  EXPECT_EQ(CNode("ends\\").name, "");
}

// The output replaces whatever the string held, however long, and long text with
// characters to escape at every place comes out whole.
TEST(XmlStreamWriteTest, OutputReplacesEarlierContentAndGrowsForLongText) {
  CXmlStreamWrite writer;
  CNode* root = writer.AddNode("r");
  std::string out(100000, 'x');
  writer.ToXml(out);
  EXPECT_EQ(out, "<r />");

  std::string text;
  std::string escaped;
  for (int i = 0; i < 20000; ++i) {
    text += i % 7 == 0 ? "<'\xE4\xB8\xAD" : "a&\">";
    escaped += i % 7 == 0 ? "&lt;&apos;\xE4\xB8\xAD" : "a&amp;&quot;&gt;";
  }
  root->AddAttribute("v", text.c_str());
  writer.AddNode("t")->SetText(text.c_str());
  out = "stale";
  writer.ToXml(out);
  EXPECT_EQ(out, "<r v=\"" + escaped + "\"><t>" + escaped + "</t></r>");
  root->ToXml(out);
  EXPECT_EQ(out, "<r v=\"" + escaped + "\"><t>" + escaped + "</t></r>");
}

TEST(XmlStreamWriteTest, FindNodeStopsAtTheDeepestExistingElement) {
  CNode top("top");
  top.children.push_back(std::make_unique<CNode>("a"));
  CNode* a = top.children[0].get();
  a->children.push_back(std::make_unique<CNode>("b"));
  CNode* b = a->children[0].get();
  EXPECT_EQ(top.FindNode(""), &top);
  EXPECT_EQ(top.FindNode(nullptr), &top);
  EXPECT_EQ(top.FindNode("a"), &top);
  EXPECT_EQ(top.FindNode("A\\B\\new"), b);
  EXPECT_EQ(top.FindNode("a\\zz\\new"), a);
  const std::string longName(64, 'q');
  a->children.push_back(std::make_unique<CNode>(longName.c_str()));
  EXPECT_EQ(top.FindNode(("a\\" + longName + "\\new").c_str()), a);
}

TEST(XmlStreamWriteTest, PathsAmongManySiblingsFindTheFirstMatchAsTheTreeChanges) {
  CXmlStreamWrite writer;
  CNode* root = writer.AddNode("root");
  std::vector<CNode*> kids;
  for (int i = 0; i < 40; ++i) {
    std::string name = i == 10 ? "Dup" : i == 30 ? "dup" : "n" + std::to_string(i);
    kids.push_back(writer.AddNode(("\\root\\" + name).c_str()));
  }
  EXPECT_EQ(writer.AddNode("\\root\\DUP\\x")->name, "x");
  EXPECT_EQ(kids[10]->children.size(), 1u);
  EXPECT_EQ(root->FindNode("n39\\new"), kids[39]);
  EXPECT_EQ(root->FindNode("N7\\new"), kids[7]);
  EXPECT_EQ(root->FindNode("n40\\new"), root);

  // A node the caller appends is found; so is a name added after a miss.
  root->children.push_back(std::make_unique<CNode>("late"));
  EXPECT_EQ(root->FindNode("LATE\\new"), root->children.back().get());
  writer.AddNode("\\root\\n40");
  EXPECT_EQ(root->FindNode("n40\\new"), root->children.back().get());

  // Once the first "dup" is gone, the second one takes its place.
  root->children.erase(root->children.begin() + 10);
  EXPECT_EQ(writer.AddNode("\\root\\dup\\y")->name, "y");
  EXPECT_EQ(kids[30]->children.size(), 1u);
  EXPECT_EQ(root->FindNode("n11\\new"), kids[11]);

  // A child replaced in place by another name is no longer found under the old one.
  root->children[0] = std::make_unique<CNode>("fresh");
  EXPECT_EQ(root->FindNode("n0\\new"), root);
  root->children.clear();
  EXPECT_EQ(root->FindNode("n5\\new"), root);
}

// Thousands of siblings, each name three times in other letter cases, a null child
// and names beyond ASCII: every lookup finds what walking the children finds.
TEST(XmlStreamWriteTest, PathsAmongThousandsOfSiblingsFindWhatAWalkFinds) {
  CNode root("root");
  const char* prefixes[] = {"key", "KEY", "Key"};
  for (int i = 0; i < 3000; ++i) {
    const std::string name = prefixes[i / 1000] + std::to_string(i % 1000);
    root.children.push_back(std::make_unique<CNode>(name.c_str()));
    if (i == 1500)
      root.children.push_back(nullptr);
  }
  root.children.push_back(std::make_unique<CNode>("\xC3\x89t\xC3\xA9"));
  auto walk = [&root](const std::string& part) -> CNode* {
    for (const auto& child : root.children) {
      if (!child || child->name.size() != part.size())
        continue;
      bool same = true;
      for (size_t k = 0; k < part.size() && same; ++k)
        same = std::tolower(static_cast<unsigned char>(child->name[k])) ==
               std::tolower(static_cast<unsigned char>(part[k]));
      if (same)
        return child.get();
    }
    return &root;
  };
  for (const std::string part : {"key0", "KEY999", "kEy500", "key1000", "ke", "key5000",
                                 "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", ""}) {
    EXPECT_EQ(root.FindNode((part + "\\new").c_str()), walk(part)) << part;
  }
  for (int i = 0; i < 1000; i += 37) {
    const std::string part = "kEY" + std::to_string(i);
    EXPECT_EQ(root.FindNode((part + "\\new").c_str()), walk(part)) << part;
  }
}

// Repeated lookups among many siblings answer the first match while names and the
// list change between them: a later child renamed to an earlier one's name, or to the
// name it was last found by, never shadows the earlier one.
TEST(XmlStreamWriteTest, RepeatedLookupsKeepTheFirstMatchAsNamesAndTheListChange) {
  CNode root("root");
  std::vector<CNode*> kids;
  for (int i = 0; i < 20; ++i) {
    root.children.push_back(std::make_unique<CNode>(("c" + std::to_string(i)).c_str()));
    kids.push_back(root.children.back().get());
  }
  auto find = [&root](const std::string& part) { return root.FindNode((part + "\\new").c_str()); };
  EXPECT_EQ(find("c9"), kids[9]);
  EXPECT_EQ(find("C9"), kids[9]);
  EXPECT_EQ(find("c12"), kids[12]);
  kids[12]->name = "c1";
  EXPECT_EQ(find("c1"), kids[1]);
  EXPECT_EQ(find("c12"), &root);
  kids[9]->name = "c3";
  EXPECT_EQ(find("c3"), kids[3]);
  EXPECT_NE(find("c9"), kids[9]);
  root.children.erase(root.children.begin() + 3);  // the first "c3" goes
  EXPECT_EQ(find("c3"), kids[9]);
  EXPECT_EQ(find("C3"), kids[9]);
  root.children.push_back(std::make_unique<CNode>("c9"));
  EXPECT_EQ(find("c9"), root.children.back().get());
  EXPECT_EQ(find("c9"), root.children.back().get());
}

TEST(XmlStreamWriteTest, OutputReadsBackThroughTheReader) {
  CXmlStreamWrite writer;
  CNode* root = writer.AddNode("schedule_msg_list");
  root->AddAttribute("version", "v<1>&\"2\"");
  CNode* msg = writer.AddNode("schedule_msg");
  msg->AddAttribute("uuid", "u-1");
  msg->AddAttribute("peer", "tel:+86 1'3");
  writer.AddNode("message")->SetText("\xE4\xBD\xA0\xE5\xA5\xBD & <b>bold</b>");
  writer.AddNode("\\schedule_msg_list\\schedule_msg");
  writer.AddNode("empty");
  std::string xml;
  writer.ToXml(xml);

  JabberXmlState state;
  std::memset(&state, 0, sizeof(state));
  JabberXmlInitState(&state);
  XmlStateGuard guard(&state);
  ASSERT_TRUE(JabberXmlParse(&state, xml.data(), static_cast<int>(xml.size())));
  JabberXmlNode* top = JabberXmlGetChild(&state, "schedule_msg_list");
  ASSERT_NE(top, nullptr);
  EXPECT_STREQ(JabberXmlGetAttrValue(top, "version"), "v<1>&\"2\"");
  ASSERT_EQ(top->numChild, 2);
  JabberXmlNode* first = JabberXmlGetNthChild(top, "schedule_msg", 1);
  EXPECT_STREQ(JabberXmlGetAttrValue(first, "peer"), "tel:+86 1'3");
  EXPECT_STREQ(JabberXmlGetChild(first, "message")->text, "\xE4\xBD\xA0\xE5\xA5\xBD & <b>bold</b>");
  JabberXmlNode* second = JabberXmlGetNthChild(top, "schedule_msg", 2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->numAttr, 0);
  EXPECT_EQ(JabberXmlGetChild(second, "empty")->text, nullptr);
}

TEST(XmlStreamWriteTest, GuardReleasesTheReaderStateOnScopeExit) {
  JabberXmlState state;
  std::memset(&state, 0, sizeof(state));
  {
    XmlStateGuard guard(&state);
    JabberXmlInitState(&state);
    JabberXmlParse(&state, "<a/>", 4);
    ASSERT_NE(state.impl, nullptr);
  }
  EXPECT_EQ(state.impl, nullptr);  // and ASan sees no leak
}

}  // namespace
