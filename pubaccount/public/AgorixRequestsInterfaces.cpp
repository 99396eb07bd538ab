// The key function of the account requests' UI-side interface: its type information and
// vtable live in the interfaces library, so a cast to it works in every plug-in.
#include "pubaccount/public/IAgorixRequestsUISide.h"

IAgorixRequestsUISide::~IAgorixRequestsUISide() = default;
