// The browser's value containers and the local script values.
#include <gtest/gtest.h>

#include "cef/CefApp.h"
#include "cef/CefClient.h"
#include "cef/CefV8.h"
#include "cef/CefValues.h"
#include "platform/browser/cef/CefTesting.h"

namespace {

// Entries keep the type they were set with and are not converted on reading: the text "12abc" read
// as an int gives 0, not 12, and the int 7 read as text gives an empty string.
TEST(CefListValueTest, ReadsAnEntryOnlyAsItsOwnType) {
  auto list = CefListValue::Create();
  list->SetSize(3);
  list->SetString(0, "12abc");
  list->SetInt(1, 7);
  EXPECT_EQ(VTYPE_STRING, list->GetType(0));
  // Index 2 lies within the size set above but was never written, so it counts as null; index 3 is
  // past the end and counts as invalid.
  EXPECT_EQ(VTYPE_NULL, list->GetType(2));
  EXPECT_EQ(VTYPE_INVALID, list->GetType(3));
  EXPECT_EQ("", list->GetString(1).ToString());  // an int read as text
  EXPECT_EQ(0, list->GetInt(0));
  EXPECT_EQ("", list->GetString(9).ToString());  // past the end
  // Writing past the end grows the list to the index plus one: index 5 on a list of three makes
  // six entries.
  list->SetString(5, "grown");
  EXPECT_EQ(6u, list->GetSize());
}

TEST(CefListValueTest, MessageCopyKeepsArgumentsApart) {
  auto message = CefProcessMessage::Create("ajax");
  message->GetArgumentList()->SetString(0, u"\u4e2d\u6587");
  auto copy = message->Copy();
  // The original changes after the copy was taken, so a copy sharing its argument list would show
  // "changed" below.
  message->GetArgumentList()->SetString(0, "changed");
  EXPECT_EQ("ajax", copy->GetName().ToString());
  EXPECT_EQ(std::u16string(u"\u4e2d\u6587"), copy->GetArgumentList()->GetString(0).ToString16());
}

TEST(CefCommandLineTest, SwitchesWithOrWithoutDashesNameTheSameSwitch) {
  auto line = CefCommandLine::CreateCommandLine();
  const char* argv[] = {"/bin/prog", "--type=renderer", "--flag", "plain"};
  line->InitFromArgv(4, argv);
  EXPECT_EQ("renderer", line->GetSwitchValue("type").ToString());
  EXPECT_TRUE(line->HasSwitch("--flag"));
  line->AppendSwitch("--enable-media-stream");
  EXPECT_TRUE(line->HasSwitch("enable-media-stream"));
  std::vector<CefString> out;
  line->GetArgv(out);
  // Five entries: the program, the two switches given, the appended switch and the plain argument.
  // The appended switch lands at index 3, ahead of the argument, although it was added last.
  ASSERT_EQ(5u, out.size());
  EXPECT_EQ("--enable-media-stream", out[3].ToString());
  EXPECT_EQ("plain", out[4].ToString());
}

// Answers a call with its argument count and remembers the name it was called by, so that a test
// can check both sides of the call.
class Counter : public CefV8Handler {
 public:
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value>,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString&) override {
    last = name.ToString();
    retval = CefV8Value::CreateInt(static_cast<int>(arguments.size()));
    return true;
  }
  std::string last;
  IMPLEMENT_REFCOUNTING(Counter);
};

TEST(CefV8LocalTest, EnteredContextMakesObjectsAndFunctions) {
  auto context = kelcef::MakeLocalContext(nullptr, nullptr);
  EXPECT_FALSE(CefV8Context::InContext());
  // Values are created and used between Enter and Exit, as V8 objects belong to the context that
  // is current.
  ASSERT_TRUE(context->Enter());
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(context));
  auto api = CefV8Value::CreateObject(nullptr, nullptr);
  CefRefPtr<Counter> handler(new Counter());
  api->SetValue("run", CefV8Value::CreateFunction("run", handler), V8_PROPERTY_ATTRIBUTE_NONE);
  context->GetGlobal()->SetValue("_api_", api, V8_PROPERTY_ATTRIBUTE_NONE);
  auto run = context->GetGlobal()->GetValue("_api_")->GetValue("run");
  ASSERT_TRUE(run && run->IsFunction());
  // The null is passed as an argument of its own, so the handler counts 2.
  auto result =
      run->ExecuteFunction(nullptr, {CefV8Value::CreateString("a"), CefV8Value::CreateNull()});
  EXPECT_EQ(2, result->GetIntValue());
  EXPECT_EQ("run", handler->last);
  auto array = CefV8Value::CreateArray(3);
  EXPECT_EQ(3, array->GetArrayLength());
  // The last slot of a fresh array holds an undefined value, while an index equal to the length
  // gives no value object at all.
  EXPECT_TRUE(array->GetValue(2)->IsUndefined());
  EXPECT_EQ(nullptr, array->GetValue(3).get());
  EXPECT_TRUE(context->Exit());
  EXPECT_FALSE(CefV8Context::InContext());
}

}  // namespace
