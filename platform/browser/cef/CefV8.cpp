// Script values: the thread's current context, and plain in-process values (used where no
// page is: a local context, and a page's primitives).
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/browser/cef/CefTesting.h"
#include "platform/browser/cef/V8Internal.h"

namespace kelcef {
namespace {

// The contexts entered on this thread, innermost last. Each thread has its own stack, so entering
// a context on one thread does not make it current on another. As a plain pointer it has no
// destructor to run at thread exit.
thread_local std::vector<CefRefPtr<ContextImpl>>* t_contexts = nullptr;

std::vector<CefRefPtr<ContextImpl>>& Contexts() {
  if (!t_contexts)
    t_contexts = new std::vector<CefRefPtr<ContextImpl>>();
  return *t_contexts;
}

enum class Kind {
  kUndefined,
  kNull,
  kBool,
  kInt,
  kUInt,
  kDouble,
  kString,
  kObject,
  kArray,
  kFunction
};

// One class serves every kind of value. kind_ is set at construction and decides which fields
// count: s_ is a string's text or a function's name, items_ holds array elements, and props_ holds
// named properties. The Local* functions below build a value with Make and then fill the public
// fields.
class Local : public CefV8Value {
 public:
  explicit Local(Kind kind) : kind_(kind) {}

  bool IsValid() override { return true; }
  bool IsUndefined() override { return kind_ == Kind::kUndefined; }
  bool IsNull() override { return kind_ == Kind::kNull; }
  bool IsBool() override { return kind_ == Kind::kBool; }
  bool IsInt() override { return kind_ == Kind::kInt; }
  // Number kinds overlap: an int of 5 answers true to IsInt, IsUInt and IsDouble, while an int of
  // -1 is no UInt. A value made as UInt never answers true to IsInt, however small it is.
  bool IsUInt() override { return kind_ == Kind::kUInt || (kind_ == Kind::kInt && i_ >= 0); }
  bool IsDouble() override {
    return kind_ == Kind::kDouble || kind_ == Kind::kInt || kind_ == Kind::kUInt;
  }
  bool IsString() override { return kind_ == Kind::kString; }
  bool IsObject() override {
    return kind_ == Kind::kObject || kind_ == Kind::kArray || kind_ == Kind::kFunction;
  }
  bool IsArray() override { return kind_ == Kind::kArray; }
  bool IsFunction() override { return kind_ == Kind::kFunction; }
  // Compares identity, not content: two values made separately from the same number are not the
  // same.
  bool IsSame(CefRefPtr<CefV8Value> that) override { return that.get() == this; }

  bool GetBoolValue() override { return kind_ == Kind::kBool && b_; }
  // Converts between the number kinds; a double loses its fraction, so 2.9 gives 2 and -2.9 gives
  // -2. Anything that is not a number gives 0.
  int32_t GetIntValue() override {
    if (kind_ == Kind::kInt)
      return i_;
    if (kind_ == Kind::kUInt)
      return static_cast<int32_t>(u_);
    if (kind_ == Kind::kDouble)
      return static_cast<int32_t>(d_);
    return 0;
  }
  // Going through the signed value keeps large numbers intact: 4294967295 becomes -1 and the
  // second cast turns it back into 4294967295.
  uint32_t GetUIntValue() override { return static_cast<uint32_t>(GetIntValue()); }
  double GetDoubleValue() override {
    if (kind_ == Kind::kDouble)
      return d_;
    // Must be read from u_ directly; through GetIntValue a value of 4294967295 would come out as
    // -1.
    if (kind_ == Kind::kUInt)
      return u_;
    return GetIntValue();
  }
  CefString GetStringValue() override { return kind_ == Kind::kString ? s_ : CefString(); }

