// AgorixDetailsPage: the details page of one public account (name, id, introduction,
// company, portrait, and the buttons to follow it, go to its chat, report it, open its
// history and switch its messages off). The same page, with the same control names,
// lives inside the "PanelInfo" container of two panels: the list panel of the contacts
// tab and the chat page panel. Each panel owns one page object; the flavour tells the
// page which panel it serves:
//   - kListPanel: the account shown is AgorixUI's current account; "PanelInfo" is shown
//     at the end of filling; no tooltip, no statistics.
//   - kChatPanel: the account shown is the panel's own; the introduction gets a
//     tooltip; showing sends statistics event 0x0A020007 and its usage count.
//
// Threads: UI thread (queue 1) only. Reaching the account platform goes through
// agorix::PostToBiz (queue 2) with copies of the id.
// Ownership: the page owns its details record (made on first use) and the decoded
// portrait; the portrait stays set on "image_agorix_portrait" until the next filling
// or Detach. The root and the controls are the UI kernel's, borrowed while the panel's
// layout is loaded: the panel calls SetRoot(nullptr) (or Detach) before unloading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pubaccount/biz/AgorixRecords.h"
#include "uikernel/UIObject.h"
#include "win32/GdiPlus.h"

// Statistics of the chat page panel's details page.
constexpr uint32_t kAgorixStatShowDetailsFromChat = 0x0A020007;
constexpr const char* kAgorixUsageShowDetailsFromChat =
    "PublicSign_SessionWindow_ClickPublicSignName";

class AgorixDetailsPage {
 public:
  enum class Flavour { kListPanel, kChatPanel };

  explicit AgorixDetailsPage(Flavour flavour);
  ~AgorixDetailsPage();
  AgorixDetailsPage(const AgorixDetailsPage&) = delete;
  AgorixDetailsPage& operator=(const AgorixDetailsPage&) = delete;

  Flavour flavour() const { return flavour_; }

  // The panel's root (borrowed); null when the panel's layout goes away. The portrait
  // is taken off the old root's picture control first.
  void SetRoot(UI::IObject* root);
  UI::IObject* Root() const { return root_; }

  // Showing the details of an account (UTF-8 id): the host contact's fields, then the
  // cached details file (parsed and filled) or, without one, a details request to the
  // account platform. An empty id does nothing.
  void Show(const std::string& accountId);
  // Fills the page from a copy of `record` (kept as the page's record).
  void Fill(const agorix::IKelBizPubDetailInfo& record);

  // The page's record (made on first use) and the portrait it shows (null before the
  // first filling or when no picture could be read).
  agorix::IKelBizPubDetailInfo& Record();
  bool HasRecord() const { return record_ != nullptr; }
  Gdiplus::Bitmap* Portrait() const { return portrait_.get(); }
  // Takes the portrait off the picture control and forgets the root.
  void Detach();

  // ---- Parts of the page usable on their own ----
  // Reads the cached details document (the platform's "getpublicdetail" reply, UTF-8)
  // into `record`: elements present overwrite their fields, missing ones leave them.
  // False when the document has no body/publicaccount.
  static bool ParseCachedDetails(const std::string& xml,
                                 const std::string& numberPrefix,
                                 agorix::IKelBizPubDetailInfo* record);
  // True for bytes that hold a whole JPEG image (start of image, a frame, a scan and
  // the end-of-image marker after it); a cut JPEG is not one.
  static bool IsJpeg(const uint8_t* bytes, size_t size);
  // Decodes picture bytes (JPEG only when `jpegOnly`) into a new bitmap; null when
  // they are no picture of that kind, are cut, or are larger than GDI+ images allow.
  static std::unique_ptr<Gdiplus::Bitmap> DecodePicture(const uint8_t* bytes,
                                                        size_t size,
                                                        bool jpegOnly);
  // Reads a picture file whole (reads of at most 51200 bytes) and decodes it; null when
  // it is missing, a folder, unreadable or not a picture of that kind.
  static std::unique_ptr<Gdiplus::Bitmap> LoadPictureFile(const std::wstring& path, bool jpegOnly);
  // The default portrait: "#TestImage\Portraits\V5AgorixDefault.png" beside the program.
  static std::wstring DefaultPortraitPath();

 private:
  UI::IObject* Find(const wchar_t* name);
  void FillControls();
  void SetPortrait(std::unique_ptr<Gdiplus::Bitmap> portrait);

  const Flavour flavour_;
  UI::IObject* root_ = nullptr;
  std::unique_ptr<agorix::IKelBizPubDetailInfo> record_;
  std::unique_ptr<Gdiplus::Bitmap> portrait_;
};
