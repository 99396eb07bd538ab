// The chat content records and their two companions: the classes behind the record
// interfaces of messaging/content/public. The receive-side parsers create them with
// new; whoever holds one ends it with Release. Conversions (ToXml, ToJson, FromXml,
// Serialize) live in ChatMsgDisplayBody.cpp and ChatMsgWireForm.cpp.
//
// A record owns its texts, its buffers (freed with delete[] whenever the pointer is
// set, whatever the length field says) and an attached large-message record.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "messaging/content/public/IChatMsgContentData.h"
#include "messaging/content/public/IRCSLargeMessageData.h"
#include "messaging/content/public/IRcsChatMsgAudioData.h"
#include "messaging/content/public/IRcsChatMsgCardData.h"
#include "messaging/content/public/IRcsChatMsgDisplayedStatusData.h"
#include "messaging/content/public/IRcsChatMsgFileData.h"
#include "messaging/content/public/IRcsChatMsgImageData.h"
#include "messaging/content/public/IRcsChatMsgLocationData.h"
#include "messaging/content/public/IRcsChatMsgRecallData.h"
#include "messaging/content/public/IRcsChatMsgRedbagData.h"
#include "messaging/content/public/IRcsChatMsgReplyData.h"
#include "messaging/content/public/IRcsChatMsgReplyableData.h"
#include "messaging/content/public/IRcsChatMsgSetFileDownloadedData.h"
#include "messaging/content/public/IRcsChatMsgTextHtmlFragmentData.h"
#include "messaging/content/public/IRcsChatMsgTextPlainData.h"
#include "messaging/content/public/IRcsChatMsgTextVcardData.h"
#include "messaging/content/public/IRcsChatMsgVemotionData.h"
#include "messaging/content/public/IRcsChatMsgVideoData.h"
#include "messaging/content/public/IRcsSendSmsMdnData.h"

namespace rcs::msg {

// Stores `buffer` in `slot`, freeing the block it held unless it is the same one.
inline void ReplaceBuffer(char*& slot, char* buffer) {
  // The comparison protects a caller that hands back the pointer it got from the getter: freeing
  // first would leave the slot pointing at dead memory. An empty slot needs no special case,
  // because delete[] on null does nothing. The block must come from new char[], since that is the
  // form of delete used here and in the destructors.
  if (slot != buffer)
    delete[] slot;
  // From here the slot is the owner, so the caller must not free the buffer. Passing null frees
  // the old block and leaves the slot empty. Only the pointer moves; a length kept beside it stays
  // as it was.
  slot = buffer;
}

// Stores `record` in `slot`, releasing the record it held unless it is the same one.
inline void ReplaceRecord(IRCSLargeMessageData*& slot, IRCSLargeMessageData* record) {
  // Same guard as in ReplaceBuffer: storing the record already held must not release it, or the
  // slot would keep a record whose hold was just given up. Records go through ReleaseContent and
  // not through a plain delete, as their holders end them with Release.
  if (slot != record)
    ReleaseContent(slot);
  // No further hold is taken on the record, so the caller's own hold passes to the slot. A caller
  // that still released the record afterwards would end it under its new owner.
  slot = record;
}

// Shown as the display body of a text record: the text itself, or inside the text
// template for an HTML fragment (ChatMsgDisplayBody.cpp).
kel::KelString TextRecordXml(const std::string& text, bool inTextTemplate);

// The three text records (plain text, HTML fragment, vCard), one class for the three
// record interfaces: the text travels as the raw content, so there is no JSON form, no
// wire form of their own (Serialize answers 0) and nothing read from markup. They
// differ only in their display body (`kInTextTemplate`).
template <class Interface, bool kInTextTemplate>
class ChatMsgTextData final : public Interface {
 public:
  // The text is handed over unchanged; the compile-time flag is all that separates the HTML
  // fragment from the plain text and vCard records here. A change to this line reaches all three.
  kel::KelString ToXml() override { return TextRecordXml(text_, kInTextTemplate); }
  // The output string is left untouched, so a caller has to go by the return value: whatever the
  // string held before the call is still in it.
  bool ToJson(kel::KelString&) override { return false; }
  // The pointer behind the argument is not written. After a result of 0 the caller must neither
  // read nor free it, unless it set the pointer itself beforehand.
  int Serialize(char**) override { return 0; }
  // Leaves the stored text alone, so calling it after SetText, with whatever markup, does not
  // clear or change the record.
  void FromXml(const char*) override {}

