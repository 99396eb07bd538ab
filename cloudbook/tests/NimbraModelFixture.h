// The host with number ranges and an address-book version, and the biz emptied for
// each test (it is a process singleton that outlives each host).
#pragma once

#include <string>
#include <vector>

#include "cloudbook/NimbracardsBiz.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/HostMessages.h"

// Starts a host with fixed settings and gives each test an emptied biz, plus helpers that build
// contacts, add them through the normal edit path and look for text in log lines. The account
// state is cleared on both sides of a test, because the biz would otherwise carry contacts and
// versions into the next one.
class NimbraModelFixture : public kelhost::HostFixture {
 protected:
  std::string Settings() override {
    return R"({"numberRanges": {"first": {"13800000000": "13899999999"}},
               "addressBookVersion": "v-host",
               "resources": {"IDS_ADDRESS_BOOK_LABEL_LISTISNULL": "通讯录为空"}})";
  }

  void SetUp() override {
    kelhost::HostFixture::SetUp();
    Biz()->ClearAccountState();
    // Queued work must finish before the draining below, or its late messages and log lines would
    // be counted as the test's own.
    kelhost::WaitIdle();
    kelhost::TakeHostMessages();
    kelhost::TakeLogLines();
  }

  void TearDown() override {
    // Runs before the base class takes the host down, so the clearing still has a host around it.
    Biz()->ClearAccountState();
    kelhost::HostFixture::TearDown();
  }

  static CNimbracardsBiz* Biz() { return CNimbracardsBiz::Instance(); }

  static NimbraAddrbookInfo Contact(const std::string& id,
                                    const std::string& name,
                                    const std::string& mobile,
                                    NimbraTagValueList extraTels = {}) {
    NimbraAddrbookInfo contact;
    contact.contactId = id;
    contact.name = name;
    contact.mobile = mobile;
    // An empty mobile adds no telephone entry at all, rather than an entry with a blank number.
    if (!mobile.empty())
      contact.tels.emplace_back("mobile", mobile);
    for (auto& tel : extraTels)
      contact.tels.push_back(tel);
    return contact;
  }

  static void Add(std::vector<NimbraAddrbookInfo> contacts) {
    KelUpdateAddrbookInfoArgs change;
    change.kind = kNimbraEditAdd;
    change.contacts = std::move(contacts);
    Biz()->UpdateContacts(change);
  }

  // Whether a log line since the last call holds the text.
  static bool Logged(const std::vector<kelhost::LogLine>& lines, const std::string& text) {
    for (const auto& line : lines) {
      if (line.text.find(text) != std::string::npos)
        return true;
    }
    return false;
  }
};
