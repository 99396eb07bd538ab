// The chat records: every accessor reaches its own field, texts are copies, buffers and
// attached full-size files are owned, and the sending side's factory picks the record.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messaging/content/msg_parsers/ChatMsgRecords.h"
#include "messaging/content/public/ChatMsgContentDataFactory.h"

namespace {

using namespace rcs::msg;

// One accessor pair, reached through the record's interface.
struct TextField {
  // Besides labelling failures, this goes into the test value "v-" + name, so two texts of one
  // record need different names; otherwise a setter that fills the wrong one of them would go
  // unnoticed.
  const char* name;
  std::function<void(INotifyContentData*, const char*)> set;
  std::function<const char*(INotifyContentData*)> get;
};
struct NumberField {
  // Used only in failure messages; the values given to numbers come from a counter, not from this
  // name.
  const char* name;
  // A double carries integer and floating-point fields alike. It holds whole numbers exactly up to
  // 2^53, enough for the small values of the table test; values beyond 32 bits have their own
  // test, WideNumbersKeepTheirRange.
  std::function<void(INotifyContentData*, double)> set;
  std::function<double(INotifyContentData*)> get;
};

template <class I>
TextField Text(const char* name, void (I::*set)(const char*), const char* (I::*get)()) {
  return {name, [set](INotifyContentData* r, const char* v) { (dynamic_cast<I*>(r)->*set)(v); },
          [get](INotifyContentData* r) { return (dynamic_cast<I*>(r)->*get)(); }};
}
// Takes the getter before the setter, the reverse of Text. T is deduced from both, so a pair whose
// getter returns int64_t while its setter takes int32_t does not compile.
template <class I, class T>
NumberField Number(const char* name, T (I::*get)(), void (I::*set)(T)) {
  return {
      name,
      [set](INotifyContentData* r, double v) { (dynamic_cast<I*>(r)->*set)(static_cast<T>(v)); },
      [get](INotifyContentData* r) { return static_cast<double>((dynamic_cast<I*>(r)->*get)()); }};
}

// One row of the table: how to create a record and which accessors to try on it. An empty list
// just means that the loops over it do nothing.
struct RecordKind {
  const char* name;
  // Returns a new heap record on each call, which the caller has to release; the tests hand it
  // straight to Own.
  std::function<INotifyContentData*()> make;
  std::vector<TextField> texts;
  std::vector<NumberField> numbers;
};

// Builds the whole table anew for each caller. An accessor pair added here is covered by both
// table tests. The char* buffers, the attached full-size file and the SMS results do not fit
// either field type and are tested separately below.
std::vector<RecordKind> Kinds() {
  using Img = IRcsChatMsgImageData;
  using Aud = IRcsChatMsgAudioData;
  using Vid = IRcsChatMsgVideoData;
  using Loc = IRcsChatMsgLocationData;
  using Emo = IRcsChatMsgVemotionData;
  using Fil = IRcsChatMsgFileData;
  using Dl = IRcsChatMsgSetFileDownloadedData;
  using Card = IRcsChatMsgCardData;
  using Bag = IRcsChatMsgRedbagData;
  using Able = IRcsChatMsgReplyableData;
  using Rep = IRcsChatMsgReplyData;
  using Rec = IRcsChatMsgRecallData;
  using Rpt = IRcsChatMsgDisplayedStatusData;
  using Sms = IRcsSendSmsMdnData;
  using Big = IRCSLargeMessageData;
  // The first string of a row is a label for SCOPED_TRACE and is not looked up anywhere, so "red
  // packet" stands as well as "text/plain". The order inside a list matters only in that numbers
  // are written and read back in the same order.
  return {
      {"text/plain",
       [] { return new ChatMsgTextPlainData; },
       {Text("text", &IRcsChatMsgTextPlainData::SetText, &IRcsChatMsgTextPlainData::GetText)},
       {}},
      {"text/htmlfragment",
       [] { return new ChatMsgTextHtmlFragmentData; },
       {Text("text", &IRcsChatMsgTextHtmlFragmentData::SetText,
             &IRcsChatMsgTextHtmlFragmentData::GetText)},
       {}},
      {"text/vcard",
       [] { return new ChatMsgTextVcardData; },
       {Text("text", &IRcsChatMsgTextVcardData::SetText, &IRcsChatMsgTextVcardData::GetText)},
       {}},
      {"image",
       [] { return new ChatMsgImageData; },
       {Text("id", &Img::SetId, &Img::GetId), Text("text", &Img::SetText, &Img::GetText),
        Text("type", &Img::SetType, &Img::GetType), Text("file", &Img::SetFile, &Img::GetFile),
        Text("url", &Img::SetUrl, &Img::GetUrl)},
       {Number("size", &Img::GetSize, &Img::SetSize),
        Number("width", &Img::GetWidth, &Img::SetWidth),
        Number("height", &Img::GetHeight, &Img::SetHeight),
        Number("quality", &Img::GetQuality, &Img::SetQuality),
        Number("thumbLevel", &Img::GetThumbLevel, &Img::SetThumbLevel),
        Number("thumbLength", &Img::GetThumbLength, &Img::SetThumbLength)}},
      {"audio",
       [] { return new ChatMsgAudioData; },
       {Text("id", &Aud::SetId, &Aud::GetId), Text("text", &Aud::SetText, &Aud::GetText),
        Text("bitrate", &Aud::SetBitrate, &Aud::GetBitrate),
        Text("mediaType", &Aud::SetMediaType, &Aud::GetMediaType),
        Text("file", &Aud::SetFile, &Aud::GetFile), Text("url", &Aud::SetUrl, &Aud::GetUrl)},
       {Number("size", &Aud::GetSize, &Aud::SetSize),
        Number("timelen", &Aud::GetTimelen, &Aud::SetTimelen),
        Number("dataLength", &Aud::GetDataLength, &Aud::SetDataLength)}},
      {"video",
       [] { return new ChatMsgVideoData; },
       {Text("id", &Vid::SetId, &Vid::GetId), Text("text", &Vid::SetText, &Vid::GetText),
        Text("bitrate", &Vid::SetBitrate, &Vid::GetBitrate),
        Text("type", &Vid::SetType, &Vid::GetType), Text("file", &Vid::SetFile, &Vid::GetFile),
        Text("url", &Vid::SetUrl, &Vid::GetUrl)},
       {Number("size", &Vid::GetSize, &Vid::SetSize),
        Number("width", &Vid::GetWidth, &Vid::SetWidth),
        Number("height", &Vid::GetHeight, &Vid::SetHeight),
        Number("timelen", &Vid::GetTimelen, &Vid::SetTimelen),
        Number("thumbLevel", &Vid::GetThumbLevel, &Vid::SetThumbLevel),
        Number("thumbLength", &Vid::GetThumbLength, &Vid::SetThumbLength)}},
      {"location",
       [] { return new ChatMsgLocationData; },
       {Text("label", &Loc::SetLabel, &Loc::GetLabel),
        Text("longitude", &Loc::SetLongitude, &Loc::GetLongitude),
        Text("latitude", &Loc::SetLatitude, &Loc::GetLatitude),
        Text("text", &Loc::SetText, &Loc::GetText)},
       {Number("time", &Loc::GetTime, &Loc::SetTime),
        Number("zoom", &Loc::GetZoom, &Loc::SetZoom)}},
      {"emoticon",
       [] { return new ChatMsgVemotionData; },
       {Text("text", &Emo::SetText, &Emo::GetText), Text("size", &Emo::SetSize, &Emo::GetSize),
        Text("md5", &Emo::SetMd5, &Emo::GetMd5), Text("eid", &Emo::SetEid, &Emo::GetEid),
        Text("suitID", &Emo::SetSuitID, &Emo::GetSuitID)},
       {}},
      {"file",
       [] { return new ChatMsgFileData; },
       {Text("id", &Fil::SetId, &Fil::GetId), Text("text", &Fil::SetText, &Fil::GetText),
        Text("type", &Fil::SetType, &Fil::GetType),
        Text("fileName", &Fil::SetFileName, &Fil::GetFileName),
        Text("url", &Fil::SetUrl, &Fil::GetUrl)},
       {Number("size", &Fil::GetSize, &Fil::SetSize)}},
      {"file downloaded",
       [] { return new ChatMsgSetFileDownloadedData; },
       {Text("event", &Dl::SetEvent, &Dl::GetEvent),
        Text("actionType", &Dl::SetActionType, &Dl::GetActionType),
        Text("id", &Dl::SetId, &Dl::GetId), Text("filename", &Dl::SetFilename, &Dl::GetFilename),
        Text("desc", &Dl::SetDesc, &Dl::GetDesc), Text("xi", &Dl::SetXi, &Dl::GetXi),
        Text("sender", &Dl::SetSender, &Dl::GetSender)},
       {Number("userId", &Dl::GetUserId, &Dl::SetUserId),
        Number("filesize", &Dl::GetFilesize, &Dl::SetFilesize)}},
      {"card",
       [] { return new ChatMsgCardData; },
       {Text("title", &Card::SetTitle, &Card::GetTitle),
        Text("author", &Card::SetAuthor, &Card::GetAuthor),
        Text("thumbLink", &Card::SetThumbLink, &Card::GetThumbLink),
        Text("originalLink", &Card::SetOriginalLink, &Card::GetOriginalLink),
        Text("bodyLink", &Card::SetBodyLink, &Card::GetBodyLink),
        Text("sourceLink", &Card::SetSourceLink, &Card::GetSourceLink),
        Text("mainText", &Card::SetMainText, &Card::GetMainText),
        Text("mediaUuid", &Card::SetMediaUuid, &Card::GetMediaUuid)},
       {}},
      {"red packet",
       [] { return new ChatMsgRedbagData; },
       {Text("serviceType", &Bag::SetServiceType, &Bag::GetServiceType),
        Text("title", &Bag::SetTitle, &Bag::GetTitle),
        Text("author", &Bag::SetAuthor, &Bag::GetAuthor),
        Text("thumbLink", &Bag::SetThumbLink, &Bag::GetThumbLink),
        Text("originalLink", &Bag::SetOriginalLink, &Bag::GetOriginalLink),
        Text("sourceLink", &Bag::SetSourceLink, &Bag::GetSourceLink),
        Text("mainText", &Bag::SetMainText, &Bag::GetMainText),
        Text("mediaUuid", &Bag::SetMediaUuid, &Bag::GetMediaUuid)},
       {}},
      {"replyable card",
       [] { return new ChatMsgReplyableData; },
       {Text("type", &Able::SetType, &Able::GetType),
        Text("title", &Able::SetTitle, &Able::GetTitle),
        Text("authorName", &Able::SetAuthorName, &Able::GetAuthorName),
        Text("authorUri", &Able::SetAuthorUri, &Able::GetAuthorUri),
        Text("thumbLink", &Able::SetThumbLink, &Able::GetThumbLink),
        Text("mainText", &Able::SetMainText, &Able::GetMainText),
        Text("mediaUuid", &Able::SetMediaUuid, &Able::GetMediaUuid),
        Text("link", &Able::SetLink, &Able::GetLink)},
       {}},
      {"reply card",
       [] { return new ChatMsgReplyData; },
       {Text("type", &Rep::SetType, &Rep::GetType), Text("title", &Rep::SetTitle, &Rep::GetTitle),
        Text("authorName", &Rep::SetAuthorName, &Rep::GetAuthorName),
        Text("authorUri", &Rep::SetAuthorUri, &Rep::GetAuthorUri),
        Text("replierName", &Rep::SetReplierName, &Rep::GetReplierName),
        Text("replierUri", &Rep::SetReplierUri, &Rep::GetReplierUri),
        Text("replyText", &Rep::SetReplyText, &Rep::GetReplyText),
        Text("mediaUuid", &Rep::SetMediaUuid, &Rep::GetMediaUuid),
        Text("link", &Rep::SetLink, &Rep::GetLink)},
       {}},
      {"recall",
       [] { return new ChatMsgRecallData; },
       {Text("uuid", &Rec::SetUuid, &Rec::GetUuid)},
       {}},
      {"read report",
       [] { return new ChatMsgDisplayedStatusData; },
       {Text("peerUri", &Rpt::SetPeerUri, &Rpt::GetPeerUri)},
       {Number("displayedMsgId", &Rpt::GetDisplayedMsgId, &Rpt::SetDisplayedMsgId),
        Number("totalUnreadCount", &Rpt::GetTotalUnreadCount, &Rpt::SetTotalUnreadCount)}},
      {"sms report",
       [] { return new SendSmsMdnData; },
       {Text("msgUuid", &Sms::SetMsgUuid, &Sms::GetMsgUuid)},
       {}},
      {"large message",
       [] { return new LargeMessage; },
       {Text("contentType", &Big::SetContentType, &Big::GetContentType),
        Text("fileUrl", &Big::SetFileUrl, &Big::GetFileUrl),
        Text("fileName", &Big::SetFileName, &Big::GetFileName),
        Text("fileHash", &Big::SetFileHash, &Big::GetFileHash)},
       {Number("fileSize", &Big::GetFileSize, &Big::SetFileSize),
        Number("metaLength", &Big::GetMetaLength, &Big::SetMetaLength)}},
  };
}

using Owned = std::unique_ptr<INotifyContentData, void (*)(INotifyContentData*)>;
// Puts a record under a unique_ptr that ends it through ReleaseContent instead of delete, also
// when a test leaves early. The deleter is a plain function pointer, so an Owned has to be given
// it when it is built.
Owned Own(INotifyContentData* record) {
  return Owned(record, &ReleaseContent);
}

// Works in three passes over one record: check the defaults, write all fields, then read all
// fields. Reading only after the last write matters: if each field were read right after its own
// setter, two setters sharing one field would still pass.
TEST(ChatRecords, NewRecordsAreEmptyAndEachAccessorReachesItsOwnField) {
  for (const RecordKind& kind : Kinds()) {
    // Field names such as "size" or "title" occur in several records, so the failure message needs
    // the record's label too.
    SCOPED_TRACE(kind.name);
    Owned record = Own(kind.make());
    // EXPECT_STREQ tells null from "", so a new record has to return an empty string here, not a
    // null pointer.
    for (const TextField& f : kind.texts)
      EXPECT_STREQ(f.get(record.get()), "") << f.name;
    for (const NumberField& f : kind.numbers)
      EXPECT_EQ(f.get(record.get()), 0) << f.name;

    // Distinct values everywhere, so a setter that writes a neighbour's field shows.
    int n = 1;
    for (const TextField& f : kind.texts)
      f.set(record.get(), (std::string("v-") + f.name).c_str());
    // Numbers count up from 101. For the image that gives size 101, width 102, height 103, quality
    // 104, thumbLevel 105 and thumbLength 106.
    for (const NumberField& f : kind.numbers)
      f.set(record.get(), 100 + n++);
    // Starting again from 1 makes the reading loop produce the same sequence as the writing loop,
    // since both walk kind.numbers in the same order.
    n = 1;
    for (const TextField& f : kind.texts)
      EXPECT_EQ(std::string(f.get(record.get())), std::string("v-") + f.name);
    for (const NumberField& f : kind.numbers)
      EXPECT_EQ(f.get(record.get()), 100 + n++) << f.name;
  }
}

// For each text field, checks that the record keeps its own copy and that a second call replaces
// the first value, including replacement by an empty string.
TEST(ChatRecords, TextSettersCopyAndReplace) {
  for (const RecordKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    Owned record = Own(kind.make());
    for (const TextField& f : kind.texts) {
      // The non-ASCII characters check that multi-byte text comes back unchanged as well.
      std::string caller = "first 中文";
      f.set(record.get(), caller.c_str());
      // A record that had kept only the caller's pointer would now show the new text or read
      // memory the string has given up.
      caller.assign("overwritten by the caller");
      EXPECT_STREQ(f.get(record.get()), "first 中文") << f.name;
      // An empty text has to clear the field; a setter that treated it as "nothing to set" would
      // leave the first text in place.
      f.set(record.get(), "");
      EXPECT_STREQ(f.get(record.get()), "") << f.name;
    }
  }
}

// The table test uses numbers around 100, which would survive a field that is too narrow. These
// values would not.
TEST(ChatRecords, WideNumbersKeepTheirRange) {
  // This record lives on the stack and ends with its destructor, so Release, which ends heap
  // records in the other tests, is not called on it.
  ChatMsgImageData image;
  // Cut to 32 bits, 5000000000 would come back as 705032704.
  image.SetSize(INT64_C(5000000000));
  // Stored as an unsigned 32-bit number, -1 would come back as 4294967295.
  image.SetThumbLength(INT64_C(-1));
  EXPECT_EQ(image.GetSize(), INT64_C(5000000000));
  EXPECT_EQ(image.GetThumbLength(), -1);
  ChatMsgLocationData location;
  // 16.25 has an exact binary form, so plain equality is enough; a zoom kept as an integer would
  // return 16.
  location.SetZoom(16.25);
  location.SetTime(INT64_C(1700000000123));
  EXPECT_EQ(location.GetZoom(), 16.25);
  EXPECT_EQ(location.GetTime(), INT64_C(1700000000123));
}

// A full-size file record that counts its releases.
class CountedLarge final : public IRCSLargeMessageData {
 public:
  // The counter is borrowed and has to outlive the record. Several records may share one counter,
  // as the test below does with `first`.
  explicit CountedLarge(int* released) : released_(released) {}
  // Counts before deleting, because released_ is a member and is gone after `delete this`. The
  // object therefore has to come from new, and the caller must not touch it after this call.
  void Release() override {
    ++*released_;
    delete this;
  }
  // The accessors from here on store nothing and return fixed empty values: the test looks only at
  // the pointer the image returns and at the count of releases.
  void SetContentType(const char*) override {}
  const char* GetContentType() override { return ""; }
  void SetFileUrl(const char*) override {}
  const char* GetFileUrl() override { return ""; }
  int64_t GetFileSize() override { return 0; }
  void SetFileSize(int64_t) override {}
  void SetFileName(const char*) override {}
  const char* GetFileName() override { return ""; }
  void SetFileHash(const char*) override {}
  const char* GetFileHash() override { return ""; }
  // Does not take the buffer over, unlike LargeMessage, so a block passed to this class would stay
  // with the caller.
  void SetMeta(char*) override {}
  char* GetMeta() override { return nullptr; }
  int64_t GetMetaLength() override { return 0; }
  void SetMetaLength(int64_t) override {}

