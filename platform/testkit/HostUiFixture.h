// A GoogleTest fixture for UI tests: the host of HostFixture (manual clock, fresh data
// folder) with its UI side started after it (main window, UI component manager, the
// host's UI publishers) and stopped before it.
//
// Code that must run on the UI thread runs there through kelhost::RunOnQueue(1, ...).
#pragma once

#include <string>

#include "platform/hostui/control/HostUiControl.h"
#include "platform/testkit/HostFixture.h"

namespace kelhost {

class HostUiFixture : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure())
      return;
    std::string error;
    ASSERT_TRUE(StartHostUi(&error)) << error;
    TakeLogLines();
  }

  void TearDown() override {
    StopHostUi();
    HostFixture::TearDown();
  }
};

}  // namespace kelhost
