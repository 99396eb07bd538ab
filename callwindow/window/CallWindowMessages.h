// The custom window messages the window program's browser control and IPC endpoint send to
// the call window, and the records they carry.
//
// Ownership: a record or title array posted with one of these messages is allocated by the
// sender (PostRecord, PostTitle) and belongs to the call window from the moment the message
// arrives; the window takes it over with TakeRecord / TakeTitle and frees it after handling,
// whatever the outcome. When the post fails (no window), PostRecord and PostTitle free what
// they were given, so nothing is lost or leaked. A message whose pointer is null carries
// nothing and is ignored by the window (TakeRecord answers null).
//
// WM_IPC_EXECJS is the exception: it is sent (SendMessageW) from the channel's listener thread
// with the received payload of the script message (the byte vector, its NUL included); the
// endpoint keeps owning the vector and waits until the window has handled it.
//
// Threads: the senders post from their own threads (browser threads, the channel's listener);
// the receiving side runs on the window's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "win32/WinUser.h"

// Sent by the browser control once the browser exists; no parameters.
constexpr UINT WM_CEF_CREATED = 1025;
// Every page title change: wParam the title array, lParam its length including the NUL.
constexpr UINT WM_CEF_TITLE = 1026;
// A page exec call: wParam a CefExec_Args.
constexpr UINT WM_CEF_EXEC = 1027;
// A page ajax call: wParam a CefAjax_Args.
constexpr UINT WM_CEF_AJAX = 1028;
// Each time any frame finished loading; no parameters.
constexpr UINT WM_CEF_LOADEND = 1029;
// A script to run in the page: wParam the std::vector<char> of the script message (sent).
constexpr UINT WM_IPC_EXECJS = 1225;
// The host's answer to a page's message box: wParam a MsgBox_Result.
constexpr UINT WM_IPC_MSGBOX_RESULT = 1226;

struct CefExec_Args {
  std::wstring module;
  std::wstring command;
  std::wstring txt;
  std::wstring json;
};

struct CefAjax_Args {
  int id = 0;
  std::wstring module;
  std::wstring command;
  std::wstring txt;
  std::wstring json;
};

struct MsgBox_Result {
  int cb_id = 0;
  std::wstring txt;   // the box result as decimal text
  std::wstring json;  // empty
};

namespace callwindow {

// Posts `message` to `window` with the record in wParam (lParam 0). On success the window owns
// the record; on failure the record is freed here and FALSE is answered.
template <typename Record>
BOOL PostRecord(HWND window, UINT message, std::unique_ptr<Record> record) {
  if (!record)
    return FALSE;
  if (!PostMessageW(window, message, reinterpret_cast<WPARAM>(record.get()), 0))
    return FALSE;
  record.release();
  return TRUE;
}

// The record a message carries, owned by the caller from here on; null for a null pointer.
template <typename Record>
std::unique_ptr<Record> TakeRecord(WPARAM wParam) {
  return std::unique_ptr<Record>(reinterpret_cast<Record*>(wParam));
}

// Posts WM_CEF_TITLE with a NUL-terminated copy of `title` and lParam its length plus one.
// The window owns the array on success (TakeTitle); on failure it is freed here.
BOOL PostTitle(HWND window, const std::wstring& title);

// The title a WM_CEF_TITLE carries, the array freed here; empty for a null pointer or a
// length below 1. The text ends at lParam - 1 units or its first NUL, whichever comes first.
std::wstring TakeTitle(WPARAM wParam, LPARAM lParam);

// The script a WM_IPC_EXECJS carries, up to the payload's first NUL (the payload stays the
// sender's); empty for a null pointer.
std::string ScriptOf(WPARAM wParam);

}  // namespace callwindow
