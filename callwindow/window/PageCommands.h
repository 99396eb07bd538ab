// The JSON arguments of the page's window commands, as the call window reads them: the
// object of "change_wnd_size" and the object of "show_messagebox". Text from the page is
// checked for nesting before it is read (BridgeRequest.h), so no input crashes the reader.
//
// Pure functions; any thread.
#pragma once

#include <string>

namespace callwindow {

// Members "x", "y", "w", "h" of the object, each taken as text and read by the wide atoi
// rules; a missing member is -1.
struct WindowSizeRequest {
  int x = -1;
  int y = -1;
  int w = -1;
  int h = -1;
};

// False (nothing changes) for text that is no JSON object.
bool ReadChangeWndSize(const std::wstring& json, WindowSizeRequest* out);

// True when the text is a JSON object with both "title" and "context" (their texts into the
// out-parameters); false otherwise, the out-parameters then empty.
bool ReadMessageBoxJson(const std::wstring& json, std::wstring* title, std::wstring* context);

}  // namespace callwindow
