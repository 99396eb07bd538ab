// The embedded browser's value containers that cross processes: the list value, the
// process message that carries one between the browser process and a render process,
// and the command line a process starts with.
//
// Threads: one thread at a time per object. Ownership: reference-counted
// (cef/CefBase.h). A message handed to SendProcessMessage is copied by the send; the
// sender may drop it afterwards. A message given to a handler is read-only and lives at
// least for the call (hold a CefRefPtr to keep it).
#pragma once

#include <cstddef>
#include <vector>

#include "cef/CefBase.h"
#include "kel_export.h"

// The two kinds of process a message goes to.
enum CefProcessId {
  PID_BROWSER = 0,
  PID_RENDERER = 1,
};

enum CefValueType {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
};

// A list of simple values. A new entry (after SetSize) is null; reading an entry of
// another type, or an index past the end, answers the type's zero value ("" for text).
class KEL_IFACE CefListValue : public CefBaseRefCounted {
 public:
  static KEL_HOST_API CefRefPtr<CefListValue> Create();

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefListValue> Copy() = 0;
  virtual bool SetSize(size_t size) = 0;
  virtual size_t GetSize() = 0;
  virtual bool Clear() = 0;
  virtual bool Remove(size_t index) = 0;
  // VTYPE_INVALID past the end.
  virtual CefValueType GetType(size_t index) = 0;
  virtual bool GetBool(size_t index) = 0;
  virtual int GetInt(size_t index) = 0;
  virtual double GetDouble(size_t index) = 0;
  virtual CefString GetString(size_t index) = 0;
  // The setters grow the list as needed; false when read-only.
  virtual bool SetNull(size_t index) = 0;
  virtual bool SetBool(size_t index, bool value) = 0;
  virtual bool SetInt(size_t index, int value) = 0;
  virtual bool SetDouble(size_t index, double value) = 0;
  virtual bool SetString(size_t index, const CefString& value) = 0;

 protected:
  ~CefListValue() override;
};

// A named message with an argument list, sent between the browser process and a render
// process (CefBrowser::SendProcessMessage) and received by the other side's handler
// (CefClient / CefRenderProcessHandler::OnProcessMessageReceived).
class KEL_IFACE CefProcessMessage : public CefBaseRefCounted {
 public:
  static KEL_HOST_API CefRefPtr<CefProcessMessage> Create(const CefString& name);

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefProcessMessage> Copy() = 0;
  virtual CefString GetName() = 0;
  // The message's own list (writable until the message was sent or received).
  virtual CefRefPtr<CefListValue> GetArgumentList() = 0;

 protected:
  ~CefProcessMessage() override;
};

// A process's command line: the program, its switches ("--name" or "--name=value") and
// further arguments. AppendSwitch takes a name with or without its leading dashes.
class KEL_IFACE CefCommandLine : public CefBaseRefCounted {
 public:
  static KEL_HOST_API CefRefPtr<CefCommandLine> CreateCommandLine();

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual void InitFromArgv(int argc, const char* const* argv) = 0;
  virtual void GetArgv(std::vector<CefString>& argv) = 0;
  virtual CefString GetCommandLineString() = 0;
  virtual CefString GetProgram() = 0;
  virtual bool HasSwitches() = 0;
  virtual bool HasSwitch(const CefString& name) = 0;
  virtual CefString GetSwitchValue(const CefString& name) = 0;
  virtual void AppendSwitch(const CefString& name) = 0;
  virtual void AppendSwitchWithValue(const CefString& name, const CefString& value) = 0;
  virtual void AppendArgument(const CefString& argument) = 0;

 protected:
  ~CefCommandLine() override;
};