  // Null is stored as an empty string, because assigning a null pointer to std::string is
  // undefined. The characters are copied up to the first zero byte, so the caller keeps its own
  // buffer and text after an embedded zero is lost. The string setters of the classes below follow
  // the same pattern.
  void SetText(const char* value) override { text_ = value ? value : ""; }
  // Points into text_ and is never null. It stays usable only until the next SetText or the end of
  // the record, so a caller that needs the text for longer must copy it. The string getters below
  // work the same way.
  const char* GetText() override { return text_.c_str(); }

 private:
  std::string text_;
};

using ChatMsgTextPlainData = ChatMsgTextData<IRcsChatMsgTextPlainData, false>;
using ChatMsgTextHtmlFragmentData = ChatMsgTextData<IRcsChatMsgTextHtmlFragmentData, true>;
using ChatMsgTextVcardData = ChatMsgTextData<IRcsChatMsgTextVcardData, false>;

// Image content with two things held by raw pointer: the thumbnail bytes and an attached
// large-message record. Both enter through setters that take ownership and leave in the
// destructor, which is why this class has to spell out its destruction and forbid copying. The
// remaining fields are plain values that are stored as given, without checks against each other.
class ChatMsgImageData final : public IRcsChatMsgImageData {
 public:
  // Has to be written out: declaring the copy constructor below, even as deleted, stops the
  // compiler from supplying a default constructor, and creating the record with plain new would no
  // longer compile.
  ChatMsgImageData() = default;
  ~ChatMsgImageData() override {
    delete[] thumb_;
    // Gives up the hold taken over by SetHdFile. Pointers obtained earlier from GetThumb must not
    // be used after this destructor, and one from GetHdFile only if the caller has a hold of its
    // own.
    ReleaseContent(hdFile_);
  }
  // A member-wise copy would leave two records with the same thumb_ and hdFile_, and the second
  // destructor would free them again. No move operations are generated either, so std::move on a
  // record does not compile; pass the pointer around instead.
  ChatMsgImageData(const ChatMsgImageData&) = delete;
  ChatMsgImageData& operator=(const ChatMsgImageData&) = delete;

  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetId(const char* value) override { id_ = value ? value : ""; }
  const char* GetId() override { return id_.c_str(); }
  int64_t GetSize() override { return size_; }
  // Independent of the thumbnail's length: setting a thumbnail does not change this number, and no
  // setter checks it for negative values.
  void SetSize(int64_t value) override { size_ = value; }
  void SetText(const char* value) override { text_ = value ? value : ""; }
  const char* GetText() override { return text_.c_str(); }
  int32_t GetWidth() override { return width_; }
  void SetWidth(int32_t value) override { width_ = value; }
  int32_t GetHeight() override { return height_; }
  void SetHeight(int32_t value) override { height_ = value; }
  void SetType(const char* value) override { type_ = value ? value : ""; }
  const char* GetType() override { return type_.c_str(); }
  // File and URL are separate texts. Setting one neither clears nor derives the other, so both,
  // one or none may be filled at a time.
  void SetFile(const char* value) override { file_ = value ? value : ""; }
  const char* GetFile() override { return file_.c_str(); }
  void SetUrl(const char* value) override { url_ = value ? value : ""; }
  const char* GetUrl() override { return url_.c_str(); }
  int32_t GetQuality() override { return quality_; }
  void SetQuality(int32_t value) override { quality_ = value; }
  int32_t GetThumbLevel() override { return thumbLevel_; }
  // Only records a number. It does not touch the stored thumbnail, so a caller changing the level
  // has to supply the matching buffer itself.
  void SetThumbLevel(int32_t value) override { thumbLevel_ = value; }
  // Takes ownership of the buffer but leaves thumbLength_ alone, so each change needs
  // SetThumbLength as well. For example, after replacing a 300-byte thumbnail with one of 120
  // bytes, GetThumbLength still answers 300 until it is set to 120; after passing null it must be
  // set to 0.
  void SetThumb(char* buffer) override { ReplaceBuffer(thumb_, buffer); }
  // Lends the record's own block, not a copy. The caller may read it up to the length set for it
  // but must not delete it, and the pointer dies as soon as SetThumb stores a different buffer.
  // Null means that no thumbnail is set.
  char* GetThumb() override { return thumb_; }
  int64_t GetThumbLength() override { return thumbLength_; }
  void SetThumbLength(int64_t value) override { thumbLength_ = value; }
  // Takes over the caller's hold on the record and releases the one attached before. Null detaches
  // the current record. One large-message record must not be attached to two images on the
  // strength of a single hold, because each image releases it once.
  void SetHdFile(IRCSLargeMessageData* value) override { ReplaceRecord(hdFile_, value); }
  // Borrowed: no hold is added for the caller, so it must not release the result, and a later
  // SetHdFile with another record may end it. Null when nothing is attached.
  IRCSLargeMessageData* GetHdFile() override { return hdFile_; }

