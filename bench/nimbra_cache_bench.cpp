// The address book's cache file with 5 000 contacts, written and read back through the
// plug-in (CNimbracardsBiz::SaveAddressBookToLocal, LoadAddrbookListFromLocal), beside a
// plain baseline doing the same job in the same run: pugixml builds and prints the same
// document, zlib deflates it raw with the same settings, a plain Base64 encoder packs
// it and the file is written the same way (temporary file, flushed, renamed); reading
// takes the file back, decodes, inflates, parses with pugixml and fills the same
// contact records into a map.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "bench/Ratio.h"
#include "cloudbook/NimbracardsBiz.h"
#include "platform/host/control/HostControl.h"

namespace {

constexpr int kContacts = 5000;

// The contact depends on i alone, so both sides get equal data. For i = 0 the id is 100000, the
// name ends in " & Co", the group is empty, and there are two companies, one phone and an address.
// For i = 1 the group is set, with one company, two phones and no address.
NimbraAddrbookInfo MakeContact(int i) {
  NimbraAddrbookInfo c;
  c.contactIdPrefix = "nb";
  c.contactId = std::to_string(100000 + i);
  c.userId = "10001";
  c.name = "\xE5\xBC\xA0\xE4\xB8\x89 " + std::to_string(i) + (i % 17 == 0 ? " & Co" : "");
  c.groupName = i % 3 ? "\xE5\x90\x8C\xE4\xBA\x8B" : "";
  c.companys = {{"company", "Company " + std::to_string(i % 50)}};
  // Every fifth contact has two companies, so both forms AddList can write, the single element and
  // the plural wrapper, occur in the file.
  if (i % 5 == 0)
    c.companys.emplace_back("company", "Second " + std::to_string(i));
  c.positions = {{"position", "Engineer"}};
  c.tels = {{"mobile", "138" + std::to_string(10000000 + i)}};
  if (i % 2)
    c.tels.emplace_back("homeTel", "010" + std::to_string(5000000 + i));
  c.emails = {{"email", "user" + std::to_string(i) + "@mail.example"}};
  if (i % 4 == 0)
    c.addresses = {{"home", "Road " + std::to_string(i) + ", Beijing"}};
  return c;
}

// ---- The project ----

class Host {
 public:
  // mkdtemp fills in the pattern in place. When it fails the root stays empty, the condition stops
  // at its first half and StartHost is not called.
  Host() {
    char pattern[] = "/tmp/kel-nimbra-bench-XXXXXX";
    dataRoot_ = mkdtemp(pattern) ? pattern : "";
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = dataRoot_;
    std::string error;
    started_ = !dataRoot_.empty() && kelhost::StartHost(options, &error);
  }
  // The directory goes last, once the host that was given it as data root has been stopped. The
  // error_code form of remove_all reports a failure without throwing, which matters in a
  // destructor.
  ~Host() {
    if (started_) {
      kelhost::WaitIdle();
      kelhost::StopHost();
    }
    std::error_code ec;
    std::filesystem::remove_all(dataRoot_, ec);
  }
  bool started() const { return started_; }
  const std::string& dataRoot() const { return dataRoot_; }

