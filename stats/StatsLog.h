// The statistics worker's log lines (source name "thread\stat_thread") and its clock.
#pragma once

#include <cstdint>

#include "basekit/Logger.h"

#define STATS_LOG(level) ::kel::Logger((level), __FUNCTION__, "thread\\stat_thread", __LINE__)

// Seconds since 1970 (UTC) on the host clock. Any thread.
int64_t StatsNowSeconds();
