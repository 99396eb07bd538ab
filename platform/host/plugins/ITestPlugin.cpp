// The one home of the test plug-in interfaces' type information.
#include "platform/host/plugins/ITestPlugin.h"

ITestPluginBiz::~ITestPluginBiz() = default;
ITestPluginUI::~ITestPluginUI() = default;
