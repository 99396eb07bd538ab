// Test support for the notification parsers: messages built from a table of wire
// fields, getters named in tables, and one run of a table of notifications through the
// content-type table with the record's texts and the trace line checked.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContentTestKit.h"
#include "messaging/content/public/ContentBufferParserFactory.h"

namespace notifytest {

using rcs::msg::INotifyContentData;

// One field of a wire message: a text, a 32-bit or a 64-bit number.
struct WireField {
  enum Kind { kText, kInt32, kInt64 } kind;
  const char* name;
  std::string text;
  int64_t number;
};
inline WireField S(const char* name, std::string value) {
  return {WireField::kText, name, std::move(value), 0};
}
inline WireField I(const char* name, int32_t value) {
  return {WireField::kInt32, name, std::string(), value};
}
inline WireField L(const char* name, int64_t value) {
  return {WireField::kInt64, name, std::string(), value};
}

// Puts the fields into `message` (a sub-message too); fails the test on a field the
// schema does not have.
inline void Put(rly_proto* message, const std::vector<WireField>& fields) {
  for (const WireField& field : fields) {
    int result = -1;
    switch (field.kind) {
      case WireField::kText:
        result = rly_proto_put_string(message, field.name, field.text.c_str());
        break;
      case WireField::kInt32:
        result = rly_proto_put_integer(message, field.name, static_cast<int32_t>(field.number));
        break;
      case WireField::kInt64:
        result = rly_proto_put_long(message, field.name, field.number);
        break;
    }
    EXPECT_EQ(result, 0) << "cannot put " << field.name;
  }
}

// The serialized message of `schema` holding `fields`, then whatever `more` adds.
inline std::string Body(const char* schema,
                        const std::vector<WireField>& fields,
                        const std::function<void(rly_proto*)>& more = nullptr) {
  return contenttest::Encode(schema, [&](rly_proto* message) {
    Put(message, fields);
    if (more)
      more(message);
  });
}

using Owned = std::unique_ptr<INotifyContentData, contenttest::ReleaseRecord>;

// The record of a content through the content-type table (null when none).
inline Owned ParseContent(const char* contentType, const std::string& body) {
  return Owned(rcs::msg::ContentBufferParserFactory::Shared().Parse(contentType, body.data(),
                                                                    static_cast<int>(body.size())));
}

// A text getter of a record interface, named for the failure messages. Reading a
// record of another interface answers "<no such record>".
struct Getter {
  std::string name;
  std::function<std::string(INotifyContentData*)> read;
};
template <class Interface>
Getter Get(const char* name, const char* (Interface::*getter)()) {
  return {name, [getter](INotifyContentData* record) {
            auto* typed = dynamic_cast<Interface*>(record);
            if (!typed)
              return std::string("<no such record>");
            const char* text = (typed->*getter)();
            return text ? std::string(text) : std::string("<null>");
          }};
}
template <class Interface>
Getter Get(const char* name, int64_t (Interface::*getter)()) {
  return {name, [getter](INotifyContentData* record) {
            auto* typed = dynamic_cast<Interface*>(record);
            return typed ? std::to_string((typed->*getter)()) : std::string("<no such record>");
          }};
}

struct Expect {
  Getter getter;
  std::string value;
};

// One notification: its content type, the wire message, what its record answers and
// the trace lines it writes (none for the silent ones).
struct NotifyCase {
  const char* label;
  const char* contentType;
  const char* schema;
  std::vector<WireField> fields;
  std::vector<Expect> expect;
  const char* function;  // the trace line's function, null when the parser is silent
  const char* unit;      // its source unit
  std::vector<std::string> lines;
};

// A field number no notification declares (a newer server's field): kept, not read.
inline std::string UndeclaredField() {
  return std::string("\xf8\x07\x01", 3);
}
// Bytes that parse as no message: that field's tag without its value.
inline std::string UnparsableBody() {
  return std::string("\xf8\x07", 2);
}

// Runs tables of notifications: each parses into its record, whose getters answer what
// the case expects, and writes exactly the case's trace lines (level 1, under the
// parser's function and source unit).
class NotifyTest : public contenttest::ContentTest {
 protected:
  void Run(const std::vector<NotifyCase>& cases) {
    for (const NotifyCase& c : cases) {
      SCOPED_TRACE(c.label);
      const std::string body = Body(c.schema, c.fields);
      Lines();
      Owned record = ParseContent(c.contentType, body);
      ASSERT_TRUE(record) << c.contentType;
      for (const Expect& e : c.expect)
        EXPECT_EQ(e.getter.read(record.get()), e.value) << e.getter.name;
      std::vector<std::string> lines;
      for (const kelhost::LogLine& line : Lines()) {
        if (line.function.rfind("rcs::msg::", 0) != 0)
          continue;
        EXPECT_EQ(line.level, 1);
        if (c.function) {
          EXPECT_EQ(line.function, c.function);
          EXPECT_EQ(line.source, c.unit);
        }
        lines.push_back(line.text);
      }
      EXPECT_EQ(lines, c.lines);
    }
  }

  // `valid` gives a record, also with a field its schema does not declare, and every
  // broken form of it (empty, cut short by a byte, bytes that do not parse, a null
  // buffer) gives none and writes no line.
  void ExpectBrokenBodiesRefused(const char* contentType, const std::string& valid) {
    SCOPED_TRACE(contentType);
    ASSERT_TRUE(ParseContent(contentType, valid));
    ASSERT_TRUE(ParseContent(contentType, UndeclaredField() + valid));
    const std::string truncated = valid.substr(0, valid.size() - 1);
    for (const std::string& body : {std::string(), truncated, UnparsableBody()}) {
      Lines();
      EXPECT_FALSE(ParseContent(contentType, body)) << "body of " << body.size() << " bytes";
      EXPECT_TRUE(Lines().empty());
    }
    EXPECT_EQ(rcs::msg::ContentBufferParserFactory::Shared().Parse(contentType, nullptr, 8),
              nullptr);
    EXPECT_TRUE(Lines().empty());
  }
};

}  // namespace notifytest
