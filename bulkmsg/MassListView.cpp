/*
 * Turns mass lists from the chat history into two results: the styled JSON text for the panel, and
 * entries for the list store. Both paths first pass an entry's calendar time through
 * HistoryTimeToSeconds, then build member records and join their names. The JSON path hands the
 * seconds to a caller-supplied formatter, a role FormatListTimeAt can fill once given a clock
 * value and label lookup. Nothing is kept between calls, but results depend on the process's time
 * zone.
 */
#include "MassListView.h"

#include <json/json.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Keeps seconds where their microsecond form since 1601 cannot overflow.
constexpr int64_t kSecondsLimit = 9000000000000LL;

// The local midnight that starts the day before the one `midnight` starts.
CMicroTime DayBefore(CMicroTime midnight) {
  // One microsecond before midnight lies in the previous day whatever its length; subtracting 24
  // hours could miss a day when the clocks change. From 10 March 00:00 this reaches 9 March
  // 23:59:59.999999, then 9 March 00:00.
  return (midnight - CMicroTime(1)).LocalMidnight();
}

}  // namespace

int64_t HistoryTimeToSeconds(const KelHistoryTime& time) {
  std::tm fields{};
  fields.tm_year = time.year - 1900;
  fields.tm_mon = time.month - 1;
  fields.tm_mday = time.day;
  fields.tm_hour = time.hour;
  fields.tm_min = time.minute;
  fields.tm_sec = time.second;
  fields.tm_yday = 0;
  // Zero makes mktime read the fields as standard time; a negative value would let it decide
  // whether summer time applies.
  fields.tm_isdst = 0;
  const std::time_t t = std::mktime(&fields);
  return static_cast<int64_t>(t);
}

std::string FormatListTimeAt(int64_t seconds, CMicroTime now, const LabelLookup& labels) {
  // Clamped before FromUnixSeconds: 9e12 seconds are 9e18 microseconds, and with the offset from
  // 1601 still below the 64-bit limit of about 9.22e18.
  seconds = std::max(-kSecondsLimit, std::min(kSecondsLimit, seconds));
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm m{};
  if (!localtime_r(&t, &m))
    return std::string();
  // Calendar days, so a day of 23 or 25 hours counts as one.
  const CMicroTime today = now.LocalMidnight();
  const CMicroTime yesterday = DayBefore(today);
  const CMicroTime dayBefore = DayBefore(yesterday);
  const CMicroTime at = CMicroTime::FromUnixSeconds(seconds);
  const char* key = nullptr;
  if (!(at < today))
    key = kTodayLabelKey;
  else if (!(at < yesterday))
    key = kYesterdayLabelKey;
  else if (!(at < dayBefore))
    key = kBeforeYesterdayLabelKey;
  char buffer[128];
  if (key) {
    const std::string label = labels ? labels(key) : std::string();
    std::snprintf(buffer, sizeof(buffer), " %02d:%02d:%02d", m.tm_hour, m.tm_min, m.tm_sec);
    return label + buffer;
  }
  if (now.ExplodeLocal().year == m.tm_year + 1900) {
    std::snprintf(buffer, sizeof(buffer), "%02d-%02d %02d:%02d", m.tm_mon + 1, m.tm_mday, m.tm_hour,
                  m.tm_min);
  } else {
    std::snprintf(buffer, sizeof(buffer), "%04d-%02d-%02d %02d:%02d:%02d", m.tm_year + 1900,
                  m.tm_mon + 1, m.tm_mday, m.tm_hour, m.tm_min, m.tm_sec);
  }
  return buffer;
}

std::string ShownLastMessage(const std::string& body) {
  // In "<Font color='red'>Hi</Font>" the marks are found at 16 and 20, so the text starts at 18
  // and is 20 - 16 - 2 = 2 characters long. The test against open + 2 keeps that unsigned length
  // from wrapping.
  const size_t open = body.find("'>");
  const size_t close = body.find("</Font>");
  if (open == std::string::npos || close == std::string::npos || close < open + 2)
    return body;
  return body.substr(open + 2, close - open - 2);
}

std::string BuildListViewJson(const std::vector<KelMassHistoryEntry>& lists,
                              const std::function<std::string(int64_t)>& formatTime) {
  Json::Value array(Json::arrayValue);
  for (const KelMassHistoryEntry& entry : lists) {
    std::vector<MassMember> members;
    members.reserve(entry.members.size());
    for (const KelMassHistoryMember& m : entry.members)
      members.push_back({m.name, m.userId, m.number, ""});
    const int64_t t = HistoryTimeToSeconds(entry.lastTime);
    Json::Value item(Json::objectValue);
    item["mass_id"] = entry.listId.ToUTF8();
    item["mass_name"] = JoinNames(members).ToUTF8();
    item["receivers_count"] = entry.memberCount;
    item["last_msg"] = ShownLastMessage(entry.lastBody);
    item["last_msg_time"] = formatTime(t);
    item["last_msg_status"] = "success";
    // The plain seconds as text, since the label in last_msg_time does not sort by time.
    item["time_sort"] = std::to_string(t);
    item["mass_portrait"] = "";
    array.append(std::move(item));
  }
  Json::StyledWriter writer;
  return writer.write(array);
}

void FillStoreFromHistoryLists(MassListStore& store,
                               const std::vector<KelMassHistoryEntry>& lists) {
  for (const KelMassHistoryEntry& entry : lists) {
    const std::string id = entry.listId.ToUTF8();
    if (store.Contains(id.c_str()))
      continue;
    MassInfo info;
    info.id = entry.listId;
    info.origin = 2;
    // The store counts milliseconds, so 1700000000 seconds become 1700000000000.
    info.lastTime = HistoryTimeToSeconds(entry.lastTime) * 1000;
    for (const KelMassHistoryMember& m : entry.members) {
      if (!info.HasMemberWithNumber(m.number.c_str()))
        info.members.push_back({m.name, m.userId, m.number, ""});
    }
    // The name is joined from all members, repeats included, as in BuildListViewJson, so both show
    // the same name although info.members drops repeated numbers.
    std::vector<MassMember> all;
    all.reserve(entry.members.size());
    for (const KelMassHistoryMember& m : entry.members)
      all.push_back({m.name, m.userId, m.number, ""});
    info.name = JoinNames(all);
    store.Insert(info);
  }
}
