// The key functions of the mass-message interfaces: their type information and vtables
// live in this one library, so a cast to them works in every library that links it.
#include "bulkmsg/public/IBulksendBiz.h"
#include "bulkmsg/public/IBulksendUI.h"

IBulksendBiz::~IBulksendBiz() = default;
IBulksendUI::~IBulksendUI() = default;