  bool HasValue(const CefString& key) override {
    if (kind_ == Kind::kArray)
      return IndexOf(key) >= 0 && IndexOf(key) < static_cast<int>(items_.size());
    return IsObject() && Find(key) != nullptr;
  }
  bool HasValue(int index) override {
    return kind_ == Kind::kArray && index >= 0 && index < static_cast<int>(items_.size());
  }
  // On an array, a key that reads as an index goes to items_ and other keys go to props_. A
  // missing entry gives a null pointer, not an undefined value, so callers must check the result.
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    if (kind_ == Kind::kArray && IndexOf(key) >= 0)
      return GetValue(IndexOf(key));
    auto* found = IsObject() ? Find(key) : nullptr;
    return found ? *found : nullptr;
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    if (!HasValue(index))
      return nullptr;
    return items_[static_cast<size_t>(index)];
  }
  // The attribute is ignored. A null value is refused, which keeps every stored pointer usable; to
  // store "nothing", pass an undefined or null value object. Setting an existing name replaces its
  // value in place, so names stay unique and keep their order.
  bool SetValue(const CefString& key,
                CefRefPtr<CefV8Value> value,
                cef_v8_propertyattribute_t) override {
    if (!IsObject() || !value)
      return false;
    if (kind_ == Kind::kArray && IndexOf(key) >= 0)
      return SetValue(IndexOf(key), value);
    if (auto* found = Find(key)) {
      *found = value;
      return true;
    }
    props_.emplace_back(key, value);
    return true;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    if (kind_ != Kind::kArray || index < 0 || !value)
      return false;
    // Writing past the end grows the array: setting index 3 when the length is 1 makes the length
    // 4 and leaves undefined in 1 and 2. The filled gaps share one undefined value object.
    if (static_cast<size_t>(index) >= items_.size())
      items_.resize(static_cast<size_t>(index) + 1, LocalUndefined());
    items_[static_cast<size_t>(index)] = value;
    return true;
  }
  bool DeleteValue(const CefString& key) override {
    for (auto it = props_.begin(); it != props_.end(); ++it) {
      if (it->first == key) {
        // Erasing invalidates the iterator, so the method has to return here. Names are unique, so
        // there is no second match to look for.
        props_.erase(it);
        return true;
      }
    }
    return false;
  }
  // Lists an array's indexes first, as decimal text, then the named properties in the order they
  // were added. A value that is no object leaves the list empty and answers false.
  bool GetKeys(std::vector<CefString>& keys) override {
    keys.clear();
    if (kind_ == Kind::kArray)
      for (size_t i = 0; i < items_.size(); ++i)
        keys.emplace_back(std::to_string(i));
    for (const auto& p : props_)
      keys.push_back(p.first);
    return IsObject();
  }
  int GetArrayLength() override {
    return kind_ == Kind::kArray ? static_cast<int>(items_.size()) : 0;
  }

  CefString GetFunctionName() override { return kind_ == Kind::kFunction ? s_ : CefString(); }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return handler_; }
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) override {
    if (kind_ != Kind::kFunction || !handler_)
      return nullptr;
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    // Exception text outweighs the handler's answer and gives a null pointer, the caller's only
    // sign of it, as the text stays here. A handler that answers false without text, or true
    // without a return value, gives undefined. Null also comes back for a value that is no
    // function or has no handler.
    if (!handler_->Execute(s_, object, arguments, retval, exception) || !exception.empty())
      return exception.empty() ? LocalUndefined() : nullptr;
    return retval ? retval : LocalUndefined();
  }

  bool b_ = false;
  int32_t i_ = 0;
  uint32_t u_ = 0;
  double d_ = 0;
  CefString s_;
  CefRefPtr<CefV8Handler> handler_;
  std::vector<CefRefPtr<CefV8Value>> items_;

 private:
  static int IndexOf(const CefString& key) {
    std::string text = key.ToString();
    // Nine digits at most, so the largest index is 999999999, which fits an int, and std::stoi
    // cannot throw for range. "12" gives 12; "", "-1" and "length" give -1, which callers take as
    // "not an index".
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return std::stoi(text);
  }
  // The pointer leads into props_, so it holds only until a property is added or deleted.
  CefRefPtr<CefV8Value>* Find(const CefString& key) {
    for (auto& p : props_)
      if (p.first == key)
        return &p.second;
    return nullptr;
  }

  Kind kind_;
  std::vector<std::pair<CefString, CefRefPtr<CefV8Value>>> props_;
  IMPLEMENT_REFCOUNTING(Local);
};

