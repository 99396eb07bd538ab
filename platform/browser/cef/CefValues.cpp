// The browser's value containers: list values, process messages and command lines.
#include <string>
#include <utility>
#include <vector>

#include "cef/CefValues.h"

namespace {

// One list slot: type tells which of the other fields counts. A default entry is null, which is
// what slots filled in by growing a list hold.
struct Entry {
  CefValueType type = VTYPE_NULL;
  bool b = false;
  int i = 0;
  double d = 0;
  CefString s;
};

// A list of typed slots. Getters do not convert: a slot set as int 5 gives 0 from GetDouble, and a
// wrong type or an index past the end gives false, 0 or an empty string. GetType tells such a
// default from a real value. Each change goes through SetSize, Remove or Set, which refuse once
// the list is read-only.
class ListValue : public CefListValue {
 public:
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return readOnly_; }
  // The entries are copied by value, but the read-only mark is not, so the copy of a read-only
  // list can be changed.
  CefRefPtr<CefListValue> Copy() override {
    CefRefPtr<ListValue> copy(new ListValue());
    copy->entries_ = entries_;
    return copy;
  }
  bool SetSize(size_t size) override {
    if (readOnly_)
      return false;
    entries_.resize(size);
    return true;
  }
  size_t GetSize() override { return entries_.size(); }
  bool Clear() override { return SetSize(0); }
  bool Remove(size_t index) override {
    if (readOnly_ || index >= entries_.size())
      return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  }
  // VTYPE_INVALID means that there is no such slot; a slot that exists but was not filled is
  // VTYPE_NULL.
  CefValueType GetType(size_t index) override {
    return index < entries_.size() ? entries_[index].type : VTYPE_INVALID;
  }
  bool GetBool(size_t index) override { return Is(index, VTYPE_BOOL) ? entries_[index].b : false; }
  int GetInt(size_t index) override { return Is(index, VTYPE_INT) ? entries_[index].i : 0; }
  double GetDouble(size_t index) override {
    return Is(index, VTYPE_DOUBLE) ? entries_[index].d : 0;
  }
  CefString GetString(size_t index) override {
    return Is(index, VTYPE_STRING) ? entries_[index].s : CefString();
  }
  bool SetNull(size_t index) override { return Set(index, Entry()); }
  bool SetBool(size_t index, bool value) override {
    Entry e;
    e.type = VTYPE_BOOL;
    e.b = value;
    return Set(index, std::move(e));
  }
  bool SetInt(size_t index, int value) override {
    Entry e;
    e.type = VTYPE_INT;
    e.i = value;
    return Set(index, std::move(e));
  }
  bool SetDouble(size_t index, double value) override {
    Entry e;
    e.type = VTYPE_DOUBLE;
    e.d = value;
    return Set(index, std::move(e));
  }
  bool SetString(size_t index, const CefString& value) override {
    Entry e;
    e.type = VTYPE_STRING;
    e.s = value;
    return Set(index, std::move(e));
  }

  void MakeReadOnly() { readOnly_ = true; }

 private:
  bool Is(size_t index, CefValueType type) const {
    return index < entries_.size() && entries_[index].type == type;
  }
  // Writing past the end grows the list: setting index 2 of an empty list makes its size 3, with
  // slots 0 and 1 null. The read-only test comes first, so a refused write does not change the
  // size either.
  bool Set(size_t index, Entry entry) {
    if (readOnly_)
      return false;
    if (index >= entries_.size())
      entries_.resize(index + 1);
    entries_[index] = std::move(entry);
    return true;
  }

  std::vector<Entry> entries_;
  bool readOnly_ = false;
  IMPLEMENT_REFCOUNTING(ListValue);
};

// A name with a list of arguments. The message has no read-only mark of its own but takes its
// list's. GetArgumentList hands out the message's own list, so changes made through it are changes
// to the message.
class ProcessMessage : public CefProcessMessage {
 public:
  explicit ProcessMessage(const CefString& name) : name_(name), args_(new ListValue()) {}
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return args_->IsReadOnly(); }
  CefRefPtr<CefProcessMessage> Copy() override {
    CefRefPtr<ProcessMessage> copy(new ProcessMessage(name_));
    // Replaces the empty list from the constructor, so the two messages share no arguments. The
    // cast relies on ListValue::Copy returning a ListValue.
    copy->args_ = static_cast<ListValue*>(args_->Copy().get());
    return copy;
  }
  CefString GetName() override { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() override { return args_.get(); }

 private:
  CefString name_;
  CefRefPtr<ListValue> args_;
  IMPLEMENT_REFCOUNTING(ProcessMessage);
};

