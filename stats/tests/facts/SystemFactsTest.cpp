/*
 * Compares the operating system name, the release channel and the program's folder with tables of
 * expected results. The name is checked twice, first as a plain function of two numbers and then
 * through the version text the host reports. The channel is read from an XML file, first by a
 * given path and then from the folder of the running program, which ties it to the module
 * directory. The fixture writes files below the host's data root and sets the reported version and
 * executable path, so no fact depends on the real machine.
 */
#include "stats/SystemFacts.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testkit/HostFixture.h"
#include "platform/winuser/control/WinUserControl.h"
#include "toolkit/TextConv.h"

namespace {

// Versions below 5 and gaps such as 5.3 are unknown, while 6.4 and later, apart from major 10,
// share one name. The major 4000000000 does not fit a signed 32-bit number, so handling it as one
// would make it negative instead of large.
TEST(OsNameForVersion, FollowsTheVersionTable) {
  struct Case {
    unsigned major, minor;
    const char* name;
  };
  const std::vector<Case> cases = {
      {0, 0, "Unknown"},       {4, 90, "Unknown"},     {5, 0, "Windows_2000"},
      {5, 1, "Windows_XP"},    {5, 2, "Windows_2003"}, {5, 3, "Unknown"},
      {6, 0, "Windows_Vista"}, {6, 1, "Windows_7"},    {6, 2, "Windows_8"},
      {6, 3, "Windows_8.1"},   {6, 4, "OS_Feather"},   {7, 0, "OS_Feather"},
      {8, 1, "OS_Feather"},    {9, 9, "OS_Feather"},   {10, 0, "Windows_10"},
      {10, 7, "Windows_10"},   {11, 0, "OS_Feather"},  {4000000000u, 0, "OS_Feather"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.name, OsNameForVersion(c.major, c.minor)) << c.major << "." << c.minor;
}

class SystemFacts : public kelhost::HostFixture {
 protected:
  void TearDown() override {
    // Clears the path a test may have set, before the base class takes the host down.
    kelhost::SetExecutablePath(std::string());
    HostFixture::TearDown();
  }
  std::string Native(const std::string& relative) const { return dataRoot() + "/" + relative; }
  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Native(relative)).parent_path());
    // Binary mode keeps the bytes as given, including the byte-order mark, and opening replaces an
    // earlier file of that name.
    std::ofstream(Native(relative), std::ios::binary) << bytes;
  }
};

TEST_F(SystemFacts, OsNameComesFromTheReportedVersion) {
  struct Case {
    const char* version;  // empty: the host reports none
    const char* name;
  };
  // Only the first two parts decide: 10.0.19045 counts as 10.0 and 5.3.2600 as 5.3. With no
  // version reported the name is the same as for an unknown one.
  const std::vector<Case> cases = {
      {"6.3", "Windows_8.1"},  {"10.0.19045", "Windows_10"}, {"6.4", "OS_Feather"},
      {"5.3.2600", "Unknown"}, {"5.1", "Windows_XP"},        {"", "Unknown"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(kelhost::SetOsVersion(c.version)) << c.version;
    EXPECT_EQ(c.name, GetOsName()) << c.version;
  }
}

TEST_F(SystemFacts, ReleaseChannelIsTheTagInsideOemSetting) {
  struct Case {
    const char* what;
    std::string document;
    std::string channel;
  };
  // The tag must sit exactly at root, OemSetting, Tag; the root's name is free, the other two are
  // case-sensitive. A cut document gives no channel even though its Tag was already complete.
  const std::vector<Case> cases = {
      {"any root name", "<Config><OemSetting><Tag>A</Tag></OemSetting></Config>", "A"},
      {"other root name", "<?xml version=\"1.0\"?><x><OemSetting><Tag>A</Tag></OemSetting></x>",
       "A"},
      {"siblings before",
       "<r><Other><Tag>B</Tag></Other><OemSetting><Name/><Tag>C</Tag>"
       "</OemSetting></r>",
       "C"},
      {"first Tag wins", "<r><OemSetting><Tag>one</Tag><Tag>two</Tag></OemSetting></r>", "one"},
      {"text and CDATA joined, entities decoded",
       "<r><OemSetting><Tag>a&amp;b<![CDATA[<c>]]></Tag></OemSetting></r>", "a&b<c>"},
      {"UTF-8 text", "<r><OemSetting><Tag>渠道一</Tag></OemSetting></r>", "渠道一"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<r><OemSetting><Tag>bom</Tag></OemSetting></r>",
       "bom"},
      {"no Tag", "<r><OemSetting><Name>x</Name></OemSetting></r>", ""},
      {"empty Tag", "<r><OemSetting><Tag/></OemSetting></r>", ""},
      {"no OemSetting", "<r><Tag>A</Tag></r>", ""},
      {"OemSetting is the root", "<OemSetting><Tag>A</Tag></OemSetting>", ""},
      {"Tag one level too deep", "<r><OemSetting><x><Tag>A</Tag></x></OemSetting></r>", ""},
      {"names keep their case", "<r><oemsetting><tag>A</tag></oemsetting></r>", ""},
      {"cut document", "<r><OemSetting><Tag>A</Tag>", ""},
      {"not XML", "Tag=A", ""},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file, so a result remembered from the previous case would
    // show.
    Write("oem.config", c.document);
    EXPECT_EQ(c.channel, ReadReleaseChannel(Utf8ToWide(Native("oem.config").c_str()))) << c.what;
  }
  // A missing file gives the same empty text as a file without a tag.
  EXPECT_EQ("", ReadReleaseChannel(Utf8ToWide(Native("missing.config").c_str())));
}

TEST_F(SystemFacts, ReleaseChannelIsReadBesideTheProgram) {
  Write("bin/oem.config", "<OemConfig><OemSetting><Tag>kel-beta</Tag></OemSetting></OemConfig>");
  // No program file is written; only the folder part of the path is used.
  kelhost::SetExecutablePath(Native("bin/Ombrel.exe"));
  EXPECT_EQ(Utf8ToWide((Native("bin") + "/").c_str()), GetModuleDirectory());
  EXPECT_EQ("kel-beta", GetReleaseChannel());
  // Another program folder without the file: no channel.
  kelhost::SetExecutablePath(Native("other/Ombrel.exe"));
  EXPECT_EQ("", GetReleaseChannel());
}

TEST_F(SystemFacts, ModuleDirectoryCutsAfterTheLastSeparator) {
  struct Case {
    std::string executable;
    std::wstring folder;
  };
  // The folder has 301 characters and "/Ombrel.exe" adds 11, so the full path of 312 is well over
  // 260.
  const std::string longFolder = "/" + std::string(300, 'd');
  // Either kind of slash counts as a separator, and the last one stays in the result. An empty
  // folder can mean a bare file name or a path that is too long.
  const std::vector<Case> cases = {
      {"/opt/ombrel/bin/Ombrel.exe", L"/opt/ombrel/bin/"},
      {"/Ombrel.exe", L"/"},
      {"/opt/ombrel\\bin\\Ombrel.exe", L"/opt/ombrel\\bin\\"},
      {"Ombrel.exe", L""},
      // A path cut to 260 characters would name another folder: none is answered.
      {longFolder + "/Ombrel.exe", L""},
  };
  for (const Case& c : cases) {
    kelhost::SetExecutablePath(c.executable);
    EXPECT_EQ(c.folder, GetModuleDirectory()) << c.executable;
  }
}

}  // namespace
