// Test support for the content parsers: the schema file of the push SDK stand-in,
// contents built field by field through the SDK's setters, and the host (for its
// logger) on a manual clock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testkit/HostFixture.h"
#include "relaykit/Relaykit.h"

namespace contenttest {

// The serialized message of `schema` after `fill` set its fields; fails the test when
// the schema is unknown.
inline std::string Encode(const char* schema, const std::function<void(rly_proto*)>& fill) {
  rly_proto* message = rly_proto_new(schema);
  EXPECT_NE(message, nullptr) << "unknown schema " << schema;
  if (!message)
    return std::string();
  if (fill)
    fill(message);
  char* bytes = nullptr;
  const int length = rly_proto_serialize(message, &bytes);
  return length > 0 && bytes ? std::string(bytes, static_cast<size_t>(length)) : std::string();
}

class ContentTest : public kelhost::HostFixture {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(rly_proto_register(KEL_RELAY_SCHEMA_FILE), 0); }

  // The log lines written since the last call, with their function names.
  std::vector<kelhost::LogLine> Lines() { return kelhost::TakeLogLines(); }
  // The texts of the lines written under `function` since the last call.
  std::vector<std::string> LinesOf(const std::string& function) {
    std::vector<std::string> texts;
    for (const kelhost::LogLine& line : kelhost::TakeLogLines()) {
      if (line.function == function)
        texts.push_back(line.text);
    }
    return texts;
  }
};

// Ends a record when the test is done with it.
struct ReleaseRecord {
  template <class T>
  void operator()(T* record) const {
    if (record)
      record->Release();
  }
};

}  // namespace contenttest