 private:
  std::string id_;
  // Zero is also what a new record reports, so a reader cannot tell a size of 0 from one that was
  // never set. The same goes for the other numeric fields in this header.
  int64_t size_ = 0;
  std::string text_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::string type_;
  std::string file_;
  std::string url_;
  int32_t quality_ = 0;
  int32_t thumbLevel_ = 0;
  // The null start value matters: the destructor and ReplaceBuffer both pass this pointer to
  // delete[], which is harmless on null but not on an uninitialized pointer.
  char* thumb_ = nullptr;  // owned
  int64_t thumbLength_ = 0;
  IRCSLargeMessageData* hdFile_ = nullptr;  // owned
};

// Audio content that may carry its bytes in memory through data_, besides naming a file or a URL.
// The buffer is the only raw pointer here, so the destructor frees just that, and copying is
// forbidden for the same double-free reason as in the image record.
class ChatMsgAudioData final : public IRcsChatMsgAudioData {
 public:
  ChatMsgAudioData() = default;
  ~ChatMsgAudioData() override { delete[] data_; }
  ChatMsgAudioData(const ChatMsgAudioData&) = delete;
  ChatMsgAudioData& operator=(const ChatMsgAudioData&) = delete;

  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetId(const char* value) override { id_ = value ? value : ""; }
  const char* GetId() override { return id_.c_str(); }
  int64_t GetSize() override { return size_; }
  void SetSize(int64_t value) override { size_ = value; }
  void SetText(const char* value) override { text_ = value ? value : ""; }
  const char* GetText() override { return text_.c_str(); }
  int32_t GetTimelen() override { return timelen_; }
  void SetTimelen(int32_t value) override { timelen_ = value; }
  // Kept as text, while the time length next to it is a number. Nothing is parsed or checked here,
  // so a caller that wants to calculate with the bitrate has to convert it and cope with an empty
  // or non-numeric value.
  void SetBitrate(const char* value) override { bitrate_ = value ? value : ""; }
  const char* GetBitrate() override { return bitrate_.c_str(); }
  void SetMediaType(const char* value) override { mediaType_ = value ? value : ""; }
  const char* GetMediaType() override { return mediaType_.c_str(); }
  void SetFile(const char* value) override { file_ = value ? value : ""; }
  const char* GetFile() override { return file_.c_str(); }
  void SetUrl(const char* value) override { url_ = value ? value : ""; }
  const char* GetUrl() override { return url_.c_str(); }
  // Ownership passes to the record, and dataLength_ must be set in a separate call. Between the
  // two calls pointer and length describe different buffers, so the record should not be read in
  // that state.
  void SetData(char* buffer) override { ReplaceBuffer(data_, buffer); }
  char* GetData() override { return data_; }
  // Counts the in-memory buffer and is 32 bits wide, while GetSize is a separate 64-bit value.
  // Neither is calculated from the other, so use this one, not GetSize, as the bound when reading
  // GetData.
  int32_t GetDataLength() override { return dataLength_; }
  void SetDataLength(int32_t value) override { dataLength_ = value; }

