// The key functions of the public-account plug-in's public interfaces: their type
// information and vtables live in this one library, so a cast to them works in every
// plug-in that links it.
#include "pubaccount/public/IAgorixUI.h"

IAgorixUI::~IAgorixUI() = default;
