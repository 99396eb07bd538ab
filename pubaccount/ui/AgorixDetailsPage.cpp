// The account-details page: showing, parsing the cached details, filling the controls
// and loading the portrait.
#include "pubaccount/ui/AgorixDetailsPage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "pubaccount/biz/AgorixAccountRequests.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/ui/AgorixPanelHost.h"
#include "pubaccount/ui/AgorixPicture.h"
#include "pubaccount/ui/AgorixUI.h"
#include "pubaccount/ui/AgorixUiSupport.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/FileUtil.h"
#include "toolkit/TextConv.h"
#include "widgetry/CheckButton.h"
#include "widgetry/Edit.h"
#include "widgetry/PictureCtrl.h"
#include "xmlscan/Xmlscan.h"

namespace {

// ProgramRelativePath treats the "#" as an ordinary character, so it is simply part of the folder
// name.
constexpr const wchar_t* kDefaultPortrait = L"#TestImage\\Portraits\\V5AgorixDefault.png";

// Frees an Xmlscan state on every way out of a scope.
struct ScopedXml {
  ScopedXml() { JabberXmlInitState(&state); }
  ~ScopedXml() { JabberXmlDestroyState(&state); }
  // Two copies would each destroy the same parser state, so copying is ruled out.
  ScopedXml(const ScopedXml&) = delete;
  ScopedXml& operator=(const ScopedXml&) = delete;
  JabberXmlState state{};
};

// Null passes straight through, so lookups can be chained down the document and tested once at the
// end.
JabberXmlNode* Child(JabberXmlNode* node, const char* name) {
  return node ? JabberXmlGetChild(node, name) : nullptr;
}

// A missing node and an element without text both give an empty string; callers that must tell
// them apart test the node first.
kel::KelString TextOf(JabberXmlNode* node) {
  return kel::KelString::FromUTF8(node && node->text ? node->text : "");
}

// A decimal integer the way the platform writes it; 0 for text that is none, the
// nearest int for one out of range.
int32_t DecimalOf(const char* text) {
  if (!text)
    return 0;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  // No digits were consumed, as with "abc". Trailing text is not checked, so "12abc" gives 12.
  if (end == text)
    return 0;
  // Clamping has to come before the narrowing cast: "3000000000" becomes 2147483647 here, where
  // the cast alone would turn it negative.
  value = std::min<long long>(std::max<long long>(value, INT32_MIN), INT32_MAX);
  return static_cast<int32_t>(value);
}

// The text before the first "@" (the whole text without one).
std::wstring CutAtAt(const std::wstring& id) {
  // "12345@host" gives "12345", and an id that starts with "@" gives an empty string.
  const size_t at = id.find(L'@');
  return at == std::wstring::npos ? id : id.substr(0, at);
}

void SetEditText(UI::IObject* object, const wchar_t* text) {
  if (auto* edit = UI::QueryUIInterface<UI::IEdit>(object))
    edit->SetText(text);
}

void SetVisible(UI::IObject* object, bool visible) {
  if (object)
    object->SetVisible(visible, true);
}

}  // namespace

AgorixDetailsPage::AgorixDetailsPage(Flavour flavour) : flavour_(flavour) {}

// The control is cleared while portrait_ still exists, so it is never left with a freed bitmap. A
// root still set at this point must be alive.
AgorixDetailsPage::~AgorixDetailsPage() {
  Detach();
}

// Find searches root_, so the old control has to be cleared before root_ changes. Setting the same
// root again keeps the picture. portrait_ itself stays owned here, and a new root shows no picture
// until the next filling.
void AgorixDetailsPage::SetRoot(UI::IObject* root) {
  if (root_ && root_ != root) {
    if (auto* picture = UI::QueryUIInterface<UI::IPictureCtrl>(Find(L"image_agorix_portrait"))) {
      // Only the page's own bitmap is removed; an image that other code put on the control stays.
      if (picture->GetGdiplusImage() == portrait_.get())
        picture->SetGdiplusImage(nullptr, false);
    }
  }
  root_ = root;
}

void AgorixDetailsPage::Detach() {
  SetRoot(nullptr);
}

UI::IObject* AgorixDetailsPage::Find(const wchar_t* name) {
  return root_ ? root_->FindDecendantUIObject(name) : nullptr;
}

agorix::IKelBizPubDetailInfo& AgorixDetailsPage::Record() {
  if (!record_)
    record_ = std::make_unique<agorix::IKelBizPubDetailInfo>();
  return *record_;
}

