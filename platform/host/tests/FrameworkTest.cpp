// The framework objects, data, settings and logger of the host stand-in.
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "basekit/DevTools.h"
#include "basekit/KelString.h"
#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "framework/KelHostMessages.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/HostMessages.h"
#include "platform/win32/control/Win32Control.h"
#include "publishers/IKelLogonBiz.h"
#include "toolkit/UserPath.h"
#include "win32/WinText.h"

namespace {

class Framework : public kelhost::HostFixture {
 protected:
  // The tests below read these values back, so a change here needs the same change in their
  // expectations.
  std::string Settings() override {
    return R"({
      "logonHeader": "X-Kel-Logon: secret-value",
      "config": { "server": { "MessagingHost": "127.0.0.1:1" }, "proxy": { "switch": 1, "host": "p" } },
      "owner": { "uri": "uid:7;tel=+8613900000007", "userId": "7", "displayName": "张三" },
      "runtime": { "logonState": 4, "connectionType": "1" },
      "resources": { "greeting": "你好" }
    })";
  }
  IKelFramework* v1() { return kel::globalFrameworkV2()->GetFrameworkV1(); }
};

TEST_F(Framework, DataObjectsAnswerTheSettings) {
  IKelDataRegistry* data = v1()->GetDataRegistry();
  auto* config = dynamic_cast<IKelConfigData*>(data->GetData(101));
  auto* owner = dynamic_cast<IKelOwnerInfoFriendListData*>(data->GetData(102));
  auto* runtime = dynamic_cast<IKelRuntmData*>(data->GetData(105));
  // dynamic_cast gives null for a missing object as well as for one of another type; all three are
  // followed below, so the test has to end here if one is null.
  ASSERT_TRUE(config && owner && runtime);
  EXPECT_STREQ(config->GetServerConfig()->GetValue("MessagingHost"), "127.0.0.1:1");
  // A missing configuration key answers null, whereas a missing resource text answers an empty
  // string (last line of this test). Callers of GetValue have to check before they use the result.
  EXPECT_EQ(config->GetServerConfig()->GetValue("Missing"), nullptr);
  EXPECT_EQ(config->GetProxyConfig()->GetProxySwitch(), 1);
  EXPECT_STREQ(owner->GetOwnerInfo()->GetDisplayName(), "张三");
  EXPECT_STREQ(owner->GetOwnerInfo()->GetUri(), "uid:7;tel=+8613900000007");
  EXPECT_EQ(runtime->GetRuntimeInfo()->GetLogonState(), 4);
  EXPECT_STREQ(runtime->GetRuntimeInfo()->GetConnectionType(), "1");
  EXPECT_EQ(data->GetData(104), nullptr) << "an id the host offers no data for";
  EXPECT_STREQ(v1()->GetResourceString("greeting"), "你好");
  EXPECT_STREQ(v1()->GetResourceString("unknown", -1), "");
}

TEST_F(Framework, LookupsGiveUpQuietlyWhenSwitchedAbsent) {
  // Seen present first, so that the null below can only come from the switch.
  EXPECT_NE(v1()->GetServiceRegistry()->GetService(2), nullptr);
  kelhost::SetServiceAbsent(2, true);
  EXPECT_EQ(v1()->GetServiceRegistry()->GetService(2), nullptr);
  kelhost::SetFrameworkV1Absent(true);
  EXPECT_EQ(kel::globalFrameworkV2()->GetFrameworkV1(), nullptr);
  // Has to be put back before the last lines, which follow the pointer v1() returns.
  kelhost::SetFrameworkV1Absent(false);
  EXPECT_EQ(kel::globalFrameworkV2()->GetBizPublisher("NoSuchPublisher"), nullptr);
  EXPECT_EQ(kel::globalFrameworkV2()->GetBizPublisher(nullptr), nullptr);
  EXPECT_EQ(v1()->IsExiting(), 0);
  kelhost::SetExiting(true);
  EXPECT_NE(v1()->IsExiting(), 0);
}

