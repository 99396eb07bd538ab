// Visibility markers shared by the host stand-ins and the plug-ins.
//
// Plug-ins are built with hidden visibility so that each carries its own private
// copy of the toolkit. Interface classes declared under hostapi/ are marked
// KEL_IFACE so that their type information is one object across libraries
// loaded with RTLD_LOCAL (dynamic_cast between a host object and a plug-in works).
#pragma once

#define KEL_IFACE __attribute__((visibility("default")))
#define KEL_HOST_API __attribute__((visibility("default")))
#define KEL_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
