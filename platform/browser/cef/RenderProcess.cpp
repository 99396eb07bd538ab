// The render process: the program itself, started by the browser process with its link
// on fd 3. It serves each page pause the browser process hands over: a new document's
// context (OnContextCreated) or a call of a native function (the handler's Execute);
// every script value it touches lives in the page and is reached through the browser
// process's protocol session, while the page waits.
//
// Threads: one, the render thread (the program's main thread inside cef_initialize).
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "basekit/Logger.h"
#include "cef/CefApp.h"
#include "cef/CefBrowser.h"
#include "cef/CefV8.h"
#include "platform/browser/cef/Engine.h"
#include "platform/browser/cef/RenderChannel.h"
#include "platform/browser/cef/V8Internal.h"

namespace kelcef {
namespace {

// Serves page pauses over one request loop: a message is read, handled with objects built just for
// it, and answered with "done". While a handler runs, its work on page values becomes protocol
// calls through Link, which block until the matching reply and put other messages aside for the
// loop. PageValue and PageContext hold only remote ids, so reading, writing or calling goes back
// to the page each time. The globals g_link and g_functions tie this together: the first is set
// only while the loop runs, the second maps the ids baked into page functions to their native
// handlers. A context must be entered before a handler runs, because the current context decides
// which frame a message or a lookup belongs to.
class Link {
 public:
  RenderChannel channel;
  int nextId = 1;
  std::deque<Json::Value> queued;  // messages that came while a call waited
  // Set once a send or receive fails in Call and not cleared again: later calls fail at once,
  // contexts turn invalid and the main loop ends. A reply that merely says the call failed does
  // not set it.
  bool broken = false;

  // One protocol call through the browser process; false when it failed.
  bool Call(const std::string& method, const Json::Value& params, Json::Value* result) {
    if (broken)
      return false;
    Json::Value out(Json::objectValue);
    int id = nextId++;
    out["op"] = "cdp";
    out["id"] = id;
    out["method"] = method;
    out["params"] = params;
    if (!channel.Send(out)) {
      broken = true;
      return false;
    }
    // Reads until the reply with this call's id comes. If "msg" arrives while id 7 is awaited, it
    // is queued and the wait goes on; dropping it would lose a message or leave a later pause
    // unanswered.
    for (;;) {
      Json::Value in;
      // No time limit here: the wait ends with the reply or with the link closing.
      if (!channel.Receive(&in, -1)) {
        broken = true;
        return false;
      }
      if (in.get("op", "").asString() == "cdp-reply" && in.get("id", 0).asInt() == id) {
        // The browser process answered but the protocol refused the call, for instance because the
        // context is gone. The link stays usable.
        if (!in.get("ok", false).asBool())
          return false;
        if (result)
          *result = in["result"];
        return true;
      }
      queued.push_back(std::move(in));
    }
  }
};

// Points at the Link on RunRenderProcess's stack. Values and contexts are reference counted and
// may outlive the loop, so their methods test it for null before use.
Link* g_link = nullptr;

Json::Value Obj() {
  return Json::Value(Json::objectValue);
}

// What a page function's id leads to: the handler to run and the name to hand it, as one handler
// may serve several names.
struct NativeFunction {
  CefString name;
  CefRefPtr<CefV8Handler> handler;
};
// Entries stay until the loop ends, since a page can call a function long after the pause that
// made it. The map holds a reference, which keeps the handler alive when the embedder has dropped
// its own.
std::map<int, NativeFunction> g_functions;
// Ids start at 1 and are not reused, so a missing id, read as 0, finds no entry.
int g_nextFunction = 1;

class RenderBrowser;
class RenderFrame;
class PageContext;

// Declared ahead because the two conversions and PageValue need each other: FromRemote creates
// page values, and PageValue's methods convert their arguments and results.
CefRefPtr<CefV8Value> FromRemote(const Json::Value& remote);
Json::Value ToArgument(CefRefPtr<CefV8Value> value);

// A value that lives in the page: an object, array or function, by its remote id.
class PageValue : public CefV8Value {
 public:
  PageValue(std::string objectId, std::string type, std::string subtype)
      : id_(std::move(objectId)), type_(std::move(type)), subtype_(std::move(subtype)) {}

