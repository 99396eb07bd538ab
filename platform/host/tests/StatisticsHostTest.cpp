// What the host gives the statistics plug-in: the statistics settings and analytics
// service values of configuration data 101, the client text and version, the "logonV2"
// UI publisher's carrier types, the reported system version, and the drive-letter place
// of the marker file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/testkit/HostFixture.h"
#include "platform/winuser/control/WinUserControl.h"
#include "publishers/ILogonV2UI.h"
#include "win32/WinFile.h"
#include "win32/WinModule.h"
#include "win32/WinVersion.h"

namespace {

// Checks the facts a plug-in reads from a running host: settings, client text, carrier types,
// system version and drive paths. The fixture starts the host with known values; tests read them
// through the plug-in interfaces and change them through the kelhost setters, expecting the same
// interface objects to answer the new values. Some tests stop the host themselves to see which
// facts end with it. One test reads from a second thread during changes, and the last runs a host
// of its own on the embedded settings.
IKelConfigData* Config() {
  return dynamic_cast<IKelConfigData*>(
      kel::globalFrameworkV2()->GetFrameworkV1()->GetDataRegistry()->GetData(101));
}

// The version RtlGetVersion reports now; false when the call fails.
bool ReportedVersion(DWORD* major, DWORD* minor, DWORD* build) {
  // The function is looked up on every call, so the answer reflects the host's present state,
  // including after a stop.
  auto call = reinterpret_cast<RtlGetVersionFunc>(
      GetProcAddress(GetModuleHandleW(L"NTDLL"), "RtlGetVersion"));
  if (!call)
    return false;
  RTL_OSVERSIONINFOW info;
  std::memset(&info, 0, sizeof(info));
  // RtlGetVersion learns from this field which structure it was given, so it must be set after the
  // memset and before the call.
  info.dwOSVersionInfoSize = sizeof(info);
  if (call(&info) != STATUS_SUCCESS)
    return false;
  *major = info.dwMajorVersion;
  *minor = info.dwMinorVersion;
  *build = info.dwBuildNumber;
  return true;
}

// True for exactly 32 characters from 0-9 and a-f. Null, another length and upper-case digits all
// give false.
bool IsLowerHex32(const char* text) {
  if (!text || std::strlen(text) != 32)
    return false;
  for (const char* p = text; *p; ++p) {
    if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f')))
      return false;
  }
  return true;
}

class StatisticsHost : public kelhost::HostFixture {
 protected:
  // osVersion and carrierTypes stand beside "config", not inside it.
  std::string Settings() override {
    return R"({ "config": {
        "server": { "statisticsSettings": "PHg+PC94Pg==", "statisticsAppKey": "app-key",
                    "statisticsSecretKey": "secret-key",
                    "statisticsDefaultUploadUrl": "https://stats.example/upload" },
        "client": { "clientText": "PC", "clientVersion": "2.6.0.1" } },
      "osVersion": "6.3.9600",
      "carrierTypes": { "13800000001": 2, "13800000002": 3 } })";
  }
};

TEST_F(StatisticsHost, ServerAndClientSettingsAnswerTheirKeys) {
  IKelConfigData* config = Config();
  ASSERT_NE(config, nullptr);
  IKelServerConfig* server = config->GetServerConfig();
  EXPECT_STREQ("PHg+PC94Pg==", server->GetStatisticsSettings());
  EXPECT_STREQ("app-key", server->GetStatisticsAppKey());
  EXPECT_STREQ("secret-key", server->GetStatisticsSecretKey());
  EXPECT_STREQ("https://stats.example/upload", server->GetStatisticsDefaultUploadUrl());
  EXPECT_STREQ("2.6.0.1", config->GetClientConfig()->GetClientVersion());
  // config was fetched before this change, and the new version must show through it without a new
  // lookup.
  ASSERT_TRUE(kelhost::SetClientSetting("clientVersion", "2.7"));
  EXPECT_STREQ("2.7", config->GetClientConfig()->GetClientVersion());
}

