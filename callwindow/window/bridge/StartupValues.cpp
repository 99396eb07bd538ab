// The start-up values exchange (StartupValues.h).
#include "callwindow/window/bridge/StartupValues.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "callwindow/ipc/IpcText.h"
#include "callwindow/window/bridge/BridgeRequest.h"
#include "win32/WinSync.h"

namespace callwindow {

// Passes one text from the browser process to a waiting render process through named events and
// shared memory, and decides which origins may receive it. RequestStartupValues creates the
// events, sends the request and waits; AnswerStartupValues fills the sections, signals, and keeps
// them open until the reader is done. Both rely on Held to signal and clean up on every return.
// The origin set is shared within a process under a lock and reaches render processes through the
// environment.
const wchar_t kStartupValuesMessage[] = L"GetJSInitGlobalVal";

namespace {

// Read at the start of each wait, so a new value affects later waits and not one already running.
std::atomic<uint32_t> g_waitMs{5000};

// An answer larger than this is refused by both sides (the page values are a few keys).
constexpr uint32_t kMaxAnswerBytes = 16u * 1024u * 1024u;

void Trace(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string Utf8(const std::wstring& text) {
  std::string out;
  kel::ipc::WstringToUtf8(text, out);
  return out;
}

// Both sides build the object names here from the same GUID, so the suffixes cannot drift apart
// between them.
struct Names {
  std::wstring browserEvent, renderEvent, size, data;
  explicit Names(const std::wstring& guid)
      : browserEvent(guid + L"_Browser"),
        renderEvent(guid + L"_Render"),
        size(guid + L"_SIZE"),
        data(guid + L"_DATA") {}
};

// What one side made or opened, released in one place.
struct Held {
  HANDLE browserEvent = nullptr;
  HANDLE renderEvent = nullptr;
  HANDLE sizeSection = nullptr;
  HANDLE dataSection = nullptr;
  void* sizeView = nullptr;
  void* dataView = nullptr;

  // Sets both events (which frees the other side's wait) and closes everything.
  ~Held() {
    // Signals come before the handles close, because the other side may still be waiting. On the
    // render side this is also the normal "done reading" signal; on the browser side an early
    // return wakes the reader at once.
    if (browserEvent)
      SetEvent(browserEvent);
    if (renderEvent)
      SetEvent(renderEvent);
    if (sizeView)
      UnmapViewOfFile(sizeView);
    if (dataView)
      UnmapViewOfFile(dataView);
    for (HANDLE handle : {browserEvent, renderEvent, sizeSection, dataSection})
      if (handle)
        CloseHandle(handle);
  }
};

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

struct Origins {
  std::mutex lock;
  bool loaded = false;
  std::set<std::wstring> allowed;
};

Origins& AllowedOrigins() {
  // Allocated once and never deleted, so it stays usable while other static objects are destroyed
  // at exit.
  static Origins* origins = new Origins;
  return *origins;
}

void AddOrigins(std::set<std::wstring>& into, const std::wstring& list) {
  std::wstring word;
  // Runs one step past the end with a made-up blank, so the last word is handled like the others.
  // Two separators in a row give an empty word, which has no origin and is skipped.
  for (size_t i = 0; i <= list.size(); ++i) {
    wchar_t c = i < list.size() ? list[i] : L' ';
    if (c == L' ' || c == L',' || c == L';' || c == L'\t' || c == L'\n') {
      std::wstring origin = OriginOf(word);
      if (!origin.empty())
        into.insert(origin);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
}

}  // namespace

void SetStartupExchangeWaitMs(uint32_t ms) {
  g_waitMs.store(ms);
}

uint32_t StartupExchangeWaitMs() {
  return g_waitMs.load();
}

std::wstring RequestStartupValues(const std::wstring& guid, const std::function<bool()>& send) {
  Names names(guid);
  Held held;
  // Both events are auto-reset and start unset. They must exist before send() runs, since
  // AnswerStartupValues only opens them and gives up if either is missing.
  held.browserEvent = CreateEventW(nullptr, FALSE, FALSE, names.browserEvent.c_str());
  held.renderEvent = CreateEventW(nullptr, FALSE, FALSE, names.renderEvent.c_str());
  if (!held.browserEvent || !held.renderEvent)
    return std::wstring();
  if (!send || !send())
    return std::wstring();
  if (WaitForSingleObject(held.browserEvent, StartupExchangeWaitMs()) != WAIT_OBJECT_0) {
    Trace("Callpane: no start-up values in time\n");
    return std::wstring();
  }
  // Creating a section under an existing name opens that one. If the browser side wrote none, this
  // makes a fresh zero-filled section, so the length reads 0 and the result is empty.
  held.sizeSection =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, names.size.c_str());
  if (!held.sizeSection)
    return std::wstring();
  held.sizeView = MapViewOfFile(held.sizeSection, FILE_MAP_ALL_ACCESS, 0, 0, 4);
  if (!held.sizeView)
    return std::wstring();
  const auto* sizeBytes = static_cast<const unsigned char*>(held.sizeView);
  // Lowest byte first: the bytes 10 02 00 00 in hex give 0x210, which is 528 bytes or 264 text
  // units.
  uint32_t n = static_cast<uint32_t>(sizeBytes[0]) | static_cast<uint32_t>(sizeBytes[1]) << 8 |
               static_cast<uint32_t>(sizeBytes[2]) << 16 |
               static_cast<uint32_t>(sizeBytes[3]) << 24;
  if (n == 0)
    return std::wstring();
  // Checked before the length is used to map memory and size the string.
  if (n > kMaxAnswerBytes) {
    Trace("Callpane: start-up values of " + std::to_string(n) + " bytes refused\n");
    return std::wstring();
  }
  held.dataSection =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, n, names.data.c_str());
  if (!held.dataSection)
    return std::wstring();
  held.dataView = MapViewOfFile(held.dataSection, FILE_MAP_ALL_ACCESS, 0, 0, n);
  if (!held.dataView)
    return std::wstring();
  const auto* bytes = static_cast<const unsigned char*>(held.dataView);
  // Units are assembled from byte pairs instead of copied whole, so the result does not depend on
  // the width of wchar_t. An odd last byte is ignored.
  std::wstring text(n / 2, L'\0');
  for (uint32_t i = 0; i < n / 2; ++i)
    text[i] = static_cast<wchar_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return text;
}

// True means only that the request's events were opened, not that values were delivered: an empty
// text, a failed section and a reader that times out all return true.
bool AnswerStartupValues(const std::wstring& guid, const std::wstring& text) {
  Names names(guid);
  Held held;
  held.browserEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, names.browserEvent.c_str());
  held.renderEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, names.renderEvent.c_str());
  if (!held.browserEvent || !held.renderEvent)
    return false;
  // Two bytes per unit, so the limit of 16,777,216 bytes allows 8,388,608 units.
  if (text.empty() || text.size() * 2 > kMaxAnswerBytes)
    return true;  // the render side finds no size section and answers empty
  uint32_t n = static_cast<uint32_t>(text.size() * 2);
  held.sizeSection =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, names.size.c_str());
  if (!held.sizeSection ||
      (held.sizeView = MapViewOfFile(held.sizeSection, FILE_MAP_ALL_ACCESS, 0, 0, 4)) == nullptr)
    return true;
  auto* sizeBytes = static_cast<unsigned char*>(held.sizeView);
  for (int i = 0; i < 4; ++i)
    sizeBytes[i] = static_cast<unsigned char>(n >> (8 * i));
  held.dataSection =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, n, names.data.c_str());
  if (!held.dataSection ||
      (held.dataView = MapViewOfFile(held.dataSection, FILE_MAP_ALL_ACCESS, 0, 0, n)) == nullptr) {
    std::memset(sizeBytes, 0, 4);  // nothing to read: the render side answers empty
    return true;
  }
  auto* bytes = static_cast<unsigned char*>(held.dataView);
  // Only the low 16 bits of each element are written, so the text has to be in UTF-16 units
  // already.
  for (size_t i = 0; i < text.size(); ++i) {
    auto unit = static_cast<uint16_t>(text[i]);
    bytes[2 * i] = static_cast<unsigned char>(unit & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
  }
  // Set only once size and data are complete. The wait then keeps this side's handles open,
  // because a named section disappears with its last handle and the reader would find a new, empty
  // one.
  SetEvent(held.browserEvent);
  if (WaitForSingleObject(held.renderEvent, StartupExchangeWaitMs()) != WAIT_OBJECT_0)
    Trace("Callpane: the page did not take its start-up values in time\n");
  return true;
}

