// The window toolkit's stand-in: reading a layout out of a zip archive held in memory, and
// building a control tree from layout XML, for good and bad input alike.
#include <zip.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "duilib/UIlib.h"

namespace {

// A zip archive in memory with the given (name, content) entries.
std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_source_keep(buffer);
  for (const auto& entry : entries) {
    zip_source_t* data =
        zip_source_buffer(archive, strdup(entry.second.c_str()), entry.second.size(), 1);
    zip_file_add(archive, entry.first.c_str(), data, ZIP_FL_OVERWRITE);
  }
  zip_close(archive);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  zip_source_read(buffer, bytes.data(), size);
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

TEST(DuiLibZip, FindsTheFileInTheSkinFolderOrAtTheRoot) {
  std::vector<uint8_t> zip = Zip({{"Skin/def.xml", "in folder"}, {"black.xml", "at root"}});
  ASSERT_FALSE(zip.empty());
  EXPECT_EQ(DuiLib::ReadZipEntry(zip, L"Skin", L"def.xml"), "in folder");
  EXPECT_EQ(DuiLib::ReadZipEntry(zip, L"Skin", L"black.xml"), "at root");
  EXPECT_EQ(DuiLib::ReadZipEntry(zip, L"", L"black.xml"), "at root");
  EXPECT_EQ(DuiLib::ReadZipEntry(zip, L"Skin", L"missing.xml"), "");
  // Bytes that are no archive, an archive cut short, nothing at all: no file, no crash.
  std::vector<uint8_t> cut(zip.begin(), zip.begin() + static_cast<long>(zip.size() / 2));
  for (const std::vector<uint8_t>& bad :
       {std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0}, cut, std::vector<uint8_t>{}})
    EXPECT_EQ(DuiLib::ReadZipEntry(bad, L"Skin", L"def.xml"), "");
}

class Callback : public DuiLib::IDialogBuilderCallback {
 public:
  DuiLib::CControlUI* CreateControl(const wchar_t* name) override {
    asked.push_back(name);
    return std::wstring(name) == L"Special" ? new DuiLib::CControlUI : nullptr;
  }
  std::vector<std::wstring> asked;
};

TEST(DuiLibBuilder, BuildsTheTreeAndAsksForUnknownElements) {
  DuiLib::CPaintManagerUI manager;
  Callback callback;
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(
      "<Window size=\"800,690\" caption=\"5,5,5,34\" roundcorner=\"3,3\">"
      "<Font id=\"0\" name=\"微软雅黑\" size=\"14\" textcolor=\"0x00FF0000\"/>"
      "<VerticalLayout name=\"root\" inset=\"3,3,3,3\"><Button name=\"b\" width=\"34\"/>"
      "<Special name=\"s\"/><Unknown name=\"u\"/></VerticalLayout></Window>",
      &callback, &manager);
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(manager.AttachDialog(root));
  EXPECT_EQ(manager.GetInitSize().cx, 800);
  EXPECT_EQ(manager.GetCaptionRect().bottom, 34);
  EXPECT_EQ(manager.GetRoundCorner().cx, 3);
  ASSERT_EQ(manager.Fonts().size(), 1u);
  EXPECT_EQ(manager.Fonts()[0].face, L"微软雅黑");
  EXPECT_EQ(manager.Fonts()[0].textColor, 0x00FF0000u);
  EXPECT_EQ(static_cast<DuiLib::CContainerUI*>(root)->GetInset().left, 3);
  EXPECT_EQ(manager.FindControl(L"b")->GetFixedWidth(), 34);
  EXPECT_NE(manager.FindControl(L"s"), nullptr);
  EXPECT_EQ(manager.FindControl(L"u"), nullptr);  // the callback made nothing: skipped
  EXPECT_EQ(callback.asked, (std::vector<std::wstring>{L"Special", L"Unknown"}));
}

TEST(DuiLibBuilder, RefusesWhatIsNoLayout) {
  DuiLib::CPaintManagerUI manager;
  DuiLib::CDialogBuilder builder;
  std::string deep;
  for (int i = 0; i < 10000; ++i)
    deep += "<VerticalLayout>";
  for (const std::string& xml : {std::string(""), std::string("<Window"),
                                 std::string("<Window size=\"1,1\"/>"), std::string("not xml")})
    EXPECT_EQ(builder.Create(xml, nullptr, &manager), nullptr) << xml;
  // Nesting beyond the builder's depth is cut there, never a crash.
  DuiLib::CControlUI* root = builder.Create(deep, nullptr, &manager);
  delete root;
}

}  // namespace