 private:
  std::string id_;
  int64_t size_ = 0;
  std::string text_;
  int32_t timelen_ = 0;
  std::string bitrate_;
  std::string mediaType_;
  std::string file_;
  std::string url_;
  char* data_ = nullptr;  // owned
  int32_t dataLength_ = 0;
};

// Video content: image-like dimensions and thumbnail together with an audio-like time length and
// bitrate. Unlike the image record it has no attached large-message record, so the thumbnail is
// the only thing its destructor has to free by hand.
class ChatMsgVideoData final : public IRcsChatMsgVideoData {
 public:
  ChatMsgVideoData() = default;
  ~ChatMsgVideoData() override { delete[] thumb_; }
  // thumb_ has exactly one owner; a copied record would free the same block a second time.
  ChatMsgVideoData(const ChatMsgVideoData&) = delete;
  ChatMsgVideoData& operator=(const ChatMsgVideoData&) = delete;

  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetId(const char* value) override { id_ = value ? value : ""; }
  const char* GetId() override { return id_.c_str(); }
  int64_t GetSize() override { return size_; }
  void SetSize(int64_t value) override { size_ = value; }
  void SetText(const char* value) override { text_ = value ? value : ""; }
  const char* GetText() override { return text_.c_str(); }
  int32_t GetWidth() override { return width_; }
  void SetWidth(int32_t value) override { width_ = value; }
  int32_t GetHeight() override { return height_; }
  void SetHeight(int32_t value) override { height_ = value; }
  int32_t GetTimelen() override { return timelen_; }
  void SetTimelen(int32_t value) override { timelen_ = value; }
  void SetBitrate(const char* value) override { bitrate_ = value ? value : ""; }
  const char* GetBitrate() override { return bitrate_.c_str(); }
  void SetType(const char* value) override { type_ = value ? value : ""; }
  const char* GetType() override { return type_.c_str(); }
  void SetFile(const char* value) override { file_ = value ? value : ""; }
  const char* GetFile() override { return file_.c_str(); }
  void SetUrl(const char* value) override { url_ = value ? value : ""; }
  const char* GetUrl() override { return url_.c_str(); }
  int32_t GetThumbLevel() override { return thumbLevel_; }
  void SetThumbLevel(int32_t value) override { thumbLevel_ = value; }
  // Follows the image record's rule: the buffer becomes the record's property, the former one is
  // freed, and the length has to be updated separately.
  void SetThumb(char* buffer) override { ReplaceBuffer(thumb_, buffer); }
  char* GetThumb() override { return thumb_; }
  int32_t GetThumbLength() override { return thumbLength_; }
  // Takes 32 bits, whereas the image record's thumbnail length has 64. Code that carries a length
  // from an image to a video record must check that it fits before narrowing it.
  void SetThumbLength(int32_t value) override { thumbLength_ = value; }

 private:
  std::string id_;
  int64_t size_ = 0;
  std::string text_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t timelen_ = 0;
  std::string bitrate_;
  std::string type_;
  std::string file_;
  std::string url_;
  int32_t thumbLevel_ = 0;
  char* thumb_ = nullptr;  // owned
  int32_t thumbLength_ = 0;
};

// Holds only strings and numbers, so the members clean up after themselves and no destructor is
// needed here. Adding an owned raw pointer would call for the destructor and deleted copies used
// in the image, audio and video records.
class ChatMsgLocationData final : public IRcsChatMsgLocationData {
 public:
  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetLabel(const char* value) override { label_ = value ? value : ""; }
  const char* GetLabel() override { return label_.c_str(); }
  // Longitude and latitude stay text, so the digits come back exactly as given: "116.40" is not
  // shortened to 116.4, as a trip through a double could do. The price is that nothing here
  // rejects an empty, malformed or out-of-range coordinate.
  void SetLongitude(const char* value) override { longitude_ = value ? value : ""; }
  const char* GetLongitude() override { return longitude_.c_str(); }
  void SetLatitude(const char* value) override { latitude_ = value ? value : ""; }
  const char* GetLatitude() override { return latitude_.c_str(); }
  int64_t GetTime() override { return time_; }
  void SetTime(int64_t value) override { time_ = value; }
  void SetText(const char* value) override { text_ = value ? value : ""; }
  const char* GetText() override { return text_.c_str(); }
  double GetZoom() override { return zoom_; }
  // The one floating-point field of the record. It is stored without limits, so a consumer has to
  // handle 0, the start value, as well as negative numbers.
  void SetZoom(double value) override { zoom_ = value; }

