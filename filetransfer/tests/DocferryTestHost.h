// The host the file-transfer tests run against: the host runtime with the manual clock,
// the SIP-C settings the requests need, and the component bound to the framework.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "filetransfer/component/CKelDocferry.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/FileTransferControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"

// Brings the simulated host and the shared file-transfer component into a known state around each
// test. The base fixture starts the host from the settings text; then the framework is bound, the
// component is reset, and it is registered with the host. Tearing down goes the other way, with
// the base fixture last, so the component is cleared and unbound while the host is still there.
class DocferryHost : public kelhost::HostFixture {
 protected:
  std::string Settings() override {
    return R"({
      "config": {"client": {"sipcDomain": "sipc.example.com",
                            "offlineCertificateKey": "offline.cert"},
                 "server": {"fileServer": "https://files.example.com",
                            "fileServer2": "https://files2.example.com"}},
      "owner": {"uri": "sip:100@sipc.example.com", "userId": "u100",
                "sipcAddress": "sip:100@sipc.example.com"},
      "contacts": [{"uri": "sip:200@sipc.example.com", "userId": "u200", "mobile": "13800000200"}],
      "runtime": {"sipcHandle": "5", "logonState": "4", "connectionType": "0"},
      "groups": [{"id": "g1", "uri": "sip:PG1@sipc.example.com", "ownerText": "owner-g1"},
                 {"id": "g2", "uri": "sip:DG2@sipc.example.com", "ownerText": "owner-g2"}]
    })";
  }

  void SetUp() override {
    kelhost::HostFixture::SetUp();
    SetDocferryFramework(Framework());
    // The instance outlives the single test, so subscriptions and pending queries of an earlier
    // one must go first.
    CKelDocferry::Instance().ResetForTest();
    CKelDocferry::Instance().RegisterForLogonState();
    // As the library's SetFramework does.
    Framework()->GetLayerRegistry()->RegisterLayerComponent(kDocferryLayerId,
                                                            &CKelDocferry::Instance());
    kelhost::SetFrameworkV2ModuleAbsent(false);
  }

  void TearDown() override {
    // The handlers may refer to locals of the finished test body, so they are removed before
    // anything else.
    kelhost::SetEventHandler(nullptr);
    kelhost::SetForwardHandler(nullptr);
    // Taken and dropped, so that leftover calls are not counted by the next test.
    kelhost::TakeForwardedEvents();
    CKelDocferry::Instance().ResetForTest();
    SetDocferryFramework(nullptr);
    kelhost::HostFixture::TearDown();
  }

  static IKelFramework* Framework() { return kel::globalFrameworkV2()->GetFrameworkV1(); }
};
