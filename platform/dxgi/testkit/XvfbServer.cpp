// An Xvfb of a test's own, ended by its pid, and a second X client that draws on it.

#include "platform/dxgi/testkit/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dxgi/XConnection.h"

// Runs a private Xvfb process for a test and draws on it through a separate X connection. Starting
// spawns the server and learns its display number through a pipe; stopping ends and reaps the
// process, and is also the path taken by the destructor and by a failed start. The drawing client
// opens its own connection to a named display, and if that fails its calls report failure. Each
// drawing call takes the connection's lock, then rejects a dead connection or an unknown screen
// before it sends a request.
extern char** environ;

namespace kel::dxgi::testkit {
namespace {

// Waits at most `milliseconds` for the child to end; true when it did (and was reaped).
bool WaitForEnd(pid_t pid, int milliseconds) {
  // A steady clock keeps the limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, for instance because it was already
    // reaped, so it counts as ended.
    if (ended == pid || (ended < 0 && errno == ECHILD))
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

XvfbServer::XvfbServer() : XvfbServer(std::vector<Screen>{Screen{}}) {}

// An empty list becomes one default screen, so the command line built in Start names at least one.
XvfbServer::XvfbServer(std::vector<Screen> screens) : screens_(std::move(screens)) {
  if (screens_.empty())
    screens_.push_back(Screen{});
}

XvfbServer::~XvfbServer() {
  Stop();
}

bool XvfbServer::Start(std::string* error) {
  // Stop also ends a child that was spawned but never became ready, so a failed start leaves no
  // process behind.
  auto fail = [&](const std::string& why) {
    if (error)
      *error = why;
    Stop();
    return false;
  };
  // Starting a running server again changes nothing and succeeds.
  if (pid_ > 0)
    return true;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0)
    return fail("pipe: " + std::string(std::strerror(errno)));
  // The write end goes to the child as descriptor 3 (without close-on-exec there).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate made by dup2 does not inherit close-on-exec, so descriptor 3 survives into Xvfb
  // while the pipe's original ends close there.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // With -noreset the server keeps its state when its last client disconnects, so a test may close
  // one client and open another.
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset"};
  for (size_t i = 0; i < screens_.size(); ++i) {
    args.push_back("-screen");
    args.push_back(std::to_string(i));
    // The trailing part is the colour depth: a screen of 1280 by 720 gives "1280x720x24".
    args.push_back(std::to_string(screens_[i].width) + "x" + std::to_string(screens_[i].height) +
                   "x24");
  }
  // These pointers refer into the strings of args, so args must not change between here and the
  // spawn.
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end; otherwise read would never see end of file if
  // Xvfb exits early, and the loop would sit out its whole time limit.
  close(pipeFds[1]);
  // posix_spawnp returns the error number instead of setting errno.
  if (spawned != 0) {
    close(pipeFds[0]);
    return fail("cannot start Xvfb: " + std::string(std::strerror(spawned)));
  }
  // Stored before the wait below, so that a failure there lets Stop find and end the child.
  pid_ = pid;
  // Xvfb writes the display number and a newline once it accepts clients.
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // The time left is recomputed for each byte, so the ten seconds bound the whole wait and not
    // each poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0)
      break;
    pollfd watch{pipeFds[0], POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left)) <= 0)
      break;
    char c = 0;
    const ssize_t got = read(pipeFds[0], &c, 1);
    if (got <= 0 || c == '\n')
      break;
    number.push_back(c);
  }
  close(pipeFds[0]);
  // The text is empty after a timeout or an early exit. The answer "99" and a newline becomes the
  // display name ":99".
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
    return fail("Xvfb did not name its display");
  display_ = ":" + number;
  return true;
}

void XvfbServer::Stop() {
  if (pid_ <= 0)
    return;
  // SIGTERM lets Xvfb clean up after itself; SIGKILL follows only if it is still running after two
  // seconds.
  kill(pid_, SIGTERM);
  if (!WaitForEnd(pid_, 2000)) {
    kill(pid_, SIGKILL);
    WaitForEnd(pid_, 5000);
  }
  // Forgetting the pid makes a second Stop harmless and keeps it from signalling an unrelated
  // process that has since received the same number.
  pid_ = -1;
  display_.clear();
}

// --- XDrawer -------------------------------------------------------------------------

XDrawer::XDrawer(const std::string& display) : connection_(XConnection::Open(display)) {}

XDrawer::~XDrawer() = default;

