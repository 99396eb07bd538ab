// The XML reader (Xmlscan): parse a document and walk every element, its text and
// its attributes, at 64 KiB, 1 MiB and 32 MiB, against pugixml parsing and walking the
// same text directly; and every child by name in turn (the n-th child for n = 1, 2, ...)
// over 500, 4 000 and 32 000 siblings against pugixml's sibling walk.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <map>
#include <string>
#include <vector>

#include "xmlscan/Xmlscan.h"

namespace {

const unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute;

// A list document of about `size` bytes: records with attributes, text with entities
// and nested fields, as the cached lists and message bodies look.
std::string MakeDocument(size_t size) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><list version=\"2\">";
  for (int i = 0; text.size() < size; ++i) {
    std::string n = std::to_string(i);
    text += "<item id=\"" + n + "\" type=\"member\" state=\"1\"><name>User " + n +
            " &amp; friends</name><info><tel>1380000" + n + "</tel><mail>user" + n +
            "@example.org</mail><note><![CDATA[a < b]]> 中文</note>"
            "</info><flags/></item>";
  }
  text += "</list>";
  return text;
}

const std::string& Document(size_t size) {
  static std::map<size_t, std::string> documents;
  std::string& text = documents[size];
  if (text.empty())
    text = MakeDocument(size);
  return text;
}

size_t WalkRecords(JabberXmlNode* top) {
  size_t sum = 0;
  std::vector<JabberXmlNode*> stack{top};
  while (!stack.empty()) {
    JabberXmlNode* node = stack.back();
    stack.pop_back();
    sum += std::char_traits<char>::length(node->name);
    if (node->text)
      sum += std::char_traits<char>::length(node->text);
    for (int i = 0; i < node->numAttr; ++i) {
      sum += std::char_traits<char>::length(node->attr[i].name) +
             std::char_traits<char>::length(node->attr[i].value);
    }
    for (int i = node->numChild - 1; i >= 0; --i)
      stack.push_back(node->child[i]);
  }
  return sum;
}

size_t WalkPugi(pugi::xml_node top) {
  size_t sum = 0;
  std::vector<pugi::xml_node> stack{top};
  std::vector<pugi::xml_node> elements;
  while (!stack.empty()) {
    pugi::xml_node node = stack.back();
    stack.pop_back();
    sum += std::char_traits<char>::length(node.name());
    elements.clear();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element)
        elements.push_back(child);
      else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
        sum += std::char_traits<char>::length(child.value());
    }
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
      sum += std::char_traits<char>::length(a.name()) + std::char_traits<char>::length(a.value());
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
      stack.push_back(*it);
  }
  return sum;
}

size_t ReadOnceProject(const std::string& text) {
  JabberXmlState xml{};
  JabberXmlInitState(&xml);
  bool ok = JabberXmlParse(&xml, text.data(), static_cast<int>(text.size()));
  size_t sum = ok ? WalkRecords(JabberXmlGetChild(&xml, "list")) : 0;
  JabberXmlDestroyState(&xml);
  return sum;
}

size_t ReadOnceBaseline(const std::string& text) {
  pugi::xml_document doc;
  bool ok = doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  return ok ? WalkPugi(doc.document_element()) : 0;
}

// Each side reads the text once untimed first, so that neither is timed on a heap that
// the other (or the bench before) left grown or trimmed.
void ReadProject(benchmark::State& state, size_t size) {
  const std::string& text = Document(size);
  benchmark::DoNotOptimize(ReadOnceProject(text));
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadOnceProject(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void ReadBaseline(benchmark::State& state, size_t size) {
  const std::string& text = Document(size);
  benchmark::DoNotOptimize(ReadOnceBaseline(text));
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadOnceBaseline(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

const std::string& SiblingDocument(int siblings) {
  static std::map<int, std::string> documents;
  std::string& t = documents[siblings];
  if (t.empty()) {
    t = "<list>";
    for (int i = 0; i < siblings; ++i)
      t += "<item id=\"" + std::to_string(i) + "\"/>";
    t += "</list>";
  }
  return t;
}

// Parsing is left out of the timing; the walk pays for whatever the first lookup
// in a fresh document costs.
void NthChildProject(benchmark::State& state) {
  const int siblings = static_cast<int>(state.range(0));
  const std::string& text = SiblingDocument(siblings);
  JabberXmlState xml{};
  JabberXmlInitState(&xml);
  for (auto _ : state) {
    state.PauseTiming();
    JabberXmlParse(&xml, text.data(), static_cast<int>(text.size()));
    JabberXmlNode* top = JabberXmlGetChild(&xml, "list");
    state.ResumeTiming();
    int sum = 0;
    for (int i = 1; i <= siblings; ++i)
      sum += JabberXmlGetNthChild(top, "item", i)->numAttr;
    benchmark::DoNotOptimize(sum);
  }
  JabberXmlDestroyState(&xml);
  state.SetItemsProcessed(state.iterations() * siblings);
}

void NthChildBaseline(benchmark::State& state) {
  const int siblings = static_cast<int>(state.range(0));
  const std::string& text = SiblingDocument(siblings);
  pugi::xml_document doc;
  for (auto _ : state) {
    state.PauseTiming();
    doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    pugi::xml_node top = doc.document_element();
    state.ResumeTiming();
    int sum = 0;
    for (pugi::xml_node n = top.child("item"); n; n = n.next_sibling("item"))
      sum += n.first_attribute() ? 1 : 0;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * siblings);
}

void SiblingCounts(benchmark::internal::Benchmark* b) {
  b->Arg(500)->Arg(4000)->Arg(32000)->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK_CAPTURE(ReadProject, 64KiB, 64u << 10)
    ->Name("XmlReader64KiB/project")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBaseline, 64KiB, 64u << 10)
    ->Name("XmlReader64KiB/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadProject, 1MiB, 1u << 20)
    ->Name("XmlReader1MiB/project")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBaseline, 1MiB, 1u << 20)
    ->Name("XmlReader1MiB/baseline")
    ->Unit(benchmark::kMillisecond);
// The same number of runs on both sides: left to the time, the slower side would be
// timed on its first, cold run alone and the other mostly on a heap it had warmed.
BENCHMARK_CAPTURE(ReadProject, 32MiB, 32u << 20)
    ->Name("XmlReader32MiB/project")
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadBaseline, 32MiB, 32u << 20)
    ->Name("XmlReader32MiB/baseline")
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(NthChildProject)->Name("XmlGetNthChild/project")->Apply(SiblingCounts);
BENCHMARK(NthChildBaseline)->Name("XmlGetNthChild/baseline")->Apply(SiblingCounts);