// Fills in up to two passes over the same record: the contact's fields give something to show at
// once, then the cached document overwrites whatever elements it contains. Fields that neither
// source supplies keep their earlier values.
void AgorixDetailsPage::Show(const std::string& accountId) {
  if (accountId.empty())
    return;
  agorix::IKelBizPubDetailInfo& record = Record();
  if (IKelContactInfo* contact = agorixpanel::ContactByUri(accountId)) {
    auto text = [](const char* value) { return kel::KelString::FromUTF8(value ? value : ""); };
    record.paUuid = text(contact->GetUserId());
    record.name = text(contact->GetNickname());
    record.intro = text(contact->GetImpresa());
    record.accountType = text(contact->GetAccountKind());
    FillControls();
  }
  const std::string prefix = agorixpanel::NumberPrefix();
  const std::string owner = agorixpanel::OwnerUserId();
  // With no known owner there is no folder, so the cache counts as empty and the details are
  // requested instead.
  const std::wstring folder = owner.empty() ? std::wstring()
                                            : agorix::GetAgorixAccountFolder(
                                                  owner, agorix::NormalizePubId(accountId, prefix));
  // The file name is appended without a separator, so the folder must already end in one; the logo
  // path in FillControls relies on this too.
  const std::wstring cached =
      folder.empty() ? std::wstring() : agorix::LoadCompressedTextFile(folder + L"Info");
  if (cached.empty()) {
    const kel::KelString id = kel::KelString::FromUTF8(accountId.c_str());
    // The task captures the id by value and not the page, so it does not depend on the page still
    // existing when it runs.
    agorix::PostToBiz([id](AgorixBiz& biz) { biz.AccountRequests().GetPublicDetail(id); });
  } else {
    // The result is not needed: a document without an account element leaves the record as the
    // contact pass left it, and the controls are filled from that.
    ParseCachedDetails(WideToUtf8(cached.c_str()), prefix, &record);
    FillControls();
  }
  // This runs even when nothing was cached, so the chat panel opens while the request is pending.
  // For the list panel, FillControls does the showing.
  if (flavour_ == Flavour::kChatPanel) {
    SetVisible(Find(L"PanelInfo"), true);
    agorix::RecordUiEvent(kAgorixStatShowDetailsFromChat, "\"公众号ID\":\"" + accountId + "\"",
                          kAgorixUsageShowDetailsFromChat);
  }
}

// FillControls shortens paUuid in the page's copy, so the caller's record stays unchanged.
void AgorixDetailsPage::Fill(const agorix::IKelBizPubDetailInfo& record) {
  Record() = record;
  FillControls();
}

bool AgorixDetailsPage::ParseCachedDetails(const std::string& xml,
                                           const std::string& numberPrefix,
                                           agorix::IKelBizPubDetailInfo* record) {
  if (!record || xml.empty())
    return false;
  ScopedXml parsed;
  // The parser takes an int length, so a size above INT_MAX is capped instead of wrapping to a
  // negative number.
  JabberXmlParse(&parsed.state, xml.data(),
                 static_cast<int>(std::min<size_t>(xml.size(), INT_MAX)));
  JabberXmlNode* body = JabberXmlGetChild(&parsed.state, "body");
  JabberXmlNode* account = Child(body, "publicaccount");
  // Nothing has been written yet, so a false result means the record is untouched.
  if (!account)
    return false;
  // idtype decides what the company field shows: "0" takes the element's text, "1" puts the fixed
  // word for an individual, and any other or missing value keeps the old company. Without a
  // company element, idtype is not looked at.
  if (JabberXmlNode* company = Child(account, "company")) {
    JabberXmlNode* idtype = Child(account, "idtype");
    const std::string kind = idtype && idtype->text ? idtype->text : "";
    if (kind == "0")
      record->company = TextOf(company);
    else if (kind == "1")
      record->company = L"个人";
  }
  // Uses the same prefix with which Show normalizes the id for the cache folder.
  if (JabberXmlNode* paUuid = Child(account, "pa_uuid")) {
    record->paUuid = kel::KelString::FromUTF8(
        agorix::NormalizePubId(paUuid->text ? paUuid->text : "", numberPrefix).c_str());
  }
  struct Field {
    const char* name;
    kel::KelString agorix::IKelBizPubDetailInfo::*member;
  };
  static const Field kFields[] = {
      {"intro", &agorix::IKelBizPubDetailInfo::intro},
      {"name", &agorix::IKelBizPubDetailInfo::name},
      {"logo", &agorix::IKelBizPubDetailInfo::logo},
      {"tel", &agorix::IKelBizPubDetailInfo::tel},
      {"accounttype", &agorix::IKelBizPubDetailInfo::accountType},
  };
  // An element that is present but empty clears its field; only an absent one keeps the old value.
  for (const Field& field : kFields) {
    if (JabberXmlNode* node = Child(account, field.name))
      record->*field.member = TextOf(node);
  }
  if (JabberXmlNode* active = Child(account, "activestatus"))
    record->activeStatus = DecimalOf(active->text);
  return true;
}