 private:
  std::string label_;
  std::string longitude_;
  std::string latitude_;
  int64_t time_ = 0;
  std::string text_;
  double zoom_ = 0;
};

// A record of five texts and nothing else; it carries no picture bytes and no file or URL field.
class ChatMsgVemotionData final : public IRcsChatMsgVemotionData {
 public:
  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetText(const char* value) override { text_ = value ? value : ""; }
  const char* GetText() override { return text_.c_str(); }
  // Text here, although the image, audio, video and file records keep their size as a 64-bit
  // integer. Code handling several kinds of record cannot treat the sizes alike: this one must be
  // parsed first and may be empty.
  void SetSize(const char* value) override { size_ = value ? value : ""; }
  const char* GetSize() override { return size_.c_str(); }
  // Stored as received, with no check of length or letter case and no comparison with any data.
  // Code comparing two such values has to settle upper and lower case itself.
  void SetMd5(const char* value) override { md5_ = value ? value : ""; }
  const char* GetMd5() override { return md5_.c_str(); }
  void SetEid(const char* value) override { eid_ = value ? value : ""; }
  const char* GetEid() override { return eid_.c_str(); }
  void SetSuitID(const char* value) override { suitID_ = value ? value : ""; }
  const char* GetSuitID() override { return suitID_.c_str(); }

 private:
  std::string text_;
  std::string size_;
  std::string md5_;
  std::string eid_;
  std::string suitID_;
};

// Describes a file without holding its contents: there is no buffer, only identification, size,
// type, name and URL. Hence no ownership rules apply beyond those of the record itself.
class ChatMsgFileData final : public IRcsChatMsgFileData {
 public:
  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetId(const char* value) override { id_ = value ? value : ""; }
  const char* GetId() override { return id_.c_str(); }
  int64_t GetSize() override { return size_; }
  void SetSize(int64_t value) override { size_ = value; }
  void SetText(const char* value) override { text_ = value ? value : ""; }
  const char* GetText() override { return text_.c_str(); }
  void SetType(const char* value) override { type_ = value ? value : ""; }
  const char* GetType() override { return type_.c_str(); }
  void SetFileName(const char* value) override { fileName_ = value ? value : ""; }
  const char* GetFileName() override { return fileName_.c_str(); }
  void SetUrl(const char* value) override { url_ = value ? value : ""; }
  const char* GetUrl() override { return url_.c_str(); }

 private:
  std::string id_;
  int64_t size_ = 0;
  std::string text_;
  std::string type_;
  std::string fileName_;
  std::string url_;
};

// Has its own copies of file id, name and size; it keeps no link to a ChatMsgFileData, so a later
// change to such a record does not show up here. Setting the fields triggers nothing, it only
// fills the record.
class ChatMsgSetFileDownloadedData final : public IRcsChatMsgSetFileDownloadedData {
 public:
  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  int32_t GetUserId() override { return userId_; }
  void SetUserId(int32_t value) override { userId_ = value; }
  void SetEvent(const char* value) override { event_ = value ? value : ""; }
  const char* GetEvent() override { return event_.c_str(); }
  void SetActionType(const char* value) override { actionType_ = value ? value : ""; }
  const char* GetActionType() override { return actionType_.c_str(); }
  void SetId(const char* value) override { id_ = value ? value : ""; }
  const char* GetId() override { return id_.c_str(); }
  void SetFilename(const char* value) override { filename_ = value ? value : ""; }
  const char* GetFilename() override { return filename_.c_str(); }
  int32_t GetFilesize() override { return filesize_; }
  // A 32-bit size, while ChatMsgFileData::GetSize returns 64 bits. Values up to 2147483647 can be
  // carried over; 3000000000, for instance, does not fit and has to be dealt with before the call.
  void SetFilesize(int32_t value) override { filesize_ = value; }
  void SetDesc(const char* value) override { desc_ = value ? value : ""; }
  const char* GetDesc() override { return desc_.c_str(); }
  void SetXi(const char* value) override { xi_ = value ? value : ""; }
  const char* GetXi() override { return xi_.c_str(); }
  void SetSender(const char* value) override { sender_ = value ? value : ""; }
  const char* GetSender() override { return sender_.c_str(); }