TEST_F(StatisticsHost, ClientTextIsCopiedWholeCharactersOnly) {
  IKelClientConfig* client = Config()->GetClientConfig();
  struct Case {
    const char* what;
    const char* text;  // null: the setting is left as the fixture has it ("PC")
    int size;
    // True only when at least one whole character was copied; empty text and a buffer with room
    // for the zero alone both give false.
    bool answer;
    std::string copied;
  };
  // Must outlive cases, which keeps only a pointer to its characters.
  const std::string text64(64, 'x');
  // size counts the closing zero. "ab中" is 5 bytes: size 5 leaves room for 4, so the last
  // character is dropped whole and "ab" remains; size 6 leaves room for 5 and all of it fits. The
  // first row must stay first, because later rows overwrite the fixture's "PC".
  const std::vector<Case> cases = {
      {"fits", nullptr, 64, true, "PC"},
      {"exactly fits with the zero", "abc", 4, true, "abc"},
      {"cut to size - 1", "abcdef", 4, true, "abc"},
      {"64 bytes into 64: 63 kept", text64.c_str(), 64, true, std::string(63, 'x')},
      // "中" is three bytes: it is kept whole or left out.
      {"a character that does not fit whole is left out", "ab\xE4\xB8\xAD", 5, true, "ab"},
      {"the character fits", "ab\xE4\xB8\xAD", 6, true, "ab\xE4\xB8\xAD"},
      {"nothing fits", "\xE4\xB8\xAD", 3, false, ""},
      {"room for the zero only", "abc", 1, false, ""},
      {"empty text", "", 64, false, ""},
  };
  for (const Case& c : cases) {
    if (c.text) {
      ASSERT_TRUE(kelhost::SetClientSetting("clientText", c.text));
    }
    // Larger than the largest size in the table, so buffer[c.size] is a valid index even for 64.
    char buffer[80];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(c.answer, client->CopyClientText(buffer, c.size)) << c.what;
    // Also holds for rows that answer false: the copy must then leave an empty, zero-terminated
    // string, not the '#' fill.
    EXPECT_EQ(c.copied, std::string(buffer)) << c.what;
    EXPECT_EQ('#', buffer[c.size]) << c.what << ": nothing written past the buffer";
  }
  // With size 0 there is no room even for the zero, so the byte must stay as it was.
  char untouched = '#';
  EXPECT_FALSE(client->CopyClientText(&untouched, 0));
  EXPECT_EQ('#', untouched);
  EXPECT_FALSE(client->CopyClientText(nullptr, 64));
}

TEST_F(StatisticsHost, LogonUiPublisherAnswersCarrierTypes) {
  auto* logon = dynamic_cast<ILogonV2UI*>(kel::globalFrameworkV2()->GetUIPublisher("logonV2"));
  ASSERT_NE(logon, nullptr);
  EXPECT_EQ(2, logon->GetCarrierType("13800000001"));
  EXPECT_EQ(3, logon->GetCarrierType("13800000002"));
  // A number without an entry, an empty one and a null one all answer 0, so 0 means no known
  // carrier.
  EXPECT_EQ(0, logon->GetCarrierType("13800000009"));
  EXPECT_EQ(0, logon->GetCarrierType(""));
  EXPECT_EQ(0, logon->GetCarrierType(nullptr));
  ASSERT_TRUE(kelhost::SetCarrierType("13800000009", 1));
  EXPECT_EQ(1, logon->GetCarrierType("13800000009"));
  ASSERT_TRUE(kelhost::SetCarrierType("13800000001", 4));  // no carrier: forgotten
  EXPECT_EQ(0, logon->GetCarrierType("13800000001"));
}

TEST_F(StatisticsHost, SystemVersionLastsWhileTheHostRuns) {
  DWORD major = 0, minor = 0, build = 0;
  ASSERT_TRUE(ReportedVersion(&major, &minor, &build));
  EXPECT_EQ(6u, major);
  EXPECT_EQ(3u, minor);
  EXPECT_EQ(9600u, build);
  // After the stop the helper may fail at the lookup or at the call; the test accepts either.
  kelhost::StopHost();
  EXPECT_FALSE(ReportedVersion(&major, &minor, &build));
}

