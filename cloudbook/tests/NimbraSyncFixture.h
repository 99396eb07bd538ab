// The host with the address-book service on loopback, a recording toast plug-in under
// "Scalora" and a watcher of the sync button, for the synchronisation tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/tests/NimbraUiCalls.h"
#include "mainwindow/scalora/public/IScaloraBiz.h"
#include "messaging/content/public/IRcsAddressBookNotifyData.h"
#include "platform/host/control/HostControl.h"
#include "platform/servers/addrbook/AddressBookServer.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/HostMessages.h"

// A finish record whose texts may be null (the host's records never answer null; the
// biz still guards against it).
class TestFinishNotice : public rcs::msg::IRcsToCloudFinishNotifyData {
 public:
  // The defaults make a notice that all three kinds accept, since "200" is a success status for
  // each of them, and the zero counts add no count line to the toast. The fields are plain
  // pointers to the tests' string literals: nothing is copied or freed, and a copied notice shares
  // its texts.
  const char* status = "200";
  const char* download = "0";
  const char* fail = "0";
  const char* success = "0";
  const char* added = "0";
  const char* merged = "0";

  // The setters drop their argument because tests write the fields directly, including null, which
  // a record that stored a string could not answer.
  void SetStatusCode(const char*) override {}
  const char* GetStatusCode() override { return status; }
  void SetDownloadCount(const char*) override {}
  const char* GetDownloadCount() override { return download; }
  void SetFailCount(const char*) override {}
  const char* GetFailCount() override { return fail; }
  void SetSuccessCount(const char*) override {}
  const char* GetSuccessCount() override { return success; }
  void SetAddedCount(const char*) override {}
  const char* GetAddedCount() override { return added; }
  void SetMergedCount(const char*) override {}
  const char* GetMergedCount() override { return merged; }
};

// The toast plug-in's biz publisher, recording each toast asked for.
class RecordingScalora : public IScaloraBiz {
 public:
  struct Toast {
    std::wstring layout;
    // These defaults differ from what the toast test expects (order 0, flags 0, second key 0), so
    // a call with null window data cannot pass for a filled one.
    int32_t order = -1, duration = -1, key1 = -1, key2 = -1;
    uint32_t flags = 1;
    bool keyTextsNull = false;
    std::wstring content;
    Scalora::IBizCalllback* callback = nullptr;
  };

  void CreateWindowProp(Scalora::IWindowProp** out) override {
    // The bag belongs to the caller from here on and is freed by its Release. With refuseProps set
    // the caller gets null and has to give up its toast.
    if (out)
      *out = refuseProps ? nullptr : new Bag();
  }
  void ShowWindow(const Scalora::WindowData* data,
                  Scalora::IWindowProp* properties,
                  Scalora::IBizCalllback* callback) override {
    Toast toast;
    toast.layout = data && data->name ? data->name : L"";
    if (data) {
      toast.order = data->order;
      toast.flags = data->flags;
      toast.duration = data->duration;
      toast.key1 = data->key1;
      toast.key2 = data->key2;
      toast.keyTextsNull = !data->keyText1 && !data->keyText2;
    }
    // GetString points into the bag's own string, which dies with the bag, so the text is copied
    // into the record before this call returns.
    const wchar_t* content = properties ? properties->GetString(L"content") : nullptr;
    toast.content = content ? content : L"";
    toast.callback = callback;
    std::lock_guard<std::mutex> guard(lock_);
    toasts_.push_back(toast);
  }
  std::vector<Toast> Take() {
    // Toasts arrive on a host queue while the test thread takes them, hence the lock. The swap
    // empties the record, so a second Take returns just what came after the first.
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Toast> out;
    out.swap(toasts_);
    return out;
  }
  bool refuseProps = false;

 private:
  class Bag : public Scalora::IWindowProp {
   public:
    void AddRef() override {}
    // No references are counted: the first Release destroys the bag, whatever AddRef was told. A
    // holder must release it once and not touch it, or a text read from it, afterwards.
    void Release() override { delete this; }
    void SetInt(const wchar_t*, int32_t) override {}
    void SetString(const wchar_t* key, const wchar_t* value) override {
      // The content text is the one value kept; anything else set on the bag is dropped and reads
      // back as absent.
      if (key && value && std::wstring(key) == L"content")
        content_ = value;
    }
    void SetStringA(const wchar_t*, const char*) override {}
    int32_t GetType(const wchar_t*) override { return Scalora::kPropNone; }
    const char* GetStringA(const wchar_t*) override { return nullptr; }
    const wchar_t* GetString(const wchar_t* key) override {
      return key && std::wstring(key) == L"content" ? content_.c_str() : nullptr;
    }
    bool GetInt(const wchar_t*, int32_t*) override { return false; }
    void SetPortrait(const char*, const char*, int32_t) override {}
    bool Equals(Scalora::IWindowProp*, const wchar_t*) override { return false; }