 private:
  int* released_;
};

// Follows the attached record through its counters: `first` goes to 1 when `a` is replaced and to
// 2 when another image is set to null, while `second` goes to 1 with the release of the first
// image.
TEST(ChatRecords, AttachedFullSizeFileIsReleasedWithTheImageOrWhenReplaced) {
  int first = 0, second = 0;
  auto* image = new ChatMsgImageData;
  auto* a = new CountedLarge(&first);
  // From here the image owns `a`; the test keeps the raw pointer only for comparison and does not
  // release it.
  image->SetHdFile(a);
  EXPECT_EQ(image->GetHdFile(), a);
  // A setter that released the old record without comparing first would free `a` and then hold a
  // pointer to freed memory.
  image->SetHdFile(a);  // the same record again stays attached
  EXPECT_EQ(first, 0);
  // Replacing ends `a`, so from here only its counter may be read.
  image->SetHdFile(new CountedLarge(&second));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  image->Release();
  EXPECT_EQ(second, 1);

  // Setting none releases the attached one.
  auto* other = new ChatMsgImageData;
  // Reuses `first`, which already stands at 1, so one more release has to bring it to 2.
  other->SetHdFile(new CountedLarge(&first));
  other->SetHdFile(nullptr);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(other->GetHdFile(), nullptr);
  // With nothing attached any more, releasing the image must leave the count at 2; a 3 would mean
  // a second release of the same record.
  other->Release();
  EXPECT_EQ(first, 2);
}

// Buffers are owned from the setter on; the sanitizer's leak check fails the run when
// one of these is not freed (with its length 0 too) or is freed twice.
TEST(ChatRecords, BuffersAreFreedWhenReplacedAndWithTheRecord) {
  // One buffer-owning field and its record. The closures cast to the concrete class, so `make` has
  // to create exactly the class named in `set` and `get`.
  struct Case {
    const char* name;
    std::function<void(INotifyContentData*, char*)> set;
    std::function<char*(INotifyContentData*)> get;
    std::function<INotifyContentData*()> make;
  };
  const Case cases[] = {
      {"image thumb",
       [](INotifyContentData* r, char* b) { dynamic_cast<ChatMsgImageData*>(r)->SetThumb(b); },
       [](INotifyContentData* r) { return dynamic_cast<ChatMsgImageData*>(r)->GetThumb(); },
       [] { return new ChatMsgImageData; }},
      {"video thumb",
       [](INotifyContentData* r, char* b) { dynamic_cast<ChatMsgVideoData*>(r)->SetThumb(b); },
       [](INotifyContentData* r) { return dynamic_cast<ChatMsgVideoData*>(r)->GetThumb(); },
       [] { return new ChatMsgVideoData; }},
      {"audio data",
       [](INotifyContentData* r, char* b) { dynamic_cast<ChatMsgAudioData*>(r)->SetData(b); },
       [](INotifyContentData* r) { return dynamic_cast<ChatMsgAudioData*>(r)->GetData(); },
       [] { return new ChatMsgAudioData; }},
      {"large meta",
       [](INotifyContentData* r, char* b) { dynamic_cast<LargeMessage*>(r)->SetMeta(b); },
       [](INotifyContentData* r) { return dynamic_cast<LargeMessage*>(r)->GetMeta(); },
       [] { return new LargeMessage; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held as a raw pointer because Release is itself one of the steps under test. The loop uses
    // only EXPECT checks, which do not return, so Release is reached after a failed check too.
    INotifyContentData* record = c.make();
    // Buffers start as null, unlike the text fields, which start as "".
    EXPECT_EQ(c.get(record), nullptr);
    // The closing 0 is there for EXPECT_STREQ below, which reads up to it.
    char* first = new char[4]{'a', 'b', 'c', 0};
    c.set(record, first);
    c.set(record, first);  // the same block again is kept, not freed
    EXPECT_EQ(c.get(record), first);
    EXPECT_STREQ(c.get(record), "abc");
    c.set(record, new char[1]{0});  // frees "abc"; length fields are never consulted
    c.set(record, nullptr);         // frees the one-byte block
    EXPECT_EQ(c.get(record), nullptr);
    // Left in place on purpose, so that the record still has a block to free when it is released.
    c.set(record, new char[8]());
    record->Release();  // frees the last block
  }
}

// One Release has to end the whole chain: the image with its thumbnail, the attached LargeMessage
// and that record's meta block. After SetHdFile the test no longer releases `large` itself.
TEST(ChatRecords, ImageWithThumbnailAndFullSizeFileWithMetaIsReleasedWhole) {
  auto* large = new LargeMessage;
  // The three bytes have no closing 0, so the block may be read only by its length, not as a C
  // string.
  large->SetMeta(new char[3]{1, 2, 3});
  large->SetMetaLength(3);
  auto* image = new ChatMsgImageData;
  image->SetThumb(new char[5]());
  image->SetThumbLength(5);
  image->SetHdFile(large);
  EXPECT_EQ(image->GetHdFile(), large);
  image->Release();  // the leak check sees anything left behind
}

// Checks that the list is copied on the way in and on the way out, so that neither the caller's
// vector nor the returned one shares data with the record.
TEST(ChatRecords, SmsResultsAreCopiedBothWays) {
  SendSmsMdnData report;
  std::vector<SendSmsMdnResult> in = {{"tel:1", 1, 200, "ok"}, {"tel:2", 0, 0, ""}};
  report.SetResults(in);
  // Changes the caller's list after the call; the record must still answer "tel:1".
  in[0].uri = "changed";
  // Starts with an old entry to show that GetResults replaces the content: appending would give
  // three entries instead of two.
  std::vector<SendSmsMdnResult> out = {{"stale", 9, 9, "stale"}};
  report.GetResults(out);
  // ASSERT, because the lines below index the second entry.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].uri, "tel:1");
  EXPECT_EQ(out[0].code, 200);
  EXPECT_EQ(out[1].uri, "tel:2");
  // Writes into the returned list; a second read must still give the empty reason that was stored.
  out[1].reason = "mine";
  std::vector<SendSmsMdnResult> again;
  report.GetResults(again);
  EXPECT_EQ(again[1].reason, "");
  // An empty list clears the record. `again` still holds two entries at this point, so GetResults
  // also has to empty it.
  report.SetResults({});
  report.GetResults(again);
  EXPECT_TRUE(again.empty());
}

// Runs the factory over a table of content types and names each result by the interface it
// implements, so the test does not depend on the concrete classes.
TEST(ChatRecordFactory, PicksTheRecordByContentType) {
  struct Case {
    const char* type;
    const char* expected;  // the interface the record has, or null
  };
  // The rows expect image and video types to be recognised inside a longer string, but audio only
  // as exactly "audio/amr". Case counts. text/plain, application/redbag and message/sendsms-mdn
  // give null although record classes for them exist in the table above.
  const Case cases[] = {
      {"image/jpeg", "image"},
      {"x-image/foo", "image"},
      {"video/image/x", "image"},  // the image test comes first
      {"audio/amr", "audio"},
      {"audio/mp3", nullptr},
      {"Audio/amr", nullptr},
      {"audio/amr; codec", nullptr},
      {"video/mp4", "video"},
      {"x/video/y", "video"},
      {"application/nbfile", "file"},
      {"application/file", "file"},
      {"application/FILE", nullptr},
      {"application/vemoticon", "emoticon"},
      {"notify/SetFileDownloadedNotify", "file downloaded"},
      {"application/location", "location"},
      {"Application/location", nullptr},
      {"application/card", "card"},
      {"application/replyable", "replyable card"},
      {"application/reply", "reply card"},
      {"message/recall", "recall"},
      {"message/displayed-status", "read report"},
      {"message/rcsrevoke", nullptr},
      {"text/plain", nullptr},
      {"application/redbag", nullptr},
      {"message/sendsms-mdn", nullptr},
      {"", nullptr},
  };
  // Tries one interface after another and returns the first that fits. The strings have to match
  // those in `expected`, because they are compared as text.
  auto kindOf = [](IChatMsgContentData* r) -> const char* {
    if (dynamic_cast<IRcsChatMsgImageData*>(r))
      return "image";
    if (dynamic_cast<IRcsChatMsgAudioData*>(r))
      return "audio";
    if (dynamic_cast<IRcsChatMsgVideoData*>(r))
      return "video";
    if (dynamic_cast<IRcsChatMsgFileData*>(r))
      return "file";
    if (dynamic_cast<IRcsChatMsgVemotionData*>(r))
      return "emoticon";
    if (dynamic_cast<IRcsChatMsgSetFileDownloadedData*>(r))
      return "file downloaded";
    if (dynamic_cast<IRcsChatMsgLocationData*>(r))
      return "location";
    if (dynamic_cast<IRcsChatMsgCardData*>(r))
      return "card";
    if (dynamic_cast<IRcsChatMsgReplyableData*>(r))
      return "replyable card";
    if (dynamic_cast<IRcsChatMsgReplyData*>(r))
      return "reply card";
    if (dynamic_cast<IRcsChatMsgRecallData*>(r))
      return "recall";
    if (dynamic_cast<IRcsChatMsgDisplayedStatusData*>(r))
      return "read report";
    // Stands in no row, so a record with none of the interfaces above fails the comparison with a
    // readable name.
    return "other";
  };
  ChatMsgContentDataFactory* factory = ChatMsgContentDataFactory::Instance();
  // The pointer has to be the same on each call; a factory created anew per call would fail here.
  ASSERT_EQ(factory, ChatMsgContentDataFactory::Instance());
  for (const Case& c : cases) {
    IChatMsgContentData* record = factory->CreateContentData(c.type);
    if (!c.expected) {
      EXPECT_EQ(record, nullptr) << c.type;
      // Frees a record that was returned against expectation, so that a failed check does not leak
      // as well. In a passing run the argument is null, which ReleaseContent therefore has to
      // accept.
      ReleaseContent(record);
      continue;
    }
    // ASSERT, because a null record must not reach the Release below.
    ASSERT_NE(record, nullptr) << c.type;
    EXPECT_STREQ(kindOf(record), c.expected) << c.type;
    record->Release();
  }
  EXPECT_EQ(factory->CreateContentData(nullptr), nullptr);
}

}  // namespace
