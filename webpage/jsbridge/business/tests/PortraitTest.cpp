// Portrait data URLs: the cached file without its 4 header bytes, the default portrait
// beside the program in its place, nothing when neither is there. The only test that
// writes the default portrait; every other test gives each person a portrait file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "toolkit/Base64.h"
#include "webpage/jsbridge/business/tests/PageFixture.h"

namespace business_test {
namespace {

namespace fs = std::filesystem;

std::string DataUrl(const std::string& bytes) {
  return "data:image/png;base64," +
         Base64EncodeToString(reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int>(bytes.size()), kBase64NoLineBreaks);
}

class Portraits : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    defaultPortrait_ = fs::path(WideToUtf8(DefaultPortraitPath().c_str()));
    ASSERT_FALSE(defaultPortrait_.empty());
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // The default portrait lies beside the program, which every run of these tests
    // shares: ctest starts them side by side, so each holds the folder while it runs.
    lock_ = open((std::string(exe) + ".portrait-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(0, flock(lock_, LOCK_EX));
    EXPECT_EQ(fs::path(exe).parent_path() / "#TestImage" / "Portraits" / "V5Default.png",
              defaultPortrait_);
  }
  void TearDown() override {
    std::error_code ec;
    if (lock_ >= 0) {
      // Only the file these tests write: other pictures live in the same folder.
      fs::remove(defaultPortrait_, ec);
      close(lock_);
    }
    PageTest::TearDown();
  }

  void WriteDefault(const std::string& bytes) {
    fs::create_directories(defaultPortrait_.parent_path());
    std::ofstream(defaultPortrait_, std::ios::binary) << bytes;
  }

  fs::path defaultPortrait_;
  int lock_ = -1;
};

TEST_F(Portraits, FileLosesItsHeaderAndTheDefaultStandsInWhole) {
  const std::string image = "\x89PNG\r\n\x1a\n-pixels-";
  const std::string fallback = "DEFAULT-PORTRAIT-BYTES";
  WritePortrait("13900000010", 0, "HDR!" + image);
  WritePortrait("13900000011", 0, "HDR!");
  WritePortrait("13900000012", 0, "HD");
  WritePortrait(kOwnerMobile, 1, "HDR!own");
  WritePortrait("g1", 8, "HDR!group");
  const std::wstring folder = GetPortraitFolder(kOwnerId, "13900000013", 0).Std();
  fs::create_directory(fs::path(WideToUtf8(folder.c_str())));

  struct Case {
    const char* key;
    bool group;
    std::string withDefault;
    std::string withoutDefault;
  } cases[] = {
      {"13900000010", false, DataUrl(image), DataUrl(image)},
      {"13900000011", false, "data:image/png;base64,", "data:image/png;base64,"},
      {"13900000012", false, "data:image/png;base64,", "data:image/png;base64,"},
      {kOwnerMobile, false, DataUrl("own"), DataUrl("own")},
      {"g1", true, DataUrl("group"), DataUrl("group")},
      // No file, a folder in its place, or a key that names no file at all.
      {"13900000019", false, DataUrl(fallback), ""},
      {"13900000013", false, DataUrl(fallback), ""},
      {"g2", true, DataUrl(fallback), ""},
      {"../13900000010", false, DataUrl(fallback), ""},
      {"", false, "", ""},
  };
  WriteDefault(fallback);
  for (const Case& c : cases) {
    EXPECT_EQ(c.withDefault, c.group ? GroupPortraitDataUrl(c.key) : PersonPortraitDataUrl(c.key))
        << c.key;
  }
  fs::remove(defaultPortrait_);
  for (const Case& c : cases) {
    EXPECT_EQ(c.withoutDefault,
              c.group ? GroupPortraitDataUrl(c.key) : PersonPortraitDataUrl(c.key))
        << c.key;
  }
}

TEST_F(Portraits, GroupWithoutAnyPortraitIsLeftOutOfTheList) {
  kelhost::GroupSetting shown;
  shown.fields = {{"id", "g1"}, {"name", "One"}, {"type", "OrgGroup"}};
  kelhost::GroupSetting bare;
  bare.fields = {{"id", "g2"}, {"name", "Two"}, {"type", "OrgGroup"}};
  ASSERT_TRUE(kelhost::SetGroups({shown, bare}));
  WritePortrait("g1", 8, "HDR!one");
  const unsigned long id = Request("win_getEnterpriseGroupList");
  Run([id](CBusiness_Layer& b) { b.GetEnterpriseGroupList(id); });
  EXPECT_EQ(std::optional<std::string>("[{\"group_id\":\"g1\",\"name\":\"One\",\"portrait\":\"" +
                                       DataUrl("one") + "\"}]"),
            Answer());

  WriteDefault("D");
  const unsigned long again = Request("win_getEnterpriseGroupList");
  Run([again](CBusiness_Layer& b) { b.GetEnterpriseGroupList(again); });
  EXPECT_EQ(std::optional<std::string>("[{\"group_id\":\"g1\",\"name\":\"One\",\"portrait\":\"" +
                                       DataUrl("one") +
                                       "\"},{\"group_id\":\"g2\",\"name\":\"Two\",\"portrait\":\"" +
                                       DataUrl("D") + "\"}]"),
            Answer());
}

}  // namespace
}  // namespace business_test