TEST_F(Framework, DeveloperToolsStayOffUntilTheHostAllowsThem) {
  EXPECT_FALSE(kel::IsEnableShowDevTools());
  kelhost::SetShowDevTools(true);
  EXPECT_TRUE(kel::IsEnableShowDevTools());
  kelhost::SetShowDevTools(false);
  EXPECT_FALSE(kel::IsEnableShowDevTools());
}

TEST_F(Framework, LogonPublisherHandsOutTheConfiguredLine) {
  auto* logon = dynamic_cast<IKelLogonBiz*>(kel::globalFrameworkV2()->GetBizPublisher("logonV2"));
  ASSERT_NE(logon, nullptr);
  // GetLogonHeader is given no size, so the buffer has to hold the 512 bytes it may fill.
  char buffer[512] = {};
  EXPECT_TRUE(logon->GetLogonHeader(buffer));
  EXPECT_STREQ(buffer, "X-Kel-Logon: secret-value");
  kelhost::SetLogonHeader("");
  char empty[512] = {};
  // An empty line counts as no line: the answer is false and the buffer still holds an empty
  // string.
  EXPECT_FALSE(logon->GetLogonHeader(empty));
  EXPECT_STREQ(empty, "");
  kelhost::SetLogonHeader(std::string(600, 'a'));
  char cut[512] = {};
  EXPECT_TRUE(logon->GetLogonHeader(cut));
  // Of the 600 characters 511 are kept and the last byte is the terminator; the answer is still
  // true.
  EXPECT_EQ(std::string(cut).size(), 511u) << "the line never overruns the 512-byte buffer";
}

TEST_F(Framework, LogonHeaderWithControlCharactersIsRefusedWithoutLoggingIt) {
  // The explicit length of 16 keeps the NUL and the b after it; without it the string would end at
  // the NUL and be a valid line. The last case covers DEL, a control character that lies above the
  // printable range.
  const std::string bad[] = {
      "X-Kel-Logon: a\r\nX-Injected: 1",    "X-Kel-Logon: a\nb", "X-Kel-Logon: a\rb",
      std::string("X-Kel-Logon: a\0b", 16), "X-Kel-Logon: a\tb", "X-Kel-Logon: a\x7f"};
  for (const std::string& line : bad) {
    EXPECT_FALSE(kelhost::SetLogonHeader(line));
  }
  auto* logon = dynamic_cast<IKelLogonBiz*>(kel::globalFrameworkV2()->GetBizPublisher("logonV2"));
  ASSERT_NE(logon, nullptr);
  char buffer[512] = {};
  EXPECT_TRUE(logon->GetLogonHeader(buffer));
  EXPECT_STREQ(buffer, "X-Kel-Logon: secret-value") << "a refused line leaves the old one";
  auto lines = kelhost::TakeLogLines();
  // One log line for each refusal, so none passes silently.
  EXPECT_EQ(lines.size(), std::size(bad));
  for (const kelhost::LogLine& line : lines) {
    EXPECT_EQ(line.level, 3);
    // Even the header's name must be missing from the log, which rules out a line that quotes the
    // refused text from its start.
    EXPECT_EQ(line.text.find("X-Kel-Logon"), std::string::npos) << line.text;
  }
  // Refusals do not stick: a valid line is accepted afterwards.
  EXPECT_TRUE(kelhost::SetLogonHeader("X-Kel-Logon: fine value"));
}

// A publisher of the test itself that keeps what its commands carried.
class Recorder : public kel::KelBizPublisherV2 {
 public:
  // Copies the bytes, because the command that carries them may be gone after this call. The size
  // is passed along so that a payload is taken whole, even with a NUL inside.
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override {
    // Commands may run on a queue's thread while the test reads payloads from its own.
    std::lock_guard<std::mutex> guard(lock);
    payloads.emplace_back(static_cast<const char*>(command->GetPayload()),
                          command->GetPayloadSize());
    return true;
  }
  std::mutex lock;
  std::vector<std::string> payloads;
};

