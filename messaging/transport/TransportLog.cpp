/*
 * Formats a printf-style line into a 1024-byte stack buffer, or into a heap buffer of the needed
 * size when it is longer, and streams the text to the host's logger.
 */
#include "TransportLog.h"

#include <stdarg.h>
#include <stdio.h>

#include <vector>

#include "basekit/Logger.h"

const char kMqttLogTag[] = "[MQTTClient]--";

void TransportLog(int level, const char* function, const char* format, ...) {
  // Formatted once into the stack; only a longer line takes a second pass on the heap.
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses args up, so a second pass needs its own copy.
  va_list again;
  va_copy(again, args);
  const int needed = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  // The count leaves out the terminator: 1023 characters still fit, 1024 take the heap.
  if (needed >= static_cast<int>(sizeof(buffer))) {
    std::vector<char> text(static_cast<size_t>(needed) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    kel::Logger(level, function, __FILE__, __LINE__) << static_cast<const char*>(text.data());
    return;
  }
  va_end(again);
  if (needed < 0)
    buffer[0] = '\0';
  kel::Logger(level, function, __FILE__, __LINE__) << static_cast<const char*>(buffer);
}