 private:
  int32_t userId_ = 0;
  std::string event_;
  std::string actionType_;
  std::string id_;
  std::string filename_;
  int32_t filesize_ = 0;
  std::string desc_;
  std::string xi_;
  std::string sender_;
};

// A card is made up of texts alone, the media being referred to by links and an identifier. The
// links are independent of one another: none serves as a fallback when another is empty, so that
// choice is left to the reader of the record.
class ChatMsgCardData final : public IRcsChatMsgCardData {
 public:
  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetTitle(const char* value) override { title_ = value ? value : ""; }
  const char* GetTitle() override { return title_.c_str(); }
  void SetAuthor(const char* value) override { author_ = value ? value : ""; }
  const char* GetAuthor() override { return author_.c_str(); }
  void SetThumbLink(const char* value) override { thumbLink_ = value ? value : ""; }
  const char* GetThumbLink() override { return thumbLink_.c_str(); }
  void SetOriginalLink(const char* value) override { originalLink_ = value ? value : ""; }
  const char* GetOriginalLink() override { return originalLink_.c_str(); }
  void SetBodyLink(const char* value) override { bodyLink_ = value ? value : ""; }
  const char* GetBodyLink() override { return bodyLink_.c_str(); }
  void SetSourceLink(const char* value) override { sourceLink_ = value ? value : ""; }
  const char* GetSourceLink() override { return sourceLink_.c_str(); }
  void SetMainText(const char* value) override { mainText_ = value ? value : ""; }
  const char* GetMainText() override { return mainText_.c_str(); }
  void SetMediaUuid(const char* value) override { mediaUuid_ = value ? value : ""; }
  const char* GetMediaUuid() override { return mediaUuid_.c_str(); }

 private:
  std::string title_;
  std::string author_;
  std::string thumbLink_;
  std::string originalLink_;
  std::string bodyLink_;
  std::string sourceLink_;
  std::string mainText_;
  std::string mediaUuid_;
};

// Shares most of its fields with ChatMsgCardData but no code: it adds a service type and has no
// body link. A change in how titles, links or main text are stored must therefore be made in both
// classes.
class ChatMsgRedbagData final : public IRcsChatMsgRedbagData {
 public:
  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetServiceType(const char* value) override { serviceType_ = value ? value : ""; }
  const char* GetServiceType() override { return serviceType_.c_str(); }
  void SetTitle(const char* value) override { title_ = value ? value : ""; }
  const char* GetTitle() override { return title_.c_str(); }
  void SetAuthor(const char* value) override { author_ = value ? value : ""; }
  const char* GetAuthor() override { return author_.c_str(); }
  void SetThumbLink(const char* value) override { thumbLink_ = value ? value : ""; }
  const char* GetThumbLink() override { return thumbLink_.c_str(); }
  void SetOriginalLink(const char* value) override { originalLink_ = value ? value : ""; }
  const char* GetOriginalLink() override { return originalLink_.c_str(); }
  void SetSourceLink(const char* value) override { sourceLink_ = value ? value : ""; }
  const char* GetSourceLink() override { return sourceLink_.c_str(); }
  void SetMainText(const char* value) override { mainText_ = value ? value : ""; }
  const char* GetMainText() override { return mainText_.c_str(); }
  void SetMediaUuid(const char* value) override { mediaUuid_ = value ? value : ""; }
  const char* GetMediaUuid() override { return mediaUuid_.c_str(); }

