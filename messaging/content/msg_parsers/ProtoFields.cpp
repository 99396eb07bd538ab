/*
 * Reads single fields out of a protobuf message by name and writes the parsers' trace lines. The
 * readers accept a null message and treat it as one without the field. They come in two styles:
 * the IfPresent and IfNotEmpty forms report whether a value was found, while the Always forms fall
 * back to 0. LogParse is separate from them: it formats its line in a LineBuffer, with
 * AppendPlainFormat for the common conversions and vsnprintf for the rest, and passes it to the
 * logger.
 */
#include "ProtoFields.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <charconv>
#include <string>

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
  // An empty text counts as missing, and `out` keeps what it held before.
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
  // Resetting the local after a failed read keeps the answer at 0 even if the read wrote something
  // before it failed.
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
  // Copies by length, so zero bytes inside the data survive. A present but empty field empties
  // `out` and still answers true.
  out->assign(bytes, static_cast<size_t>(length));
  return true;
}

int Count(rly_proto* message, const char* field) {
  int count = 0;
  // A failed or negative count becomes 0, so a loop up to the result simply does not run.
  if (!message || rly_proto_get_size(message, field, &count) == 0 || count < 0)
    return 0;
  return count;
}

namespace {

// A trace line being built: on the stack while it fits, on the heap past that.
class LineBuffer {
 public:
  void Append(const char* text, size_t length) {
    // The strict comparison leaves room for the NUL that Text adds: at size 1000, 23 more bytes
    // still fit in the 1024, but 24 move the line to the heap.
    if (!onHeap_ && size_ + length < sizeof(stack_)) {
      memcpy(stack_ + size_, text, length);
      size_ += length;
      return;
    }
    if (!onHeap_) {
      // Carries over what the stack holds before the new text goes in. The line never returns to
      // the stack, so its parts stay in order.
      heap_.assign(stack_, size_);
      onHeap_ = true;
    }
    heap_.append(text, length);
  }
  void Append(const char* text) { Append(text, strlen(text)); }
  // The line so far, NUL-terminated.
  const char* Text() {
    if (onHeap_)
      return heap_.c_str();
    stack_[size_] = '\0';
    return stack_;
  }
  // Replaces the line with `length` bytes written by `write` (which adds the NUL).
  template <class Write>
  void Assign(size_t length, Write write) {
    heap_.assign(length, '\0');
    onHeap_ = true;
    // The extra byte is the string's own terminator, which may only be overwritten with a NUL.
    write(&heap_[0], length + 1);
  }

 private:
  char stack_[1024];
  size_t size_ = 0;
  bool onHeap_ = false;
  std::string heap_;
};

// Appends the conversions the parsers' trace lines use - %s (null as "(null)"), %d,
// %lld and %% - as printf would; false, with `out` unfinished, at any other conversion.
bool AppendPlainFormat(LineBuffer* out, const char* format, va_list args) {
  for (const char* p = format; *p;) {
    const char* percent = strchr(p, '%');
    if (!percent) {
      out->Append(p);
      break;
    }
    out->Append(p, static_cast<size_t>(percent - p));
    // Enough for the longest long long, 20 characters with its sign. to_chars adds no NUL, so the
    // pieces are appended by length.
    char digits[24];
    if (percent[1] == 's') {
      const char* text = va_arg(args, const char*);
      out->Append(text ? text : "(null)");
      p = percent + 2;
    } else if (percent[1] == 'd') {
      const char* end = std::to_chars(digits, digits + sizeof(digits), va_arg(args, int)).ptr;
      out->Append(digits, static_cast<size_t>(end - digits));
      p = percent + 2;
    } else if (percent[1] == 'l' && percent[2] == 'l' && percent[3] == 'd') {
      const long long value = va_arg(args, long long);
      const char* end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
      out->Append(digits, static_cast<size_t>(end - digits));
      p = percent + 4;
    } else if (percent[1] == '%') {
      out->Append("%", 1);
      p = percent + 2;
    } else {
      // Reached by forms such as %u or %5d and by a lone % at the end of the format.
      return false;
    }
  }
  return true;
}

}  // namespace

void LogParse(const char* function, const char* unit, const char* format, ...) {
  // The common conversions are appended in one pass; any other takes vsnprintf.
  LineBuffer line;
  va_list args;
  va_start(args, format);
  va_list again;
  // AppendPlainFormat uses up `args`, so the fallback needs its own copy, taken before that call.
  va_copy(again, args);
  const bool plain = AppendPlainFormat(&line, format, args);
  va_end(args);
  if (!plain) {
    const int needed = vsnprintf(nullptr, 0, format, again);
    va_end(again);
    // The measuring pass has consumed `again`, so it is restarted for the pass that writes.
    va_start(again, format);
    // Replaces whatever the plain pass had appended; if measuring fails, the line becomes empty.
    line.Assign(needed > 0 ? static_cast<size_t>(needed) : 0,
                [&](char* text, size_t size) { vsnprintf(text, size, format, again); });
  }
  va_end(again);
  kel::Logger(kel::kLogTrace, function, unit, 0) << line.Text();
}

}  // namespace rcs::msg::pb
