// The XML writer: a root with 10 000 children, then 10 000 elements added by path
// under the last of them, against keeping that node and appending to it directly.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/XmlStreamWrite.h"

namespace {

const int kNodes = 10000;

const std::vector<std::string>& SiblingPaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> p;
    for (int i = 0; i < kNodes; ++i)
      p.push_back("\\args\\item" + std::to_string(i));
    return p;
  }();
  return paths;
}

void AddByPathProject(benchmark::State& state) {
  const std::vector<std::string>& siblings = SiblingPaths();
  for (auto _ : state) {
    CXmlStreamWrite writer;
    writer.AddNode("args");
    for (const std::string& path : siblings)
      writer.AddNode(path.c_str());
    writer.AddNode("\\args\\late");
    for (int i = 0; i < kNodes; ++i)
      writer.AddNode("\\args\\late\\entry");
    benchmark::DoNotOptimize(writer.root.get());
  }
}

void AddByPathBaseline(benchmark::State& state) {
  const std::vector<std::string>& siblings = SiblingPaths();
  for (auto _ : state) {
    auto root = std::make_unique<CNode>("args");
    for (const std::string& path : siblings)
      root->children.push_back(std::make_unique<CNode>(path.c_str()));
    root->children.push_back(std::make_unique<CNode>("\\args\\late"));
    CNode* late = root->children.back().get();
    for (int i = 0; i < kNodes; ++i)
      late->children.push_back(std::make_unique<CNode>("\\args\\late\\entry"));
    benchmark::DoNotOptimize(root.get());
  }
}

}  // namespace

BENCHMARK(AddByPathProject)->Name("XmlWriterAddByPath/project")->Unit(benchmark::kMillisecond);
BENCHMARK(AddByPathBaseline)->Name("XmlWriterAddByPath/baseline")->Unit(benchmark::kMillisecond);
