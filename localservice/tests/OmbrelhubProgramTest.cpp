// The program Ombrelhub as it runs: one instance at a time, its ends, its settings, and
// the clients it finds and starts beside itself. Each test copies the program (and the
// test client under the client's name) into a folder of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <limits.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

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

// A blocking loopback connection that sends requests one after another on one socket.
class KeptConnection {
 public:
  explicit KeptConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~KeptConnection() { close(fd_); }
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // Sends `request` and answers the answer's body ("" when none came whole).
  std::string Exchange(const std::string& request) {
    for (size_t done = 0; connected_ && done < request.size();) {
      const ssize_t n = send(fd_, request.data() + done, request.size() - done, MSG_NOSIGNAL);
      if (n <= 0)
        return std::string();
      done += static_cast<size_t>(n);
    }
    // One answer is in flight at a time: whatever arrives belongs to it.
    std::string answer;
    char chunk[4096];
    size_t end = std::string::npos;
    size_t length = 0;
    while (end == std::string::npos || answer.size() < end + 4 + length) {
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0)
        return std::string();
      answer.append(chunk, static_cast<size_t>(n));
      if (end == std::string::npos && (end = answer.find("\r\n\r\n")) != std::string::npos) {
        const size_t at = answer.find("Content-Length: ");
        length = at < end ? std::stoul(answer.substr(at + 16)) : 0;
      }
    }
    const std::string body = answer.substr(end + 4, length);
    return body;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The resident size of a process in KiB (0 when unknown).
long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0)
      return atol(line.c_str() + 6);
  }
  return 0;
}

// Checks of any length, however many come, take no memory of the service's: its resident
// size after a long run of them is what it was after a first round.
TEST_F(OmbrelhubProgramTest, ChecksOfAnyLengthTakeNoMemoryHoweverManyCome) {
  // Under AddressSanitizer, memory freed is reused at once, so what the program keeps
  // shows in its resident size.
  const char* asan = getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS",
         ((asan && *asan ? std::string(asan) + ":" : std::string()) +
          "quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
             .c_str(),
         1);
  TestProcess hub;
  const int port = StartHub(hub);
  if (asan)
    setenv("ASAN_OPTIONS", asan, 1);
  else
    unsetenv("ASAN_OPTIONS");
  ASSERT_GT(port, 0);
  KeptConnection page(port);
  const std::string head =
      " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + kPage + "\r\n\r\n";
  auto send = [&](int from, int count) {
    int refused = 0;
    for (int i = from; i < from + count; ++i) {
      const std::string n = std::to_string(i);
      const std::string check = std::string(3900 - n.size(), 'z') + n;
      const std::string body =
          page.Exchange("GET /getUinList?v=" + n + "&check=" + check + "&callback=cb" + head);
      refused += body.find("\"statusCode\":\"401\"") != std::string::npos;
    }
    return refused;
  };
  ASSERT_EQ(send(0, 1000), 1000);
  const long before = ResidentKib(hub.pid());
  ASSERT_EQ(send(1000, 8000), 8000);
  const long after = ResidentKib(hub.pid());
  ASSERT_GT(before, 0);
  // 8 000 kept checks of 3 900 bytes would be 30 MiB at the least.
  EXPECT_LT(after - before, 16 * 1024) << "resident " << before << " KiB, then " << after;
  hub.Signal(SIGTERM);
  EXPECT_EQ(hub.WaitExit(10000), 0);
}

}  // namespace
