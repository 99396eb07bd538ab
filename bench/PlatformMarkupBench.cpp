// Platform message lists to display markup: 1 000 "getpremessage" replies of 20 messages
// each (texts, pictures, videos, audio, focus and grouped picture-texts, cards) read into
// records with their markup, beside pugixml parsing the same 1 000 texts.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "pubaccount/biz/PlatformMarkup.h"

namespace {

constexpr int kLists = 1000;
// Two full turns of the ten-entry type table in Message, so each list holds the same mix: six
// texts, four three-article messages and two of every other type.
constexpr int kItems = 20;

const unsigned kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_wconv_attribute;

std::string Media(const std::string& n) {
  return "<media_uuid>m" + n + "</media_uuid><thumb_link> http://img.example/t/" + n +
         ".jpg </thumb_link><original_link>http://img.example/o/" + n +
         ".jpg</original_link><filesize>20480</filesize><title>标题 " + n +
         "</title><duration>15</duration>";
}

std::string ArticleFields(const std::string& a) {
  return "<media_uuid>a" + a + "</media_uuid><title>文章 " + a +
         " &amp; 更多</title><main_text>摘要</main_text><thumb_link>http://img.example/a/" + a +
         ".jpg</thumb_link><original_link>http://img.example/b/" + a +
         ".jpg</original_link><body_link>http://news.example/" + a + "</body_link>";
}

// The article number is appended to the message's own, so ids stay distinct within a message:
// message 3-5 with k 1 gives the id a3-5-1.
std::string Article(const std::string& n, int k) {
  return "<item>" + ArticleFields(n + "-" + std::to_string(k)) + "</item>";
}

std::string Message(int list, int item) {
  const std::string n = std::to_string(list) + "-" + std::to_string(item);
  static const int kTypes[] = {10, 20, 30, 40, 51, 52, 53, 10, 10, 52};
  // Item 15 has index 5 and becomes type 52, a message of three articles; item 6 becomes a card.
  const int type = kTypes[item % 10];
  std::string inner;
  // Every value in the table has a case; a new type without one would go out with an empty inner
  // part.
  switch (type) {
    case 10:
      // The entities stand for literal angle brackets and an ampersand, so the content itself
      // looks like a tag once it is decoded.
      inner = "<text>今天的消息 " + n + " &lt;b&gt; a &amp; b</text>";
      break;
    case 20:
      inner = "<pic>" + Media(n) + "</pic>";
      break;
    case 30:
      inner = "<video>" + Media(n) + "</video>";
      break;
    case 40:
      inner = "<audio>" + Media(n) + "</audio>";
      break;
    case 51:
      inner = "<article>" + Article(n, 0) + "</article>";
      break;
    case 52:
      inner = "<article>" + Article(n, 0) + Article(n, 1) + Article(n, 2) + "</article>";
      break;
    case 53:
      inner = "<card>" + ArticleFields(n) + "</card>";
      break;
  }
  // The hour has a fixed leading 0, so the item is cut to one digit: item 13 gives T03:30:00.
  return "<msg><create_time>2026-12-18T0" + std::to_string(item % 10) +
         ":30:00</create_time><activeStatus>1</activeStatus><pa_uuid>sip:12590News" +
         std::to_string(list % 7) + "@pa.example</pa_uuid><media_type>" + std::to_string(type) +
         "</media_type>" + inner + "</msg>";
}

const std::vector<std::string>& Lists() {
  // Built once, on the first call, which both benchmarks make before their timed loop; both then
  // read the very same texts.
  static const std::vector<std::string> lists = [] {
    std::vector<std::string> out;
    for (int l = 0; l < kLists; ++l) {
      std::string text =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><generalinfo>"
          "<msgname>getpremessage</msgname></generalinfo><msglist>";
      for (int i = 0; i < kItems; ++i)
        text += Message(l, i);
      out.push_back(text + "</msglist></body>");
    }
    return out;
  }();
  return lists;
}

void MarkupProject(benchmark::State& state) {
  const std::vector<std::string>& lists = Lists();
  for (auto _ : state) {
    size_t bytes = 0;
    for (const std::string& text : lists) {
      // New for every text, so growing and freeing the records belongs to the measured cost.
      std::vector<agorix::KelPublicMsgStruct> records;
      agorix::ParseMessageList(text.c_str(), records);
      // Lost records would mean less work and a time that looks too good, so any count but 20
      // fails the run.
      if (records.size() != kItems)
        state.SkipWithError("a list lost records");
      for (const agorix::KelPublicMsgStruct& record : records)
        bytes += record.body.GetLength();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kLists * kItems);
}

void MarkupBaseline(benchmark::State& state) {
  const std::vector<std::string>& lists = Lists();
  for (auto _ : state) {
    size_t children = 0;
    for (const std::string& text : lists) {
      pugi::xml_document document;
      // load_buffer parses a private copy and leaves the shared text untouched, so the next
      // iteration can parse it again.
      document.load_buffer(text.data(), text.size(), kParseOptions);
      for (pugi::xml_node m : document.child("body").child("msglist").children())
        children += !m.empty();
    }
    benchmark::DoNotOptimize(children);
  }
  state.SetItemsProcessed(state.iterations() * kLists * kItems);
}

}  // namespace

BENCHMARK(MarkupProject)->Name("PlatformMessageLists1000x20/project");
BENCHMARK(MarkupBaseline)->Name("PlatformMessageLists1000x20/baseline");