  const std::string& id() const { return id_; }

  bool IsValid() override { return !id_.empty(); }
  bool IsUndefined() override { return false; }
  bool IsNull() override { return false; }
  bool IsBool() override { return false; }
  bool IsInt() override { return false; }
  bool IsUInt() override { return false; }
  bool IsDouble() override { return false; }
  bool IsString() override { return false; }
  // True for arrays and functions too, which are objects in script; IsArray and IsFunction narrow
  // it down.
  bool IsObject() override { return true; }
  bool IsArray() override { return subtype_ == "array"; }
  bool IsFunction() override { return type_ == "function"; }
  // Compares inside the page, because two different remote ids can name the same object. A plain
  // local value is never the same as a page value.
  bool IsSame(CefRefPtr<CefV8Value> that) override {
    auto* other = dynamic_cast<PageValue*>(that.get());
    if (!other)
      return false;
    Json::Value r;
    return Run("function (o) { return this === o; }", {ToArgument(that)}, true, &r) &&
           r.get("value", false).asBool();
  }
  bool GetBoolValue() override { return false; }
  int32_t GetIntValue() override { return 0; }
  uint32_t GetUIntValue() override { return 0; }
  double GetDoubleValue() override { return 0; }
  CefString GetStringValue() override { return CefString(); }

  // Uses the "in" operator, so inherited properties count as well as own ones.
  bool HasValue(const CefString& key) override {
    Json::Value r;
    return Run("function (k) { return k in this; }", {Text(key)}, true, &r) &&
           r.get("value", false).asBool();
  }
  bool HasValue(int index) override { return HasValue(CefString(std::to_string(index))); }
  // A missing property gives an undefined value, while nullptr means the read itself failed, such
  // as a getter that threw or a lost link. The result is not taken by value, so objects come back
  // as ids that can be used further.
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    Json::Value r;
    if (!Run("function (k) { return this[k]; }", {Text(key)}, false, &r))
      return nullptr;
    return FromRemote(r);
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    if (index < 0)
      return nullptr;
    return GetValue(CefString(std::to_string(index)));
  }
  // With attribute 0 this is a plain assignment, so setters run as they would for a script.
  // Otherwise the property is defined with the bits turned round: attribute 3 (1 and 2 set) gives
  // writable false, enumerable false, configurable true.
  bool SetValue(const CefString& key,
                CefRefPtr<CefV8Value> value,
                cef_v8_propertyattribute_t attribute) override {
    if (!value)
      return false;
    // The attribute travels as a third call argument, in the same {"value": n} form that Text
    // builds for strings.
    Json::Value flags = Obj();
    flags["value"] = static_cast<int>(attribute);
    return Run(
        "function (k, v, a) {\n"
        "  if (!a) { this[k] = v; return; }\n"
        "  Object.defineProperty(this, k, {value: v, writable: !(a & 1), enumerable: !(a & 2),\n"
        "      configurable: !(a & 4)});\n"
        "}",
        {Text(key), ToArgument(value), flags}, true, nullptr);
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    if (index < 0)
      return false;
    return SetValue(CefString(std::to_string(index)), value, V8_PROPERTY_ATTRIBUTE_NONE);
  }
  bool DeleteValue(const CefString& key) override {
    Json::Value r;
    return Run("function (k) { return delete this[k]; }", {Text(key)}, true, &r) &&
           r.get("value", false).asBool();
  }
  // Own enumerable keys only, unlike HasValue, which also sees inherited ones. The list is emptied
  // first, so it is empty after a failure.
  bool GetKeys(std::vector<CefString>& keys) override {
    keys.clear();
    Json::Value r;
    if (!Run("function () { return Object.keys(this); }", {}, true, &r))
      return false;
    for (const auto& k : r["value"])
      keys.emplace_back(k.asString());
    return true;
  }
  // Answers 0 for anything that is not an array and for a failed call, so 0 alone does not prove
  // an empty array.
  int GetArrayLength() override {
    Json::Value r;
    if (!IsArray() || !Run("function () { return this.length; }", {}, true, &r))
      return 0;
    return r.get("value", 0).asInt();
  }
  CefString GetFunctionName() override {
    Json::Value r;
    if (!IsFunction() || !Run("function () { return this.name; }", {}, true, &r))
      return CefString();
    return r.get("value", "").asString();
  }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return handler_; }
  // Calls the function in the page. The receiver goes first in the list and the script cuts it off
  // again: for arguments a and b the page gets (t, a, b) and runs apply(t, [a, b]). A throwing
  // function gives nullptr.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) override {
    if (!IsFunction())
      return nullptr;
    std::vector<Json::Value> args;
    // Without a receiver an empty argument is sent, which the protocol reads as undefined. The
    // slot must be filled all the same, or the first real argument would become the receiver.
    args.push_back(object ? ToArgument(object) : Json::Value(Obj()));
    for (const auto& a : arguments)
      args.push_back(ToArgument(a));
    Json::Value r;
    if (!Run("function (t) { return this.apply(t, Array.prototype.slice.call(arguments, 1)); }",
             args, false, &r))
      return nullptr;
    return FromRemote(r);
  }

  // Set by NewFunction on the value it returns. The same function read back from the page is a new
  // PageValue, whose handler_ is null.
  CefRefPtr<CefV8Handler> handler_;

 private:
  static Json::Value Text(const CefString& text) {
    Json::Value v = Obj();
    v["value"] = text.ToString();
    return v;
  }
  // Calls `function` with this value as its this; `result` gets the remote result.
  bool Run(const char* function,
           const std::vector<Json::Value>& args,
           bool byValue,
           Json::Value* result) {
    if (!g_link)
      return false;
    Json::Value params = Obj();
    params["objectId"] = id_;
    params["functionDeclaration"] = function;
    params["arguments"] = Json::Value(Json::arrayValue);
    for (const auto& a : args)
      params["arguments"].append(a);
    params["returnByValue"] = byValue;
    Json::Value r;
    // A script that throws is still a successful protocol call; it shows only through
    // exceptionDetails, so both must be checked.
    if (!g_link->Call("Runtime.callFunctionOn", params, &r) || r.isMember("exceptionDetails"))
      return false;
    if (result)
      *result = r["result"];
    return true;
  }

  std::string id_;
  std::string type_;
  std::string subtype_;
  IMPLEMENT_REFCOUNTING(PageValue);
};

