// The host's "Metricbox" publishers: the UI publisher forwards to the recorder that
// TakeMetricboxEvents reads, and a statistics plug-in registered under the name takes
// both over.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/KelFrameworkV2.h"
#include "platform/testkit/HostFixture.h"
#include "stats/public/IMetricboxBiz.h"
#include "stats/public/IMetricboxUI.h"

namespace {

using Events = std::vector<kelhost::MetricboxEvent>;

// Flattens the list to one line per event, so a single string comparison checks count, order and
// content, and a failure prints both lists readably. Codes come out in decimal: 0x0F010013 appears
// as 251723795.
std::string Describe(const Events& events) {
  std::string text;
  for (const kelhost::MetricboxEvent& e : events)
    text += e.operation + " " + std::to_string(e.code) + " " + e.text + "\n";
  return text;
}

class Metricbox : public kelhost::HostFixture {
 protected:
  // The cast gives null both when nothing is registered under the name and when the publisher has
  // another type. The lookup runs afresh on each call, so it follows a later registration.
  IMetricboxBiz* Biz() {
    return dynamic_cast<IMetricboxBiz*>(kel::globalFrameworkV2()->GetBizPublisher("Metricbox"));
  }
  IMetricboxUI* Ui() {
    return dynamic_cast<IMetricboxUI*>(kel::globalFrameworkV2()->GetUIPublisher("Metricbox"));
  }
};

TEST_F(Metricbox, EventsThroughTheUiPublisherReachTheRecorder) {
  IMetricboxUI* ui = Ui();
  ASSERT_NE(ui, nullptr);
  ASSERT_NE(Biz(), nullptr);
  ui->RecordEvent(0x0F010013, nullptr);
  ui->RecordEvent(0x0A010004, L"\"公众号ID\":\"pa-1\"");
  ui->RecordEvent(0x0F010011, L"key", L"value");
  // The three-number form is expected below as one packed code: 15 is 0x0F in the top byte, 1 is
  // the byte after it, and 19 is 0x13 at the low end, giving 0x0F010013.
  ui->RecordEvent(15, 1, 19, L"\"n\":2");
  ui->UploadEvent(0x0F01000B, L"\"x\":1");
  ui->SetNetworkAddress("10.0.0.1");
  ui->Login("", "7");  // ignored: no account
  ui->Login("alice", "7");
  Biz()->RecordEvent(0x02000001, nullptr);  // the biz one records into the same list

  const Events expected = {
      {"RecordEvent", 0x0F010013, ""},
      {"RecordEvent", 0x0A010004, "\"公众号ID\":\"pa-1\""},
      {"RecordEvent", 0x0F010011, "\"key\":\"value\""},
      {"RecordEvent", 0x0F010013, "\"n\":2"},
      {"UploadEvent", 0x0F01000B, "\"x\":1"},
      {"SetNetworkAddress", 0, "10.0.0.1"},
      {"Login", 0, "alice 7"},
      {"RecordEvent", 0x02000001, ""},
  };
  // Taking the events also empties the recorder, so this one call has to fetch the whole list.
  // Both publishers' events must come back in call order.
  EXPECT_EQ(Describe(kelhost::TakeMetricboxEvents()), Describe(expected));
  EXPECT_TRUE(kelhost::TakeMetricboxEvents().empty()) << "taken events are gone";
}

// A statistics plug-in's pair, counting what reaches it.
class PluginBiz : public IMetricboxBiz {
 public:
  void RecordEvent(int, const wchar_t*, const wchar_t*) override { ++calls; }
  void RecordEvent(int, const wchar_t*) override { ++calls; }
  void RecordEvent(int, int, int, const wchar_t*) override { ++calls; }
  void SetNetworkAddress(const char*) override { ++calls; }
  void Login(const char*, const char*) override { ++calls; }
  void Flush() override { ++calls; }
  int calls = 0;
};

class PluginUi : public IMetricboxUI {
 public:
  void RecordEvent(int, const wchar_t*, const wchar_t*) override { ++calls; }
  void RecordEvent(int, const wchar_t*) override { ++calls; }
  void RecordEvent(int, int, int, const wchar_t*) override { ++calls; }
  void UploadEvent(int, const wchar_t*) override { ++calls; }
  void SetNetworkAddress(const char*) override { ++calls; }
  void Login(const char*, const char*) override { ++calls; }
  int calls = 0;
};

TEST_F(Metricbox, AStatisticsPluginRegisteredLaterTakesBothPublishersOver) {
  // The registry hands back these very addresses, and both objects live on the stack, so they must
  // be unregistered before the test returns.
  PluginBiz biz;
  PluginUi ui;
  kelhost::RegisterPublisher("Metricbox", &biz, &ui);
  ASSERT_EQ(Biz(), &biz);
  ASSERT_EQ(Ui(), &ui);
  Ui()->RecordEvent(0x0F010013, nullptr);
  Biz()->RecordEvent(0x0F010013, nullptr);
  // One call went to each object, so a count of exactly 1 shows that neither call was also passed
  // to the other.
  EXPECT_EQ(ui.calls, 1);
  EXPECT_EQ(biz.calls, 1);
  EXPECT_TRUE(kelhost::TakeMetricboxEvents().empty()) << "the host's recorder is out of the way";
  kelhost::UnregisterPublisher("Metricbox");
  // Unregistering leaves the name empty; the host's own publishers do not come back.
  EXPECT_EQ(Ui(), nullptr);
  EXPECT_EQ(Biz(), nullptr);
}

}  // namespace