 private:
  std::string dataRoot_;
  bool started_ = false;
};

// Started on the first call and kept until the process exits. A failed start is not tried again;
// each benchmark asks started() and skips itself.
Host& TheHost() {
  static Host host;
  return host;
}

// The write and read benchmarks share one instance, so the contacts are added only when the count
// is not yet 5000. The version matches the one BaselineWrite puts in its document.
CNimbracardsBiz* FilledBiz() {
  CNimbracardsBiz* biz = CNimbracardsBiz::Instance();
  if (biz->ContactCount() != static_cast<size_t>(kContacts)) {
    KelUpdateAddrbookInfoArgs args;
    args.kind = kNimbraEditAdd;
    for (int i = 0; i < kContacts; ++i)
      args.contacts.push_back(MakeContact(i));
    biz->UpdateContacts(args);
    biz->SetAddrbookVersion("1234");
  }
  return biz;
}

void WriteProject(benchmark::State& state) {
  if (!TheHost().started())
    return state.SkipWithError("no host");
  CNimbracardsBiz* biz = FilledBiz();
  for (auto _ : state)
    biz->SaveAddressBookToLocal();
}

void ReadProject(benchmark::State& state) {
  if (!TheHost().started())
    return state.SkipWithError("no host");
  CNimbracardsBiz* biz = FilledBiz();
  // Writes the file first, so the read benchmark works even when it is the only one selected.
  biz->SaveAddressBookToLocal();
  for (auto _ : state) {
    if (!biz->LoadAddrbookListFromLocal())
      state.SkipWithError("load failed");
  }
  // Checked once after the loop, outside the measured time: a load that reports success but leaves
  // a different number of contacts still fails the benchmark.
  if (biz->ContactCount() != static_cast<size_t>(kContacts))
    state.SkipWithError("contacts lost");
}

// ---- The baseline ----

const std::map<std::string, NimbraAddrbookInfo>& Contacts() {
  // Keyed by contact id. The ids run from 100000 to 104999, all six digits, so the map's string
  // order is also their numeric order.
  static const std::map<std::string, NimbraAddrbookInfo> contacts = [] {
    std::map<std::string, NimbraAddrbookInfo> out;
    for (int i = 0; i < kContacts; ++i) {
      NimbraAddrbookInfo c = MakeContact(i);
      out[c.contactId] = c;
    }
    return out;
  }();
  return contacts;
}

// Writes nothing for an empty list. One entry becomes a lone element when a single name is given,
// as in <company>Company 1</company>; its own tag is then dropped. Contact 5 has two, so it gets
// <companys><company>Company 5</company><company>Second 5</company></companys>. With a null single
// name the plural wrapper is used even for one entry.
void AddList(pugi::xml_node parent,
             const char* single,
             const char* plural,
             const NimbraTagValueList& list) {
  if (list.empty())
    return;
  if (single && list.size() == 1) {
    parent.append_child(single).text().set(list.front().second.c_str());
    return;
  }
  pugi::xml_node node = parent.append_child(plural);
  for (const auto& pair : list) {
    if (!pair.second.empty())
      node.append_child(pair.first.c_str()).text().set(pair.second.c_str());
  }
}

// An empty text leaves no element behind. Reading it back still gives an empty string, because
// pugixml returns "" for the text of a missing node.
void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
  if (!text.empty())
    parent.append_child(name).text().set(text.c_str());
}

std::string PlainBase64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give 6 / 3 * 4 = 8 characters, padding included.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Written as i + 3 <= size because size - 3 would wrap around for inputs shorter than three
  // bytes.
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    // The one or two remaining bytes are placed at the top of the 24 bits, so the same shifts
    // apply. The single byte "M" (0x4D) gives the indexes 19 and 16, hence "TQ==".
    uint32_t v = p[i] << 16;
    if (i + 1 < bytes.size())
      v |= p[i + 1] << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Decodes from the given offset, which lets the caller step over the file's prefix. Characters
// outside the alphabet, the padding among them, are skipped, so the number of characters left in
// the last group tells how many bytes it holds.
std::string PlainUnbase64(const std::string& text, size_t from) {
  static int8_t table[256];
  static bool ready = false;
  if (!ready) {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 256; ++i)
      table[i] = -1;
    for (int i = 0; i < 64; ++i)
      table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    ready = true;
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const int v = table[static_cast<unsigned char>(text[i])];
    if (v < 0)
      continue;
    // Bits of earlier groups are not cleared: they move up and out, and the casts below keep just
    // the low eight bits of each shift.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      count = 0;
    }
  }
  // Two left-over characters hold 12 bits, of which the top 8 are a byte (shift 4); three hold 18
  // bits and give two bytes (shifts 10 and 2). For "TQ==" the bits are 19 * 64 + 16 = 1232, and
  // 1232 >> 4 is 77, "M" again.
  if (count >= 2)
    out.push_back(static_cast<char>(bits >> (6 * count - 8)));
  if (count == 3)
    out.push_back(static_cast<char>(bits >> 2));
  return out;
}