bool XDrawer::FillRect(int x, int y, int width, int height, uint32_t rgb, int screen) {
  XConnection* connection = connection_.get();
  if (!connection)
    return false;
  std::lock_guard<std::mutex> guard(connection->lock());
  Display* display = connection->display();
  if (connection->dead() || screen < 0 || screen >= ScreenCount(display) || width <= 0 ||
      height <= 0)
    return false;
  const Window root = RootWindow(display, screen);
  GC gc = XCreateGC(display, root, 0, nullptr);
  XSetForeground(display, gc, rgb & 0xFFFFFFu);
  // Without this mode the fill would be clipped by child windows that cover the root.
  XSetSubwindowMode(display, gc, IncludeInferiors);
  XFillRectangle(display, root, gc, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
  XFreeGC(display, gc);
  // Drawing requests are only queued and return no status. Old errors are forgotten here, then
  // XSync waits until the server has handled the queue, so a refused request shows up in
  // LastErrorCode.
  XConnection::ClearErrors();
  XSync(display, False);
  return XConnection::LastErrorCode() == 0 && !connection->dead();
}

bool XDrawer::SetScreenSize(int width, int height, int screen) {
  XConnection* connection = connection_.get();
  if (!connection || !connection->hasRandr() || width <= 0 || height <= 0)
    return false;
  std::lock_guard<std::mutex> guard(connection->lock());
  Display* display = connection->display();
  if (connection->dead() || screen < 0 || screen >= ScreenCount(display))
    return false;
  const Window root = RootWindow(display, screen);
  XRRScreenResources* resources = XRRGetScreenResources(display, root);
  if (!resources)
    return false;
  bool done = false;
  if (resources->ncrtc > 0 && resources->noutput > 0) {
    RROutput output = resources->outputs[0];
    RRCrtc crtc = resources->crtcs[0];
    RRMode mode = 0;
    // An existing mode of the same size is reused, since creating another with the same name would
    // be refused.
    for (int i = 0; i < resources->nmode; ++i)
      if (resources->modes[i].width == static_cast<unsigned>(width) &&
          resources->modes[i].height == static_cast<unsigned>(height))
        mode = resources->modes[i].id;
    XConnection::ClearErrors();
    if (!mode) {
      char name[32];
      std::snprintf(name, sizeof(name), "%dx%d", width, height);
      XRRModeInfo info;
      std::memset(&info, 0, sizeof(info));
      info.width = static_cast<unsigned>(width);
      info.height = static_cast<unsigned>(height);
      info.hTotal = info.width;
      info.vTotal = info.height;
      // Totals equal to the visible size mean no blanking, so the clock is pixels times 60 for a
      // 60 Hz rate: 1920 by 1080 gives 124416000.
      info.dotClock = static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * 60;
      info.name = name;
      info.nameLength = static_cast<unsigned>(std::strlen(name));
      mode = XRRCreateMode(display, root, &info);
      XRRAddOutputMode(display, output, mode);
    }
    // The output off, the screen resized, the output on at the new mode.
    XGrabServer(display);
    XRRSetCrtcConfig(display, resources, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    // The last two arguments are millimetres at 96 dots per inch: 960 pixels are 10 inches or 254
    // mm, so 1920 by 1080 gives 508 by 285.
    XRRSetScreenSize(display, root, width, height, width * 254 / 960, height * 254 / 960);
    XRRSetCrtcConfig(display, resources, crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1);
    XUngrabServer(display);
    XSync(display, False);
    done = XConnection::LastErrorCode() == 0 && !connection->dead();
    XRRFreeScreenResources(resources);
    resources = nullptr;
    if (done) {
      XWindowAttributes attributes;
      // The root's real size is asked for, so success means that the resize took effect and not
      // merely that no error arrived.
      done = XGetWindowAttributes(display, root, &attributes) && attributes.width == width &&
             attributes.height == height;
    }
  }
  if (resources)
    XRRFreeScreenResources(resources);
  return done;
}

bool XDrawer::ScreenSize(int* width, int* height, int screen) {
  XConnection* connection = connection_.get();
  if (!connection)
    return false;
  std::lock_guard<std::mutex> guard(connection->lock());
  Display* display = connection->display();
  if (connection->dead() || screen < 0 || screen >= ScreenCount(display))
    return false;
  XWindowAttributes attributes;
  // Asks the server instead of reading Xlib's cached size, which would be stale after a resize
  // whose events this client has not processed. On failure the outputs stay untouched.
  if (!XGetWindowAttributes(display, RootWindow(display, screen), &attributes) ||
      connection->dead())
    return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

uint32_t XDrawer::Pixel(int x, int y, int screen) {
  XConnection* connection = connection_.get();
  // The failure value cannot be mistaken for a colour: results are masked to 24 bits, so white
  // reads as 0x00FFFFFF.
  if (!connection)
    return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> guard(connection->lock());
  Display* display = connection->display();
  if (connection->dead() || screen < 0 || screen >= ScreenCount(display))
    return 0xFFFFFFFFu;
  XConnection::ClearErrors();
  XImage* image = XGetImage(display, RootWindow(display, screen), x, y, 1, 1, AllPlanes, ZPixmap);
  // XGetImage gives null when the server refuses the request, as it does for a point outside the
  // screen.
  if (!image)
    return 0xFFFFFFFFu;
  const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
  XDestroyImage(image);
  return pixel;
}

}  // namespace kel::dxgi::testkit