// Turns a protocol result into a value: primitives become plain local ones, and whatever carries
// an objectId becomes a PageValue. A missing type, as in an empty result, counts as undefined.
CefRefPtr<CefV8Value> FromRemote(const Json::Value& remote) {
  std::string type = remote.get("type", "undefined").asString();
  std::string subtype = remote.get("subtype", "").asString();
  if (type == "undefined")
    return LocalUndefined();
  if (type == "string")
    return LocalString(remote.get("value", "").asString());
  if (type == "boolean")
    return LocalBool(remote.get("value", false).asBool());
  if (type == "number") {
    if (remote.isMember("unserializableValue"))
      return LocalDouble(std::nan(""));
    const Json::Value& v = remote["value"];
    double d = v.asDouble();
    // Whole numbers in the 32-bit range become ints and the rest doubles: 5 gives an int, while
    // 0.5 and 3000000000 give doubles.
    if (v.isInt() && d >= -2147483648.0 && d <= 2147483647.0)
      return LocalInt(v.asInt());
    return LocalDouble(d);
  }
  // Script reports null with type "object", so this must come before the objectId test, which
  // would otherwise make it undefined.
  if (type == "object" && subtype == "null")
    return LocalNull();
  std::string id = remote.get("objectId", "").asString();
  if (id.empty())
    return LocalUndefined();
  return new PageValue(id, type, subtype);
}