// Lies in the host's data root, so both sides write to the same directory tree and the file
// disappears with it.
std::string BaselinePath() {
  return TheHost().dataRoot() + "/baseline.dat";
}

void BaselineWrite() {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("AddressBookLists");
  root.append_child("statusCode").text().set("200");
  root.append_child("version").text().set("1234");
  for (const auto& entry : Contacts()) {
    const NimbraAddrbookInfo& c = entry.second;
    pugi::xml_node list = root.append_child("list");
    // Prefix and id are stored as one text, such as nb100001. BaselineRead splits it at the first
    // digit, so a prefix must not contain one.
    AddText(list, "nb_ContactId", c.contactIdPrefix + c.contactId);
    AddText(list, "contactUserId", c.contactUserId);
    AddText(list, "userId", c.userId);
    AddText(list, "groupName", c.groupName);
    AddText(list, "name", c.name);
    AddList(list, "companyWebsite", "companyWebsites", c.companyWebsites);
    AddList(list, "company", "companys", c.companys);
    AddList(list, "department", "departments", c.departments);
    AddList(list, "position", "positions", c.positions);
    AddList(list, "note", "notes", c.notes);
    AddList(list, nullptr, "days", c.days);
    AddList(list, nullptr, "tels", c.tels);
    AddList(list, nullptr, "emails", c.emails);
    AddList(list, nullptr, "messages", c.messages);
    AddList(list, nullptr, "addresses", c.addresses);
    AddList(list, nullptr, "websites", c.websites);
  }
  std::ostringstream xml;
  document.save(xml, "", pugi::format_raw | pugi::format_no_declaration);
  const std::string text = xml.str();

  // The length is given because the literal contains zero bytes; without it the string would end
  // after three. BaselineRead steps over exactly these ten bytes.
  std::string frame("\x1F\x8B\x08\x00\x00\x00\x00\x00\x04\x00", 10);
  z_stream z{};
  // Negative window bits make zlib write raw deflate data without its own header and checksum. The
  // inflateInit2 call in BaselineRead has to use the same -15.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  // deflateBound gives the largest size the result can have with these settings, so one deflate
  // call with Z_FINISH is enough and no output loop is needed.
  std::string deflated(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&deflated[0]);
  z.avail_out = static_cast<uInt>(deflated.size());
  deflate(&z, Z_FINISH);
  // Cuts the buffer from that upper bound to the bytes really produced.
  deflated.resize(z.total_out);
  deflateEnd(&z);
  frame += deflated;
  const uint32_t size = static_cast<uint32_t>(text.size());
  // Eight bytes close the frame: four zeros, then the uncompressed length, lowest byte first. A
  // length of 300 is stored as 2C 01 00 00.
  frame += std::string(4, '\0');
  for (int i = 0; i < 4; ++i)
    frame += static_cast<char>(size >> (8 * i));

  // The Base64 text follows a four-byte prefix, which is why BaselineRead decodes from offset 4.
  const std::string file = "\xEF\xBB\xBF\x01" + PlainBase64(frame);
  const std::string path = BaselinePath();
  const std::string temp = path + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0)
    return;
  // A short write counts as a failure, and fsync is reached only after a complete one. The rename
  // below then replaces the old file in one step, and after a failure the old file stays as it
  // was.
  const bool ok =
      write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size()) && fsync(fd) == 0;
  close(fd);
  if (ok)
    std::rename(temp.c_str(), path.c_str());
}

void ReadList(pugi::xml_node parent,
              const char* single,
              const char* plural,
              NimbraTagValueList& out) {
  // The lone element is tried first, then the plural wrapper, mirroring AddList. pugixml returns
  // "" and not null for a missing node, so looking at the first character is enough to tell that
  // there is no text.
  if (single) {
    const char* text = parent.child(single).text().get();
    if (*text) {
      out.emplace_back(single, text);
      return;
    }
  }
  for (pugi::xml_node child : parent.child(plural).children()) {
    const char* text = child.text().get();
    if (*text)
      out.emplace_back(child.name(), text);
  }
}

