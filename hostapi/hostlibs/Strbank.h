// The host's string library "Strbank" (libStrbank.so, beside the host's executables):
// localised UI texts by key. Plug-ins load it themselves by its absolute path and look
// its one export up by name; a missing library or export means no texts.
//
// Threads: any thread. The answered text is UTF-8, owned by the library and valid while
// it is loaded; an unknown key answers the empty text (never null).
#pragma once

#include <string>

#include "kel_export.h"

// The library's file name, and its export.
constexpr const char* kStrbankLibraryName = "libStrbank.so";
constexpr const char* kStrbankExportName = "GetStringByKey";

typedef const char* (*PFN_GetStringByKey)(const std::string& key);