// A call argument of the protocol for a value (a page value by its id, a plain one by
// its value).
Json::Value ToArgument(CefRefPtr<CefV8Value> value) {
  Json::Value arg = Obj();
  // An argument with no field at all means undefined in the protocol, while an explicit JSON null
  // means null.
  if (!value || value->IsUndefined())
    return arg;
  // Page values go first: they answer false to the primitive questions below and would end in the
  // last branch as null.
  if (auto* page = dynamic_cast<PageValue*>(value.get())) {
    arg["objectId"] = page->id();
  } else if (value->IsNull()) {
    arg["value"] = Json::Value();
  } else if (value->IsBool()) {
    arg["value"] = value->GetBoolValue();
  } else if (value->IsInt()) {
    arg["value"] = value->GetIntValue();
  } else if (value->IsDouble()) {
    double d = value->GetDoubleValue();
    // JSON has no form for NaN or the infinities, so they travel by name in a separate field.
    if (std::isfinite(d))
      arg["value"] = d;
    else
      arg["unserializableValue"] = std::isnan(d) ? "NaN" : (d > 0 ? "Infinity" : "-Infinity");
  } else if (value->IsString()) {
    arg["value"] = value->GetStringValue().ToString();
  } else {
    arg["value"] = Json::Value();  // a plain object of no page: null there
  }
  return arg;
}

// A handle made afresh for each message, with the browser's id and the names of its main frame.
// Two handles for one browser are different objects, so IsSame compares identifiers. Navigation
// and loading are not served on this side: those methods do nothing and GetHost gives nullptr.
class RenderBrowser : public CefBrowser {
 public:
  RenderBrowser(int id, std::string mainCdp, int64_t mainId)
      : id_(id), mainCdp_(std::move(mainCdp)), mainId_(mainId) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override {}
  void StopLoad() override {}
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return true; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(int64_t identifier) override;
  size_t GetFrameCount() override { return 1; }
  void GetFrameIdentifiers(std::vector<int64_t>& identifiers) override {
    identifiers.assign(1, mainId_);
  }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

  int id_;
  std::string mainCdp_;
  int64_t mainId_;

 private:
  IMPLEMENT_REFCOUNTING(RenderBrowser);
};

// A frame as described by the pause's message. It keeps its browser alive, but the browser holds
// no frame, so the references form no cycle.
class RenderFrame : public CefFrame {
 public:
  RenderFrame(CefRefPtr<RenderBrowser> browser,
              std::string cdp,
              int64_t id,
              std::string url,
              bool main,
              int context,
              std::string origin = std::string())
      : browser_(browser),
        cdp_(std::move(cdp)),
        id_(id),
        url_(std::move(url)),
        main_(main),
        context_(context),
        origin_(std::move(origin)) {}
  bool IsValid() override { return true; }
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int) override;
  void LoadURL(const CefString&) override {}
  void LoadString(const CefString&, const CefString&) override {}
  bool IsMain() override { return main_; }
  bool IsFocused() override { return main_; }
  CefString GetName() override { return CefString(); }
  int64_t GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return url_; }
  CefString GetSecurityOrigin() override { return origin_; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_.get(); }
  CefRefPtr<CefV8Context> GetV8Context() override;

  const std::string& cdp() const { return cdp_; }
  int context() const { return context_; }

 private:
  CefRefPtr<RenderBrowser> browser_;
  std::string cdp_;
  int64_t id_;
  std::string url_;
  bool main_;
  // The script context that ExecuteJavaScript runs in; 0 means the frame is known but has no
  // context here, and scripts are ignored.
  int context_;
  std::string origin_;  // of the context's document
  IMPLEMENT_REFCOUNTING(RenderFrame);
};

// A script context named by its protocol id. Once entered, it is the context in which new objects,
// arrays and functions are made in the page.
class PageContext : public ContextImpl {
 public:
  PageContext(CefRefPtr<RenderBrowser> browser, CefRefPtr<RenderFrame> frame, int id)
      : browser_(browser), frame_(frame), id_(id) {}

