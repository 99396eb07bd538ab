// An Xvfb server of a test's own, and a second X client that draws on it.
//
// XvfbServer starts Xvfb on a display number the server picks itself (-displayfd), so
// no other display is touched, and ends it by its pid (in Stop and the destructor).
// XDrawer is a separate X connection that draws filled rectangles on a screen's root
// window and changes the screen's size through RandR; each call waits until the server
// has done it. Both are used from one thread (the test's); they own their process and
// connection.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kel::dxgi {
class XConnection;
}

namespace kel::dxgi::testkit {

class XvfbServer {
 public:
  struct Screen {
    int width = 1024;
    int height = 768;
  };
  // One screen of 1024 x 768.
  XvfbServer();
  // Screens 0, 1, ... of depth 24.
  explicit XvfbServer(std::vector<Screen> screens);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts the server and waits (at most 10 s) until it names its display; false with
  // a reason in *error when Xvfb is missing or does not come up.
  bool Start(std::string* error = nullptr);
  // Ends the server by its pid (SIGTERM, then SIGKILL after 2 s) and reaps it.
  void Stop();
  bool running() const { return pid_ > 0; }
  // ":N" while running.
  const std::string& display() const { return display_; }
  pid_t pid() const { return pid_; }

 private:
  std::vector<Screen> screens_;
  pid_t pid_ = -1;
  std::string display_;
};

class XDrawer {
 public:
  // Connects to `display`; ok() tells whether it did.
  explicit XDrawer(const std::string& display);
  ~XDrawer();
  XDrawer(const XDrawer&) = delete;
  XDrawer& operator=(const XDrawer&) = delete;

  bool ok() const { return connection_ != nullptr; }
  // Fills the rectangle (x, y, width, height) of `screen`'s root with 0xRRGGBB.
  bool FillRect(int x, int y, int width, int height, uint32_t rgb, int screen = 0);
  // Sets `screen`'s size through RandR (a mode of that size on the screen's output):
  // Xvfb takes any size from 1 x 1 up to the size the screen started with.
  bool SetScreenSize(int width, int height, int screen = 0);
  // The screen's current size.
  bool ScreenSize(int* width, int* height, int screen = 0);
  // A pixel of the root as 0xRRGGBB; 0xFFFFFFFF when it cannot be read.
  uint32_t Pixel(int x, int y, int screen = 0);

 private:
  std::shared_ptr<XConnection> connection_;
};

}  // namespace kel::dxgi::testkit
