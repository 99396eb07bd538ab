// The key functions of the workbench publishers' interfaces: their type information
// lives in this one library, so the host's casts to them work across libraries.
#include "webpage/workbench/public/IOrgdeskUI.h"

IOrgdeskUI::~IOrgdeskUI() = default;
IOrgdeskBiz::~IOrgdeskBiz() = default;
