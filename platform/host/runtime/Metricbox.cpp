/*
 * Turns calls on the statistics publishers into MetricboxEvent records (method name, code, text)
 * and appends them to one list under a lock. The UI forwarder keeps nothing itself: its calls run
 * the recorder's methods, so events from both publishers land in a single sequence in order of
 * arrival. Take hands that list to the caller and leaves an empty one behind.
 */
#include "platform/host/runtime/Metricbox.h"

#include <utility>

#include "basekit/KelString.h"

// The interfaces' type information lives here, in the host's shared library, so
// that every library casting a "Metricbox" publisher sees one type.
IMetricboxBiz::~IMetricboxBiz() = default;
IMetricboxUI::~IMetricboxUI() = default;

namespace kelhost {
namespace {

std::string Utf8(const wchar_t* text) {
  return text ? kel::KelString(text).ToUTF8() : std::string();
}

// Packs module into bits 24-31, page into 16-23 and action into 0-15; higher bits of an argument
// are cut off. Module 1, page 2, action 3 give 0x01020003. Shifting as unsigned keeps a module of
// 128 or more from overflowing a signed int.
int PackCode(int module, int page, int action) {
  return static_cast<int>((static_cast<unsigned>(module & 0xff) << 24) |
                          (static_cast<unsigned>(page & 0xff) << 16) |
                          static_cast<unsigned>(action & 0xffff));
}

}  // namespace

void MetricboxRecorder::Add(MetricboxEvent event) {
  std::lock_guard<std::mutex> guard(lock_);
  events_.push_back(std::move(event));
}

// A null key or value is recorded as empty text, so key a with a null value yields "a":"".
void MetricboxRecorder::RecordEvent(int code, const wchar_t* key, const wchar_t* value) {
  Add({"RecordEvent", code, "\"" + Utf8(key) + "\":\"" + Utf8(value) + "\""});
}

void MetricboxRecorder::RecordEvent(int code, const wchar_t* params) {
  Add({"RecordEvent", code, Utf8(params)});
}

void MetricboxRecorder::RecordEvent(int module, int page, int action, const wchar_t* params) {
  Add({"RecordEvent", PackCode(module, page, action), Utf8(params)});
}

void MetricboxRecorder::SetNetworkAddress(const char* address) {
  Add({"SetNetworkAddress", 0, address ? address : ""});
}

// Records nothing unless both strings are present and non-empty.
void MetricboxRecorder::Login(const char* account, const char* userId) {
  if (!account || !*account || !userId || !*userId)
    return;
  Add({"Login", 0, std::string(account) + " " + userId});
}

void MetricboxRecorder::Flush() {
  Add({"Flush", 0, std::string()});
}

void MetricboxRecorder::UploadEvent(int code, const wchar_t* params) {
  Add({"UploadEvent", code, Utf8(params)});
}

std::vector<MetricboxEvent> MetricboxRecorder::Take() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<MetricboxEvent> taken;
  // Swapping under the lock puts an event added meanwhile into this batch or the next, not both.
  taken.swap(events_);
  return taken;
}

void MetricboxUIForwarder::RecordEvent(int code, const wchar_t* key, const wchar_t* value) {
  recorder_.RecordEvent(code, key, value);
}

void MetricboxUIForwarder::RecordEvent(int code, const wchar_t* params) {
  recorder_.RecordEvent(code, params);
}

void MetricboxUIForwarder::RecordEvent(int module, int page, int action, const wchar_t* params) {
  recorder_.RecordEvent(module, page, action, params);
}

void MetricboxUIForwarder::UploadEvent(int code, const wchar_t* params) {
  recorder_.UploadEvent(code, params);
}

void MetricboxUIForwarder::SetNetworkAddress(const char* address) {
  recorder_.SetNetworkAddress(address);
}

void MetricboxUIForwarder::Login(const char* account, const char* userId) {
  recorder_.Login(account, userId);
}

}  // namespace kelhost
