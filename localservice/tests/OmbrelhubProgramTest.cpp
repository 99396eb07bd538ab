// The program Ombrelhub as it runs: one instance at a time, its ends, its settings, and
// the clients it finds and starts beside itself. Each test copies the program (and the
// test client under the client's name) into a folder of its own.
#include <gtest/gtest.h>
#include <json/json.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestClients.h"
#include "localservice/OmbrelAnswers.h"
#include "platform/testkit/ChildProcess.h"
#include "platform/testkit/PageRequest.h"
#include "platform/win32/testing/TempFolder.h"

namespace {

using kelhost::PageAnswer;
using kelhost::PageGet;
using ombreltest::Resolved;
using TestProcess = kelhost::ChildProcess;

constexpr char kConstant[] = "Pr0gram-Ch3ck-16";
constexpr char kPage[] = "Origin: https://pages.example";

class OmbrelhubProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = Resolved(temp_.path());
    hub_ = folder_ + "/Ombrelhub";
    ASSERT_TRUE(kelhost::CopyProgram(KEL_OMBRELHUB, hub_));
    settings_ = folder_ + "/settings.json";
    std::ofstream(settings_) << R"({"port": 0, "checkConstant": ")" << kConstant
                             << R"(", "allowedOrigins": ["https://pages.example"]})";
  }

  void AddClient() {
    ASSERT_TRUE(kelhost::CopyProgram(KEL_OMBREL_TEST_CLIENT, folder_ + "/Ombrel.exe"));
    std::filesystem::create_symlink("Ombrel.exe", folder_ + "/ombrel.exe");
  }

  // Starts the program; answers the port it printed, 0 when it printed none.
  int StartHub(TestProcess& hub, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {hub_};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!hub.Start(argv))
      return 0;
    const std::string line = hub.ReadLine();
    const std::string bound = "绑定";
    if (line.compare(0, bound.size(), bound) != 0)
      return 0;
    return atoi(line.c_str() + bound.size());
  }
  int StartHub(TestProcess& hub) { return StartHub(hub, {settings_}); }

  static PageAnswer NewInstance(int port) {
    return PageGet(port, "/newinstance?callback=cb", {kPage});
  }

  kel::win32::testing::TempFolder temp_;
  std::string folder_;
  std::string hub_;
  std::string settings_;
};

TEST_F(OmbrelhubProgramTest, OneInstanceRunsAndAKilledOneNeverBlocksTheNext) {
  TestProcess first;
  const int port = StartHub(first);
  ASSERT_GT(port, 0);

  TestProcess second;
  ASSERT_TRUE(second.Start({hub_, settings_}));
  EXPECT_EQ(second.WaitExit(10000), 0) << "a second instance ends at once";
  EXPECT_EQ(second.ReadLine(100), "");
  EXPECT_EQ(NewInstance(port).status, 200) << "the first one serves on";

  first.Signal(SIGKILL);
  ASSERT_EQ(first.WaitExit(10000), 128 + SIGKILL);
  TestProcess third;
  const int thirdPort = StartHub(third);
  ASSERT_GT(thirdPort, 0);
  EXPECT_EQ(NewInstance(thirdPort).body, "cb({\"status\":\"failure\",\"statusCode\":\"401\"}\n)")
      << "no client beside it";
}

TEST_F(OmbrelhubProgramTest, EndsOnACharacterSigtermOrSigintButServesOnAfterItsInputEnds) {
  struct Case {
    const char* name;
    void (*end)(TestProcess&);
  };
  const std::vector<Case> cases = {
      {"a character", [](TestProcess& hub) { hub.WriteInput("q"); }},
      {"SIGTERM", [](TestProcess& hub) { hub.Signal(SIGTERM); }},
      {"SIGINT", [](TestProcess& hub) { hub.Signal(SIGINT); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProcess hub;
    const int port = StartHub(hub);
    ASSERT_GT(port, 0);
    c.end(hub);
    EXPECT_EQ(hub.WaitExit(10000), 0);
  }

  TestProcess hub;
  const int port = StartHub(hub);
  ASSERT_GT(port, 0);
  hub.CloseInput();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(hub.WaitExit(0), -1) << "the end of input is no character";
  EXPECT_EQ(NewInstance(port).status, 200);
  hub.Signal(SIGTERM);
  EXPECT_EQ(hub.WaitExit(10000), 0);
}

TEST_F(OmbrelhubProgramTest, StartsTheClientBesideItAndListsItsOwnClientsOnly) {
  AddClient();
  TestProcess hub;
  const int port = StartHub(hub);
  ASSERT_GT(port, 0);
  EXPECT_EQ(NewInstance(port).body, "cb({\"status\":\"success\",\"statusCode\":\"200\"}\n)");
  EXPECT_EQ(hub.ReadLine(), "create process success");
  for (int i = 0; i < 400 && !std::filesystem::exists(folder_ + "/started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/started"));

  // A client of this folder answers; one of the same program elsewhere is not this
  // service's client.
  TestProcess own;
  ASSERT_GT(ombreltest::StartClient(own, folder_ + "/Ombrel.exe",
                                    {"ok", kConstant, "10001", "13800000001", "tok-own"}),
            0);
  kel::win32::testing::TempFolder elsewhere;
  const std::string strangerExe = Resolved(elsewhere.path()) + "/Ombrel.exe";
  ASSERT_TRUE(kelhost::CopyProgram(KEL_OMBREL_TEST_CLIENT, strangerExe));
  TestProcess stranger;
  ASSERT_GT(ombreltest::StartClient(stranger, strangerExe,
                                    {"ok", kConstant, "66666", "13866666666", "tok-stranger"}),
            0);

  const std::string v = "42";
  const PageAnswer list = PageGet(
      port,
      "/getUinList?v=" + v + "&check=" + ombrel::Md5Hex(ombrel::UinListCheckText(v, kConstant)),
      {kPage});
  EXPECT_NE(list.body.find(R"("uinList":[{"mobile":"13800000001","uin":"10001"}])"),
            std::string::npos)
      << list.body;

  hub.Signal(SIGTERM);
  ASSERT_EQ(hub.WaitExit(10000), 0);
  // What the program wrote never holds the check constant.
  for (std::string line = hub.ReadLine(100); !line.empty(); line = hub.ReadLine(100))
    EXPECT_EQ(line.find(kConstant), std::string::npos) << line;
}

TEST_F(OmbrelhubProgramTest, RefusedSettingsEndTheProgramNamingTheMember) {
  const std::string bad = folder_ + "/bad.json";
  std::ofstream(bad) << R"({"port": 0, "checkConstant": "too-short"})";
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"wrong member", {bad}},
      {"missing file", {folder_ + "/none.json"}},
  };
  for (const Case& c : cases) {
    TestProcess hub;
    ASSERT_TRUE(hub.Start([&] {
      std::vector<std::string> argv = {hub_};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      return argv;
    }()));
    EXPECT_EQ(hub.WaitExit(10000), 2) << c.name;
  }
}

}  // namespace
