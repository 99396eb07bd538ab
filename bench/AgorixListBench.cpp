// The public-account list: a "queryusersub" reply of 500 accounts read into the host's
// list entries (ids normalised, logos found cached) and kept as the packed cache file,
// beside pugixml parsing the same reply and reading the same five fields, then a plain
// zlib deflate, Base64 and file write of the same text.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <pugixml.hpp>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/host/control/HostControl.h"
#include "pubaccount/biz/AgorixList.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/Base64.h"
#include "toolkit/TextConv.h"

namespace {

// Both benchmarks size their work by this count: the reply, the cached logo files, the items
// reported, and the total ListProject expects at its end.
constexpr int kAccounts = 500;
// The same id as "userId" in the settings ListHost passes; the cached logos are filed under it.
constexpr char kUserId[] = "10001";

// With parse_escapes the "&amp;" in each name is decoded to "&", so the baseline reads finished
// text too.
const unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute;

std::string Reply() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><generalinfo><msgname>queryusersub"
      "</msgname><timestamp>2026-12-18T01:00:00</timestamp></generalinfo>";
  for (int i = 0; i < kAccounts; ++i) {
    const std::string n = std::to_string(i);
    text += "<publicaccounts><logo>http://127.0.0.1:9/logo/" + n + ".png</logo><name>公众号 " + n +
            " &amp; 服务</name><pa_uuid>sip:12590Acc" + n +
            "@pa.ombrel.example</pa_uuid><intro>这是第 " + n +
            " 个公众号的简介</intro><accounttype>" + (i % 3 ? "1" : "6") +
            "</accounttype></publicaccounts>";
  }
  return text + "</body>";
}

// The list hands nothing on in the bench: every logo is cached, and portraits are left.
class QuietHost : public agorix::IAgorixListHost {
 public:
  // Adds up over all iterations; ListProject compares the sum once, after its loop.
  void OnAgorixListLoaded(std::vector<IKelFriendInfo*> items) override { loaded += items.size(); }
  void RegisterMsgHandlers() override {}
  void DownloadPortraits(std::map<std::string, std::string>) override {}
  size_t loaded = 0;
};

// Owns the running host, its temporary data folder and the prepared reply. If set-up stops early,
// started_ stays false and both benchmarks skip with an error.
class ListHost {
 public:
  ListHost() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/kelbench-agorix-XXXXXX";
    if (!mkdtemp(pattern))
      return;
    dataRoot_ = pattern;
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = dataRoot_;
    // platformNumber matches the digits that Reply puts after "sip:" in each address.
    options.settingsJson = R"({"owner": {"uri": "uid:10001;tel=+8613900000001",
        "userId": "10001", "mobile": "13900000001", "displayName": "Bench"},
        "config": {"server": {"platformNumber": "12590"}}})";
    std::string error;
    if (!kelhost::StartHost(options, &error)) {
      fprintf(stderr, "host: %s\n", error.c_str());
      return;
    }
    started_ = true;
    reply_ = Reply();
    // Every logo is cached already, so that no download starts.
    for (int i = 0; i < kAccounts; ++i) {
      // Has to be the normalised form of the id in Reply, lower case and without prefix or domain,
      // or the cached logo would lie under another name.
      const std::string id = "acc" + std::to_string(i);
      const std::filesystem::path folder =
          WideToUtf8(agorix::GetAgorixAccountFolder(kUserId, id).c_str());
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      FILE* file = fopen((folder / (id + ".jpg")).c_str(), "wb");
      if (file) {
        fputs("JPG", file);
        fclose(file);
      }
    }
    plainFile_ = dataRoot_ + "/plain_list.dat";
  }
  // The host is stopped before its data folder is deleted. dataRoot_ is empty only if mkdtemp
  // failed, and then there is nothing to remove.
  ~ListHost() {
    if (started_)
      kelhost::StopHost();
    std::error_code ec;
    if (!dataRoot_.empty())
      std::filesystem::remove_all(dataRoot_, ec);
  }

  bool ready() const { return started_; }
  const std::string& reply() const { return reply_; }
  const std::string& plainFile() const { return plainFile_; }

 private:
  std::string dataRoot_;
  bool started_ = false;
  std::string reply_;
  std::string plainFile_;
};

