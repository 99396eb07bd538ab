// The address-book service stand-in for the panel's tests, behind a small face: the
// service's header brings OpenSSL's names, which clash with the UI kernel's namespace.
#pragma once

#include <memory>
#include <string>
#include <vector>

class NimbraPanelService {
 public:
  explicit NimbraPanelService(const std::string& userId);
  ~NimbraPanelService();
  bool IsListening() const;
  std::string BaseUrl() const;
  // The requests since the last call, as the last segment of their path ("/add").
  std::vector<std::string> TakeRequests();
  // The body of the last request; empty when none came.
  std::string LastBody() const;
  // AddressBookServer::PutContact, Contacts (the full ids) and InjectStatus.
  bool PutContact(const std::string& id, const std::string& fieldsXml);
  std::vector<std::string> ContactIds() const;
  void InjectStatus(int status);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