void SetBridgeOrigins(const std::wstring& pageUrl, const std::wstring& configuredOrigins) {
  std::set<std::wstring> allowed;
  AddOrigins(allowed, pageUrl);
  AddOrigins(allowed, configuredOrigins);
  std::wstring list;
  for (const std::wstring& origin : allowed)
    list += (list.empty() ? L"" : L" ") + origin;
  // Replaces the earlier set. Marking it loaded keeps BridgeOriginAllowed from reading the
  // environment in this process. A render process inherits the variable when it starts, so this
  // must run before one is launched.
  Origins& origins = AllowedOrigins();
  std::lock_guard<std::mutex> guard(origins.lock);
  origins.allowed = std::move(allowed);
  origins.loaded = true;
  setenv("KEL_CALLPANE_ORIGINS", Utf8(list).c_str(), 1);
}

std::wstring OriginOf(const std::wstring& url) {
  size_t colon = url.find(L"://");
  if (colon == std::wstring::npos || colon == 0)
    return std::wstring();
  std::wstring scheme = Lower(url.substr(0, colon));
  for (wchar_t c : scheme)
    if (!(std::iswalnum(static_cast<wint_t>(c)) || c == L'+' || c == L'-' || c == L'.'))
      return std::wstring();
  size_t start = colon + 3;
  size_t end = url.find_first_of(L"/?#", start);
  std::wstring authority =
      url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  // Drops user information up to the last at sign, so "u@x@host" yields "host" and a name placed
  // before it cannot pass as the host.
  size_t at = authority.rfind(L'@');
  if (at != std::wstring::npos)
    authority = authority.substr(at + 1);
  authority = Lower(authority);
  if (authority.empty())
    return std::wstring();
  for (wchar_t c : authority)
    if (c <= L' ' || c == L'\\' || c == L'<' || c == L'>' || c == L'"')
      return std::wstring();
  // The length tests leave a bare ":80" or ":443" as it is, since removing it would leave no host.
  // Port 80 under https is not the default and stays.
  if ((scheme == L"http" && authority.size() > 3 &&
       authority.compare(authority.size() - 3, 3, L":80") == 0) ||
      (scheme == L"https" && authority.size() > 4 &&
       authority.compare(authority.size() - 4, 4, L":443") == 0))
    authority = authority.substr(0, authority.rfind(L':'));
  return scheme + L"://" + authority;
}

