// Visibility markers shared by the host stand-ins and the plug-ins.
//
// Plug-ins are built with hidden visibility so that each carries its own private
// copy of the toolkit, and a version script keeps every symbol they define local.
//
// Interfaces reached across libraries: any class that one library hands to
// another, where the receiver may dynamic_cast to it or catch it, follows one
// rule, so that its type information is one object in the process and casts
// work by design (not by comparing type names):
//  - mark it KEL_IFACE (default visibility);
//  - give it an out-of-line key function, normally the virtual destructor
//    defined in a .cpp of a shared library (never in a plug-in), so the
//    compiler emits its type information and vtable there only;
//  - link that shared library from every library that uses the interface.
// The host interfaces under hostapi/ keep theirs in libkelhost.so; an interface
// that plug-ins share among themselves keeps it in a small shared library of
// its own that both sides link (the test plug-ins' ITestPlugin.h shows how).
#pragma once

#define KEL_IFACE __attribute__((visibility("default")))
#define KEL_HOST_API __attribute__((visibility("default")))
#define KEL_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