 private:
  std::string serviceType_;
  std::string title_;
  std::string author_;
  std::string thumbLink_;
  std::string originalLink_;
  std::string sourceLink_;
  std::string mainText_;
  std::string mediaUuid_;
};

// Author name and author URI are two separate fields, unlike the single author text of the card
// and red-bag records. An empty name is not filled in from the URI.
class ChatMsgReplyableData final : public IRcsChatMsgReplyableData {
 public:
  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetType(const char* value) override { type_ = value ? value : ""; }
  const char* GetType() override { return type_.c_str(); }
  void SetTitle(const char* value) override { title_ = value ? value : ""; }
  const char* GetTitle() override { return title_.c_str(); }
  void SetAuthorName(const char* value) override { authorName_ = value ? value : ""; }
  const char* GetAuthorName() override { return authorName_.c_str(); }
  void SetAuthorUri(const char* value) override { authorUri_ = value ? value : ""; }
  const char* GetAuthorUri() override { return authorUri_.c_str(); }
  void SetThumbLink(const char* value) override { thumbLink_ = value ? value : ""; }
  const char* GetThumbLink() override { return thumbLink_.c_str(); }
  void SetMainText(const char* value) override { mainText_ = value ? value : ""; }
  const char* GetMainText() override { return mainText_.c_str(); }
  void SetMediaUuid(const char* value) override { mediaUuid_ = value ? value : ""; }
  const char* GetMediaUuid() override { return mediaUuid_.c_str(); }
  void SetLink(const char* value) override { link_ = value ? value : ""; }
  const char* GetLink() override { return link_.c_str(); }

 private:
  std::string type_;
  std::string title_;
  std::string authorName_;
  std::string authorUri_;
  std::string thumbLink_;
  std::string mainText_;
  std::string mediaUuid_;
  std::string link_;
};

// Carries two parties side by side, the author and the replier, each with a name and a URI, plus
// the reply text. Mixing up the pairs compiles without complaint, as all are plain strings.
// Compared with ChatMsgReplyableData it has no thumbnail link or main text, and the two classes
// are not convertible into each other.
class ChatMsgReplyData final : public IRcsChatMsgReplyData {
 public:
  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetType(const char* value) override { type_ = value ? value : ""; }
  const char* GetType() override { return type_.c_str(); }
  void SetTitle(const char* value) override { title_ = value ? value : ""; }
  const char* GetTitle() override { return title_.c_str(); }
  void SetAuthorName(const char* value) override { authorName_ = value ? value : ""; }
  const char* GetAuthorName() override { return authorName_.c_str(); }
  void SetAuthorUri(const char* value) override { authorUri_ = value ? value : ""; }
  const char* GetAuthorUri() override { return authorUri_.c_str(); }
  void SetReplierName(const char* value) override { replierName_ = value ? value : ""; }
  const char* GetReplierName() override { return replierName_.c_str(); }
  void SetReplierUri(const char* value) override { replierUri_ = value ? value : ""; }
  const char* GetReplierUri() override { return replierUri_.c_str(); }
  void SetReplyText(const char* value) override { replyText_ = value ? value : ""; }
  const char* GetReplyText() override { return replyText_.c_str(); }
  void SetMediaUuid(const char* value) override { mediaUuid_ = value ? value : ""; }
  const char* GetMediaUuid() override { return mediaUuid_.c_str(); }
  void SetLink(const char* value) override { link_ = value ? value : ""; }
  const char* GetLink() override { return link_.c_str(); }

 private:
  std::string type_;
  std::string title_;
  std::string authorName_;
  std::string authorUri_;
  std::string replierName_;
  std::string replierUri_;
  std::string replyText_;
  std::string mediaUuid_;
  std::string link_;
};

// Carries just the identifier. Setting it changes no other record; acting on the recall is up to
// the code that reads GetUuid, which should expect an empty string when none was set.
class ChatMsgRecallData final : public IRcsChatMsgRecallData {
 public:
  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetUuid(const char* value) override { uuid_ = value ? value : ""; }
  const char* GetUuid() override { return uuid_.c_str(); }

 private:
  std::string uuid_;
};

// Status values without any text of a message. The three fields are set one by one and not checked
// against each other, so a reader should wait until the record is completely filled.
class ChatMsgDisplayedStatusData final : public IRcsChatMsgDisplayedStatusData {
 public:
  kel::KelString ToXml() override;
  bool ToJson(kel::KelString& out) override;
  int Serialize(char** out) override;
  void FromXml(const char* markup) override;

