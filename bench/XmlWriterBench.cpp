// The XML writer:
// - by path: a root with n children, then n elements added by path under the last of
//   them, against keeping that node and appending to it directly (n = 1 000, 10 000
//   and 100 000);
// - build and write: a list of n records, each with two attributes and two children
//   holding text to escape, built and written out, against pugixml building the same
//   tree and saving it unformatted (n = 100, 10 000 and 100 000). Both give the same
//   bytes; the program stops when they do not.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/XmlStreamWrite.h"

namespace {

// Builds the paths \args\item0, \args\item1 and so on for one count and keeps them for later
// calls. Both AddByPath functions call it before their timed loop, so the string building is not
// measured. A std::map does not move its elements, so a returned reference stays valid when
// another count is added.
const std::vector<std::string>& SiblingPaths(int count) {
  static std::map<int, std::vector<std::string>> paths;
  std::vector<std::string>& p = paths[count];
  if (p.empty()) {
    for (int i = 0; i < count; ++i)
      p.push_back("\\args\\item" + std::to_string(i));
  }
  return p;
}

void AddByPathProject(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string>& siblings = SiblingPaths(count);
  for (auto _ : state) {
    // The writer is made and destroyed inside the loop, so freeing the tree is part of the
    // measured time, as it is in the baseline.
    CXmlStreamWrite writer;
    writer.AddNode("args");
    for (const std::string& path : siblings)
      writer.AddNode(path.c_str());
    // Added after all the siblings, so this node is the last child of the root: with a count of
    // 1000 it stands behind 1000 items.
    writer.AddNode("\\args\\late");
    for (int i = 0; i < count; ++i)
      writer.AddNode("\\args\\late\\entry");
    benchmark::DoNotOptimize(writer.root.get());
  }
  // Only the entries under the last node count as items. With a count of 1000, an iteration makes
  // 2002 nodes but reports 1000 items; the baseline reports the same, so the two rates compare.
  state.SetItemsProcessed(state.iterations() * count);
}

void AddByPathBaseline(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<std::string>& siblings = SiblingPaths(count);
  for (auto _ : state) {
    auto root = std::make_unique<CNode>("args");
    for (const std::string& path : siblings)
      root->children.push_back(std::make_unique<CNode>(path.c_str()));
    root->children.push_back(std::make_unique<CNode>("\\args\\late"));
    // The children are held by unique_ptr, so this pointer stays good while entries are appended
    // below it. No path is looked up from here on.
    CNode* late = root->children.back().get();
    for (int i = 0; i < count; ++i)
      late->children.push_back(std::make_unique<CNode>("\\args\\late\\entry"));
    benchmark::DoNotOptimize(root.get());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// The values of one record: attribute values and texts with characters to escape.
struct Record {
  std::string id;
  std::string name;
  std::string note;
};

// Fills the list for a count on first use and returns the same one afterwards, so the project and
// the baseline work on identical records.
const std::vector<Record>& Records(int count) {
  static std::map<int, std::vector<Record>> records;
  std::vector<Record>& r = records[count];
  if (r.empty()) {
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      // For i = 7 the name is "User 7 & friends <team 7>". The note adds an ampersand pair, both
      // angle brackets and bytes outside ASCII, so escaping and plain copying are both exercised.
      r.push_back({n, "User " + n + " & friends <team " + n + ">",
                   "a < b && c > d: \xE4\xB8\xAD\xE6\x96\x87 note " + n});
    }
  }
  return r;
}

void BuildProject(const std::vector<Record>& records, std::string& out) {
  CXmlStreamWrite writer;
  writer.AddNode("list");
  for (const Record& record : records) {
    CNode* item = writer.AddNode("\\list\\item");
    item->AddAttribute("id", record.id.c_str());
    item->AddAttribute("type", "member");
    writer.AddNode("name")->SetText(record.name.c_str());
    // Puts the writer back on the item, so that "note" becomes a sibling of "name", as in the tree
    // pugixml builds. Without this the two outputs would not match.
    writer.current = item;
    writer.AddNode("note")->SetText(record.note.c_str());
  }
  writer.ToXml(out);
}

// Collects what pugixml saves in a string. The text may arrive in several pieces, so write appends
// and never clears; the string is borrowed and must outlive the writer.
struct StringWriter : pugi::xml_writer {
  explicit StringWriter(std::string& out) : out(out) {}
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
  std::string& out;
};

void BuildBaseline(const std::vector<Record>& records, std::string& out) {
  pugi::xml_document doc;
  pugi::xml_node list = doc.append_child("list");
  for (const Record& record : records) {
    pugi::xml_node item = list.append_child("item");
    item.append_attribute("id").set_value(record.id.c_str());
    item.append_attribute("type").set_value("member");
    item.append_child("name").text().set(record.name.c_str());
    item.append_child("note").text().set(record.note.c_str());
  }
  // StringWriter only appends and the benchmark passes the same string each time, so without this
  // the documents would pile up.
  out.clear();
  StringWriter writer(out);
  // Raw format leaves out indentation and line breaks, and the second flag leaves out the XML
  // declaration; the byte comparison needs both.
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
}

void CheckSameOutput(const std::vector<Record>& records) {
  std::string project;
  std::string baseline;
  BuildProject(records, project);
  BuildBaseline(records, baseline);
  if (project != baseline) {
    std::fprintf(stderr, "the writer and pugixml write different bytes:\n%.200s\n%.200s\n",
                 project.c_str(), baseline.c_str());
    std::abort();
  }
}

// The comparison runs before the timed loop, so it costs no measured time, and a difference ends
// the whole process before any figure is taken.
void BuildAndWriteProject(benchmark::State& state) {
  const std::vector<Record>& records = Records(static_cast<int>(state.range(0)));
  CheckSameOutput(records);
  std::string out;
  for (auto _ : state) {
    BuildProject(records, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}

void BuildAndWriteBaseline(benchmark::State& state) {
  const std::vector<Record>& records = Records(static_cast<int>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    BuildBaseline(records, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}

// Shared by both AddByPath registrations, so each project row has a baseline row of the same size.
void PathCounts(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

void RecordCounts(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(AddByPathProject)->Name("XmlWriterAddByPath/project")->Apply(PathCounts);
BENCHMARK(AddByPathBaseline)->Name("XmlWriterAddByPath/baseline")->Apply(PathCounts);
BENCHMARK(BuildAndWriteProject)->Name("XmlWriterBuildAndWrite/project")->Apply(RecordCounts);
BENCHMARK(BuildAndWriteBaseline)->Name("XmlWriterBuildAndWrite/baseline")->Apply(RecordCounts);
