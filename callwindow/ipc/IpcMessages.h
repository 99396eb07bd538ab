// What travels over the IPC channel between the control library and the window program:
// the message types, the window-argument record and its JSON, the string lists of the
// page calls and the message box's request and answer. Both programs build their
// payloads with these functions and read them back with them.
//
// Every function is pure and safe from any thread; the decoders take untrusted bytes and
// never fail harder than the answer each one states.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kel::ipc {

enum : unsigned int {
  MSG_CEFIPC_CEF_INITFINISHED = 0,  // window -> library, no payload
  MSG_CEFIPC_WND_ARGS = 1,          // library -> window, window-argument JSON
  MSG_CEFIPC_CEF_EXEC = 2,          // window -> library, module, command, txt, json
  MSG_CEFIPC_CEF_AJAX = 3,          // window -> library, id, module, command, txt, json
  MSG_CEFIPC_EXECUTE_JS = 4,        // library -> window, script and one NUL
  MSG_CEFIPC_ENABLE_WND = 5,        // library -> window, no payload
  MSG_CEFIPC_DISABLE_WND = 6,       // library -> window, no payload
  MSG_CEFIPC_SHOW_MSGBOX = 7,       // window -> library, message-box JSON
  MSG_CEFIPC_MSGBOX_RESULT = 8,     // library -> window, int32 result, int32 cb_id
};

// --- String lists (types 2 and 3) ------------------------------------------------------

// `count` strings cut from the payload: each piece that ends with a NUL byte is one
// string, in order; bytes after the last NUL are ignored; missing strings stay empty and
// extra ones are ignored. Each is converted from UTF-8; one that does not convert stays
// empty.
std::vector<std::wstring> SplitNulStrings(const std::vector<char>& payload, size_t count);
// The narrow pieces of the same cut (unconverted).
std::vector<std::string> SplitNulStringsUtf8(const std::vector<char>& payload, size_t count);
// Each string's UTF-8 bytes followed by one NUL; false, `out` unchanged, when one does
// not convert.
bool JoinNulStrings(const std::vector<std::wstring>& strings, std::vector<char>& out);
// A decimal integer read the way atoi reads one: leading blanks and a sign allowed,
// reading stops at the first non-digit, 0 without digits. Out-of-range values saturate.
int ParseDecimalId(const std::string& text);

// --- Window arguments (type 1) ---------------------------------------------------------
}  // namespace kel::ipc

namespace kel::child_ctrl {

struct CefWnd_Point {
  int x = -1;
  int y = -1;
};

// The exit box the window asks before it closes.
struct CefWnd_MsgBox {
  std::wstring title;
  std::wstring context;
};

// The window arguments the host fills and the window program applies; the members start
// with the window program's defaults. A plain value: copies own everything.
struct CefWnd_Args {
  std::wstring url;                                    // "url"
  CefWnd_Point wnd_size;                               // "wnd_size.x", "wnd_size.y"
  CefWnd_Point wnd_pos;                                // "wnd_pos.x", "wnd_pos.y"
  int wnd_type = 0;                                    // "wnd_type"
  std::wstring def_title;                              // "def_title"
  bool using_max = false;                              // "using_max"
  bool using_sizebox = false;                          // "using_sizebox"
  bool using_page_title = true;                        // "using_page_title"
  bool using_full_screen = false;                      // "using_full_screen"
  bool using_esc_exit = false;                         // "using_esc_exit"
  std::optional<CefWnd_MsgBox> exit_showmsgbox;        // "exit_showmsgbox"
  std::map<std::wstring, std::wstring> js_global_val;  // "js_global_val", in key order
};

// What the host hands to the one-argument InitIPC.
struct CefWnd_Info {
  std::wstring exe;   // empty: the default program
  std::wstring args;  // command-line text for the program
  CefWnd_Args wnd;
};

}  // namespace kel::child_ctrl

namespace kel::ipc {

// The JSON of message 1 as UTF-8: Boost's indented property-tree form, every value a JSON
// string (integers in decimal, flags "true"/"false"), "wnd_size" and "wnd_pos" objects
// with "x" and "y", "exit_showmsgbox" only when set, "js_global_val" always (its keys are
// members as they are, a dot included; "" when the map is empty). A page-value map that
// cannot be written (a key or value that is no UTF-16 text) is written as "" and the
// rest goes out. False, `out` unchanged, when the rest cannot be converted either.
bool WriteWndArgs(const kel::child_ctrl::CefWnd_Args& args, std::string& out);
// Applies a message-1 payload to `args`: a payload that does not convert or parse leaves
// `args` untouched (false). Otherwise every key present whose text converts to the
// field's type replaces the field (integers in decimal; flags "true", "false", "1" or
// "0"); "exit_showmsgbox" replaces the exit box (a missing member stays empty);
// "js_global_val" adds each direct member's name and text, keeping values of names
// already present (a member that is an object adds an empty text).
bool ReadWndArgs(const std::vector<char>& payload, kel::child_ctrl::CefWnd_Args& args);

// --- Message box (types 7 and 8) -------------------------------------------------------

struct MsgBoxRequest {
  std::wstring title;
  std::wstring context;
  int cb_id = 0;
};

// The JSON of message 7 ("title", "context", "cb_id" in decimal) as UTF-8, the same form
// as the window arguments. False, `out` unchanged, when a text does not convert.
bool WriteMsgBoxRequest(const MsgBoxRequest& request, std::string& out);
// Reads a message-7 payload. Members missing or unreadable keep the defaults (empty,
// empty, 0); false when the text did not convert or parse (what was read stays).
bool ReadMsgBoxRequest(const std::vector<char>& payload, MsgBoxRequest& request);

// Message 8: int32 result then int32 cb_id, little-endian.
std::vector<char> EncodeMsgBoxResult(int32_t result, int32_t cb_id);
// False (nothing written) for a payload shorter than 8 bytes; bytes after 8 are ignored.
bool DecodeMsgBoxResult(const std::vector<char>& payload, int32_t& result, int32_t& cb_id);

}  // namespace kel::ipc