  int id() const { return id_; }
  bool IsValid() override { return id_ != 0 && g_link && !g_link->broken; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_.get(); }
  CefRefPtr<CefFrame> GetFrame() override { return frame_.get(); }
  // A page that refuses (its document went, or it is no page of ours) gives plain values
  // that reach no page, never null.
  CefRefPtr<CefV8Value> GetGlobal() override { return Evaluate("window", false, LocalObject); }
  bool Enter() override {
    PushContext(this);
    return true;
  }
  // Pops only when this context is on top, so calls of Enter and Exit must nest; an Exit out of
  // turn answers false and leaves the stack as it was.
  bool Exit() override {
    if (CurrentContext().get() != this)
      return false;
    PopContext();
    return true;
  }
  // Compares ids, as each pause and some lookups make a new PageContext for the same script
  // context.
  bool IsSame(CefRefPtr<CefV8Context> that) override {
    auto* other = dynamic_cast<PageContext*>(that.get());
    return other && other->id_ == id_;
  }
  // Runs code in this context. On failure retval is null and exception has the text: the thrown
  // value's description if there is one, else the protocol's short text. The result is left as a
  // remote object, so objects can be used afterwards.
  bool Eval(const CefString& code,
            const CefString& script_url,
            int,
            CefRefPtr<CefV8Value>& retval,
            CefString& exception) override {
    std::string text = code.ToString();
    std::string url = script_url.ToString();
    // The name goes on a line of its own, so a trailing line comment in the code cannot swallow
    // it. A url with a line break is left out, because the text after the break would run as
    // script.
    if (!url.empty() && url.find_first_of("\r\n") == std::string::npos)
      text += "\n//# sourceURL=" + url;
    Json::Value params = Obj();
    params["expression"] = text;
    params["contextId"] = id_;
    Json::Value r;
    if (!g_link || !g_link->Call("Runtime.evaluate", params, &r)) {
      exception = "the page is gone";
      retval = nullptr;
      return false;
    }
    if (r.isMember("exceptionDetails")) {
      const Json::Value& details = r["exceptionDetails"];
      std::string text2 = details["exception"].get("description", "").asString();
      exception = text2.empty() ? details.get("text", "exception").asString() : text2;
      retval = nullptr;
      return false;
    }
    retval = FromRemote(r["result"]);
    return true;
  }
  CefRefPtr<CefV8Value> NewObject() override { return Evaluate("({})", false, LocalObject); }
  // Pushes undefined for each place instead of setting a length, so the elements really exist: for
  // length 3, HasValue(2) is true. A negative length counts as 0, also for the local fallback.
  CefRefPtr<CefV8Value> NewArray(int length) override {
    if (length < 0)
      length = 0;
    return Evaluate(
        "(function (n) { var a = []; for (var i = 0; i < n; ++i) a.push(undefined);"
        " return a; })(" +
            std::to_string(length) + ")",
        false, [length] { return LocalArray(length); });
  }
  // Makes a page function that stops at a debugger statement when called. ServeCall then finds the
  // handler by id, reads args and self from c and writes ret or exc back before the page goes on.
  CefRefPtr<CefV8Value> NewFunction(const CefString& name,
                                    CefRefPtr<CefV8Handler> handler) override {
    int id = g_nextFunction++;
    // Registered before the script is evaluated, so the id is already known when the page can
    // first call the function.
    g_functions[id] = NativeFunction{name, handler};
    // The call waits in the debugger statement while the render side runs the handler;
    // the handler's answer (or exception) is then in c.
    std::string source =
        "(function (id, name) {\n"
        "  var f = function () {\n"
        "    var c = {id: id, args: arguments, self: this, ret: undefined, exc: undefined};\n"
        "    (function (c) { debugger; })(c);\n"
        "    if (c.exc !== undefined) throw new Error(c.exc);\n"
        "    return c.ret;\n"
        "  };\n"
        "  Object.defineProperty(f, 'name', {value: name});\n"
        "  return f;\n"
        "})(" +
        std::to_string(id) + ", " + WriteJson(Json::Value(name.ToString())) +
        ")\n//# sourceURL=" + kNativeScriptUrl + "\n";
    // The name is written as a JSON string, so quotes and backslashes in it stay inside the
    // literal. If the page refuses, the caller gets a local function with the same handler.
    CefRefPtr<CefV8Value> f =
        Evaluate(source, false, [name, handler] { return LocalFunction(name, handler); });
    // The cast fails for the local fallback, which was given the handler when it was made.
    if (auto* page = dynamic_cast<PageValue*>(f.get()))
      page->handler_ = handler;
    return f;
  }

