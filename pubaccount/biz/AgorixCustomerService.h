// An account's customer service: whether the user's customer service with an account is
// online ("customerisonline") and switching it ("customersetonline"), with the accounts
// switched on remembered so that all of them can be switched off together.
//
// The customer-service address sent as "pa_uuid" is the platform's account-number prefix,
// the account id and the customer-service address of the server settings, in this order.
//
// Threads: the requests run on the host's worker queue 2; a completion runs on the HTTP
// service's thread, copies the reply and posts it to queue 2 (HandleOnlineReply). The id
// list is guarded by a lock, so any thread may read it. What the UI side gets is posted
// to queue 1 with its own copies.
//
// Ownership: the object borrows its host, which outlives it; the biz owns the object (a
// process singleton), so it outlives every request it sent.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "pubaccount/public/IAgorixRequestsUISide.h"

struct KelHttpResult;

namespace agorix {

// What the customer-service requests need of the biz.
class ICustomerServiceHost {
 public:
  virtual ~ICustomerServiceHost() = default;
  // The platform's account-number prefix and the customer-service address (server
  // settings); any thread.
  virtual std::string NumberPrefix() = 0;
  virtual std::string ServiceUri() = 0;
  // The UI side; called on queue 1 only. Null when there is none.
  virtual IAgorixRequestsUISide* CustomerUISide() = 0;
};

// Reads a "customerisonline" reply (UTF-8): "olinestate" and "pa_uuid" of "body", both
// present with text. False otherwise (nothing read).
bool ReadCustomerOnlineReply(const std::string& text, std::string& state, std::string& address);

class AgorixCustomerService {
 public:
  explicit AgorixCustomerService(ICustomerServiceHost* host) : host_(host) {}
  AgorixCustomerService(const AgorixCustomerService&) = delete;
  AgorixCustomerService& operator=(const AgorixCustomerService&) = delete;

  // The address sent for an account (UTF-8).
  std::string CustomerAddress(const std::string& accountId);

  // Queue 2. Answer whether the request went out.
  bool CustomerIsOnline(const kel::KelString& accountId);
  // Switching on remembers the id as soon as the request went out, whatever the
  // platform answers.
  bool CustomerSetOnline(const kel::KelString& accountId, bool online);
  // Switches off every remembered id (in the order they were added; the list stays).
  void SetAllCustomersOffline();

  // HTTP completions (the HTTP service's thread).
  int OnCustomerIsOnlineResponse(KelHttpResult* result);
  // 0 for status 200, else 1; nothing else follows.
  int OnCustomerSetOnlineResponse(KelHttpResult* result);

  // Queue 2: an online-state reply. 0 when read, 1 when refused.
  int HandleOnlineReply(PlatformReply reply);

  // The ids reported or switched online, in the order added (duplicates kept).
  std::vector<std::string> customerServiceIds();

 private:
  // Queue 1.
  void DeliverOnline(std::string address, std::string state);

  ICustomerServiceHost* host_;
  std::mutex idsLock_;
  std::vector<std::string> customerServiceIds_;  // under idsLock_
};

}  // namespace agorix
