// A loopback server of test pages, kept apart from the CEF headers (its TLS library
// declares a global UI that the browser headers' namespace UI would meet).
#pragma once

#include <memory>
#include <string>

namespace cef_test {

class PageServer {
 public:
  PageServer();
  ~PageServer();
  // Serves `html` (UTF-8) at `path`.
  void Page(const std::string& path, const std::string& html);
  std::string Url(const std::string& path) const;
  // How many requests for `path` (without its query) arrived so far.
  size_t Requests(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cef_test
