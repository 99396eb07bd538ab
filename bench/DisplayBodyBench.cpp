// The display body of a chat record both ways: an article card written as markup
// (ToXml) beside pugixml building the same element from the same UTF-8 fields and
// writing it as wide text, and read back from the markup (FromXml) beside pugixml
// parsing the same markup and reading its attributes.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "messaging/content/msg_parsers/ChatMsgRecords.h"

namespace {

rcs::msg::ChatMsgCardData& Card() {
  static rcs::msg::ChatMsgCardData card;
  return card;
}

void Fill(rcs::msg::ChatMsgCardData& card) {
  card.SetTitle("季度报告：收入与支出 \"Q3\"");
  card.SetAuthor("Finance & Control");
  card.SetThumbLink("https://cdn.example.org/thumbs/8f14e45f.jpg?size=200&fmt=jpg");
  card.SetOriginalLink("https://news.example.org/articles/2026/12/quarterly-report");
  card.SetBodyLink("https://news.example.org/articles/2026/12/quarterly-report/body?x=1&y=2");
  card.SetSourceLink("https://news.example.org/");
  card.SetMainText("本季度收入增长 12%，支出下降 3%。<详情见正文>");
  card.SetMediaUuid("c9a1f6d2-8e41-4b7a-9d0c-3f2e1a5b7c90");
}

const std::string& Markup() {
  static const std::string text = [] {
    Fill(Card());
    return Card().ToXml().ToUTF8();
  }();
  return text;
}

const char* const kAttributes[] = {"title",    "author",     "thumbLink", "originalLink",
                                   "bodyLink", "sourceLink", "mainText",  "mediaUuid"};

// The card's fields as the record keeps them (UTF-8), in the order of kAttributes.
std::vector<std::string> Fields() {
  rcs::msg::ChatMsgCardData card;
  Fill(card);
  return {card.GetTitle(),    card.GetAuthor(),     card.GetThumbLink(), card.GetOriginalLink(),
          card.GetBodyLink(), card.GetSourceLink(), card.GetMainText(),  card.GetMediaUuid()};
}

// Collects pugixml's output as wide text, as ToXml answers.
class WideWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override {
    text.append(static_cast<const wchar_t*>(data), size / sizeof(wchar_t));
  }
  std::wstring text;
};

void ToXmlProject(benchmark::State& state) {
  Markup();
  for (auto _ : state) {
    kel::KelString text = Card().ToXml();
    benchmark::DoNotOptimize(text);
  }
}

void FromXmlProject(benchmark::State& state) {
  const std::string& text = Markup();
  for (auto _ : state) {
    rcs::msg::ChatMsgCardData card;
    card.FromXml(text.c_str());
    benchmark::DoNotOptimize(card.GetMediaUuid());
  }
}

// The writer's baseline: pugixml builds the element with its nine attributes and
// writes it, escaped, as wide text.
void WriteBaseline(benchmark::State& state) {
  const std::vector<std::string> fields = Fields();
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("object");
    node.append_attribute("type").set_value("OUT_CARD");
    for (size_t i = 0; i < fields.size(); ++i)
      node.append_attribute(kAttributes[i]).set_value(fields[i].c_str());
    WideWriter out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_wchar);
    benchmark::DoNotOptimize(out.text);
  }
}

// The reader's baseline: pugixml parses the markup and reads the card's attributes.
void ParseBaseline(benchmark::State& state) {
  const std::string& text = Markup();
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    pugi::xml_node node = doc.child("object");
    size_t sum = 0;
    for (const char* name : kAttributes)
      sum += std::char_traits<char>::length(node.attribute(name).value());
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(ToXmlProject)->Name("DisplayBodyToXml/project");
BENCHMARK(WriteBaseline)->Name("DisplayBodyToXml/baseline");
BENCHMARK(FromXmlProject)->Name("DisplayBodyFromXml/project");
BENCHMARK(ParseBaseline)->Name("DisplayBodyFromXml/baseline");

}  // namespace