TEST_F(Framework, QueuedCommandOwnsACopyOfItsPayload) {
  Recorder recorder;
  {
    auto bytes = std::make_unique<std::string>("payload bytes");
    kel::KelCommandObjectV2 command(5, L"carry", bytes->data(), bytes->size());
    // Both texts are 13 characters long, so the assignment writes over the same storage. A command
    // that had kept the pointer would now show the changed text.
    bytes->assign("changed bytes");
    EXPECT_TRUE(recorder.QueueCommandObjExecute(command));
    // The caller's command and its bytes go away before queue 2 runs the copy.
  }
  kel::KelCommandObjectV2 original(6, L"copy", "abc", 3);
  // Starts without a payload, so the assignment below has to make room for the bytes and not
  // merely overwrite some.
  kel::KelCommandObjectV2 assigned(7, L"other");
  assigned = original;
  EXPECT_NE(assigned.GetPayload(), original.GetPayload()) << "each copy holds its own bytes";
  EXPECT_TRUE(recorder.QueueCommandObjExecute(assigned));
  // The recorder is on this stack and the queued commands call it, so they have to finish before
  // the test may return.
  kelhost::WaitIdle();
  std::lock_guard<std::mutex> guard(recorder.lock);
  // The order matters too: commands run in the order they were queued.
  EXPECT_EQ(recorder.payloads, (std::vector<std::string>{"payload bytes", "abc"}));
}

TEST_F(Framework, CommandBorrowingItsPayloadIsNotQueued) {
  Recorder recorder;
  char text[] = "borrowed";
  // Given a pointer without a size, the command cannot know how many bytes to copy. It only
  // borrows the text, which may be gone by the time a queue runs it, so queueing is refused.
  EXPECT_FALSE(recorder.QueueCommandObjExecute(kel::KelCommandObjectV2(8, L"borrow", text)));
  EXPECT_TRUE(recorder.QueueCommandObjExecute(kel::KelCommandObjectV2(9, L"none")));
  kelhost::WaitIdle();
  std::lock_guard<std::mutex> guard(recorder.lock);
  // The one record is from the command without a payload: having nothing to copy is no reason to
  // refuse it.
  EXPECT_EQ(recorder.payloads.size(), 1u);
}

TEST_F(Framework, ServerClockFollowsTheHostClock) {
  const int64_t set = 16000000000000000LL;  // 100 ns units since 1970
  v1()->SetServerClock(set);
  // An exact match needs a clock that stands still between the two calls, as the host's does until
  // it is advanced.
  EXPECT_EQ(v1()->GetServerClock(), set);
  kelhost::AdvanceClock(2500);
  // AdvanceClock counts milliseconds and one of them is 10000 units of 100 ns, so 2500 adds
  // 25000000 units.
  EXPECT_EQ(v1()->GetServerClock(), set + 2500 * 10000);
  // The server time is in whole seconds: 16000000025000000 / 10000000 gives 1600000002, with the
  // half second cut off.
  EXPECT_EQ(v1()->GetServerTime(), (set + 2500 * 10000) / 10000000);
}

TEST_F(Framework, ComponentRegistryKeepsWhatIsRegistered) {
  struct Component : IKelComponentBaseImpl<IKelComponentBase> {
  } a, b;
  IKelComponentRegistry* registry = v1()->GetComponentRegistry();
  EXPECT_EQ(registry->FindComponent(3), nullptr);
  registry->RegisterComponent(3, &a);
  EXPECT_EQ(registry->FindComponent(3), &a);
  // A second registration under the same id replaces the first instead of being refused.
  registry->RegisterComponent(3, &b);
  EXPECT_EQ(registry->FindComponent(3), &b);
  IKelMessageCenter* center = v1()->GetMessageCenter();
  KelMessage* message = center->AllocMessage(68, 4);
  // The payload is read right below, so a null message has to end the test here.
  ASSERT_NE(message, nullptr);
  const auto* payload = static_cast<const unsigned char*>(message->payload);
  for (int i = 0; i < 68; ++i)
    ASSERT_EQ(payload[i], 0) << "payload is zero-filled";
  EXPECT_TRUE(center->PostMessage(2, message));
  // There is no queue 7. The message goes straight into the call, so the test keeps no pointer to
  // it after the refusal.
  EXPECT_FALSE(center->PostMessage(7, center->AllocMessage(8, 0)));
}

