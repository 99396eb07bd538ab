// The panel's list view: the JSON text of the mass lists the history holds, their time
// labels, and filling the list store from the history's answer.
//
// Free of shared state except what it is handed (the store locks itself). Local time
// follows the process's time zone (TZ). Safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MassListStore.h"
#include "data/KelHistoryData.h"
#include "toolkit/MicroTime.h"

// Keys of the localised day labels.
constexpr const char* kTodayLabelKey = "IDS_CHAT_MSGTIME_TODAY";
constexpr const char* kYesterdayLabelKey = "IDS_CHAT_MSGTIME_YESTERDAY";
constexpr const char* kBeforeYesterdayLabelKey = "IDS_CHAT_MSGTIME_BEFORE_YESTERDAY";

// Localised text of a label key (UTF-8; empty when there is none).
using LabelLookup = std::function<std::string(const std::string& key)>;

// Seconds since 1970 of a history time taken as local standard time; -1 when the fields
// form no time.
int64_t HistoryTimeToSeconds(const KelHistoryTime& time);

// The label of a message time t (seconds since 1970) seen at `now`, by local calendar
// day: "<today> hh:mm:ss" from today's midnight on (the future included),
// "<yesterday> hh:mm:ss" on the day before, "<before yesterday> hh:mm:ss" on the day
// before that, else "MM-DD hh:mm" in the current year and "YYYY-MM-DD hh:mm:ss" in another.
std::string FormatListTimeAt(int64_t seconds, CMicroTime now, const LabelLookup& labels);

// The shown text of a last message: the part between the first "'>" and the first
// "</Font>" after it when both are there, else the body whole.
std::string ShownLastMessage(const std::string& body);

// The list view of the history's lists, in their order, written with jsoncpp's styled
// writer (an empty list gives "[]\n"). `formatTime` labels each list's time.
std::string BuildListViewJson(const std::vector<KelMassHistoryEntry>& lists,
                              const std::function<std::string(int64_t)>& formatTime);

// Inserts every list the store does not hold yet (origin 2, members without repeated
// numbers, last time in milliseconds); lists already held stay as they are.
void FillStoreFromHistoryLists(MassListStore& store, const std::vector<KelMassHistoryEntry>& lists);
