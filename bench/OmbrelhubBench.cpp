// The local service's requests per second on loopback, one page client on one kept-alive
// connection:
//  - OmbrelRefusedAnd404: a "/getUinList" whose check is refused, then a path it does not
//    serve, both from an allowed page, beside a bare Boost.Beast server answering every
//    request with a fixed body;
//  - OmbrelUinList: "/getUinList" with one desktop client (the test client, a process of
//    its own under the client's name) end to end, discovery included, beside a bare Beast
//    server that makes the same call to the client and wraps its answer.
#include <curl/curl.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "localservice/OmbrelAnswers.h"
#include "localservice/OmbrelHttpServer.h"
#include "platform/testkit/ChildProcess.h"

namespace {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

constexpr char kConstant[] = "B3nch-Ch3ck-C0n5";
constexpr char kOrigin[] = "Origin: https://pages.example";

// A page's client: one easy handle, so its connection is kept alive between requests.
class PageClient {
 public:
  explicit PageClient(int port) : base_("http://127.0.0.1:" + std::to_string(port)) {
    curl_ = curl_easy_init();
    headers_ = curl_slist_append(nullptr, kOrigin);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_PROXY, "");
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
  }
  ~PageClient() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(curl_);
  }
  // The status of GET <target>; 0 when the transfer failed.
  long Get(const std::string& target) {
    body_.clear();
    const std::string url = base_ + target;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    long status = 0;
    if (curl_easy_perform(curl_) == CURLE_OK)
      curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }
  const std::string& body() const { return body_; }

 private:
  static size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
  }
  std::string base_;
  CURL* curl_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string body_;
};

// A bare Beast server on 127.0.0.1: one connection at a time, each request answered 200
// "ok" with the body `answer` makes of the request target.
class BareBeastServer {
 public:
  explicit BareBeastServer(std::function<std::string(const std::string&)> answer)
      : answer_(std::move(answer)),
        acceptor_(context_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { Serve(); });
  }
  ~BareBeastServer() {
    stopping_ = true;
    // Wakes the accept.
    boost::system::error_code ignored;
    tcp::socket waker(context_);
    waker.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)},
                  ignored);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  void Serve() {
    while (!stopping_) {
      tcp::socket socket(context_);
      boost::system::error_code error;
      acceptor_.accept(socket, error);
      if (error || stopping_)
        return;
      beast::flat_buffer buffer;
      for (;;) {
        http::request<http::string_body> request;
        http::read(socket, buffer, request, error);
        if (error)
          break;
        http::response<http::string_body> response{http::status::ok, request.version()};
        response.reason("ok");
        response.set(http::field::content_type, "text/json; charset=UTF-8");
        response.body() = answer_(std::string(request.target()));
        response.keep_alive(request.keep_alive());
        response.prepare_payload();
        http::write(socket, response, error);
        if (error || !request.keep_alive())
          break;
      }
    }
  }

  std::function<std::string(const std::string&)> answer_;
  boost::asio::io_context context_;
  tcp::acceptor acceptor_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

std::unique_ptr<ombrel::OmbrelHttpServer> StartService(const std::string& clientPath) {
  ombrel::OmbrelOptions options;
  options.checkConstant = kConstant;
  options.allowedOrigins = {"https://pages.example"};
  options.clientPath = clientPath;
  auto server = std::make_unique<ombrel::OmbrelHttpServer>(options);
  if (!server->Listen("127.0.0.1", 0) || !server->Start())
    return nullptr;
  return server;
}

