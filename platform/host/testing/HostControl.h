// Moved: the host controls live in platform/host/control/HostControl.h.
#pragma once
#include "platform/host/control/HostControl.h"
