// kel::IsEnableShowDevTools: whether pages may open their developer tools.
//
// Threads: any thread. False unless the host allows it (a host control switch); false
// when no host runs.
#pragma once

#include "kel_export.h"

namespace kel {

KEL_HOST_API bool IsEnableShowDevTools();

}  // namespace kel
