// The host's message-box library "UI\Default\Alertwin.dll" (beside the program): its
// export ShowModalMessageBox shows a modal message box described by a request record and
// answers the button the user chose.
//
// Threads: UI thread (queue 1) only; the call returns when the box is closed.
// Ownership: the request is the caller's, read during the call only; the answer is
// written into the caller's int.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kel {

constexpr const wchar_t* kAlertwinLibraryPath = L"UI\\Default\\Alertwin.dll";
constexpr const char* kShowModalMessageBoxExport = "ShowModalMessageBox";

// The request record: 1654 bytes, little-endian, no padding.
//   0     4     owner window (32 bits)
//   4     256   title, UTF-8, zero-terminated
//   260   1024  text, UTF-8, zero-terminated
//   1284  256   zero
//   1540  96    zero
//   1636  4     0
//   1640  4     icon (64: information)
//   1644  4     0
//   1648  4     buttons (1)
//   1652  2     zero
constexpr size_t kMessageBoxRequestSize = 1654;
constexpr size_t kMessageBoxTitleOffset = 4;
constexpr size_t kMessageBoxTitleSize = 256;
constexpr size_t kMessageBoxTextOffset = 260;
constexpr size_t kMessageBoxTextSize = 1024;
constexpr size_t kMessageBoxIconOffset = 1640;
constexpr size_t kMessageBoxButtonsOffset = 1648;

// Shows the box; writes the chosen button into *answer (when not null) and answers it.
typedef int (*PFN_ShowModalMessageBox)(const uint8_t* request, int* answer);

}  // namespace kel