TEST_F(Framework, HostMessagesPostedFromOtherThreadsAreReadWithTheirBytes) {
  IKelMessageCenter* center = v1()->GetMessageCenter();
  std::thread poster([&] {
    KelMessage* picker = center->AllocMessage(sizeof(ContactPickerRequest), 0);
    picker->layerRegistry = v1()->GetLayerRegistry();
    picker->targetModule = kHostModuleChat;
    picker->messageId = kHostMessageContactPicker;
    // The payload arrives zero-filled, so fields not set here read as zero; the check at offset
    // 296 below relies on that.
    auto* request = static_cast<ContactPickerRequest*>(picker->payload);
    request->ownerWindow = 0x1234;
    request->kind = kContactPickerPage;
    request->pageFlag = 1;
    request->requestId = 77;
    EXPECT_TRUE(center->PostMessage(2, picker));
  });
  // Joining before the second post fixes the order: the picker message is recorded at index 0 and
  // the chat message at index 1.
  poster.join();
  // This post is made from queue 2 to queue 2, which has to work without the queue waiting for
  // itself.
  kelhost::RunOnQueue(2, [&] {
    KelMessage* chat = center->AllocMessage(kGroupChatPayloadSize, 0);
    chat->targetModule = kHostModuleChat;
    chat->messageId = kHostMessageOpenGroupChat;
    // The 11 characters and their terminator fit well within the 128 bytes of this payload.
    std::strcpy(static_cast<char*>(chat->payload), "group:20001");
    center->PostMessage(2, chat);
  });
  std::vector<kelhost::RecordedMessage> messages = kelhost::TakeHostMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].targetModule, 114);
  EXPECT_EQ(messages[0].messageId, 180);
  // The size and offsets are written as plain numbers, so a field that moves in
  // ContactPickerRequest fails here: ownerWindow at 8, kind at 12, pageFlag at 288, requestId at
  // 300. The exact size also keeps the reads in range, as the last one ends at 300 + 4 = 304.
  ASSERT_EQ(messages[0].payload.size(), 304u);
  // Reads four bytes at a byte offset. memcpy needs no alignment, which a cast of the character
  // pointer would.
  auto word = [&](size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, messages[0].payload.data() + offset, sizeof(value));
    return value;
  };
  EXPECT_EQ(word(8), 0x1234u);
  EXPECT_EQ(word(12), 13u);
  EXPECT_EQ(messages[0].payload[288], 1);
  EXPECT_EQ(messages[0].payload[296], 0) << "left as allocated";
  EXPECT_EQ(word(300), 77u);
  EXPECT_EQ(messages[1].messageId, 2409);
  ASSERT_EQ(messages[1].payload.size(), 128u);
  // c_str() ends at the first NUL, which drops the zero bytes that fill the rest of the payload.
  EXPECT_EQ(std::string(messages[1].payload.c_str()), "group:20001");
  // Taking the messages empties the record, so a second call finds none.
  EXPECT_TRUE(kelhost::TakeHostMessages().empty());
}

TEST_F(Framework, LoggerWritesOneLineWithItsPlaceAndWindowsFormatMeaning) {
  {
    // The inner scope matters: Format and << add to the same line, and the logger is destroyed at
    // the closing brace, before the lines are taken.
    kel::Logger log(2, "Caller::Step", "/src/project/toolkit/Thing.cpp", 42);
    // As in Windows wide formats, %s reads wide text and %S narrow text. %I64d takes 64 bits: 1
    // shifted left by 40 is 1099511627776, which a 32-bit read would lose.
    log.Format(L"[模块]--%s %S %I64d %d%%", L"宽", "窄", static_cast<long long>(1) << 40, 5);
    log << L" tail";
  }
  auto lines = kelhost::TakeLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 2);
  EXPECT_EQ(lines[0].function, "Caller::Step");
  // Of the path given above, the last folder and the file name remain.
  EXPECT_EQ(lines[0].source, "toolkit/Thing.cpp");
  EXPECT_EQ(lines[0].line, 42);
  EXPECT_EQ(lines[0].text, "[模块]--宽 窄 1099511627776 5% tail");
}