void AgorixDetailsPage::FillControls() {
  agorix::IKelBizPubDetailInfo& record = Record();
  SetEditText(Find(L"edit_agorix_name"), record.name.c_str());

  // The shortened id is written back to the record, and a later filling leaves it unchanged
  // because no "@" remains. The portrait lookup below uses this short form as well.
  const std::wstring id = CutAtAt(record.paUuid.c_str());
  record.paUuid = id;
  SetEditText(Find(L"edit_agorix_id"), (std::wstring(L"公众号：") + id).c_str());

  if (auto* service = UI::QueryUIInterface<UI::IEdit>(Find(L"edit_agorix_service"))) {
    service->SetText(record.intro.c_str());
    service->SetMultiLine(true);
    if (flavour_ == Flavour::kChatPanel)
      service->SetToolTip(record.intro.c_str());
  }
  SetEditText(Find(L"edit_company"), record.company.c_str());

  // A nonzero status offers the follow button; zero offers the chat button and the message switch,
  // so the two sets never show together.
  const bool active = record.activeStatus != 0;
  SetVisible(Find(L"btn_Attention"), active);
  SetVisible(Find(L"btn_gotochat"), !active);
  SetVisible(Find(L"SetRecvMsgPanel"), !active);

  // The box means "do not receive", hence the inversion: acceptStatus 1 clears it and any other
  // value ticks it. ParseCachedDetails does not set this field.
  if (auto* check = UI::QueryUIInterface<UI::ICheckButton>(Find(L"NotRecvPubMsgCheckBox")))
    check->SetCheck(record.acceptStatus != 1);

  // The account's logo when it is a whole JPEG, else the default picture; a picture that
  // cannot be read at all leaves the control as it was.
  std::unique_ptr<Gdiplus::Bitmap> portrait;
  const std::string owner = agorixpanel::OwnerUserId();
  const std::string logoId = WideToUtf8(id.c_str());
  // The id names both the folder and the file inside it, so an empty id goes straight to the
  // default picture.
  const std::wstring folder = owner.empty() || logoId.empty()
                                  ? std::wstring()
                                  : agorix::GetAgorixAccountFolder(owner, logoId);
  if (!folder.empty())
    portrait = LoadPictureFile(folder + Utf8StringToWide(logoId) + L".jpg", true);
  if (!portrait)
    portrait = LoadPictureFile(DefaultPortraitPath(), false);
  if (portrait)
    SetPortrait(std::move(portrait));

  // Done last, so the list panel appears with its controls already filled.
  if (flavour_ == Flavour::kListPanel)
    SetVisible(Find(L"PanelInfo"), true);
}

// The control receives a raw pointer while the page keeps ownership, even when the control is
// missing.
void AgorixDetailsPage::SetPortrait(std::unique_ptr<Gdiplus::Bitmap> portrait) {
  // The control shows the new image before the old one goes.
  if (auto* picture = UI::QueryUIInterface<UI::IPictureCtrl>(Find(L"image_agorix_portrait")))
    picture->SetGdiplusImage(portrait.get(), false);
  portrait_ = std::move(portrait);
}

bool AgorixDetailsPage::IsJpeg(const uint8_t* bytes, size_t size) {
  return agorix::IsWholeJpeg(bytes, size);
}

std::unique_ptr<Gdiplus::Bitmap> AgorixDetailsPage::DecodePicture(const uint8_t* bytes,
                                                                  size_t size,
                                                                  bool jpegOnly) {
  return agorix::DecodePicture(bytes, size, jpegOnly);
}

std::unique_ptr<Gdiplus::Bitmap> AgorixDetailsPage::LoadPictureFile(const std::wstring& path,
                                                                    bool jpegOnly) {
  return agorix::LoadPictureFile(path, jpegOnly);
}

// The constant has no ":", so it resolves against the program's folder; the result is empty when
// that folder is unknown.
std::wstring AgorixDetailsPage::DefaultPortraitPath() {
  return agorixpanel::ProgramRelativePath(kDefaultPortrait);
}
