// The statistics worker's readers on any bytes: the input's first byte picks the reader
// (settings document as given, settings document over Base64 of the rest, service answer
// body, cache-file text, cache-file name parts), the rest is its input. Nothing throws or
// aborts; a cache-file text that reads gives an array, and a cache-file name never
// holds a separator, a colon or a control character.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/IKelHttpService.h"
#include "stats/StatsThread.h"
#include "toolkit/Base64.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

class Response : public IKelHttpResponse {
 public:
  explicit Response(int64_t length) : length_(length) {}
  int GetStatusCode() override { return 200; }
  int64_t GetContentLength() override { return length_; }
  size_t GetHeaders(char* buffer, size_t size) override {
    if (buffer && size)
      buffer[0] = '\0';
    return 0;
  }

 private:
  int64_t length_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0: {
      StatsSettings settings;
      StatsThread::ReadSettingsDocument(rest.c_str(), settings);
      break;
    }
    case 1: {
      StatsSettings settings;
      const std::string text = Base64EncodeToString(reinterpret_cast<const uint8_t*>(rest.data()),
                                                    static_cast<int>(rest.size()), 0);
      StatsThread::ReadSettingsDocument(text.c_str(), settings);
      break;
    }
    case 2: {
      Response response(static_cast<int64_t>(rest.size()));
      KelHttpResult result;
      result.response = &response;
      result.body = rest.c_str();
      result.state = kHttpStateCompleted;
      std::string message;
      StatsThread::ReadServiceAnswer(&result, &message);
      break;
    }
    case 3: {
      Json::Value records;
      if (StatsThread::ReadCacheFileText(rest, records))
        Check(records.isArray());
      break;
    }
    default: {
      const size_t cut = rest.find('\0');
      const std::string account = rest.substr(0, cut);
      const std::string client = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
      const std::wstring name = StatsThread::MakeCacheFileName(account, client, 1700000000);
      for (wchar_t c : name)
        Check(c != L'/' && c != L'\\' && c != L':' && c >= 0x20);
      Check(name != L"." && name != L"..");
      break;
    }
  }
  return 0;
}