// Built on the first call and kept until the program exits, so both benchmarks share one host and
// its start is outside the timed loops.
ListHost& Host() {
  static ListHost host;
  return host;
}

void ListProject(benchmark::State& state) {
  ListHost& host = Host();
  if (!host.ready()) {
    state.SkipWithError("no host");
    return;
  }
  QuietHost quiet;
  agorix::AgorixList list(&quiet);
  // Widened once before the loop, so this conversion is not part of the measured time.
  const std::wstring wide = Utf8StringToWide(host.reply());
  for (auto _ : state) {
    // The lambda borrows the list and the texts by reference, so this relies on RunOnQueue
    // returning only after it has run.
    kelhost::RunOnQueue(2, [&] {
      list.ParseAgorixList(host.reply());
      if (!agorix::SaveCompressedTextFile(list.GetAgorixFolder(), agorix::kListCacheName, wide))
        state.SkipWithError("cache not written");
    });
  }
  // Three iterations must give 1500 entries; a lost or doubled account in any pass changes the
  // sum.
  if (quiet.loaded != static_cast<size_t>(state.iterations()) * kAccounts)
    state.SkipWithError("the list did not reach the host whole");
  state.SetItemsProcessed(state.iterations() * kAccounts);
}

// Raw deflate (window bits -15) of the text, then Base64 and a file write.
bool PlainSave(const std::string& text, const std::string& path) {
  // Zeroed fields make zlib use its own allocation functions.
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  // deflateBound needs the initialised stream. It gives the largest size the output can reach, so
  // one deflate call with Z_FINISH is enough and no output loop is needed.
  std::string packed(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&packed[0]);
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer from that upper bound to the bytes really produced.
  packed.resize(z.total_out);
  deflateEnd(&z);
  const std::string base64 =
      Base64EncodeToString(reinterpret_cast<const uint8_t*>(packed.data()),
                           static_cast<int>(packed.size()), kBase64NoLineBreaks);
  FILE* file = fopen(path.c_str(), "wb");
  if (!file)
    return false;
  fwrite(base64.data(), 1, base64.size(), file);
  // fclose flushes what is still buffered, so a failure of that last write is reported here.
  return fclose(file) == 0;
}

void ListBaseline(benchmark::State& state) {
  ListHost& host = Host();
  if (!host.ready()) {
    state.SkipWithError("no host");
    return;
  }
  for (auto _ : state) {
    pugi::xml_document document;
    // load_buffer parses a private copy, so the shared reply stays intact for the next iteration.
    document.load_buffer(host.reply().data(), host.reply().size(), kParseOptions);
    size_t fields = 0;
    for (pugi::xml_node account : document.child("body").children()) {
      // Passes over generalinfo, which has no logo child.
      if (!account.child("logo"))
        continue;
      // Each field is copied into a string, so that its text is really read out; a missing child
      // would yield an empty text and add 0.
      for (const char* name : {"logo", "name", "pa_uuid", "intro", "accounttype"})
        fields += std::string(account.child(name).text().get()).size();
    }
    benchmark::DoNotOptimize(fields);
    if (!PlainSave(host.reply(), host.plainFile()))
      state.SkipWithError("plain file not written");
  }
  state.SetItemsProcessed(state.iterations() * kAccounts);
}

}  // namespace

// The project's work is handed to a queue, so CPU time is taken for the whole process and rates
// come from wall time.
BENCHMARK(ListProject)->Name("AccountListReply500/project")->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(ListBaseline)
    ->Name("AccountListReply500/baseline")
    ->MeasureProcessCPUTime()
    ->UseRealTime();
