// The key functions of the enterprise address book's public interfaces: their type
// information and vtables live in this one library, so a cast to them works in every
// library that links it.
#include "orgbook/public/IOrgrosterBiz.h"
#include "orgbook/public/IOrgrosterUI.h"

IOrgrosterBiz::~IOrgrosterBiz() = default;
IOrgrosterUI::~IOrgrosterUI() = default;
