// A GoogleTest fixture that runs the host stand-in with a manual clock and a
// fresh data folder, and stops it (and removes the folder) afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/control/HostControl.h"

namespace kelhost {

class HostFixture : public ::testing::Test {
 protected:
  // Override to give settings (JSON text) to the host.
  virtual std::string Settings() { return std::string(); }

  void SetUp() override {
    char pattern[] = "/tmp/kelhost-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dataRoot_ = pattern;
    HostOptions options;
    options.manualClock = true;
    options.dataRoot = dataRoot_;
    options.settingsJson = Settings();
    std::string error;
    ASSERT_TRUE(StartHost(options, &error)) << error;
    TakeLogLines();
  }

  void TearDown() override {
    StopHost();
    std::error_code ec;
    std::filesystem::remove_all(dataRoot_, ec);
  }

  const std::string& dataRoot() const { return dataRoot_; }

 private:
  std::string dataRoot_;
};

}  // namespace kelhost
