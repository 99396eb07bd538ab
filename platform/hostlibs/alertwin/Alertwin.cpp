// The message-box library stand-in: ShowModalMessageBox records the request (its 1654
// bytes) and answers what control/AlertwinControl.h scripted, without showing anything.
#include "hostlibs/Alertwin.h"
#include "kel_export.h"
#include "platform/hostlibs/alertwin/control/AlertwinControl.h"

namespace {

kelalertwin::AlertwinControl& Control() {
  static kelalertwin::AlertwinControl control;
  return control;
}

}  // namespace

KEL_PLUGIN_EXPORT int ShowModalMessageBox(const uint8_t* request, int* answer) {
  kelalertwin::AlertwinControl& control = Control();
  int value = 1;
  {
    std::lock_guard<std::mutex> hold(control.lock);
    if (request)
      control.requests.emplace_back(request, request + kel::kMessageBoxRequestSize);
    if (!control.answers.empty()) {
      value = control.answers.front();
      control.answers.pop_front();
    }
  }
  if (answer)
    *answer = value;
  return value;
}

KEL_PLUGIN_EXPORT kelalertwin::AlertwinControl* AlertwinStandInControl() {
  return &Control();
}