 private:
  // Runs an expression in this context and answers fallback() when the link is gone, the call
  // fails or the script throws, so the callers above need no error path.
  CefRefPtr<CefV8Value> Evaluate(const std::string& expression,
                                 bool byValue,
                                 const std::function<CefRefPtr<CefV8Value>()>& fallback) {
    Json::Value params = Obj();
    params["expression"] = expression;
    params["contextId"] = id_;
    params["returnByValue"] = byValue;
    Json::Value r;
    if (!g_link || !g_link->Call("Runtime.evaluate", params, &r) || r.isMember("exceptionDetails"))
      return fallback();
    return FromRemote(r["result"]);
  }

  CefRefPtr<RenderBrowser> browser_;
  CefRefPtr<RenderFrame> frame_;
  int id_;
  IMPLEMENT_REFCOUNTING(PageContext);
};

// During a call from the main frame this is the frame of the running context, able to run scripts.
// Otherwise a bare frame is made with context 0 and no url, which can only identify itself.
CefRefPtr<CefFrame> RenderBrowser::GetMainFrame() {
  auto current = CurrentContext();
  if (auto* page = dynamic_cast<PageContext*>(current.get())) {
    CefRefPtr<CefFrame> frame = page->GetFrame();
    if (frame && frame->IsMain())
      return frame;
  }
  return new RenderFrame(this, mainCdp_, mainId_, std::string(), true, 0);
}

// Knows two frames: the one whose script is running and the main frame. Other identifiers give
// nullptr.
CefRefPtr<CefFrame> RenderBrowser::GetFrame(int64_t identifier) {
  auto current = CurrentContext();
  if (auto* page = dynamic_cast<PageContext*>(current.get())) {
    CefRefPtr<CefFrame> frame = page->GetFrame();
    if (frame && frame->GetIdentifier() == identifier)
      return frame;
  }
  return identifier == mainId_ ? GetMainFrame() : nullptr;
}

// Sends without waiting for a reply. The message uses the same stream as "done", so it is on its
// way before the page is told to go on.
bool RenderBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (target != PID_BROWSER || !message || !g_link || g_link->broken)
    return false;
  Json::Value out = Obj();
  out["op"] = "msg";
  out["name"] = message->GetName().ToString();
  out["args"] = Json::Value(Json::arrayValue);
  auto args = message->GetArgumentList();
  for (size_t i = 0; i < args->GetSize(); ++i) {
    if (args->GetType(i) == VTYPE_STRING)
      out["args"].append(args->GetString(i).ToString());
    else if (args->GetType(i) == VTYPE_INT)
      out["args"].append(args->GetInt(i));
    else
      out["args"].append(Json::Value());
  }
  // The sending frame: the one whose script is running.
  auto current = CurrentContext();
  auto* page = dynamic_cast<PageContext*>(current.get());
  // The cast is sound because a PageContext is only built with a RenderFrame. Outside any page
  // context the message counts as the main frame's.
  out["frame"] = page ? static_cast<RenderFrame*>(page->GetFrame().get())->cdp() : mainCdp_;
  return g_link->channel.Send(out);
}

// Script errors and results are dropped, but the call still waits for the reply, so the script has
// run by the time this returns.
void RenderFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int) {
  if (context_ == 0 || !g_link)
    return;
  std::string text = code.ToString();
  std::string url = script_url.ToString();
  if (!url.empty() && url.find_first_of("\r\n") == std::string::npos)
    text += "\n//# sourceURL=" + url;
  Json::Value params = Obj();
  params["expression"] = text;
  params["contextId"] = context_;
  g_link->Call("Runtime.evaluate", params, nullptr);
}

// Gives the entered context object itself when the ids match, so a caller during a pause gets the
// same object; otherwise a new handle on the frame's context id.
CefRefPtr<CefV8Context> RenderFrame::GetV8Context() {
  auto current = CurrentContext();
  auto* page = dynamic_cast<PageContext*>(current.get());
  if (page && page->id() == context_)
    return current.get();
  return new PageContext(browser_, this, context_);
}

// The three objects that one pause needs, created together and released when its serving ends,
// unless a handler keeps references.
struct Work {
  CefRefPtr<RenderBrowser> browser;
  CefRefPtr<RenderFrame> frame;
  CefRefPtr<PageContext> context;
};