size_t BaselineRead() {
  // A file that cannot be opened reads as an empty string, which decodes to an empty frame and
  // ends in the size check below with a result of 0.
  std::ifstream in(BaselinePath(), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string frame = PlainUnbase64(file, 4);
  // 18 is the ten-byte header plus the eight bytes at the end; anything shorter would make the
  // subtraction for avail_in wrap around.
  if (frame.size() < 18)
    return 0;
  // Puts the length together from the last four bytes. The cast to unsigned char keeps bytes from
  // 0x80 up from spreading their sign into the higher bits.
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i)
    size |= static_cast<uint32_t>(static_cast<unsigned char>(frame[frame.size() - 4 + i]))
            << (8 * i);
  std::string text(size, '\0');
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(frame.data() + 10));
  z.avail_in = static_cast<uInt>(frame.size() - 18);
  z.next_out = reinterpret_cast<Bytef*>(&text[0]);
  z.avail_out = size;
  inflate(&z, Z_FINISH);
  inflateEnd(&z);

  pugi::xml_document document;
  document.load_buffer(text.data(), text.size());
  std::map<std::string, NimbraAddrbookInfo> contacts;
  pugi::xml_node root = document.child("AddressBookLists");
  for (pugi::xml_node list : root.children("list")) {
    NimbraAddrbookInfo c;
    const std::string id = list.child("nb_ContactId").text().get();
    // For nb100001 the first digit is at index 2, giving the prefix "nb" and the id 100001. An
    // entry without a digit has no id to be stored under and is left out.
    const size_t digit = id.find_first_of("0123456789");
    if (digit == std::string::npos)
      continue;
    c.contactIdPrefix = id.substr(0, digit);
    c.contactId = id.substr(digit);
    c.contactUserId = list.child("contactUserId").text().get();
    c.userId = list.child("userId").text().get();
    c.groupName = list.child("groupName").text().get();
    c.name = list.child("name").text().get();
    ReadList(list, "company", "companys", c.companys);
    ReadList(list, "companyWebsite", "companyWebsites", c.companyWebsites);
    ReadList(list, "department", "departments", c.departments);
    ReadList(list, "position", "positions", c.positions);
    ReadList(list, "note", "notes", c.notes);
    ReadList(list, nullptr, "days", c.days);
    ReadList(list, nullptr, "tels", c.tels);
    ReadList(list, nullptr, "emails", c.emails);
    ReadList(list, nullptr, "messages", c.messages);
    ReadList(list, nullptr, "addresses", c.addresses);
    ReadList(list, nullptr, "websites", c.websites);
    // The mobile number has no element of its own in the document; it is taken from the first
    // phone entry, whatever its tag.
    if (!c.tels.empty())
      c.mobile = c.tels.front().second;
    // The move takes place in the assignment, after the id has been copied as the key. Of two
    // entries with the same id the later one wins.
    contacts[c.contactId] = std::move(c);
  }
  return contacts.size();
}

void WriteBaseline(benchmark::State& state) {
  if (!TheHost().started())
    return state.SkipWithError("no host");
  for (auto _ : state)
    BaselineWrite();
}

void ReadBaseline(benchmark::State& state) {
  if (!TheHost().started())
    return state.SkipWithError("no host");
  BaselineWrite();
  for (auto _ : state) {
    // A failed read returns 0, so this one comparison covers a missing file, a short frame and
    // lost contacts.
    if (BaselineRead() != static_cast<size_t>(kContacts))
      state.SkipWithError("contacts lost");
  }
}

// Process CPU time includes work done on other threads, and real time includes waiting for the
// disk. Either would be missed by the CPU time of the benchmark's own thread.
BENCHMARK(WriteProject)
    ->Name("NimbraCacheWrite5000/project")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBaseline)
    ->Name("NimbraCacheWrite5000/baseline")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadProject)
    ->Name("NimbraCacheRead5000/project")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBaseline)
    ->Name("NimbraCacheRead5000/baseline")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
