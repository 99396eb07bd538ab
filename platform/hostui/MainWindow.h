// The host main window: a top-level window of the window stand-in holding the UI
// kernel's host main-window layout, and the objects of that layout the main-window
// platform is started with.
//
// Threads: UI thread (queue 1) only. Ownership: the window is the host's; the layout's
// objects are the UI kernel's and live as long as the window.
#pragma once

#include <string>

#include "mainwindow/public/IMainPlatformUI.h"

namespace kelhost {
namespace hostui {

// Window classes of the host's UI side.
constexpr const wchar_t* kMainWindowClass = L"OmbrelMainFrame";

// Registers the host's window classes (the main window's and the card windows'); a
// class the window table still knows is kept.
bool RegisterHostWindowClasses(std::string* error);

// Makes the main window (shown without activation), loads its layout and finds the
// platform's objects in it. False with a message naming what failed; no window is
// left then.
bool BuildMainWindow(kel::MainPlatformUIInfo* info, std::string* error);
// Destroys the main window (its layout goes with it).
void DestroyMainWindow(HWND window);

}  // namespace hostui
}  // namespace kelhost
