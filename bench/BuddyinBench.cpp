// Loading the new-friend file: a 2 000-entry "RCS_Buddyin.dat" read from disk, unpacked
// and read into the entries as the biz publisher loads it, beside pugixml parsing the
// decoded text from memory and filling the same entries. Reports entries per second for
// both and their ratio.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "mainwindow/buddyin/BuddyinFile.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 2000;

// The file, written once through the toolkit as the plug-in writes it.
struct Corpus {
  bool ok = false;
  fs::path root;
  std::wstring path;
  std::string xml;  // the decoded text

  Corpus() {
    char pattern[] = "/tmp/kelbench-buddyin-XXXXXX";
    if (!mkdtemp(pattern))
      return;
    root = pattern;
    buddyin::BuddyinMap entries;
    for (int i = 0; i < kEntries; ++i) {
      BuddyinData entry;
      entry.read = i % 3 == 0;
      entry.userID = std::to_string(300000000 + i);
      entry.mobileNo = "139" + std::to_string(10000000 + i);
      entry.name = "新朋友" + std::to_string(i);
      entry.crc = "a1b2c3d4" + std::to_string(i);
      entry.phrase = "我是来自研发部的同事 &amp; 想加你为好友";
      entry.actionType = i % 5 == 0 ? "1" : "3";
      entry.requestTime = 1700000000 + i;
      entries[entry.userID] = entry;
    }
    xml = buddyin::BuildBuddyinXml(entries);
    const std::wstring folder = Utf8ToWide((root.string() + "/").c_str());
    ok = SaveCompressedTextFile(folder, buddyin::kBuddyinFileName, Utf8StringToWide(xml));
    path = folder + buddyin::kBuddyinFileName;
  }
  ~Corpus() {
    std::error_code ignored;
    if (!root.empty())
      fs::remove_all(root, ignored);
  }
};

const Corpus& TheCorpus() {
  static const Corpus corpus;
  return corpus;
}

void Report(benchmark::State& state, int64_t entries) {
  state.counters["entries_per_s"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
}

void BuddyinLoadProject(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  if (!corpus.ok) {
    state.SkipWithError("no file");
    return;
  }
  int64_t entries = 0;
  for (auto _ : state) {
    buddyin::BuddyinMap map;
    buddyin::ReadBuddyinXml(LoadCompressedTextFileUtf8(corpus.path), {}, &map);
    entries += static_cast<int64_t>(map.size());
    benchmark::DoNotOptimize(map);
  }
  if (entries != int64_t{kEntries} * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("not every entry was loaded");
  Report(state, entries);
}

// The plain way: pugixml parses the decoded text in memory; the same entries are filled.
void BuddyinLoadBaseline(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  if (!corpus.ok) {
    state.SkipWithError("no file");
    return;
  }
  int64_t entries = 0;
  for (auto _ : state) {
    buddyin::BuddyinMap map;
    pugi::xml_document document;
    document.load_buffer(corpus.xml.data(), corpus.xml.size());
    for (pugi::xml_node node : document.child("results").child("contacts").children("buddyin")) {
      BuddyinData entry;
      entry.userID = node.attribute("userID").value();
      entry.mobileNo = node.attribute("mobileNo").value();
      entry.name = node.attribute("name").value();
      entry.crc = node.attribute("crc").value();
      entry.phrase = node.attribute("phrase").value();
      entry.actionType = node.attribute("actionType").value();
      entry.requestTime =
          static_cast<int32_t>(std::strtol(node.attribute("requestTiem").value(), nullptr, 10));
      entry.read = std::string(node.attribute("isRead").value()) == "true";
      map[entry.userID] = std::move(entry);
    }
    entries += static_cast<int64_t>(map.size());
    benchmark::DoNotOptimize(map);
  }
  if (entries != int64_t{kEntries} * static_cast<int64_t>(state.iterations()))
    state.SkipWithError("not every entry was read");
  Report(state, entries);
}

BENCHMARK(BuddyinLoadProject)->Name("BuddyinLoad/project")->Unit(benchmark::kMillisecond);
BENCHMARK(BuddyinLoadBaseline)->Name("BuddyinLoad/baseline")->Unit(benchmark::kMillisecond);

}  // namespace
