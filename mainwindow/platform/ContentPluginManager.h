// The content manager is declared with the main window's public headers, because a
// plug-in of another library calls its RemovePlugin directly; see there.
#pragma once

#include "mainwindow/public/ContentPluginManager.h"