  void SetPeerUri(const char* value) override { peerUri_ = value ? value : ""; }
  const char* GetPeerUri() override { return peerUri_.c_str(); }
  // A 64-bit number, unlike the textual identifiers of the other records; storing it in a 32-bit
  // variable could cut it off. A new record answers 0.
  int64_t GetDisplayedMsgId() override { return displayedMsgId_; }
  void SetDisplayedMsgId(int64_t value) override { displayedMsgId_ = value; }
  int32_t GetTotalUnreadCount() override { return totalUnreadCount_; }
  void SetTotalUnreadCount(int32_t value) override { totalUnreadCount_ = value; }

 private:
  std::string peerUri_;
  int64_t displayedMsgId_ = 0;
  int32_t totalUnreadCount_ = 0;
};

// One of the two companions: it overrides none of the conversion methods that the content records
// have, and simply keeps a message identifier with a list of results. Strings and vector manage
// their own memory, so no destructor is written.
class SendSmsMdnData final : public IRcsSendSmsMdnData {
 public:
  void SetMsgUuid(const char* value) override { msgUuid_ = value ? value : ""; }
  const char* GetMsgUuid() override { return msgUuid_.c_str(); }
  // Replaces the caller's vector with a copy, it does not append: a vector of 5 entries receiving
  // 2 stored results ends up with 2, and an empty list empties it. Adding or removing entries in
  // that vector afterwards does not affect the record.
  void GetResults(std::vector<SendSmsMdnResult>& out) override { out = results_; }
  // Replaces the whole list as well. Storing 3 results and then 2 leaves 2, so a caller collecting
  // results in steps has to gather them first and pass the complete list.
  void SetResults(const std::vector<SendSmsMdnResult>& in) override { results_ = in; }

 private:
  std::string msgUuid_;
  std::vector<SendSmsMdnResult> results_;
};

// The record that ChatMsgImageData can hold through SetHdFile. It describes a file by URL, name,
// size and hash and owns one buffer, meta_. It has no conversion methods of its own here, so its
// fields are reached through the getters.
class LargeMessage final : public IRCSLargeMessageData {
 public:
  LargeMessage() = default;
  ~LargeMessage() override { delete[] meta_; }
  // Copying is ruled out because of meta_, which both copies would otherwise free.
  LargeMessage(const LargeMessage&) = delete;
  LargeMessage& operator=(const LargeMessage&) = delete;

  void SetContentType(const char* value) override { contentType_ = value ? value : ""; }
  const char* GetContentType() override { return contentType_.c_str(); }
  void SetFileUrl(const char* value) override { fileUrl_ = value ? value : ""; }
  const char* GetFileUrl() override { return fileUrl_.c_str(); }
  int64_t GetFileSize() override { return fileSize_; }
  void SetFileSize(int64_t value) override { fileSize_ = value; }
  void SetFileName(const char* value) override { fileName_ = value ? value : ""; }
  const char* GetFileName() override { return fileName_.c_str(); }
  // Kept apart from URL and size: replacing one of them does not reset the hash, so a caller
  // reusing the record for another file must set them all anew.
  void SetFileHash(const char* value) override { fileHash_ = value ? value : ""; }
  const char* GetFileHash() override { return fileHash_.c_str(); }
  // The record becomes the owner of the block and frees the previous one. Set the matching
  // metaLength_ right after it, and set it to 0 when passing null.
  void SetMeta(char* buffer) override { ReplaceBuffer(meta_, buffer); }
  char* GetMeta() override { return meta_; }
  // The caller's own statement about the buffer, not a measured value, and the only bound
  // available to a reader of GetMeta; the bytes need not end in zero, so string functions should
  // not be relied on.
  int64_t GetMetaLength() override { return metaLength_; }
  void SetMetaLength(int64_t value) override { metaLength_ = value; }

 private:
  std::string contentType_;
  std::string fileUrl_;
  int64_t fileSize_ = 0;
  std::string fileName_;
  std::string fileHash_;
  char* meta_ = nullptr;  // owned
  int64_t metaLength_ = 0;
};

}  // namespace rcs::msg
