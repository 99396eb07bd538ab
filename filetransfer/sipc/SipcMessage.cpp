// The SIP-C request model's text form, lookups and parameter parsing.
#include "filetransfer/sipc/SipcMessage.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sipc {

// A null buffer or a size below 1 writes nothing; otherwise the result always ends in a zero. With
// size 4, "HELLO" becomes "HEL" and the zero, and size 1 leaves just the zero.
void CopyCut(const std::string& text, char* buffer, int size) {
  if (!buffer || size < 1)
    return;
  const size_t n =
      text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

namespace {
// Maps ASCII letters only, so the result does not depend on the process locale.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

// Both names are cut to the limit before their lengths are compared, so names that differ only
// behind it count as equal: with limit 3, "abcd" matches "ABCE". A null name matches nothing.
bool SameName(const std::string& a, const char* b, size_t limit) {
  if (!b)
    return false;
  const std::string left = a.substr(0, limit);
  const std::string right = std::string(b).substr(0, limit);
  if (left.size() != right.size())
    return false;
  for (size_t i = 0; i < left.size(); ++i)
    if (Lower(left[i]) != Lower(right[i]))
      return false;
  return true;
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace sipc

CSipcParameter::CSipcParameter(const char* name, const char* value) {
  SetName(name);
  SetValue(value);
}

// Splits the text behind the value's first blank, or the whole value when it has none: Digest
// a="1",b=2 gives a with 1 and b with 2. The value itself stays as it is, and the parameters found
// go behind those already held.
template <class Interface>
void IKelSipcHeaderImpl<Interface>::ParseParameters() {
  const std::string& value = this->value_;
  const size_t blank = value.find(' ');
  const std::string list = blank == std::string::npos ? value : value.substr(blank + 1);
  size_t at = 0;
  // The start may equal the size after a trailing comma: "a=1," leaves 4 of 4, the item is then
  // empty, has no "=", and ends the loop.
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos)
      comma = list.size();
    const std::string item = list.substr(at, comma - at);
    // Only the first "=" separates, so a value may contain more of them: k="ab==" keeps ab==.
    const size_t equals = item.find('=');
    if (equals == std::string::npos)
      break;  // an item without "=" ends the list
    const std::string name = item.substr(0, equals);
    std::string text = item.substr(equals + 1);
    if (!text.empty() && text[0] == '"')
      text.erase(0, 1);
    const size_t quote = text.find('"');
    if (quote != std::string::npos)
      text.resize(quote);
    // An item with an empty name or value, such as a="", is skipped and the list goes on. The
    // header's destructor deletes what is added here.
    if (!name.empty() && !text.empty())
      parameters_.push_back(new CSipcParameter(name.c_str(), text.c_str()));
    at = comma + 1;
  }
}

template <class Interface>
IKelSipcParameter* IKelSipcHeaderImpl<Interface>::FindParameter(const char* name) {
  for (IKelSipcParameter* parameter : parameters_) {
    std::string own(32, '\0');
    parameter->GetName(&own[0], static_cast<int>(own.size()));
    // Drops the zero padding; SameName compares lengths, so a padded short name would never match.
    own.resize(strlen(own.c_str()));
    if (sipc::SameName(own, name, 30))
      return parameter;
  }
  return nullptr;
}

// No separator is put between the value and the first parameter, so the value must bring its own
// blank: "Digest " with x and y gives Digest x="1",y="2".
template <class Interface>
void IKelSipcHeaderImpl<Interface>::AppendText(std::string& out) const {
  out += this->name_;
  out += ": ";
  out += this->value_;
  bool first = true;
  for (IKelSipcParameter* parameter : parameters_) {
    if (!first)
      out += ',';
    first = false;
    // Our own parameters are appended at full length; another implementation offers only the
    // buffer call, so its text has to fit 2048 bytes.
    if (auto* own = dynamic_cast<CSipcParameter*>(parameter)) {
      out += own->Name();
      out += "=\"";
      out += own->Value();
      out += '"';
    } else {
      char buffer[2048];
      parameter->ToString(buffer, sizeof(buffer));
      out += buffer;
    }
  }
}

template <class Interface>
bool IKelSipcHeaderImpl<Interface>::HasLineBreak() const {
  if (sipc::HasLineBreak(this->name_) || sipc::HasLineBreak(this->value_))
    return true;
  for (IKelSipcParameter* parameter : parameters_) {
    std::string value;
    parameter->GetValue(value);
    char name[256];
    parameter->GetName(name, sizeof(name));
    if (sipc::HasLineBreak(value) || sipc::HasLineBreak(name))
      return true;
  }
  return false;
}

// The header kinds this library makes.
template class IKelSipcHeaderImpl<IKelSipcHeader>;
// The template bodies live in this .cpp, so a header class over a further interface needs its own
// line here or linking fails.
template class IKelSipcHeaderImpl<IKelSipcCallIdHeader>;
template class IKelSipcHeaderImpl<IKelSipcCSeqHeader>;
template class IKelSipcHeaderImpl<IKelSipcEventHeader>;
template class IKelSipcHeaderImpl<IKelSipcFromHeader>;
template class IKelSipcHeaderImpl<IKelSipcToHeader>;
template class IKelSipcHeaderImpl<IKelSipcMessageIDHeader>;

CSipcCallIdHeader::CSipcCallIdHeader(int64_t callId) : CSipcHeader("I", "") {
  // The longest 64-bit number takes 20 characters with its sign, plus the zero.
  char text[32];
  snprintf(text, sizeof(text), "%" PRId64, callId);
  SetValue(text);
}

// Read from the text each time, so a later SetValue changes the answer; text without a leading
// number gives 0.
int64_t CSipcCallIdHeader::GetCallId() {
  return strtoll(value_.c_str(), nullptr, 10);
}

CSipcCSeqHeader::CSipcCSeqHeader(const char* method) : CSipcHeader("Q", "") {
  SetValue((std::string("1 ") + (method ? method : "")).c_str());
}

// atoi stops at the blank, so "1 METHOD" gives 1.
int CSipcCSeqHeader::GetNumber() {
  return atoi(value_.c_str());
}

void CSipcCSeqHeader::GetMethod(char* buffer, int size) {
  const size_t blank = value_.find(' ');
  if (blank == std::string::npos)
    return;  // the buffer is left as it is
  sipc::CopyCut(value_.substr(blank + 1), buffer, size);
}

// The first match in insertion order wins. The typed getters cast this result, so a first match of
// another type gives them null even if a later header would fit.
template <class Interface>
IKelSipcHeader* IKelSipcMessageImpl<Interface>::FindHeader(const char* name) {
  for (IKelSipcHeader* header : headers_) {
    char own[64];
    header->GetName(own, sizeof(own));
    if (sipc::SameName(own, name, 60))
      return header;
  }
  return nullptr;
}

// Unlike FindHeader, this goes on to later headers of the same name. The pattern is case-sensitive
// and sought in the first 60 bytes of each value; an empty pattern matches as soon as the name
// does.
template <class Interface>
bool IKelSipcMessageImpl<Interface>::HasHeaderValue(const char* name, const char* pattern) {
  if (!pattern)
    return false;
  for (IKelSipcHeader* header : headers_) {
    char own[64];
    header->GetName(own, sizeof(own));
    if (!sipc::SameName(own, name, 60))
      continue;
    char value[61];
    header->GetValue(value, sizeof(value));
    if (strstr(value, pattern))
      return true;
  }
  return false;
}

template <class Interface>
void IKelSipcMessageImpl<Interface>::AppendHeaderText(std::string& out) {
  std::string start = StartLine();
  if (start.size() > 255)
    start.resize(255);
  out += start;
  out += "\r\n";
  for (size_t i = 0; i < headers_.size(); ++i) {
    const size_t at = out.size();
    // Keep fills both vectors together, so one index serves both; a null entry marks a header that
    // must be asked through its interface.
    if (texts_[i]) {
      texts_[i]->AppendText(out);
    } else {
      std::string buffer(2041, '\0');
      headers_[i]->ToString(&buffer[0], static_cast<unsigned>(buffer.size()));
      out += buffer.c_str();
    }
    if (out.size() - at > 2040)
      out.resize(at + 2040);  // a header's text is cut at 2040 characters
    out += "\r\n";
  }
}

template <class Interface>
std::string IKelSipcMessageImpl<Interface>::HeaderText() {
  std::string text;
  AppendHeaderText(text);
  return text;
}

template <class Interface>
std::string IKelSipcMessageImpl<Interface>::Text() {
  std::string text;
  text.reserve(256 + body_.size());
  AppendHeaderText(text);
  // The header text already ends in a line end, so one more makes the blank line that closes it.
  // With the body "hi" the ending is "L: 2", a blank line and hi.
  if (body_.empty()) {
    text += "\r\n";
    return text;
  }
  text += "L: ";
  text += std::to_string(body_.size());
  text += "\r\n\r\n";
  text += body_;
  return text;
}

template class IKelSipcMessageImpl<IKelSipcRequest>;

CSipcRequest::CSipcRequest(const char* method, const char* uri) {
  SetMethod(method);
  SetUri(uri);
}

std::string CSipcRequest::StartLine() {
  std::string line;
  // 11 is the blank between method and URI plus the 10 characters of the version suffix.
  line.reserve(name_.size() + value_.size() + 11);
  line += name_;
  line += ' ';
  line += value_;
  line += " SIP-C/4.0";
  if (line.size() > 255)
    line.resize(255);
  return line;
}

// The body is not examined: its line breaks do no harm to the header lines, since it follows the
// blank line and its length is stated.
bool CSipcRequest::IsWireSafe() {
  if (sipc::HasLineBreak(name_) || sipc::HasLineBreak(value_))
    return false;
  for (const sipc::HeaderText* own : texts_) {
    if (!own || own->HasLineBreak())
      return false;  // a header of another kind cannot be checked: not ours to send
  }
  return true;
}
