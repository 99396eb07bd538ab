// The SIP-C request model: name-value pairs, parameters, headers, messages and
// requests that implement the host's interfaces (framework/KelSipc.h), their text form
// and parameter parsing.
//
// Text form of a request: the start line "METHOD URI SIP-C/4.0", "\r\n", each header in
// insertion order as "Name: value" with its parameters (name="value", separated by ",",
// written directly after the value) and "\r\n"; then, with a body, "L: " + the body's
// length in UTF-8 bytes + "\r\n\r\n" + the body, without one a single "\r\n". The "L"
// line is made here and never stored as a header.
//
// Ownership: a message owns its headers, a header its parameters (both deleted with
// their owner). Threads: one thread at a time per object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/KelSipc.h"

namespace sipc {

// Copies `text` into `buffer` of `size` bytes: at most size - 1 bytes and a zero.
void CopyCut(const std::string& text, char* buffer, int size);
// Compares the first `limit` characters of two names without regard to ASCII case.
bool SameName(const std::string& a, const char* b, size_t limit);
// True when the text holds a CR or LF (a value that would break the text form).
bool HasLineBreak(const std::string& text);

// The whole text of one of our headers, and whether any part of it holds a CR or LF.
class HeaderText {
 public:
  virtual ~HeaderText() = default;
  virtual std::string Text() const = 0;
  // Appends the text to `out`.
  virtual void AppendText(std::string& out) const = 0;
  virtual bool HasLineBreak() const = 0;
};

}  // namespace sipc

template <class Interface>
class IKelSipcNameValueImpl : public Interface {
 public:
  void SetName(const char* name) override { name_ = name ? name : ""; }
  void GetName(char* buffer, int size) override { sipc::CopyCut(name_, buffer, size); }
  void SetValue(const char* value) override { value_ = value ? value : ""; }
  void GetValue(char* buffer, int size) override { sipc::CopyCut(value_, buffer, size); }
  void GetValue(std::string& out) override { out = value_; }

  const std::string& Name() const { return name_; }
  const std::string& Value() const { return value_; }

 protected:
  std::string name_;
  std::string value_;
};

class CSipcParameter : public IKelSipcNameValueImpl<IKelSipcParameter> {
 public:
  CSipcParameter() = default;
  CSipcParameter(const char* name, const char* value);
  // name="value"
  std::string Text() const { return name_ + "=\"" + value_ + "\""; }
  void ToString(char* buffer, int size) override { sipc::CopyCut(Text(), buffer, size); }
};

// The header operations over a header interface: name, value and the owned parameters.
template <class Interface>
class IKelSipcHeaderImpl : public IKelSipcNameValueImpl<Interface>, public sipc::HeaderText {
 public:
  ~IKelSipcHeaderImpl() override {
    for (IKelSipcParameter* parameter : parameters_)
      delete parameter;
  }
  void ParseParameters() override;
  IKelSipcParameter* FindParameter(const char* name) override;
  void AddParameter(IKelSipcParameter* parameter) override {
    if (parameter)
      parameters_.push_back(parameter);
  }
  void ToString(char* buffer, unsigned size) override {
    sipc::CopyCut(Text(), buffer, size > 0x7fffffffu ? 0x7fffffff : static_cast<int>(size));
  }
  // "Name: value" and the parameters.
  std::string Text() const override {
    std::string text;
    AppendText(text);
    return text;
  }
  void AppendText(std::string& out) const override;
  bool HasLineBreak() const override;
  const std::vector<IKelSipcParameter*>& Parameters() const { return parameters_; }

 private:
  std::vector<IKelSipcParameter*> parameters_;
};

template <class Interface>
class CSipcHeader : public IKelSipcHeaderImpl<Interface> {
 public:
  CSipcHeader(const char* name, const char* value) {
    this->SetName(name);
    this->SetValue(value);
  }
};

class CSipcCallIdHeader : public CSipcHeader<IKelSipcCallIdHeader> {
 public:
  explicit CSipcCallIdHeader(int64_t callId);
  int64_t GetCallId() override;
};

