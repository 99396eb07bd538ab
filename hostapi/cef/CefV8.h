// The render process's script values: a V8 context (one per frame document), values
// in it, and the native handler behind a function made with CreateFunction.
//
// Where it works: in a render process, on its render thread, while a context is
// current (inside OnContextCreated, inside a handler's Execute, or between Enter and
// Exit). Outside one (a unit test without a browser) the values are plain in-process
// objects that behave the same to their user but belong to no page.
//
// Threads: the render thread only. Ownership: reference-counted (cef/CefBase.h); a
// value is valid while its context lives (IsValid answers false after).
#pragma once

#include <cstdint>
#include <vector>

#include "cef/CefBase.h"
#include "kel_export.h"

class CefBrowser;
class CefFrame;
class CefV8Value;

typedef std::vector<CefRefPtr<CefV8Value>> CefV8ValueList;

enum cef_v8_propertyattribute_t {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,
};

// Accessors and interceptors are not offered; the types exist for CreateObject's shape.
class KEL_IFACE CefV8Accessor : public CefBaseRefCounted {};
class KEL_IFACE CefV8Interceptor : public CefBaseRefCounted {};

// The native side of a function: Execute runs on the render thread while the page's
// call waits. Answer true when handled; set `retval` to give the call a value (left
// empty, the call answers undefined); set `exception` to throw it in the page.
class KEL_IFACE CefV8Handler : public CefBaseRefCounted {
 public:
  virtual bool Execute(const CefString& name,
                       CefRefPtr<CefV8Value> object,
                       const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval,
                       CefString& exception) = 0;
};

class KEL_IFACE CefV8Context : public CefBaseRefCounted {
 public:
  // The context whose script is running (or that was entered last); null outside one.
  static KEL_HOST_API CefRefPtr<CefV8Context> GetCurrentContext();
  static KEL_HOST_API CefRefPtr<CefV8Context> GetEnteredContext();
  static KEL_HOST_API bool InContext();

  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  // The window object.
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
  // Runs `code` in the context; false with `exception` set when it threw.
  virtual bool Eval(const CefString& code,
                    const CefString& script_url,
                    int start_line,
                    CefRefPtr<CefV8Value>& retval,
                    CefString& exception) = 0;
};

class KEL_IFACE CefV8Value : public CefBaseRefCounted {
 public:
  static KEL_HOST_API CefRefPtr<CefV8Value> CreateUndefined();
  static KEL_HOST_API CefRefPtr<CefV8Value> CreateNull();
  static KEL_HOST_API CefRefPtr<CefV8Value> CreateBool(bool value);
  static KEL_HOST_API CefRefPtr<CefV8Value> CreateInt(int32_t value);
  static KEL_HOST_API CefRefPtr<CefV8Value> CreateUInt(uint32_t value);
  static KEL_HOST_API CefRefPtr<CefV8Value> CreateDouble(double value);
  static KEL_HOST_API CefRefPtr<CefV8Value> CreateString(const CefString& value);
  // An empty object (in the current context).
  static KEL_HOST_API CefRefPtr<CefV8Value> CreateObject(
      CefRefPtr<CefV8Accessor> accessor = nullptr,
      CefRefPtr<CefV8Interceptor> interceptor = nullptr);
  // An array of `length` undefined entries.
  static KEL_HOST_API CefRefPtr<CefV8Value> CreateArray(int length);
  // A function named `name` whose calls run handler->Execute(name, ...).
  static KEL_HOST_API CefRefPtr<CefV8Value> CreateFunction(const CefString& name,
                                                           CefRefPtr<CefV8Handler> handler);

  virtual bool IsValid() = 0;
  virtual bool IsUndefined() = 0;
  virtual bool IsNull() = 0;
  virtual bool IsBool() = 0;
  virtual bool IsInt() = 0;
  virtual bool IsUInt() = 0;
  virtual bool IsDouble() = 0;
  virtual bool IsString() = 0;
  virtual bool IsObject() = 0;
  virtual bool IsArray() = 0;
  virtual bool IsFunction() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;

  virtual bool GetBoolValue() = 0;
  virtual int32_t GetIntValue() = 0;
  virtual uint32_t GetUIntValue() = 0;
  virtual double GetDoubleValue() = 0;
  virtual CefString GetStringValue() = 0;

  // Objects and arrays. A key or index that is not there answers null from GetValue.
  virtual bool HasValue(const CefString& key) = 0;
  virtual bool HasValue(int index) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
  virtual bool SetValue(const CefString& key,
                        CefRefPtr<CefV8Value> value,
                        cef_v8_propertyattribute_t attribute) = 0;
  virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;
  virtual bool DeleteValue(const CefString& key) = 0;
  virtual bool GetKeys(std::vector<CefString>& keys) = 0;
  virtual int GetArrayLength() = 0;

  // Functions.
  virtual CefString GetFunctionName() = 0;
  virtual CefRefPtr<CefV8Handler> GetFunctionHandler() = 0;
  // Calls the function with `object` as this (null: the global); null when it threw.
  virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                const CefV8ValueList& arguments) = 0;
};