bool BridgeOriginAllowed(const std::wstring& url) {
  std::wstring origin = OriginOf(url);
  if (origin.empty())
    return false;
  Origins& origins = AllowedOrigins();
  std::lock_guard<std::mutex> guard(origins.lock);
  // First use in a process where SetBridgeOrigins has not run. The flag is set even when the
  // variable is missing, so it is read once and an empty set then refuses every origin.
  if (!origins.loaded) {
    origins.loaded = true;
    if (const char* list = std::getenv("KEL_CALLPANE_ORIGINS")) {
      std::wstring wide;
      kel::ipc::Utf8ToWstring(list, wide);
      AddOrigins(origins.allowed, wide);
    }
  }
  return origins.allowed.count(origin) != 0;
}

bool BridgeDocumentAllowed(const std::wstring& url, const std::wstring& securityOrigin) {
  std::wstring origin = OriginOf(securityOrigin);
  // An origin is "scheme://host[:port]" and nothing more.
  if (origin.empty() || origin != Lower(securityOrigin) || OriginOf(url) != origin)
    return false;
  return BridgeOriginAllowed(origin);
}

bool IsDevToolsUrl(const std::wstring& url) {
  // The 19 is the length of the prefix compared at the start of the address; a shorter address
  // simply compares unequal.
  return url.find(L"chrome-devtools://devtools") != std::wstring::npos ||
         url.compare(0, 19, L"devtools://devtools") == 0;
}

}  // namespace callwindow
