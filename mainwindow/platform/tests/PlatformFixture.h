// The platform's test fixture: the host with a manual clock, the platform run on queue 1
// (the UI thread), and the test's plug-ins kept until the platform has let them go.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/platform/ContentPluginManager.h"
#include "mainwindow/platform/MainUI.h"
#include "mainwindow/platform/PlatformModule.h"
#include "mainwindow/platform/tests/TestPlugins.h"
#include "platform/testkit/HostFixture.h"

namespace sidedock_test {

class PlatformFixture : public kelhost::HostFixture {
 protected:
  void TearDown() override {
    OnUi([] { sidedock::MainUIInstance()->UnInitialize(); });
    kelhost::WaitIdle();
    HostFixture::TearDown();
  }

  // Runs fn on the UI thread and waits for it.
  static void OnUi(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }

  static sidedock::MainUI& Ui() { return *sidedock::MainUIInstance(); }
  static sidedock::ContentPluginManager& Content() { return sidedock::ContentManager(); }

  void StartPlatform(const kel::MainPlatformUIInfo& info = kel::MainPlatformUIInfo()) {
    OnUi([&] { Ui().Initialize(&info); });
  }

  // A plug-in the fixture keeps (it outlives the platform's UnInitialize).
  template <class Plugin, class... Args>
  Plugin* Make(Args&&... args) {
    auto plugin = std::make_unique<Plugin>(std::forward<Args>(args)..., &journal);
    Plugin* raw = plugin.get();
    kept_.push_back(std::shared_ptr<void>(std::move(plugin)));
    return raw;
  }

  // The journal since the last call.
  Journal TakeJournal() { return std::exchange(journal, Journal()); }

  // The content manager's log lines since the last call (their texts).
  static std::vector<std::string> TakeManagerLog() {
    std::vector<std::string> texts;
    for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
      if (line.source == "src\\ui\\content\\content_plugin_mgr") {
        EXPECT_EQ(line.level, 1);
        texts.push_back(line.text);
      }
    }
    return texts;
  }

  Journal journal;

 private:
  std::vector<std::shared_ptr<void>> kept_;
};

}  // namespace sidedock_test
