// The transport's one log line helper: printf-style narrow text (UTF-8) written
// through the host's logger, whole at any length. Safe from any thread.
#pragma once

// The tag every log line of the messaging client begins with.
extern const char kMqttLogTag[];

// One log line: `format` is narrow printf text; the text is written at `level`
// under `function`.
__attribute__((format(printf, 3, 4))) void TransportLog(int level,
                                                        const char* function,
                                                        const char* format,
                                                        ...);

// The line at level 1, 2 or 3 under the calling function's name.
#define LOG1(...) TransportLog(1, __FUNCTION__, __VA_ARGS__)
#define LOG2(...) TransportLog(2, __FUNCTION__, __VA_ARGS__)
#define LOG3(...) TransportLog(3, __FUNCTION__, __VA_ARGS__)