   private:
    ~Bag() override = default;
    std::wstring content_;
  };

  std::mutex lock_;
  std::vector<Toast> toasts_;
};

// One change of the sync button or its label, as the UI thread saw it.
struct SyncEvent {
  bool enabled = false;
  std::wstring label;
  // Tells an empty label, which the tests for refused answers expect, from a change that brought
  // no label at all.
  bool hasLabel = false;
};

class NimbraSyncFixture : public kelhost::HostFixture {
 protected:
  std::string Settings() override {
    // The resource texts here are the ones the tests compare labels and toasts with, so a change
    // has to be made in both places.
    return R"({"owner": {"userId": "10001", "uri": "uid:10001;tel=+8613800000001"},
               "numberRanges": {"first": {"13800000000": "13899999999"}},
               "resources": {"IDS_ADDRESS_BOOK_LABEL_LISTISNULL": "通讯录为空",
                             "IDS_ADDRESS_BOOK_LABEL_NETERROR": "网络错误",
                             "IDS_POP_INFO_ADDRBOOK_SUCCESS": "同步成功"}})";
  }

  void SetUp() override {
    kelhost::HostFixture::SetUp();
    ASSERT_TRUE(server_.IsListening());
    ASSERT_TRUE(kelhost::SetServerSetting("addressBookServer", server_.BaseUrl()));
    kelhost::RegisterPublisher("Scalora", &scalora_, nullptr);
    // The watcher is installed on the UI queue and writes to this fixture's members, so it must be
    // removed before the fixture goes away.
    kelhost::RunOnQueue(1, [this] {
      WatchNimbraSync([this](bool enabled, const std::wstring& label, bool hasLabel) {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back({enabled, label, hasLabel});
      });
    });
    // Clearing comes after the server address is set, so that an address cached by an earlier test
    // is not used. Reset then drops the events and messages that the clearing itself caused.
    Biz()->ClearAccountState();
    kelhost::WaitIdle();
    Reset();
  }

  void TearDown() override {
    // Work still running may report to the watcher, so the queues are drained before it is
    // removed. The plug-in is withdrawn before the base class takes the host down, because the
    // publisher is a member of this fixture.
    kelhost::WaitIdle();
    kelhost::RunOnQueue(1, [] { WatchNimbraSync(nullptr); });
    Biz()->ClearAccountState();
    kelhost::WaitIdle();
    kelhost::UnregisterPublisher("Scalora");
    kelhost::HostFixture::TearDown();
  }

  static CNimbracardsBiz* Biz() { return CNimbracardsBiz::Instance(); }

  // Forgets what was seen so far.
  void Reset() {
    // Waiting first lets late events arrive and be dropped here, where they would otherwise show
    // up in the next check.
    kelhost::WaitIdle();
    Events();
    scalora_.Take();
    kelhost::TakeHostMessages();
    requestsSeen_ = server_.Requests().size();
  }

  std::vector<SyncEvent> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<SyncEvent> out;
    out.swap(events_);
    return out;
  }

  // The paths (after the user's prefix) requested since the last call or Reset.
  std::vector<std::string> NewRequests() {
    const auto all = server_.Requests();
    std::vector<std::string> paths;
    // The server keeps its full request log, and requestsSeen_ is the index of the first entry not
    // yet reported. With 3 seen and 5 logged, entries 3 and 4 are returned and the mark moves to
    // 5.
    for (size_t i = requestsSeen_; i < all.size(); ++i)
      paths.push_back(all[i].path.substr(server_.Prefix().size()));
    requestsSeen_ = all.size();
    return paths;
  }

  // Runs `fn` on the worker, as the plug-in's requests and notices run, and waits
  // until what it caused was handled.
  static void OnWorker(const std::function<void()>& fn) {
    kelhost::RunOnQueue(2, fn);
    kelhost::WaitIdle();
  }

  static bool EnabledAtEnd(const std::vector<SyncEvent>& events) {
    // An empty list gives false, so a synchronisation that never touched the button does not count
    // as having enabled it.
    return !events.empty() && events.back().enabled;
  }

  kelstub::AddressBookServer server_{"10001"};
  RecordingScalora scalora_;
  std::mutex lock_;
  std::vector<SyncEvent> events_;
  size_t requestsSeen_ = 0;
};