// Missing fields fall back to empty text, 0 or false. Without a contextId the context is 0, which
// PageContext reports as not valid.
Work MakeWork(const Json::Value& in) {
  Work w;
  w.browser =
      new RenderBrowser(in.get("browser", 0).asInt(), in["mainFrame"].get("cdp", "").asString(),
                        in["mainFrame"].get("id", 0).asInt64());
  const Json::Value& f = in["frame"];
  int context = in.get("contextId", 0).asInt();
  w.frame = new RenderFrame(w.browser, f.get("cdp", "").asString(), f.get("id", 0).asInt64(),
                            f.get("url", "").asString(), f.get("main", false).asBool(), context,
                            f.get("origin", "").asString());
  w.context = new PageContext(w.browser, w.frame, context);
  return w;
}

// The context is entered around the callback, so that values created inside it are made in the new
// document. Without a handler nothing happens, and the main loop still lets the page go on.
void ServeContext(CefRefPtr<CefRenderProcessHandler> handler, const Json::Value& in) {
  Work w = MakeWork(in);
  if (!handler)
    return;
  w.context->Enter();
  handler->OnContextCreated(w.browser.get(), w.frame.get(), w.context.get());
  w.context->Exit();
}

// Serves a page function stopped at its debugger statement. Each early return leaves c.ret and
// c.exc undefined, so the page's call then simply gives undefined.
void ServeCall(const Json::Value& in) {
  Work w = MakeWork(in);
  Json::Value params = Obj();
  params["callFrameId"] = in.get("callFrameId", "").asString();
  // Evaluated in the stopped frame, where c is the parameter that NewFunction's inner function was
  // called with.
  params["expression"] = "c";
  Json::Value r;
  if (!g_link->Call("Debugger.evaluateOnCallFrame", params, &r))
    return;
  std::string call = r["result"].get("objectId", "").asString();
  if (call.empty())
    return;
  // The call's function id, its this and its arguments (plain ones by value).
  Json::Value describe = Obj();
  describe["objectId"] = call;
  describe["functionDeclaration"] =
      "function () {\n"
      "  return {id: this.id, args: Array.prototype.map.call(this.args, function (x) {\n"
      "    var t = typeof x;\n"
      "    if (x === null) return {t: 'null'};\n"
      "    if (t === 'string' || t === 'number' || t === 'boolean') return {t: t, v: x};\n"
      "    if (t === 'undefined') return {t: t};\n"
      "    return {t: 'ref'};\n"
      "  })};\n"
      "}";
  // One call by value brings the id and all primitive arguments at once. Objects are only marked
  // 'ref', since a copy would lose their identity and functions could not be copied at all.
  describe["returnByValue"] = true;
  if (!g_link->Call("Runtime.callFunctionOn", describe, &r))
    return;
  const Json::Value& shape = r["result"]["value"];
  auto found = g_functions.find(shape.get("id", 0).asInt());
  if (found == g_functions.end())
    return;
  // Wraps the call record c as a page value, so that its args, self, ret and exc are reached with
  // the ordinary GetValue and SetValue.
  CefRefPtr<PageValue> self(new PageValue(call, "object", ""));
  w.context->Enter();
  CefV8ValueList args;
  const Json::Value& list = shape["args"];
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    std::string t = list[i].get("t", "").asString();
    const Json::Value& v = list[i]["v"];
    if (t == "string") {
      args.push_back(LocalString(v.asString()));
    } else if (t == "number") {
      double d = v.asDouble();
      if (v.isInt())
        args.push_back(LocalInt(v.asInt()));
      else
        args.push_back(LocalDouble(d));
    } else if (t == "boolean") {
      args.push_back(LocalBool(v.asBool()));
    } else if (t == "null") {
      args.push_back(LocalNull());
    } else if (t == "ref") {
      // Fetched from the page by position: for f('a', obj) the second entry is 'ref' and is read
      // as c.args[1].
      args.push_back(self->GetValue(CefString("args"))->GetValue(static_cast<int>(i)));
    } else {
      args.push_back(LocalUndefined());
    }
  }
  CefRefPtr<CefV8Value> object = self->GetValue(CefString("self"));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  // Handlers may create further functions in here; inserting into a std::map leaves the found
  // entry valid.
  found->second.handler->Execute(found->second.name, object, args, retval, exception);
  // An exception wins over a return value, and its text becomes the message of the Error thrown in
  // the page. With neither set, the call gives undefined.
  if (!exception.empty())
    self->SetValue("exc", LocalString(exception), V8_PROPERTY_ATTRIBUTE_NONE);
  else if (retval)
    self->SetValue("ret", retval, V8_PROPERTY_ATTRIBUTE_NONE);
  w.context->Exit();
}

