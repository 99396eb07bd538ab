/*
 * Serves scripted HTML pages to browser tests from a loopback server and counts the requests made
 * for them. The server is held behind a pointer to a type defined here, so that users of the
 * header never see its declarations.
 */
#include "platform/browser/cef/tests/PageServer.h"

#include "platform/loopback/LoopbackHttpServer.h"

namespace cef_test {

struct PageServer::Impl {
  kelstub::LoopbackHttpServer server;
};

PageServer::PageServer() : impl_(new Impl()) {}
PageServer::~PageServer() = default;

void PageServer::Page(const std::string& path, const std::string& html) {
  kelstub::HttpScriptedAnswer answer;
  answer.body = html;
  answer.contentType = "text/html; charset=utf-8";
  impl_->server.Answer(path, answer);
}

std::string PageServer::Url(const std::string& path) const {
  return impl_->server.Url(path);
}

// Counts by exact path over the server's whole request log, so repeated loads of one page add up
// and an unrequested path gives 0.
size_t PageServer::Requests(const std::string& path) const {
  size_t n = 0;
  for (const auto& request : impl_->server.Requests())
    n += request.path == path ? 1 : 0;
  return n;
}

}  // namespace cef_test