TEST(KelStringFormat, FormatsAsWindowsWidePrintfDoes) {
  // Standard wide printf reads narrow text for %s; the meaning checked here is the Windows one,
  // with %s wide and %S narrow, the latter decoded as UTF-8. Null texts of both kinds print as
  // (null), and a lone % at the end stays as it is.
  struct Case {
    std::wstring got;
    std::wstring want;
  } cases[] = {
      {kel::KelString().Format(L"%s|%5s|%-4s|%.2s", L"ab", L"ab", L"ab", L"abcd").str(),
       L"ab|   ab|ab  |ab"},
      {kel::KelString().Format(L"%S", "UTF-8 \xE4\xB8\xAD").str(), L"UTF-8 \x4E2D"},
      {kel::KelString().Format(L"%I64d %I64u %lld", -5LL, 18446744073709551615ULL, 7LL).str(),
       L"-5 18446744073709551615 7"},
      {kel::KelString().Format(L"%04d %x %X %c", 42, 255, 255, L'\x4E2D').str(),
       L"0042 ff FF \x4E2D"},
      {kel::KelString()
           .Format(L"%s %S", static_cast<const wchar_t*>(nullptr),
                   static_cast<const char*>(nullptr))
           .str(),
       L"(null) (null)"},
      {kel::KelString().Format(L"%.3f %d%%", 1.5, 100).str(), L"1.500 100%"},
      {kel::KelString().Format(L"cut %").str(), L"cut %"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want);
  // Text outside the BMP stays a surrogate pair in both directions.
  kel::KelString pair = kel::KelString::FromUTF8("\xF0\x9F\x98\x80");
  // The four bytes encode U+1F600, one character but two units: 0xD83D and a low surrogate. The
  // length is asserted first because the next line reads a unit.
  ASSERT_EQ(pair.GetLength(), 2u);
  EXPECT_EQ(pair.c_str()[0], 0xD83D);
  EXPECT_EQ(pair.ToUTF8(), "\xF0\x9F\x98\x80");
}

// UTF-8 reads as the Windows layer's decoder reads it, ill-formed parts included, at
// every mix of one- to four-byte forms.
TEST(KelStringText, ReadsUtf8AsTheWindowsLayerDoes) {
  // The first multi-byte literal is split because b is a hex digit and would be read as part of
  // \xAD. The ill-formed cases are a lead byte at the end, a form cut short by x, bytes that UTF-8
  // does not use, an encoded surrogate, and a four-byte form missing its last byte.
  const std::string texts[] = {
      "plain ASCII, longer than eight bytes",
      "a\xE4\xB8\xAD"
      "b",
      "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD",
      "x\xC3",
      "\xE4\xB8x",
      "\xFF\xFE\xC0\xAF",
      "\xED\xA0\x80 surrogate",
      "\xF0\x9F\x98\x80\xF0\x9F\x98",
      std::string(1000, 'a') + "\xE4\xB8\xAD",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(kel::KelString::FromUTF8(text.c_str()).str(), kel::win32::Utf8ToUtf16(text)) << text;
  }
  // The loop only shows that both decoders agree; this line fixes the result itself. E4 B8 begins
  // a three-byte form that x does not complete: the two bytes become one U+FFFD, and x is kept.
  EXPECT_EQ(kel::KelString::FromUTF8("\xE4\xB8x").str(), std::wstring(L"\xFFFDx"));
  EXPECT_TRUE(kel::KelString::FromUTF8("").IsEmpty());
  // Null is accepted and reads as an empty text.
  EXPECT_TRUE(kel::KelString::FromUTF8(nullptr).IsEmpty());
}

TEST(HostSettings, UnreadableOrCorruptSettingsAreRefusedClearly) {
  struct Case {
    const char* name;
    std::string json;
    std::string file;
    const char* expect;
  } cases[] = {
      {"missing file", "", "/nonexistent/settings.json", "cannot read the settings file"},
      {"corrupt text", "{ \"config\": ", "", "is not a JSON object"},
      {"not an object", "[1, 2]", "", "is not a JSON object"},
  };
  for (const Case& c : cases) {
    kelhost::HostOptions options;
    options.settingsJson = c.json;
    options.settingsFile = c.file;
    options.dataRoot = "/tmp/kelhost-never-created";
    std::string error;
    EXPECT_FALSE(kelhost::StartHost(options, &error)) << c.name;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
    // A refused start must leave nothing running, or the next case would fail for being a second
    // start rather than for its own settings.
    EXPECT_FALSE(kelhost::IsHostRunning()) << c.name;
  }
}

TEST(HostSettings, HostileSettingsAreRefusedNamingTheMember) {
  // Builds 1000 nested objects, far beyond kMaxSettingsDepth of 64. The text is only about 6000
  // bytes and its braces match, so neither size nor syntax explains the refusal.
  std::string deep;
  for (int i = 0; i < 1000; ++i)
    deep += "{\"a\":";
  deep += "1";
  for (int i = 0; i < 1000; ++i)
    deep += "}";
  struct Case {
    std::string json;
    const char* expect;
  } cases[] = {
      {"{\"owner\": " + deep + "}", "not a JSON object"},
      {R"({"ansiCodePage": -1})", "\"ansiCodePage\""},
      {R"({"ansiCodePage": 70000})", "\"ansiCodePage\""},
      {R"({"ansiCodePage": "936"})", "\"ansiCodePage\""},
      {R"({"config": "server"})", "\"config\""},
      {R"({"config": {"server": [1]}})", "\"config.server\""},
      {R"({"config": {"proxy": {"switch": {}}}})", "\"config.proxy.switch\""},
      {R"({"owner": {"userId": 18446744073709551615}})", "\"owner.userId\""},
      {R"({"owner": {"userId": null}})", "\"owner.userId\""},
      {R"({"runtime": 4})", "\"runtime\""},
      {R"({"dataRoot": 5})", "\"dataRoot\""},
      {R"({"documentsFolder": ["x"]})", "\"documentsFolder\""},
      {R"({"resources": {"greeting": 1}})", "\"resources.greeting\""},
      {R"({"registry": {"SOFTWARE\\X": "v"}})", "\"registry.SOFTWARE\\X\""},
      {R"({"registry": {"SOFTWARE\\X": {"name": 1}}})", "\"registry.SOFTWARE\\X.name\""},
      {R"({"plugins": "libx.so"})", "\"plugins\""},
      {R"({"plugins": [{"publisher": "X"}]})", "\"plugins[0]\""},
      {R"({"plugins": ["liba.so", 3]})", "\"plugins[1]\""},
      {R"({"logonHeader": "X-Kel-Logon: a\r\nX-Evil: 1"})", "\"logonHeader\""},
      {R"({"logonHeader": 12})", "\"logonHeader\""},
      {R"({"logonToken": "t\r\nX-Evil: 1"})", "\"logonToken\""},
      {"{\"logonToken\": \"" + std::string(512, 't') + "\"}", "\"logonToken\""},
      {R"({"contacts": {"mobile": "1"}})", "\"contacts\""},
      {R"({"contacts": [{"mobile": "1"}, {"mobile": 2}]})", "\"contacts[1].mobile\""},
      {R"({"contacts": ["1"]})", "\"contacts[0]\""},
      {R"({"orgTree": true})", "\"orgTree\""},
      {R"({"orgTree": {"members": [1]}})", "\"orgTree.members[0]\""},
      {R"({"groups": [{"name": "no id"}]})", "\"groups\""},
      {R"({"groups": [{"id": "a"}, {"id": "a"}]})", "\"groups\""},
      {R"({"groups": [{"id": 7}]})", "\"groups[0].id\""},
      {R"({"groups": [{"id": "a", "memberCount": -1}]})", "\"groups[0].memberCount\""},
      {R"({"groups": [{"id": "a", "members": [{"mobile": 1}]}]})",
       "\"groups[0].members[0].mobile\""},
      {R"({"osVersion": 10})", "\"osVersion\""},
      {R"({"osVersion": "10"})", "\"osVersion\""},
      {R"({"osVersion": "10.0.1.2"})", "\"osVersion\""},
      {R"({"osVersion": "ten.zero"})", "\"osVersion\""},
      {R"({"carrierTypes": [1]})", "\"carrierTypes\""},
      {R"({"carrierTypes": {"": 1}})", "\"carrierTypes\""},
      {R"({"carrierTypes": {"13800000001": 4}})", "\"carrierTypes.13800000001\""},
      {R"({"carrierTypes": {"13800000001": "1"}})", "\"carrierTypes.13800000001\""},
      {R"({"owner": {}} trailing)", "not a JSON object"},
      {std::string("{\"dataRoot\": \"") + std::string((1 << 20) + 1, 'x') + "\"}",
       "larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    kelhost::HostOptions options;
    options.settingsJson = c.json;
    options.dataRoot = "/tmp/kelhost-never-created";
    std::string error;
    // Cut to 80 characters because the last case is over 1 MiB long and would flood the failure
    // output.
    EXPECT_FALSE(kelhost::StartHost(options, &error)) << c.json.substr(0, 80);
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.json.substr(0, 80) << ": " << error;
    EXPECT_EQ(error.find("X-Evil"), std::string::npos) << "the header's value is never shown";
    EXPECT_FALSE(kelhost::IsHostRunning());
  }
}

TEST(HostSettings, OversizedSettingsFileIsRefused) {
  // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/kelhost-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string file = std::string(pattern) + "/settings.json";
  // The unnamed stream is closed at the end of this statement, so the file is complete before
  // StartHost reads it. Its 2 MiB are twice the limit.
  std::ofstream(file) << "{\"dataRoot\": \"" << std::string(2 << 20, 'x') << "\"}";
  kelhost::HostOptions options;
  options.settingsFile = file;
  std::string error;
  EXPECT_FALSE(kelhost::StartHost(options, &error));
  EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
  std::filesystem::remove_all(pattern);
}

TEST(HostSettings, StoppingPutsBackTheWindowsSettingsTakenOverAtStart) {
  // These three belong to the process, not to the host, so they are read before the start and
  // compared after the stop. That way the test holds whatever values were set earlier.
  const std::string storeBefore = kel::win32::RegistryStorePath();
  const std::string documentsBefore = kel::win32::DocumentsFolder();
  const unsigned codePageBefore = GetACP();
  char pattern[] = "/tmp/kelhost-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  kelhost::HostOptions options;
  options.dataRoot = pattern;
  // The path goes into the JSON unescaped, which works because the pattern and mkdtemp's letters
  // and digits contain no quote or backslash.
  options.settingsJson =
      std::string(R"({ "ansiCodePage": 1252, "documentsFolder": ")") + pattern + R"(/docs" })";
  std::string error;
  ASSERT_TRUE(kelhost::StartHost(options, &error)) << error;
  EXPECT_EQ(kel::win32::RegistryStorePath(), std::string(pattern) + "/registry.json");
  EXPECT_EQ(kel::win32::DocumentsFolder(), std::string(pattern) + "/docs");
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_TRUE(kelhost::StopHost());
  std::filesystem::remove_all(pattern);
  EXPECT_EQ(kel::win32::RegistryStorePath(), storeBefore);
  EXPECT_EQ(kel::win32::DocumentsFolder(), documentsBefore);
  EXPECT_EQ(GetACP(), codePageBefore);
}

TEST(HostSettings, RegistryValuesOfTheSettingsReachThePluginsPaths) {
  char pattern[] = "/tmp/kelhost-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  kelhost::HostOptions options;
  options.dataRoot = pattern;
  options.settingsJson = std::string(R"({ "registry": { "SOFTWARE\\Vorant\\Quillon": {
      "UserPathV5": ")") +
                         pattern + R"(/data" } } })";
  std::string error;
  ASSERT_TRUE(kelhost::StartHost(options, &error)) << error;
  // The setting has no slash at its end but the answer does, so a file name can be appended to it
  // directly.
  EXPECT_EQ(GetUserDataPath(), kel::win32::Utf8ToUtf16(std::string(pattern) + "/data/"));
  kelhost::StopHost();
  std::filesystem::remove_all(pattern);
}