// "--name" and "name" name the same switch.
std::string SwitchName(const CefString& name) {
  std::string text = name.ToString();
  size_t start = 0;
  // Strips two dashes at most: "--type" and "-type" both give "type", while "---x" gives "-x".
  while (start < text.size() && start < 2 && text[start] == '-')
    ++start;
  return text.substr(start);
}

// Keeps a command line as program, switches and plain arguments. Switch names are stored without
// their dashes, and lookups pass through SwitchName, so callers may write a name either way.
class CommandLine : public CefCommandLine {
 public:
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  void InitFromArgv(int argc, const char* const* argv) override {
    program_.clear();
    switches_.clear();
    arguments_.clear();
    for (int i = 0; i < argc; ++i) {
      std::string arg = argv[i] ? argv[i] : "";
      if (i == 0) {
        program_ = arg;
      } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
        // Only the first '=' splits: "--a=b=c" has it at 3 and gives the name "a" and the value
        // "b=c". A bare "--" or a single-dash "-x" does not get here and is kept as a plain
        // argument.
        size_t eq = arg.find('=');
        if (eq == std::string::npos)
          switches_.emplace_back(arg.substr(2), std::string());
        else
          switches_.emplace_back(arg.substr(2, eq - 2), arg.substr(eq + 1));
      } else {
        arguments_.push_back(arg);
      }
    }
  }
  // Puts the switches before the arguments whatever order they came in: "app x --a=1" comes back
  // as "app --a=1 x". A switch with an empty value is written without '=', so "--a=" returns as
  // "--a".
  void GetArgv(std::vector<CefString>& argv) override {
    argv.clear();
    argv.emplace_back(program_);
    for (const auto& s : switches_)
      argv.emplace_back(s.second.empty() ? "--" + s.first : "--" + s.first + "=" + s.second);
    for (const auto& a : arguments_)
      argv.emplace_back(a);
  }
  CefString GetCommandLineString() override {
    std::vector<CefString> argv;
    GetArgv(argv);
    std::string text;
    for (const auto& a : argv) {
      if (!text.empty())
        text += ' ';
      text += a.ToString();
    }
    return text;
  }
  CefString GetProgram() override { return program_; }
  bool HasSwitches() override { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) override { return Find(SwitchName(name)) != nullptr; }
  // An absent switch and one without a value both give an empty string; HasSwitch tells them
  // apart.
  CefString GetSwitchValue(const CefString& name) override {
    const auto* found = Find(SwitchName(name));
    return found ? CefString(found->second) : CefString();
  }
  void AppendSwitch(const CefString& name) override {
    switches_.emplace_back(SwitchName(name), std::string());
  }
  void AppendSwitchWithValue(const CefString& name, const CefString& value) override {
    switches_.emplace_back(SwitchName(name), value.ToString());
  }
  void AppendArgument(const CefString& argument) override {
    arguments_.push_back(argument.ToString());
  }

 private:
  // The first match wins. The Append methods do not look for an existing name, so appending a
  // switch that is already there leaves its earlier value in force.
  const std::pair<std::string, std::string>* Find(const std::string& name) const {
    for (const auto& s : switches_)
      if (s.first == name)
        return &s;
    return nullptr;
  }

  std::string program_;
  std::vector<std::pair<std::string, std::string>> switches_;
  std::vector<std::string> arguments_;
  IMPLEMENT_REFCOUNTING(CommandLine);
};

}  // namespace

CefListValue::~CefListValue() = default;
CefProcessMessage::~CefProcessMessage() = default;
CefCommandLine::~CefCommandLine() = default;

CefRefPtr<CefListValue> CefListValue::Create() {
  return new ListValue();
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return new ProcessMessage(name);
}

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
  return new CommandLine();
}
