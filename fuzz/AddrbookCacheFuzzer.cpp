// The address book's cache loader on any bytes: the input is the cache file of the
// account on a running host, loaded over a book already in memory. Nothing throws or
// aborts; a load that fails leaves the book and its version as they were; a load that
// succeeds never keeps a contact under the empty id, and the book it gives is saved
// and loaded again unchanged.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "cloudbook/NimbracardsBiz.h"
#include "platform/host/control/HostControl.h"
#include "toolkit/TextConv.h"

namespace {

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}

// The host the loader runs on, started once for the run.
std::string StartOnce() {
  static const std::string dataRoot = [] {
    char pattern[] = "/tmp/kel-fuzz-addrbook-XXXXXX";
    if (!mkdtemp(pattern))
      __builtin_trap();
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = pattern;
    std::string error;
    Check(kelhost::StartHost(options, &error));
    return std::string(pattern);
  }();
  return dataRoot;
}

NimbraAddrbookInfo Resident() {
  NimbraAddrbookInfo contact;
  contact.contactIdPrefix = "nb";
  contact.contactId = "1";
  contact.name = "resident";
  return contact;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  CNimbracardsBiz* biz = CNimbracardsBiz::Instance();
  biz->ClearAccountState();
  KelUpdateAddrbookInfoArgs args;
  args.kind = kNimbraEditAdd;
  args.contacts.push_back(Resident());
  biz->UpdateContacts(args);
  biz->SetAddrbookVersion("v0");

  const std::string path = WideToUtf8(biz->GetCacheFilePath(false).GetString());
  Check(!path.empty());
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  if (!biz->LoadAddrbookListFromLocal()) {
    NimbraAddrbookInfo kept;
    Check(biz->ContactCount() == 1 && biz->FindContactById("1", &kept) && kept.name == "resident");
    Check(biz->GetAddrbookVersion() == "v0");
    return 0;
  }
  Check(!biz->HasContact(std::string()));
  NimbraAddrbookInfo empty;
  Check(!biz->FindContactById(std::string(), &empty));

  const std::string version = biz->GetAddrbookVersion();
  const std::string document = biz->BuildCacheDocument();
  const size_t count = biz->ContactCount();
  biz->SaveAddressBookToLocal();
  if (count == 0) {
    Check(!std::filesystem::exists(path));
    return 0;
  }
  biz->ClearAccountState();
  Check(biz->LoadAddrbookListFromLocal());
  Check(biz->ContactCount() == count);
  // An empty version is not written, so the stored one stays after the reload.
  if (!version.empty())
    Check(biz->GetAddrbookVersion() == version);
  biz->SetAddrbookVersion(version);
  Check(biz->BuildCacheDocument() == document);
  return 0;
}