TEST_F(StatisticsHost, DriveLetterPathsLiveUnderTheDataRoot) {
  // Drive C is the folder "C" under the data root. The test creates it itself before it opens a
  // file there.
  ASSERT_EQ(0, mkdir((dataRoot() + "/C").c_str(), 0700));
  HANDLE marker = CreateFileW(L"C:\\stat.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, marker);
  CloseHandle(marker);
  struct stat st;
  EXPECT_EQ(0, stat((dataRoot() + "/C/stat.txt").c_str(), &st));
  // A lower-case drive letter and a forward slash must lead to the same file.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"c:/stat.txt"));
  kelhost::StopHost();
  // Without a host no drive has a place.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(L"C:\\stat.txt"));
  // Reads the error left by the GetFileAttributesW call just above, so no other Win32 call may be
  // put between them.
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
}

// The statistics thread reads these facts while the host (or a test) changes them.
TEST_F(StatisticsHost, FactsReadOnAnotherThreadAreWholeValues) {
  IKelClientConfig* client = Config()->GetClientConfig();
  auto* logon = dynamic_cast<ILogonV2UI*>(kel::globalFrameworkV2()->GetUIPublisher("logonV2"));
  ASSERT_NE(logon, nullptr);
  // The lengths differ, so a mix of an old and a new text would match neither.
  const std::string texts[2] = {"alpha", "a-much-longer-client-text"};
  std::atomic<bool> done{false};
  // Needs no lock: only the reader touches it until join, and the test looks at it afterwards.
  std::vector<std::string> seen;  // values read that were never set
  std::thread reader([&] {
    while (!done.load()) {
      char buffer[64] = {};
      client->CopyClientText(buffer, sizeof(buffer));
      const std::string text = buffer;
      // "PC" is allowed because the reader may run before the first change.
      if (text != "PC" && text != texts[0] && text != texts[1])
        seen.emplace_back("text " + text);
      const int carrier = logon->GetCarrierType("13800000001");
      // The fixture starts this number at 2 and the loop sets only 1 and 2, so even a passing 0
      // would be an error.
      if (carrier != 1 && carrier != 2)
        seen.emplace_back("carrier " + std::to_string(carrier));
      DWORD major = 0, minor = 0, build = 0;
      // Major and minor are judged as a pair, so half-changed versions such as 6.0 or 10.3 are
      // caught. Failed calls are skipped.
      if (ReportedVersion(&major, &minor, &build) && !(major == 6 && minor == 3) &&
          !(major == 10 && minor == 0))
        seen.emplace_back("version " + std::to_string(major) + "." + std::to_string(minor));
    }
  });
  for (int i = 0; i < 300; ++i) {
    kelhost::SetClientSetting("clientText", texts[i % 2]);
    kelhost::SetCarrierType("13800000001", 1 + i % 2);
    kelhost::SetOsVersion(i % 2 ? "10.0" : "6.3");
  }
  done.store(true);
  reader.join();
  // Only values that were never set are kept.
  EXPECT_TRUE(seen.empty()) << seen.front();
}

// Starts the host without a settings text, so the values come from the embedded defaults. Only
// their form is checked.
TEST(StatisticsHostDefaults, EmbeddedSettingsCarryTheAnalyticsService) {
  char pattern[] = "/tmp/kelhost-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  kelhost::HostOptions options;
  options.manualClock = true;
  options.dataRoot = pattern;
  std::string error;
  ASSERT_TRUE(kelhost::StartHost(options, &error)) << error;
  IKelConfigData* config = Config();
  ASSERT_NE(config, nullptr);
  IKelServerConfig* server = config->GetServerConfig();
  // The keys are deployment values: present, in their form, never spelled out here.
  EXPECT_TRUE(IsLowerHex32(server->GetStatisticsAppKey()));
  EXPECT_TRUE(IsLowerHex32(server->GetStatisticsSecretKey()));
  // A null answer becomes an empty string, because std::string must not be built from null; the
  // find checks below then fail in the normal way.
  const std::string url =
      server->GetStatisticsDefaultUploadUrl() ? server->GetStatisticsDefaultUploadUrl() : "";
  EXPECT_EQ(0u, url.find("https://")) << url;
  EXPECT_NE(std::string::npos, url.find("/open/v1/event_statis_srv/upload_event")) << url;
  char text[64] = {};
  EXPECT_TRUE(config->GetClientConfig()->CopyClientText(text, sizeof(text)));
  EXPECT_NE(nullptr, config->GetClientConfig()->GetClientVersion());
  DWORD major = 0, minor = 0, build = 0;
  EXPECT_TRUE(ReportedVersion(&major, &minor, &build));
  // The host is stopped before its data folder is removed. The error_code overload keeps a failed
  // removal from throwing.
  kelhost::StopHost();
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}

}  // namespace
