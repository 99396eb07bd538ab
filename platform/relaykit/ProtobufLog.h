// libprotobuf's own log (a line per string field that is not valid UTF-8, for
// one) goes to the host logger, bounded: at most kProtobufLinesPerMinute lines per
// minute of the host clock; the lines past that are counted and reported in one
// line once the next minute's first line comes. Any thread.
#pragma once

namespace relaykit {

constexpr int kProtobufLinesPerMinute = 20;

// Routes libprotobuf's log to the host logger (again routing it does nothing).
void RouteProtobufLog();
// Gives libprotobuf back the handler it had before.
void UnrouteProtobufLog();

}  // namespace relaykit