// The settings' registry values are written together when the host starts: every
// one of many values under several keys is there afterwards.
TEST(HostSettings, ManyRegistryValuesOfTheSettingsAllLand) {
  char pattern[] = "/tmp/kelhost-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string registry;
  // Four keys of 500 values make 2000 in all. The data is key * 1000 + value, so key 2 holds 2000
  // to 2499 and no two entries are alike; a value stored under the wrong key or name would show.
  for (int key = 0; key < 4; ++key) {
    // Four backslashes here are two in the JSON text, which stand for one in the key's name.
    registry += std::string(registry.empty() ? "" : ",") + "\"SOFTWARE\\\\Kel\\\\K" +
                std::to_string(key) + "\": {";
    for (int value = 0; value < 500; ++value) {
      registry += std::string(value ? "," : "") + "\"v" + std::to_string(value) + "\": \"" +
                  std::to_string(key * 1000 + value) + "\"";
    }
    registry += "}";
  }
  kelhost::HostOptions options;
  options.dataRoot = pattern;
  options.settingsJson = "{ \"registry\": {" + registry + "} }";
  std::string error;
  ASSERT_TRUE(kelhost::StartHost(options, &error)) << error;
  for (int key = 0; key < 4; ++key) {
    // The first two, a middle one and the last value are checked for each key, which would show a
    // write that stopped partway.
    for (int value : {0, 1, 250, 499}) {
      std::string data;
      ASSERT_TRUE(kel::win32::RegistryGetValue(L"SOFTWARE\\Kel\\K" + std::to_wstring(key),
                                               L"v" + std::to_wstring(value), nullptr, &data))
          << key << " " << value;
      EXPECT_EQ(data, std::to_string(key * 1000 + value));
    }
  }
  kelhost::StopHost();
  std::filesystem::remove_all(pattern);
}

