#include "ClientLocalService.h"

#include <json/json.h>

#include <string>
#include <utility>

#include "localservice/OmbrelAnswers.h"
#include "localservice/RequestGate.h"

namespace hostmain {

namespace {

// The one value of a query parameter; false when absent or given more than once.
bool OneParam(const httplib::Request& request, const char* name, std::string* value) {
  if (request.get_param_value_count(name) != 1)
    return false;
  *value = request.get_param_value(name);
  return true;
}

}  // namespace

ClientLocalService::ClientLocalService(std::string checkConstant,
                                       std::function<ClientIdentity()> identity)
    : checkConstant_(std::move(checkConstant)), identity_(std::move(identity)) {
  server_.set_keep_alive_max_count(1);
  server_.set_payload_max_length(4096);
  auto serve = [this](const httplib::Request& request, httplib::Response& response) {
    Serve(request, response);
  };
  server_.Get(".*", serve);
  server_.Post(".*", serve);
}

ClientLocalService::~ClientLocalService() {
  Stop();
}

bool ClientLocalService::Start() {
  if (thread_.joinable())
    return false;
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    port_ = 0;
    return false;
  }
  // stop() only works once the accept loop runs; the loop asks for its worker pool
  // right after it marks itself running.
  server_.new_task_queue = [this] {
    {
      std::lock_guard<std::mutex> hold(lock_);
      loopUp_ = true;
    }
    up_.notify_all();
    return new httplib::ThreadPool(4);
  };
  thread_ = std::thread([this] {
    server_.listen_after_bind();
    std::lock_guard<std::mutex> hold(lock_);
    loopUp_ = true;
    up_.notify_all();
  });
  std::unique_lock<std::mutex> hold(lock_);
  up_.wait(hold, [this] { return loopUp_; });
  return true;
}

void ClientLocalService::Stop() {
  if (thread_.joinable()) {
    server_.stop();
    thread_.join();
  }
}

void ClientLocalService::Serve(const httplib::Request& request, httplib::Response& response) {
  // Only calls addressed to this service by its loopback name: a page whose own host name
  // a rebinding DNS answer turned into 127.0.0.1 sends that name.
  if (request.get_header_value_count("Host") != 1 ||
      !ombrel::IsServiceHost(request.get_header_value("Host"), port_)) {
    response.status = 403;
    return;
  }
  const bool info = request.path == std::string("/") + ombrel::kUserInfoAction;
  const bool token = request.path == std::string("/") + ombrel::kUserTokenAction;
  if (!info && !token) {
    response.status = 404;
    return;
  }
  std::string v;
  std::string check;
  const std::string digest =
      OneParam(request, "v", &v) && OneParam(request, "check", &check)
          ? ombrel::Md5Hex(v + (info ? ombrel::kUserInfoAction : ombrel::kUserTokenAction) +
                           checkConstant_ + std::to_string(port_))
          : std::string();
  if (digest.empty() || digest != ombrel::LowerAscii(check)) {
    response.status = 403;
    return;
  }
  ClientIdentity identity = identity_();
  if (info) {
    Json::Value answer(Json::objectValue);
    answer["uin"] = identity.uin;
    answer["mobile"] = identity.mobile;
    response.set_content(ombrel::AnswerJson(answer), "application/json; charset=UTF-8");
  } else {
    response.set_content(identity.token, "text/plain; charset=UTF-8");
  }
  for (char& c : identity.token)
    c = '\0';
}

}  // namespace hostmain
