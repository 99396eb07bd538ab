// The service stand-in's face for the panel's tests (NimbraPanelService.h).
#include "NimbraPanelService.h"

#include "platform/servers/addrbook/AddressBookServer.h"

// Keeps the address-book server together with a count of the requests already handed out, and
// forwards the face's calls to it. Only TakeRequests moves that count; LastBody reads the full
// list, so the two can be called in either order.
struct NimbraPanelService::Impl {
  explicit Impl(const std::string& userId) : server(userId) {}
  kelstub::AddressBookServer server;
  size_t seen = 0;
};

NimbraPanelService::NimbraPanelService(const std::string& userId)
    : impl_(std::make_unique<Impl>(userId)) {}

// Defined here because the unique_ptr can destroy Impl only where the type is complete.
NimbraPanelService::~NimbraPanelService() = default;

bool NimbraPanelService::IsListening() const {
  return impl_->server.IsListening();
}

std::string NimbraPanelService::BaseUrl() const {
  return impl_->server.BaseUrl();
}

std::vector<std::string> NimbraPanelService::TakeRequests() {
  std::vector<std::string> paths;
  const auto requests = impl_->server.Requests();
  // Starts after the requests already handed out: with 3 seen and 5 recorded, entries 3 and 4 are
  // returned.
  for (size_t i = impl_->seen; i < requests.size(); ++i)
    paths.push_back(requests[i].path.substr(requests[i].path.rfind('/')));
  // Uses the size of the list just read, so a request arriving meanwhile is left for the next
  // call.
  impl_->seen = requests.size();
  return paths;
}

std::string NimbraPanelService::LastBody() const {
  const auto requests = impl_->server.Requests();
  return requests.empty() ? std::string() : requests.back().body;
}

bool NimbraPanelService::PutContact(const std::string& id, const std::string& fieldsXml) {
  return impl_->server.PutContact(id, fieldsXml);
}

std::vector<std::string> NimbraPanelService::ContactIds() const {
  std::vector<std::string> ids;
  for (const auto& contact : impl_->server.Contacts())
    ids.push_back(contact.first);
  return ids;
}

void NimbraPanelService::InjectStatus(int status) {
  impl_->server.InjectStatus(status);
}