void RefusedAnd404Project(benchmark::State& state) {
  auto server = StartService("/nonexistent/Ombrel.exe");
  if (!server) {
    state.SkipWithError("the service does not start");
    return;
  }
  PageClient page(server->GetPort());
  long counter = 0;
  for (auto _ : state) {
    const std::string check = std::to_string(++counter);
    if (page.Get("/getUinList?v=1&check=" + check + "&callback=cb") != 200 ||
        page.Get("/missing") != 404) {
      state.SkipWithError("a wrong answer");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

void RefusedAnd404Baseline(benchmark::State& state) {
  const std::string fixed = ombrel::JsonpBody("cb", ombrel::UinListFailure("401"));
  BareBeastServer server([&fixed](const std::string&) { return fixed; });
  PageClient page(server.port());
  long counter = 0;
  for (auto _ : state) {
    const std::string check = std::to_string(++counter);
    if (page.Get("/getUinList?v=1&check=" + check + "&callback=cb") != 200 ||
        page.Get("/missing") != 200) {
      state.SkipWithError("a wrong answer");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * 2);
}

// One desktop client, the test client copied under the client's name into a folder of
// its own (removed at the end).
class OneClient {
 public:
  bool Start() {
    char pattern[] = "/tmp/kelbench-ombrel-XXXXXX";
    if (!mkdtemp(pattern))
      return false;
    folder_ = pattern;
    char resolved[PATH_MAX];
    if (!realpath(folder_.c_str(), resolved))
      return false;
    exe_ = std::string(resolved) + "/Ombrel.exe";
    if (!kelhost::CopyProgram(KEL_OMBREL_TEST_CLIENT, exe_) ||
        !process_.Start({exe_, "ok", kConstant, "10001", "13800000001", "bench-token"}))
      return false;
    const std::string line = process_.ReadLine();
    port_ = line.compare(0, 5, "port ") == 0 ? atoi(line.c_str() + 5) : 0;
    return port_ > 0;
  }
  ~OneClient() {
    std::error_code ignored;
    if (!folder_.empty())
      std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& exe() const { return exe_; }
  int port() const { return port_; }

 private:
  std::string folder_;
  std::string exe_;
  kelhost::ChildProcess process_;
  int port_ = 0;
};

void UinListProject(benchmark::State& state) {
  OneClient client;
  auto server = client.Start() ? StartService(client.exe()) : nullptr;
  if (!server) {
    state.SkipWithError("the client or the service does not start");
    return;
  }
  PageClient page(server->GetPort());
  long counter = 0;
  for (auto _ : state) {
    const std::string v = std::to_string(++counter);
    const std::string check = ombrel::Md5Hex(ombrel::UinListCheckText(v, kConstant));
    if (page.Get("/getUinList?v=" + v + "&check=" + check + "&callback=cb") != 200 ||
        page.body().find("\"10001\"") == std::string::npos) {
      state.SkipWithError("a wrong answer");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void UinListBaseline(benchmark::State& state) {
  OneClient client;
  if (!client.Start()) {
    state.SkipWithError("the client does not start");
    return;
  }
  // The same call to the client, without discovery, checks or JSON handling.
  const int clientPort = client.port();
  CURL* call = curl_easy_init();
  std::string answer;
  curl_easy_setopt(call, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(call, CURLOPT_PROXY, "");
  curl_easy_setopt(
      call, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(call, CURLOPT_WRITEDATA, &answer);
  BareBeastServer server([&](const std::string&) {
    const std::string v = "7";
    const std::string url =
        "http://127.0.0.1:" + std::to_string(clientPort) + "/getUserInfo?v=" + v + "&check=" +
        ombrel::Md5Hex(v + ombrel::kUserInfoAction + kConstant + std::to_string(clientPort));
    answer.clear();
    curl_easy_setopt(call, CURLOPT_URL, url.c_str());
    curl_easy_perform(call);
    return "cb({\"uinList\":[" + answer + "]})";
  });
  PageClient page(server.port());
  long counter = 0;
  for (auto _ : state) {
    const std::string v = std::to_string(++counter);
    if (page.Get("/getUinList?v=" + v + "&check=x&callback=cb") != 200 ||
        page.body().find("\"10001\"") == std::string::npos) {
      state.SkipWithError("a wrong answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  curl_easy_cleanup(call);
}

// Both servers and the page client run in this process: process CPU time.
void Rounds(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
}

// The desktop client is a process of its own: real time, pinned to one core.
void RoundsWithClient(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

}  // namespace

BENCHMARK(RefusedAnd404Project)->Name("OmbrelRefusedAnd404/project")->Apply(Rounds);
BENCHMARK(RefusedAnd404Baseline)->Name("OmbrelRefusedAnd404/baseline")->Apply(Rounds);
BENCHMARK(UinListProject)->Name("OmbrelUinList/project")->Apply(RoundsWithClient);
BENCHMARK(UinListBaseline)->Name("OmbrelUinList/baseline")->Apply(RoundsWithClient);
