// The tag parser: parse a chat display body (text runs with FONT and OBJECT
// elements: emoticons, images, at-links) with the filter and join the plain text
// of its top-level nodes, at 200 B, 4 KiB and 1 MiB; against pugixml parsing the
// same body made well-formed and joining its text the same way.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "toolkit/TagParser.h"

namespace {

// One message of the body: the parser's form and the well-formed form.
struct Piece {
  const wchar_t* tags;
  const char* xml;
};

const Piece kPieces[] = {
    {L"<FONT Face='Sans' Color='-16777216' Size='10'>see you at 10 &amp; bring the notes</Font>",
     "<FONT Face='Sans' Color='-16777216' Size='10'>see you at 10 &amp; bring the notes</FONT>"},
    {L"<OBJECT TYPE=\"OUT_CE\" url=\"\" name=\"smile\" size=\"1024\"             ID=\"e1\" "
     L"WIDTH=\"0\" HEIGHT=\"0\" suitid=\"s1\"></OBJECT>",
     "<OBJECT TYPE=\"OUT_CE\" url=\"\" name=\"smile\" size=\"1024\"             ID=\"e1\" "
     "WIDTH=\"0\" HEIGHT=\"0\" suitid=\"s1\"></OBJECT>"},
    {L"<OBJECT TYPE=\"IMG\" url=\"https://files.example.org/a.jpg\" name=\"a.jpg\" size=\"2048\" "
     L"ID=\"i1\" WIDTH=\"64\" HEIGHT=\"48\">[pic]</OBJECT>",
     "<OBJECT TYPE=\"IMG\" url=\"https://files.example.org/a.jpg\" name=\"a.jpg\" size=\"2048\" "
     "ID=\"i1\" WIDTH=\"64\" HEIGHT=\"48\">[pic]</OBJECT>"},
    {L"<object type=\"ATLINK\" content=\"@someone\"></object>",
     "<object type=\"ATLINK\" content=\"@someone\"></object>"},
};

struct Body {
  std::wstring tags;
  std::string xml;
};

// A body of at least `size` units (ASCII throughout, so also `size` bytes).
Body MakeBody(size_t size) {
  Body b;
  b.xml = "<body>";
  for (size_t i = 0; b.tags.size() < size; ++i) {
    const Piece& p = kPieces[i % (sizeof(kPieces) / sizeof(kPieces[0]))];
    b.tags += p.tags;
    b.xml += p.xml;
  }
  b.xml += "</body>";
  return b;
}

const Body& BodyOf(size_t size) {
  static const Body small = MakeBody(200);
  static const Body medium = MakeBody(4096);
  static const Body large = MakeBody(1u << 20);
  return size <= 200 ? small : size <= 4096 ? medium : large;
}

void ParseProject(benchmark::State& state, size_t size) {
  const Body& body = BodyOf(size);
  for (auto _ : state) {
    CSharedPtr<CTagParser> parser;
    GetTagParser(parser, nullptr, body.tags, 1);
    std::wstring text;
    for (const CSharedPtr<CTagNode>& node : parser->GetNodes().items)
      text += node->GetText();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.tags.size()));
}

// The text of an element: its text children joined, in document order.
void AppendText(pugi::xml_node node, std::string& out) {
  std::vector<pugi::xml_node> stack{node};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (n.type() == pugi::node_pcdata) {
      out += n.value();
      continue;
    }
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
      children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back(*it);
  }
}

void ParseBaseline(benchmark::State& state, size_t size) {
  const Body& body = BodyOf(size);
  for (auto _ : state) {
    pugi::xml_document doc;
    doc.load_buffer(body.xml.data(), body.xml.size(), pugi::parse_default, pugi::encoding_utf8);
    std::string text;
    for (pugi::xml_node n = doc.first_child().first_child(); n; n = n.next_sibling())
      AppendText(n, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.xml.size()));
}

void Project200(benchmark::State& s) {
  ParseProject(s, 200);
}
void Baseline200(benchmark::State& s) {
  ParseBaseline(s, 200);
}
void Project4K(benchmark::State& s) {
  ParseProject(s, 4096);
}
void Baseline4K(benchmark::State& s) {
  ParseBaseline(s, 4096);
}
void Project1M(benchmark::State& s) {
  ParseProject(s, 1u << 20);
}
void Baseline1M(benchmark::State& s) {
  ParseBaseline(s, 1u << 20);
}

}  // namespace

BENCHMARK(Project200)->Name("TagParsePlainText200B/project");
BENCHMARK(Baseline200)->Name("TagParsePlainText200B/baseline");
BENCHMARK(Project4K)->Name("TagParsePlainText4KiB/project");
BENCHMARK(Baseline4K)->Name("TagParsePlainText4KiB/baseline");
BENCHMARK(Project1M)->Name("TagParsePlainText1MiB/project")->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline1M)->Name("TagParsePlainText1MiB/baseline")->Unit(benchmark::kMillisecond);
