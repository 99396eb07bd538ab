// Test support for the chat bodies: a user data folder inside the host's fresh data
// root (named by the registry, so nothing outside the test's folder is touched), its
// temporary folder with files put into it (and beside it), and records owned by the
// test.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ContentTestKit.h"
#include "messaging/content/msg_parsers/ChatMsgRecords.h"
#include "platform/win32/control/Win32Control.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "win32/WinReg.h"

namespace contenttest {

template <class T>
using Owned = std::unique_ptr<T, ReleaseRecord>;

template <class T>
Owned<T> Make() {
  return Owned<T>(new T);
}

class ChatBodyTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    ASSERT_TRUE(kel::win32::RegistrySetValue(L"SOFTWARE\\Vorant\\Quillon", L"UserPathV5", REG_SZ,
                                             dataRoot() + "/data/"));
    data_ = WideToUtf8(GetUserDataPath().c_str());
    ASSERT_EQ(data_, dataRoot() + "/data/");
    std::filesystem::create_directories(data_ + "temp");
  }

  // The data folder (ends in "/"); its "temp/" folder holds the chat bodies' files.
  const std::string& data() const { return data_; }
  std::string Temp(const std::string& name) const { return data_ + "temp/" + name; }

  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The markup of a record as UTF-8.
  static std::string Xml(rcs::msg::IChatMsgContentData& record) { return record.ToXml().ToUTF8(); }

 private:
  std::string data_;
};

}  // namespace contenttest