class CSipcCSeqHeader : public CSipcHeader<IKelSipcCSeqHeader> {
 public:
  // "1 METHOD"
  explicit CSipcCSeqHeader(const char* method);
  int GetNumber() override;
  void GetMethod(char* buffer, int size) override;
};

class CSipcFromHeader : public CSipcHeader<IKelSipcFromHeader> {
 public:
  explicit CSipcFromHeader(const char* value) : CSipcHeader("F", value) {}
};

class CSipcToHeader : public CSipcHeader<IKelSipcToHeader> {
 public:
  explicit CSipcToHeader(const char* value) : CSipcHeader("T", value) {}
};

class CSipcEventHeader : public CSipcHeader<IKelSipcEventHeader> {
 public:
  explicit CSipcEventHeader(const char* value) : CSipcHeader("N", value) {}
  void GetEventName(char* buffer, int size) override { sipc::CopyCut(value_, buffer, size); }
};

class CSipcMessageIDHeader : public CSipcHeader<IKelSipcMessageIDHeader> {
 public:
  explicit CSipcMessageIDHeader(const char* value) : CSipcHeader("XI", value) {}
};

// A header of any other name (the name-value and header operations only).
using CSipcPlainHeader = CSipcHeader<IKelSipcHeader>;

// The message operations: the owned headers in insertion order and the UTF-8 body.
template <class Interface>
class IKelSipcMessageImpl : public Interface {
 public:
  ~IKelSipcMessageImpl() override {
    for (IKelSipcHeader* header : headers_)
      delete header;
  }
  IKelSipcCallIdHeader* GetCallIdHeader() override {
    return TypedHeader<IKelSipcCallIdHeader>("I");
  }
  IKelSipcContentLengthHeader* GetContentLengthHeader() override {
    return TypedHeader<IKelSipcContentLengthHeader>("L");
  }
  IKelSipcContentTypeHeader* GetContentTypeHeader() override {
    return TypedHeader<IKelSipcContentTypeHeader>("C");
  }
  IKelSipcCSeqHeader* GetCSeqHeader() override { return TypedHeader<IKelSipcCSeqHeader>("Q"); }
  IKelSipcFromHeader* GetFromHeader() override { return TypedHeader<IKelSipcFromHeader>("F"); }
  IKelSipcSourceHeader* GetSourceHeader() override {
    return TypedHeader<IKelSipcSourceHeader>("SO");
  }
  IKelSipcSNHeader* GetSNHeader() override { return TypedHeader<IKelSipcSNHeader>("SN"); }
  IKelSipcToHeader* GetToHeader() override { return TypedHeader<IKelSipcToHeader>("T"); }
  IKelSipcDateHeader* GetDateHeader() override { return TypedHeader<IKelSipcDateHeader>("D"); }
  IKelSipcWWWAuthenticateHeader* GetWWWAuthenticateHeader() override {
    return TypedHeader<IKelSipcWWWAuthenticateHeader>("W");
  }
  IKelSipcEventHeader* GetEventHeader() override { return TypedHeader<IKelSipcEventHeader>("N"); }
  IKelSipcAuthorizationHeader* GetAuthorizationHeader() override {
    return TypedHeader<IKelSipcAuthorizationHeader>("A");
  }
  IKelSipcALHeader* GetALHeader() override { return TypedHeader<IKelSipcALHeader>("AL"); }
  IKelSipcRequireHeader* GetRequireHeader() override {
    return TypedHeader<IKelSipcRequireHeader>("RQ");
  }
  IKelSipcResourceOptionHeader* GetResourceOptionHeader() override {
    return TypedHeader<IKelSipcResourceOptionHeader>("RO");
  }
  IKelSipcExpiresHeader* GetExpiresHeader() override {
    return TypedHeader<IKelSipcExpiresHeader>("X");
  }
  IKelSipcSupportedHeader* GetSupportedHeader() override {
    return TypedHeader<IKelSipcSupportedHeader>("K");
  }
  IKelSipcMessageIDHeader* GetMessageIDHeader() override {
    return TypedHeader<IKelSipcMessageIDHeader>("XI");
  }
  IKelSipcRTHeader* GetRTHeader() override { return TypedHeader<IKelSipcRTHeader>("RT"); }
  IKelSipcSessionIDHeader* GetSessionIDHeader() override {
    return TypedHeader<IKelSipcSessionIDHeader>("SI");
  }
  IKelSipcRBHeader* GetRBHeader() override { return TypedHeader<IKelSipcRBHeader>("RB"); }
  int IsRequest() override { return 1; }
  void AddHeader(IKelSipcHeader* header) override {
    if (!header)
      return;
    Keep(header, dynamic_cast<const sipc::HeaderText*>(header));
  }
  // One of our own headers: its text maker is known without a lookup.
  template <class HeaderInterface>
  void AddHeader(IKelSipcHeaderImpl<HeaderInterface>* header) {
    if (header)
      Keep(header, header);
  }
  void SetBody(const char* utf8) override { body_ = utf8 ? utf8 : ""; }
  int GetBodyLength() override { return static_cast<int>(body_.size()); }
  void GetBody(char* buffer, int size) override { sipc::CopyCut(body_, buffer, size); }
  int GetHeaderTextLength() override { return static_cast<int>(HeaderText().size()); }
  void GetHeaderText(char* buffer, int size) override { sipc::CopyCut(HeaderText(), buffer, size); }
  void ToString(char* buffer, int size) override { sipc::CopyCut(Text(), buffer, size); }
  bool HasHeaderValue(const char* name, const char* pattern) override;

