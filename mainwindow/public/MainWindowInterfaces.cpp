// The key functions of the main-window interfaces: their type information and vtables
// live in this one library, so a cast to them works in every plug-in that links it.
#include "mainwindow/public/IBuddyinBiz.h"
#include "mainwindow/public/IBuddyinUI.h"
#include "mainwindow/public/IMainPlatformPlugin.h"
#include "mainwindow/public/IMainPlatformUI.h"
#include "mainwindow/public/IRolodeskPlugin.h"
#include "mainwindow/public/IRolodeskUI.h"

namespace kel {

IMainPlatformPluginBase::~IMainPlatformPluginBase() = default;
IMainContentPlugin::~IMainContentPlugin() = default;
IMainDirectUiContentPlugin::~IMainDirectUiContentPlugin() = default;
IMainChildWndContentPlugin::~IMainChildWndContentPlugin() = default;
IMainLeftSidePlugin::~IMainLeftSidePlugin() = default;
IMainPlatformUIEventListener::~IMainPlatformUIEventListener() = default;
IMainPlatformPluginManagerBase::~IMainPlatformPluginManagerBase() = default;
IMainContentPluginManager::~IMainContentPluginManager() = default;
IMainLeftSidePluginManager::~IMainLeftSidePluginManager() = default;
IMainPlatformUI::~IMainPlatformUI() = default;
IMainPlatformBiz::~IMainPlatformBiz() = default;

}  // namespace kel

IRolodeskPlugin::~IRolodeskPlugin() = default;
IRolodeskUI::~IRolodeskUI() = default;
IRolodeskBiz::~IRolodeskBiz() = default;
IBuddyinUI::~IBuddyinUI() = default;
IBuddyinBiz::~IBuddyinBiz() = default;
