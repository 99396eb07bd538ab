// SIP-C header values of any bytes: the parameters read from them, and the request text
// made with them. Every parameter read has a name and a value, neither holding the quote
// that ends a value, and is found again by its name; the request's length line counts
// exactly the body's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filetransfer/sipc/SipcMessage.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes up to the first zero are the header value, the rest the body.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string value = input.substr(0, zero);
  const std::string body = zero == std::string::npos ? std::string() : input.substr(zero + 1);

  auto* header = new CSipcPlainHeader("W", value.c_str());
  header->ParseParameters();
  for (IKelSipcParameter* parameter : header->Parameters()) {
    std::string parameterValue;
    parameter->GetValue(parameterValue);
    std::vector<char> name(value.size() + 2);
    parameter->GetName(name.data(), static_cast<int>(name.size()));
    Check(name[0] != '\0' && !parameterValue.empty());
    Check(parameterValue.find('"') == std::string::npos);
    Check(header->FindParameter(name.data()) != nullptr);
  }
  std::vector<char> small(7);
  header->ToString(small.data(), static_cast<unsigned>(small.size()));
  Check(strlen(small.data()) < small.size());

  CSipcRequest request("IN", "sipc.example.com");
  request.AddHeader(header);  // the request owns it
  request.AddHeader(new CSipcCallIdHeader(static_cast<int64_t>(size) - 1));
  request.SetBody(body.c_str());
  const std::string text = request.Text();
  const std::string bodyText = body.c_str();
  if (bodyText.empty()) {
    Check(text.size() >= 4 && text.compare(text.size() - 4, 4, "\r\n\r\n") == 0);
  } else {
    const std::string tail = "L: " + std::to_string(bodyText.size()) + "\r\n\r\n" + bodyText;
    Check(text.size() > tail.size() &&
          text.compare(text.size() - tail.size(), tail.size(), tail) == 0);
  }
  Check(request.GetCallIdHeader() &&
        request.GetCallIdHeader()->GetCallId() == static_cast<int64_t>(size) - 1);
  volatile bool safe = request.IsWireSafe();
  (void)safe;
  return 0;
}