  // The start line without its line end (at most 255 characters).
  virtual std::string StartLine() = 0;
  // The start line and the headers, each ended by "\r\n".
  std::string HeaderText();
  // The whole message.
  std::string Text();
  const std::string& Body() const { return body_; }
  const std::vector<IKelSipcHeader*>& Headers() const { return headers_; }
  // The first header of that name (without regard to case, first 60 characters).
  IKelSipcHeader* FindHeader(const char* name);

 protected:
  template <class Header>
  Header* TypedHeader(const char* name) {
    return dynamic_cast<Header*>(FindHeader(name));
  }

  // Appends the start line and the headers, each ended by "\r\n".
  void AppendHeaderText(std::string& out);
  void Keep(IKelSipcHeader* header, const sipc::HeaderText* text) {
    if (headers_.empty()) {
      headers_.reserve(8);
      texts_.reserve(8);
    }
    headers_.push_back(header);
    texts_.push_back(text);
  }

  std::vector<IKelSipcHeader*> headers_;
  // The same headers as our own text makers (null for a header of another kind).
  std::vector<const sipc::HeaderText*> texts_;
  std::string body_;
};

template <class Interface>
class CSipcMessage : public IKelSipcMessageImpl<Interface> {};

// A request: the parameter part holds the method as its name and the URI as its value.
class CSipcRequest : public CSipcMessage<IKelSipcRequest>, public CSipcParameter {
 public:
  CSipcRequest(const char* method, const char* uri);

  void SetMethod(const char* method) override { SetName(method); }
  void GetMethod(char* buffer, int size) override { sipc::CopyCut(name_, buffer, size); }
  void SetUri(const char* uri) override { SetValue(uri); }
  void GetUri(char* buffer, int size) override { sipc::CopyCut(value_, buffer, size); }
  IKelSipcRequest* GetRequest() override { return this; }
  IKelSipcSVHeader* GetSVHeader() override { return TypedHeader<IKelSipcSVHeader>("SV"); }
  void GetStartLine(char* buffer, int size) override { sipc::CopyCut(StartLine(), buffer, size); }
  // Both bases name ToString (char*, int): the message's text form answers for both.
  void ToString(char* buffer, int size) override {
    sipc::CopyCut(IKelSipcMessageImpl<IKelSipcRequest>::Text(), buffer, size);
  }
  // The whole request (the message's text form).
  std::string Text() { return IKelSipcMessageImpl<IKelSipcRequest>::Text(); }
  std::string StartLine() override;

  // True when the start line and every header can go on the wire as they are: no CR or
  // LF in the method, the URI or any header's name, value or parameter.
  bool IsWireSafe();
};