// Hands over a message from the browser process. It belongs to no pause, so no context is entered,
// and the browser handle has only its id: its main frame has context 0 and runs no scripts.
void ServeMessage(CefRefPtr<CefRenderProcessHandler> handler, const Json::Value& in) {
  if (!handler)
    return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(in.get("name", "").asString());
  auto args = message->GetArgumentList();
  const Json::Value& list = in["args"];
  if (list.isArray()) {
    // Sized first, so an entry that is neither string nor int leaves its place unset and the
    // others keep their index.
    args->SetSize(list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
      if (list[i].isString())
        args->SetString(i, list[i].asString());
      else if (list[i].isInt())
        args->SetInt(i, list[i].asInt());
    }
  }
  CefRefPtr<RenderBrowser> browser(new RenderBrowser(in.get("browser", 0).asInt(), "", 0));
  handler->OnProcessMessageReceived(browser.get(), PID_BROWSER, message);
}

}  // namespace

bool InRenderProcess() {
  return g_link != nullptr;
}

// The render process's main loop, which returns when the link ends. It answers false both then and
// when argv has no link switch, so the result does not tell the two apart.
bool RunRenderProcess(const std::vector<std::string>& argv, CefRefPtr<CefApp> app) {
  int fd = -1;
  const std::string prefix = std::string("--") + kChannelSwitch + "=";
  for (const auto& a : argv)
    if (a.compare(0, prefix.size(), prefix) == 0)
      fd = std::atoi(a.c_str() + prefix.size());
  if (fd < 0)
    return false;
  Link link;
  link.channel.Reset(fd);
  g_link = &link;
  CefRefPtr<CefRenderProcessHandler> handler = app ? app->GetRenderProcessHandler() : nullptr;
  if (app) {
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    std::vector<const char*> raw;
    for (const auto& a : argv)
      raw.push_back(a.c_str());
    // raw points into argv's strings, which outlive this call.
    line->InitFromArgv(static_cast<int>(raw.size()), raw.data());
    app->OnBeforeCommandLineProcessing(kRenderType, line);
  }
  for (;;) {
    Json::Value in;
    // Messages put aside during a call arrived before anything still in the socket, so they go
    // first to keep the order of arrival.
    if (!link.queued.empty()) {
      in = std::move(link.queued.front());
      link.queued.pop_front();
    } else if (!link.channel.Receive(&in, -1)) {
      break;
    }
    std::string op = in.get("op", "").asString();
    if (op == "init") {
      if (handler) {
        CefRefPtr<CefListValue> extra = CefListValue::Create();
        const Json::Value& list = in["extra"];
        for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
          if (list[i].isString())
            extra->SetString(i, list[i].asString());
          else if (list[i].isInt())
            extra->SetInt(i, list[i].asInt());
          else
            extra->SetNull(i);
        }
        // The embedder gets the extra data before OnWebKitInitialized, so it can rely on it there
        // and in later contexts.
        handler->OnRenderThreadCreated(extra);
        handler->OnWebKitInitialized();
      }
    } else if (op == "context" || op == "call") {
      if (op == "context")
        ServeContext(handler, in);
      else
        ServeCall(in);
      // After a broken link nobody is left to take the answer.
      if (link.broken)
        break;
      // Sent after each pause, also when there was no handler or the serving returned early,
      // because the page stands still until it comes.
      Json::Value done = Obj();
      done["op"] = "done";
      if (!link.channel.Send(done))
        break;
    } else if (op == "msg") {
      ServeMessage(handler, in);
    }
  }
  // Cleared before link goes out of scope, so values that live on fail their calls instead of
  // reaching a dead object. Emptying the map releases the handlers.
  g_link = nullptr;
  g_functions.clear();
  return false;
}

}  // namespace kelcef