// A context without a script engine: it can be entered, hands out its global and makes plain
// values, but it cannot run script. Its global object is created once and lives as long as the
// context.
class LocalContext : public ContextImpl {
 public:
  LocalContext(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
      : browser_(browser), frame_(frame), global_(LocalObject()) {}

  bool IsValid() override { return true; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  CefRefPtr<CefV8Value> GetGlobal() override { return global_; }
  bool Enter() override {
    PushContext(this);
    return true;
  }
  // Contexts must be left in the reverse order of entering. With A entered and then B, A's Exit
  // answers false and changes nothing until B has left.
  bool Exit() override {
    if (CurrentContext().get() != this)
      return false;
    PopContext();
    return true;
  }
  bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }
  bool Eval(const CefString&,
            const CefString&,
            int,
            CefRefPtr<CefV8Value>& retval,
            CefString& exception) override {
    // Clears whatever the caller's variable held, so a failed Eval cannot be mistaken for an
    // earlier result.
    retval = nullptr;
    exception = "no script engine in a local context";
    return false;
  }
  CefRefPtr<CefV8Value> NewObject() override { return LocalObject(); }
  CefRefPtr<CefV8Value> NewArray(int length) override { return LocalArray(length); }
  CefRefPtr<CefV8Value> NewFunction(const CefString& name,
                                    CefRefPtr<CefV8Handler> handler) override {
    return LocalFunction(name, handler);
  }

 private:
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  CefRefPtr<CefV8Value> global_;
  IMPLEMENT_REFCOUNTING(LocalContext);
};

CefRefPtr<Local> Make(Kind kind) {
  return new Local(kind);
}

}  // namespace

void PushContext(CefRefPtr<ContextImpl> context) {
  Contexts().push_back(context);
}

// Pops whatever is on top without checking whose it is; LocalContext::Exit makes that check first.
// On an empty stack it does nothing.
void PopContext() {
  if (!Contexts().empty())
    Contexts().pop_back();
}

// Null when this thread has entered no context; the Create functions below rely on that to fall
// back to local values.
CefRefPtr<ContextImpl> CurrentContext() {
  return Contexts().empty() ? nullptr : Contexts().back();
}

CefRefPtr<CefV8Value> LocalUndefined() {
  return Make(Kind::kUndefined);
}
CefRefPtr<CefV8Value> LocalNull() {
  return Make(Kind::kNull);
}
CefRefPtr<CefV8Value> LocalBool(bool value) {
  auto v = Make(Kind::kBool);
  v->b_ = value;
  return v;
}
CefRefPtr<CefV8Value> LocalInt(int32_t value) {
  auto v = Make(Kind::kInt);
  v->i_ = value;
  return v;
}
CefRefPtr<CefV8Value> LocalUInt(uint32_t value) {
  auto v = Make(Kind::kUInt);
  v->u_ = value;
  return v;
}
CefRefPtr<CefV8Value> LocalDouble(double value) {
  auto v = Make(Kind::kDouble);
  v->d_ = value;
  return v;
}
CefRefPtr<CefV8Value> LocalString(const CefString& value) {
  auto v = Make(Kind::kString);
  v->s_ = value;
  return v;
}
CefRefPtr<CefV8Value> LocalObject() {
  return Make(Kind::kObject);
}
// A length of zero or less gives an empty array. Here each slot gets an undefined value object of
// its own.
CefRefPtr<CefV8Value> LocalArray(int length) {
  auto v = Make(Kind::kArray);
  for (int i = 0; i < length; ++i)
    v->items_.push_back(LocalUndefined());
  return v;
}
CefRefPtr<CefV8Value> LocalFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  auto v = Make(Kind::kFunction);
  v->s_ = name;
  v->handler_ = handler;
  return v;
}

CefRefPtr<CefV8Context> MakeLocalContext(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  return new LocalContext(browser, frame);
}

}  // namespace kelcef

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  return kelcef::CurrentContext().get();
}
// The entered and the current context are the same thing here: both are the top of this thread's
// stack.
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  return kelcef::CurrentContext().get();
}
bool CefV8Context::InContext() {
  return kelcef::CurrentContext().get() != nullptr;
}

// Primitives are made in-process whichever context is current; only objects, arrays and functions
// ask the context.
CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  return kelcef::LocalUndefined();
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  return kelcef::LocalNull();
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  return kelcef::LocalBool(value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) {
  return kelcef::LocalInt(value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) {
  return kelcef::LocalUInt(value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  return kelcef::LocalDouble(value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  return kelcef::LocalString(value);
}
// The current context makes the object, so that it can be of the context's own kind; with none
// entered a plain local object is made. The accessor and the interceptor are ignored.
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor>,
                                               CefRefPtr<CefV8Interceptor>) {
  auto context = kelcef::CurrentContext();
  return context ? context->NewObject() : kelcef::LocalObject();
}
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  auto context = kelcef::CurrentContext();
  return context ? context->NewArray(length) : kelcef::LocalArray(length);
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name,
                                                 CefRefPtr<CefV8Handler> handler) {
  auto context = kelcef::CurrentContext();
  return context ? context->NewFunction(name, handler) : kelcef::LocalFunction(name, handler);
}
