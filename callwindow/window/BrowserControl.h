// What the call window asks of its browser control: the control the layout builder makes
// for the element "CefCtrl" is a DuiLib control that also implements this interface.
//
// The control is made by the factory the program sets (SetCefControlFactory) before the
// window is created: the browser engine's control in the program, a recording control in
// tests. Without a factory, or when it answers null, the layout has no "cef" control and
// the window runs without a browser (scripts dropped, no page events).
//
// Threads: the UI thread. Ownership: the layout owns the control the factory made.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "duilib/UIlib.h"

namespace callwindow {

class IBrowserControl {
 public:
  // Starts the browser on `url` with a copy of the page values; a second call creates
  // nothing.
  virtual void CreateBrowser(const std::wstring& url,
                             const std::map<std::wstring, std::wstring>& values) = 0;
  // Runs a script in the frame that finished loading last; dropped before the first load.
  virtual void ExecuteJavaScript(const std::wstring& script) = 0;

 protected:
  ~IBrowserControl() = default;
};

using CefControlFactory = std::function<DuiLib::CControlUI*()>;
// Main thread, before the window exists.
void SetCefControlFactory(CefControlFactory factory);
// A new control for "CefCtrl"; null without a factory.
DuiLib::CControlUI* MakeCefControl();

}  // namespace callwindow
