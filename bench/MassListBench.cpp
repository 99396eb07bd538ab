// The mass lists: the panel's list view of 2 000 lists written as JSON (with each
// list's names joined, its last message cut and its time labelled) beside jsoncpp's
// styled writer writing the same values already made; and a server document of 2 000
// lists applied to the list store and the chat history beside jsoncpp reading the same
// document and the list value each item carries.
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bulkmsg/MassListStore.h"
#include "bulkmsg/MassListSync.h"
#include "bulkmsg/MassListView.h"
#include "data/KelHistoryData.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/control/HostControl.h"

namespace {

// Both sides of each pair build their input from these two counts, so their times compare
// directly.
constexpr int kLists = 2000;
constexpr int kMembers = 5;

std::string Number(int list, int member) {
  // Ten numbers are set aside for each list, so numbers stay distinct while member is below 10:
  // list 7, member 3 gives 73 and "13800000073". That is 11 characters plus the terminator, within
  // the 16 bytes.
  char buffer[16];
  snprintf(buffer, sizeof(buffer), "138%08d", list * 10 + member);
  return buffer;
}

std::vector<KelMassHistoryEntry> HistoryLists() {
  std::vector<KelMassHistoryEntry> lists(kLists);
  for (int i = 0; i < kLists; ++i) {
    KelMassHistoryEntry& e = lists[i];
    e.listId = kel::KelString::FromUTF8(("mass-list-" + std::to_string(i)).c_str());
    for (int m = 0; m < kMembers; ++m)
      e.members.push_back({"成员" + std::to_string(m), std::to_string(10000 + m), Number(i, m)});
    e.memberCount = kMembers;
    e.lastBody = "<Font color='#000000'>下午三点开会，请准时参加 " + std::to_string(i) + "</Font>";
    // The day stays within 1 to 28 and the hour within 0 to 23, so each entry has a valid time;
    // list 30 gets day 3, hour 6.
    e.lastTime = {2024, 3, 5, static_cast<uint16_t>(1 + i % 28), static_cast<uint16_t>(i % 24),
                  30,   5, 0};
  }
  return lists;
}

// Stands in for the text lookup that FormatListTimeAt calls with a label key. A key other than the
// today and yesterday ones gets the third text.
std::string Label(const std::string& key) {
  return key == kTodayLabelKey ? "今天" : key == kYesterdayLabelKey ? "昨天" : "前天";
}

void ListViewProject(benchmark::State& state) {
  // POSIX zone strings count westward, so CST-8 means eight hours ahead of UTC. tzset makes the C
  // library take up the change, and the baseline sets the same zone so that both format equal
  // times.
  setenv("TZ", "CST-8", 1);
  tzset();
  const std::vector<KelMassHistoryEntry> lists = HistoryLists();
  // This is 01:00 on 15 March 2024 in the zone set above. The lists' days, 1 to 28 March, fall on
  // both sides of it, and a fixed moment keeps the labels the same from run to run.
  const CMicroTime now = CMicroTime::FromUnixSeconds(1710432000 + 3600);
  for (auto _ : state) {
    std::string json =
        BuildListViewJson(lists, [now](int64_t t) { return FormatListTimeAt(t, now, Label); });
    benchmark::DoNotOptimize(json);
  }
}

// The same values, made beforehand, written by jsoncpp's styled writer.
void ListViewBaseline(benchmark::State& state) {
  setenv("TZ", "CST-8", 1);
  tzset();
  const std::vector<KelMassHistoryEntry> lists = HistoryLists();
  const CMicroTime now = CMicroTime::FromUnixSeconds(1710432000 + 3600);
  // Holds each value in its finished form, so the timed loop below only builds the jsoncpp tree
  // and writes it.
  struct Row {
    std::string id, name, last, time, sort;
    int count;
  };
  std::vector<Row> rows;
  for (const KelMassHistoryEntry& e : lists) {
    // JoinNames works on MassMember, so the history entry's members are converted first, with the
    // fourth field left empty.
    std::vector<MassMember> members;
    for (const auto& m : e.members)
      members.push_back({m.name, m.userId, m.number, ""});
    // The same seconds value gives both the shown label and the sort text.
    const int64_t t = HistoryTimeToSeconds(e.lastTime);
    rows.push_back({e.listId.ToUTF8(), JoinNames(members).ToUTF8(), ShownLastMessage(e.lastBody),
                    FormatListTimeAt(t, now, Label), std::to_string(t), e.memberCount});
  }
  for (auto _ : state) {
    // The tree is rebuilt and freed in every round, so its allocations count towards the baseline
    // as well as the writing.
    Json::Value array(Json::arrayValue);
    for (const Row& r : rows) {
      Json::Value item(Json::objectValue);
      item["mass_id"] = r.id;
      item["mass_name"] = r.name;
      item["receivers_count"] = r.count;
      item["last_msg"] = r.last;
      item["last_msg_time"] = r.time;
      item["last_msg_status"] = "success";
      item["time_sort"] = r.sort;
      item["mass_portrait"] = "";
      array.append(std::move(item));
    }
    Json::StyledWriter writer;
    std::string json = writer.write(array);
    benchmark::DoNotOptimize(json);
  }
}

std::string ServerDocument() {
  Json::StreamWriterBuilder compact;
  compact["indentation"] = "";
  compact["emitUTF8"] = true;
  Json::Value items(Json::arrayValue);
  for (int i = 0; i < kLists; ++i) {
    Json::Value value(Json::objectValue);
    value["lastMsgTime"] = Json::Int64(1700000000000LL + i);
    value["massName"] = "名单" + std::to_string(i);
    Json::Value members(Json::arrayValue);
    for (int m = 0; m < kMembers; ++m) {
      Json::Value member(Json::objectValue);
      member["name"] = "成员" + std::to_string(m);
      // Odd members carry a user id before the number and even ones only the number. In list 0,
      // member 1 becomes "uid:10001;tel=+8613800000001" and member 0 "tel:+8613800000000".
      member["uri"] = m % 2 ? "uid:" + std::to_string(10000 + m) + ";tel=+86" + Number(i, m)
                            : "tel:+86" + Number(i, m);
      members.append(member);
    }
    value["members"] = members;
    Json::Value item(Json::objectValue);
    item["id"] = "mass-list-" + std::to_string(i);
    // The value goes in as a string holding JSON text, not as a nested object. A reader therefore
    // has to parse twice: the document first, then each item's text.
    item["value"] = Json::writeString(compact, value);
    items.append(item);
  }
  Json::Value document(Json::objectValue);
  document["listItems"] = items;
  return Json::writeString(compact, document);
}

// Looks the history up afresh on each call and answers null when there is no registry or the entry
// is of another type. ApplyProject passes the function itself, so the lookup happens when the
// apply step calls it.
IKelHistoryData* History() {
  IKelDataRegistry* data = kel::globalFrameworkV2()->GetFrameworkV1()->GetDataRegistry();
  return data ? dynamic_cast<IKelHistoryData*>(data->GetData(106)) : nullptr;
}

void ApplyProject(benchmark::State& state) {
  // mkdtemp overwrites the X characters in place, so this must be a writable array. Afterwards it
  // holds the real folder name, used for the data root and for the removal at the end.
  char pattern[] = "/tmp/kel-masslist-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = pattern;
  std::string error;
  if (!kelhost::StartHost(options, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string document = ServerDocument();
  // The store and the uuid counter outlive the rounds. From the second round on, the items meet a
  // store that was already given them, while new uuids keep counting up and never repeat within a
  // run.
  MassListStore store;
  int uuid = 0;
  for (auto _ : state) {
    std::vector<MassListItem> items;
    // The parse fills items and returns a result; both apply steps need the two together, so the
    // parse has to come first.
    const MassListParse parsed = ParseListDocument(document, items);
    std::map<std::string, bool> changes;
    ApplyListItemsToStore(store, parsed, items, changes);
    ApplyListItemsToHistory(parsed, items, History, [&uuid] { return std::to_string(++uuid); });
    benchmark::DoNotOptimize(changes);
    // Clearing the history is housekeeping between rounds, so the clock stops for it.
    state.PauseTiming();
    kelhost::ClearMassHistory();  // each round starts from an empty history
    state.ResumeTiming();
  }
  // The host keeps its data under this folder, so it stops before the folder is removed. The
  // error_code overload reports a failed removal without throwing.
  kelhost::StopHost();
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}

// jsoncpp reads the document and the list value of every item.
void ApplyBaseline(benchmark::State& state) {
  const std::string document = ServerDocument();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value root;
    std::string errors;
    reader->parse(document.data(), document.data() + document.size(), &root, &errors);
    // Summing the member counts gives the loop a result that depends on every inner parse, so none
    // can be dropped as unused.
    size_t members = 0;
    for (const Json::Value& item : root["listItems"]) {
      // The copy must stay alive through the parse, which reads straight from its character range.
      const std::string text = item["value"].asString();
      Json::Value value;
      reader->parse(text.data(), text.data() + text.size(), &value, &errors);
      members += value["members"].size();
    }
    benchmark::DoNotOptimize(members);
  }
}

}  // namespace

BENCHMARK(ListViewProject)->Name("MassListView/project")->Unit(benchmark::kMillisecond);
BENCHMARK(ListViewBaseline)->Name("MassListView/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyProject)->Name("MassListApply/project")->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyBaseline)->Name("MassListApply/baseline")->Unit(benchmark::kMillisecond);