TEST(HostSettings, StartsFromASettingsFileAndRefusesASecondStart) {
  char pattern[] = "/tmp/kelhost-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string file = std::string(pattern) + "/settings.json";
  std::ofstream(file) << R"({ "owner": { "userId": "42" } })";
  kelhost::HostOptions options;
  options.settingsFile = file;
  options.dataRoot = std::string(pattern) + "/root";
  std::string error;
  ASSERT_TRUE(kelhost::StartHost(options, &error)) << error;
  // The same options have just succeeded, so the refusal can only come from the host already
  // running.
  EXPECT_FALSE(kelhost::StartHost(options, &error));
  EXPECT_NE(error.find("already running"), std::string::npos);
  auto* owner = dynamic_cast<IKelOwnerInfoFriendListData*>(
      kel::globalFrameworkV2()->GetFrameworkV1()->GetDataRegistry()->GetData(102));
  ASSERT_NE(owner, nullptr);
  // Read after the refused start: the running host must have kept the data of the first one.
  EXPECT_STREQ(owner->GetOwnerInfo()->GetUserId(), "42");
  EXPECT_EQ(kelhost::DataRoot(), options.dataRoot);
  // The host stops before its folder is removed, so it never runs with its data root gone.
  kelhost::StopHost();
  std::filesystem::remove_all(pattern);
}

}  // namespace
