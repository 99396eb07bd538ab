// One X connection with handlers that keep the process alive when the server errs or
// goes away.

#include "platform/dxgi/XConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>

namespace kel::dxgi {
namespace {

// Kept per thread because Xlib runs the error handler on the thread that reads the server's
// answer; a caller holding the connection's lock across request and sync finds its own errors
// here.
thread_local int t_lastErrorCode = 0;

// A later error overwrites an earlier one. Code 0 is stored as -1, so 0 in the variable can only
// mean that nothing was reported.
int RecordProtocolError(Display*, XErrorEvent* error) {
  t_lastErrorCode = error->error_code ? error->error_code : -1;
  return 0;
}

// Called first on a lost server; the connection's exit handler comes next.
int QuietIoError(Display*) {
  return 0;
}

// Xlib keeps these two handlers per process, not per connection, so one installation serves every
// connection.
void InstallHandlersOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(&RecordProtocolError);
    XSetIOErrorHandler(&QuietIoError);
  });
}

}  // namespace

std::shared_ptr<XConnection> XConnection::Open(const std::string& name) {
  InstallHandlersOnce();
  Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!display)
    return nullptr;
  // The constructor is private, which rules out std::make_shared.
  std::shared_ptr<XConnection> connection(new XConnection(display, name));
  // Registered before the extension queries, since those talk to the server and may be the first
  // calls to find it gone. The raw pointer stays valid because the destructor closes the display.
  XSetIOErrorExitHandler(display, &XConnection::OnServerLost, connection.get());
  int major = 0, minor = 0;
  Bool pixmaps = False;
  connection->hasShm_ = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
  int errorBase = 0;
  connection->hasDamage_ =
      XDamageQueryExtension(display, &connection->damageEventBase_, &errorBase) == True;
  connection->hasRandr_ =
      XRRQueryExtension(display, &connection->randrEventBase_, &errorBase) == True;
  return connection;
}

XConnection::XConnection(Display* display, std::string name)
    : display_(display), name_(std::move(name)) {}

XConnection::~XConnection() {
  std::lock_guard<std::mutex> guard(lock_);
  // After a lost server Xlib only frees the connection's memory.
  XCloseDisplay(display_);
}

void XConnection::OnServerLost(Display*, void* self) {
  // Returning (instead of exiting) leaves the connection marked broken in Xlib: every
  // later request on it fails at once.
  static_cast<XConnection*>(self)->dead_.store(true);
}

bool XConnection::DrainEvents() {
  // XNextEvent blocks on an empty queue, so it runs only after XPending reports an event. XPending
  // can itself discover the lost server, hence the final dead() check.
  while (!dead() && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (hasDamage_ && event.type == damageEventBase_ + XDamageNotify) {
      const auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
      auto found = damage_.find(notify->damage);
      // An event for a damage object that is no longer watched finds no entry and is dropped.
      if (found != damage_.end())
        ++found->second;
    } else if (hasRandr_ && event.type == randrEventBase_ + RRScreenChangeNotify) {
      // Xlib caches the screen's size and refreshes it only through this call.
      XRRUpdateConfiguration(&event);
      const auto* change = reinterpret_cast<XRRScreenChangeNotifyEvent*>(&event);
      ++sizeChanges_[change->root];
    }
  }
  return !dead();
}

// Watching a damage object again restarts its count at 0.
void XConnection::Watch(unsigned long damage, unsigned long root) {
  damage_[damage] = 0;
  if (hasRandr_)
    XRRSelectInput(display_, root, RRScreenChangeNotifyMask);
}

void XConnection::Unwatch(unsigned long damage) {
  damage_.erase(damage);
}

unsigned XConnection::TakeDamage(unsigned long damage) {
  auto found = damage_.find(damage);
  if (found == damage_.end())
    return 0;
  const unsigned count = found->second;
  found->second = 0;
  return count;
}

// Unlike damage, this count is not cleared by reading; a caller detects a change by comparing it
// with a value read earlier.
unsigned XConnection::SizeChanges(unsigned long root) {
  auto found = sizeChanges_.find(root);
  return found == sizeChanges_.end() ? 0 : found->second;
}

int XConnection::LastErrorCode() {
  return t_lastErrorCode;
}

void XConnection::ClearErrors() {
  t_lastErrorCode = 0;
}

}  // namespace kel::dxgi
