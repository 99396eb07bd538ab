// The file-transfer XML bodies: what goes on the wire and what incoming notices give.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filetransfer/process/FileBodyXml.h"

namespace {

// Checks the XML text of file-transfer bodies in both directions. Builders are compared with whole
// literal strings, so attribute order, quoting and self-closing tags all count. Readers get
// literal bodies, some of them cut or malformed, and are checked field by field: unusable input
// gives empty texts and zeros. Two tests join the directions by building a body and parsing it
// again, so a change to a builder may need the matching change in its reader. The tests share no
// state and can run in any order.
TEST(FileBodyXmlTest, CertificateRequestNamesTheGroup) {
  EXPECT_EQ(BuildCertificateRequestBody(L"sip:812@group"),
            L"<args><group uri=\"sip:812@group\"/></args>");
}

// An answer counts when the root is "results", the child is "group" and the attribute name matches
// exactly; entities are decoded, so "a&amp;b" gives "a&b". Everything else in the table gives an
// empty text, so a caller cannot tell a missing attribute from a body that is no XML.
TEST(FileBodyXmlTest, CertificateAnswerGivesTheNamedAttributeOnly) {
  struct Case {
    const wchar_t* body;
    const wchar_t* attribute;
    const wchar_t* expected;
  };
  const std::vector<Case> cases = {
      {L"<results><group Certificate=\"C-1\"/></results>", L"Certificate", L"C-1"},
      {L"<results><group certificate=\"c-2\"/></results>", L"certificate", L"c-2"},
      // Names are case-sensitive: the other process's attribute is no answer.
      {L"<results><group certificate=\"c-2\"/></results>", L"Certificate", L""},
      {L"<results><other Certificate=\"x\"/></results>", L"Certificate", L""},
      {L"<answer><group Certificate=\"x\"/></answer>", L"Certificate", L""},
      {L"<results><group Certificate=\"a&amp;b\"/></results>", L"Certificate", L"a&b"},
      {L"not xml at all", L"Certificate", L""},
      {L"<results><group Certificate=\"cut", L"Certificate", L""},
      {L"", L"Certificate", L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadCertificateAnswer(c.body, c.attribute), c.expected) << c.body;
}

// The first size is above the 32-bit range and must come out with all its digits. A null preview
// pointer leaves the preview element out entirely.
TEST(FileBodyXmlTest, OfflineNoticeCarriesTheFileAndAnOptionalPreview) {
  EXPECT_EQ(
      BuildOfflineNoticeBody(L"SendOfflinefile", L"F9", L"report.pdf", 1234567890123, nullptr),
      L"<action type=\"SendOfflinefile\"><file id=\"F9\" name=\"report.pdf\" "
      L"size=\"1234567890123\" desc=\"\"/></action>");
  // The preview becomes the content of its own element after "file". Its slashes need no escaping
  // in XML, so the text goes in unchanged.
  const std::wstring preview = L"/9j/4AAQ";
  EXPECT_EQ(BuildOfflineNoticeBody(L"SendOfflinefile", L"F9", L"p.jpg", 5, &preview),
            L"<action type=\"SendOfflinefile\"><file id=\"F9\" name=\"p.jpg\" size=\"5\" "
            L"desc=\"\"/><preview-image>/9j/4AAQ</preview-image></action>");
  // An empty preview differs from none: a pointer to an empty text still writes an empty element.
  // The size of -1 is written as it is, with no range check.
  const std::wstring none;
  EXPECT_EQ(BuildOfflineNoticeBody(L"finish", L"F", L"n", -1, &none),
            L"<action type=\"finish\"><file id=\"F\" name=\"n\" size=\"-1\" "
            L"desc=\"\"/><preview-image/></action>");
}

TEST(FileBodyXmlTest, MarkupInAFileNameStaysText) {
  // Holds all five characters that XML reserves: the double quote, both angle brackets, the
  // ampersand and the apostrophe.
  const std::wstring name = L"a\"<b>&c'.txt";
  const std::wstring body = BuildOfflineNoticeBody(L"finish", L"F1", name, 1, nullptr);
  // Looks just for the raw tag instead of comparing the whole body, which leaves open how the
  // apostrophe is written. The round trip below proves that the name survives.
  EXPECT_EQ(body.find(L"<b>"), std::wstring::npos) << body;
  // isFileNotice keeps its default here. The body is read by its "action" root, where "finish"
  // gives the kind 3.
  KelOfflineFileReceiveParam record;
  record.body = body;
  KelOfflineFileEventInfo info;
  ASSERT_TRUE(ReadOfflineNoticeBody(record, &info));
  EXPECT_EQ(info.kind, 3);
  EXPECT_EQ(info.fileName.str(), name);
}

// Every text argument that needs it is escaped, the file id as well as the name. "desc" and
// "servicetype" have no argument in the call and come out as an empty text and "0".
TEST(FileBodyXmlTest, FileDownloadedBodyEscapesEveryText) {
  EXPECT_EQ(
      BuildFileDownloadedBody(L"F&1", L"say \"hi\" <now>.txt", 42, L"M-7", L"tel:+8613800000000"),
      L"<action type=\"FIN\"><file id=\"F&amp;1\" filename=\"say &quot;hi&quot; "
      L"&lt;now&gt;.txt\" filesize=\"42\" xi=\"M-7\" sender=\"tel:+8613800000000\" desc=\"\" "
      L"servicetype=\"0\"/></action>");
}

// Gives a fresh record on each call, so a test may change its copy. Action 2 is written as
// "CompleteUpload". The name is a full local path, and fileType stays unset, which lets the round
// trip show the reader's default for it.
KelGroupFileInfo ShareRecord() {
  KelGroupFileInfo info;
  info.action = 2;
  info.uri = L"sip:812@group";
  info.fileName = L"/home/me/docs/plan.xlsx";
  info.fileId = L"G77";
  info.uploader = L"sip:100@me";
  info.fileSize = 4096;
  return info;
}

// The two kinds carry the same "group" element in different wrappers: "events" with an "event
// type" for groups, "args" with a "ShareFile action" for discussion groups.
TEST(FileBodyXmlTest, ShareBodiesDropTheFoldersOfTheLocalPath) {
  EXPECT_EQ(BuildShareBodyText(ShareBodyKind::kGroup, ShareRecord()),
            L"<events><event type=\"CompleteUpload\"><group uri=\"sip:812@group\" "
            L"filename=\"plan.xlsx\" fileid=\"G77\" uploader=\"sip:100@me\" "
            L"filesize=\"4096\"/></event></events>");
  // A backslash ends a folder just as a slash does, so both path styles are cut down to
  // "plan.xlsx". An action without a text leaves the attribute empty, and the rest of the body is
  // still written.
  KelGroupFileInfo windowsPath = ShareRecord();
  windowsPath.fileName = L"C:\\docs\\plan.xlsx";
  windowsPath.action = 9;  // no action text
  EXPECT_EQ(BuildShareBodyText(ShareBodyKind::kDiscussGroup, windowsPath),
            L"<args><ShareFile action=\"\"><group uri=\"sip:812@group\" filename=\"plan.xlsx\" "
            L"fileid=\"G77\" uploader=\"sip:100@me\" filesize=\"4096\"/></ShareFile></args>");
}

// The round trip is exact except for the file name, which comes back without its folders because
// the builder has already dropped them.
TEST(FileBodyXmlTest, ShareBodiesReadBackWhatTheyWrote) {
  for (ShareBodyKind kind : {ShareBodyKind::kGroup, ShareBodyKind::kDiscussGroup}) {
    const KelGroupFileInfo read = ParseShareBodyText(kind, BuildShareBodyText(kind, ShareRecord()));
    EXPECT_EQ(read.action, 2);
    EXPECT_EQ(read.uri.str(), L"sip:812@group");
    EXPECT_EQ(read.fileName.str(), L"plan.xlsx");
    EXPECT_EQ(read.fileId.str(), L"G77");
    EXPECT_EQ(read.uploader.str(), L"sip:100@me");
    EXPECT_EQ(read.fileSize, 4096);
    // Groups without "filetype" count as type "1"; discussion groups never set it.
    EXPECT_EQ(read.fileType.str(), kind == ShareBodyKind::kGroup ? L"1" : L"");
  }
}

// Each part is read on its own: an unknown action gives 0 but the file id is still taken, and a
// missing "group" element leaves the fields empty while the action is kept. The type "1" is filled
// in just where a "group" element was found, so the first row stays empty.
TEST(FileBodyXmlTest, ShareNoticesWithPartsMissingLeaveTheRestEmpty) {
  struct Case {
    ShareBodyKind kind;
    const wchar_t* body;
    int action;
    const wchar_t* fileId;
    const wchar_t* fileType;
  };
  const std::vector<Case> cases = {
      {ShareBodyKind::kGroup, L"<events><event type=\"DeleteGroupFile\"/></events>", 4, L"", L""},
      {ShareBodyKind::kGroup,
       L"<events><event type=\"RenameGroupFile\"><group fileid=\"X\" "
       L"filetype=\"3\"/></event></events>",
       5, L"X", L"3"},
      {ShareBodyKind::kGroup, L"<events><event type=\"Odd\"><group fileid=\"Y\"/></event></events>",
       0, L"Y", L"1"},
      // The discussion-group form is no group notice, and the other way round.
      {ShareBodyKind::kGroup, L"<args><ShareFile action=\"StartUpload\"/></args>", 0, L"", L""},
      {ShareBodyKind::kDiscussGroup,
       L"<args><ShareFile action=\"CancelUpdload\"><group fileid=\"Z\" "
       L"filetype=\"\"/></ShareFile></args>",
       3, L"Z", L""},
      {ShareBodyKind::kDiscussGroup, L"<events><event type=\"StartUpload\"/></events>", 0, L"",
       L""},
      {ShareBodyKind::kGroup, L"<<<", 0, L"", L""},
      {ShareBodyKind::kDiscussGroup, L"", 0, L"", L""},
  };
  for (const Case& c : cases) {
    const KelGroupFileInfo info = ParseShareBodyText(c.kind, c.body);
    EXPECT_EQ(info.action, c.action) << c.body;
    EXPECT_EQ(info.fileId.str(), c.fileId) << c.body;
    EXPECT_EQ(info.fileType.str(), c.fileType) << c.body;
  }
}

// A reader of the record cannot tell this zero from a file that really is empty.
TEST(FileBodyXmlTest, AFileSizeThatIsNoNumberReadsAsZero) {
  const KelGroupFileInfo info = ParseShareBodyText(
      ShareBodyKind::kGroup,
      L"<events><event type=\"StartUpload\"><group filesize=\"lots\"/></event></events>");
  EXPECT_EQ(info.fileSize, 0);
}

// isFileNotice chooses the form. With 1 the root must be "file", with the attributes fileid,
// filename and filesize; with 0 it is "action" around a "file" child with id, name and size. In
// the table the result is false just for an "action" root whose type is neither "reject" nor
// "finish"; a wrong root or broken XML still gives true with kind 0.
TEST(FileBodyXmlTest, OfflineNoticesReadByTheirRootAndAction) {
  struct Case {
    int isFileNotice;
    const wchar_t* body;
    bool goesOn;  // reading went past the action code
    int kind;
    const wchar_t* fileId;
    const wchar_t* fileName;
    // The size of an offline notice is kept as text, where share records turn theirs into a
    // number.
    const wchar_t* size;
  };
  const std::vector<Case> cases = {
      {1, L"<file fileid=\"A1\" filename=\"x.doc\" filesize=\"12\" desc=\"d\"/>", true, 1, L"A1",
       L"x.doc", L"12"},
      // An announcement whose root is not "file": nothing read, the references still set.
      {1, L"<action type=\"finish\"/>", true, 0, L"", L"", L""},
      {1, L"broken <", true, 0, L"", L"", L""},
      {0, L"<action type=\"reject\"><file id=\"B2\" name=\"y.zip\" size=\"7\"/></action>", true, 2,
       L"B2", L"y.zip", L"7"},
      {0, L"<action type=\"finish\"/>", true, 3, L"", L"", L""},
      // An upload notice stops at the action: no file fields.
      {0, L"<action type=\"SendOfflinefile\"><file id=\"C3\"/></action>", false, 1, L"", L"", L""},
      {0, L"<action type=\"Finish\"><file id=\"C3\"/></action>", false, 0, L"", L"", L""},
      {0, L"<file fileid=\"A1\"/>", true, 0, L"", L"", L""},
      {0, L"", true, 0, L"", L"", L""},
  };
  for (const Case& c : cases) {
    // These values come from the record and not from its body. They are checked for every row, so
    // they must be filled in even when the XML is broken or the reader returns false.
    KelOfflineFileReceiveParam record;
    record.peer = L"tel:+8613900000000";
    record.extra = L"extra";
    record.value1 = 7;
    record.value2 = 8;
    record.isFileNotice = c.isFileNotice;
    record.body = c.body;
    KelOfflineFileEventInfo info;
    EXPECT_EQ(ReadOfflineNoticeBody(record, &info), c.goesOn) << c.body;
    EXPECT_EQ(info.kind, c.kind) << c.body;
    EXPECT_EQ(info.fileId.str(), c.fileId) << c.body;
    EXPECT_EQ(info.fileName.str(), c.fileName) << c.body;
    EXPECT_EQ(info.fileSizeText.str(), c.size) << c.body;
    EXPECT_EQ(info.peer.str(), L"tel:+8613900000000");
    EXPECT_EQ(info.extra.str(), L"extra");
    EXPECT_EQ(info.value1, 7);
    EXPECT_EQ(info.value2, 8);
  }
}

TEST(FileBodyXmlTest, ActionCodesAndTexts) {
  EXPECT_EQ(OfflineActionCode(L"SendOfflinefile"), 1);
  EXPECT_EQ(OfflineActionCode(L"reject"), 2);
  EXPECT_EQ(OfflineActionCode(L"finish"), 3);
  // Codes match by exact case. An unknown text gives 0, and 0 turns back into an empty text.
  EXPECT_EQ(OfflineActionCode(L"FINISH"), 0);
  EXPECT_EQ(OfflineActionText(0), L"");
  EXPECT_EQ(OfflineActionText(3), L"finish");
  // The two functions must stay inverse over 1 to 5. The codes 0 and 6 just outside that range
  // have no text.
  for (int code = 1; code <= 5; ++code)
    EXPECT_EQ(ShareActionCode(ShareActionText(code)), code);
  EXPECT_EQ(ShareActionText(0), L"");
  EXPECT_EQ(ShareActionText(6), L"");
  EXPECT_EQ(ShareActionCode(L"CancelUpload"), 0);  // the wire spells it "CancelUpdload"
}

}  // namespace
