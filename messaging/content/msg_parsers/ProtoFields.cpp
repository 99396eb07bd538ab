#include "ProtoFields.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "basekit/Logger.h"

namespace rcs::msg::pb {

const char* Text(rly_proto* message, const char* field, int index) {
  return message ? rly_proto_get_string(message, field, index) : nullptr;
}

bool TextIfPresent(rly_proto* message, const char* field, std::string* out, int index) {
  const char* value = Text(message, field, index);
  if (!value)
    return false;
  out->assign(value);
  return true;
}

bool TextIfNotEmpty(rly_proto* message, const char* field, std::string* out, int index) {
  const char* value = Text(message, field, index);
  if (!value || !*value)
    return false;
  out->assign(value);
  return true;
}

bool Int32IfPresent(rly_proto* message, const char* field, int32_t* out, int index) {
  return message && rly_proto_get_integer(message, field, index, out) != 0;
}

bool Int64IfPresent(rly_proto* message, const char* field, int64_t* out, int index) {
  return message && rly_proto_get_long(message, field, index, out) != 0;
}

bool DoubleIfPresent(rly_proto* message, const char* field, double* out, int index) {
  return message && rly_proto_get_double(message, field, index, out) != 0;
}

int32_t Int32Always(rly_proto* message, const char* field, int index) {
  int32_t value = 0;
  if (!Int32IfPresent(message, field, &value, index))
    value = 0;
  return value;
}

int64_t Int64Always(rly_proto* message, const char* field, int index) {
  int64_t value = 0;
  if (!Int64IfPresent(message, field, &value, index))
    value = 0;
  return value;
}

double DoubleAlways(rly_proto* message, const char* field, int index) {
  double value = 0;
  if (!DoubleIfPresent(message, field, &value, index))
    value = 0;
  return value;
}

bool BytesIfPresent(rly_proto* message, const char* field, std::string* out, int index) {
  if (!message)
    return false;
  int length = 0;
  const char* bytes = rly_proto_get_bytes(message, field, index, &length);
  if (!bytes || length < 0)
    return false;
  out->assign(bytes, static_cast<size_t>(length));
  return true;
}

int Count(rly_proto* message, const char* field) {
  int count = 0;
  if (!message || rly_proto_get_size(message, field, &count) == 0 || count < 0)
    return 0;
  return count;
}

void LogParse(const char* function, const char* unit, const char* format, ...) {
  // Formatted once into the stack; only a longer line takes a second pass on the heap.
  char line[1024];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int needed = vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (needed < 0) {
    va_end(again);
    kel::Logger(kel::kLogTrace, function, unit, 0) << "";
    return;
  }
  if (static_cast<size_t>(needed) < sizeof(line)) {
    va_end(again);
    kel::Logger(kel::kLogTrace, function, unit, 0) << static_cast<const char*>(line);
    return;
  }
  std::vector<char> text(static_cast<size_t>(needed) + 1, '\0');
  vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  kel::Logger(kel::kLogTrace, function, unit, 0) << static_cast<const char*>(text.data());
}

}  // namespace rcs::msg::pb
