// The display body of the chat records: ToXml (the markup the chat windows show),
// FromXml (the markup the sending side converts) and the location's JSON form.
//
// Every value written into markup is XML-escaped; the markup readers decode entities,
// so a value comes back as it was written. The HTML fragment's text is markup of its
// own and goes into its FONT element as it is.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>

#include <json/json.h>

#include "ChatMediaFiles.h"
#include "ChatMsgRecords.h"
#include "ChatMsgTrace.h"
#include "toolkit/FileUtil.h"
#include "toolkit/TextConv.h"
#include "toolkit/TransportFileUtil.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace rcs::msg {

namespace {

// The templates. "%s" takes a wide text, "%I64d" a 64-bit number.
const wchar_t kTextTemplate[] = L"<FONT Face='微软雅黑' Color='-16777216' Size='10'>%s</Font>";
// The order is url, compressUrl, compressMd5, compressSize, name, size, ID, width, height.
// ChatMsgImageData::ToXml fills it in two ways, so a change here must be followed in both calls.
const wchar_t kImageTemplate[] =
    L"<OBJECT TYPE=\"IMG\" url=\"%s\" compressUrl=\"%s\" compressMd5=\"%s\" "
    L"compressSize=\"%I64d\" name=\"%s\" size=\"%I64d\" ID=\"%s\" WIDTH=\"%d\" "
    L"HEIGHT=\"%d\">[图片]</OBJECT>";
const wchar_t kAudioTemplate[] =
    L"<OBJECT TYPE=\"AUDIO\" url=\"%s\" name=\"%s\" size=\"%I64d\" time=\"%d\" "
    L"ID=\"%s\"></OBJECT>";
// The bitrate is a text here, while size and time are numbers.
const wchar_t kVideoTemplate[] =
    L"<object type=\"VIDEO\" id=\"%s\" url=\"%s\" name=\"%s\" size=\"%I64d\" time=\"%d\" "
    L"bitrate=\"%s\">%s</object>";
// Latitude and longitude share the name attribute, joined by a comma, which FromXml splits again.
const wchar_t kLocationTemplate[] =
    L"<object type=\"LOCATION\" name=\"%s,%s\" desc=\"%s\" zoom=\"%f\">%s</object>";
const wchar_t kEmoticonTemplate[] =
    L"<OBJECT TYPE=\"OUT_CE\" url=\"\" name=\"%s\" size=\"%d\"             ID=\"%s\" "
    L"WIDTH=\"0\" HEIGHT=\"0\" suitid=\"%s\">%s</OBJECT>";
// The object sits inside an objects element, so the reader has to step down one level more than
// for the other bodies.
const wchar_t kCloudFileTemplate[] =
    L"<objects><object fileid=\"%s\" linkUrl=\"%s\" filename=\"%s\" filesize=\"%I64d\" "
    L"filetype=\"%s\" desc=\"\" source=\"\">[Nimbra文件]</object></objects>";
// userId and filesize are 32-bit here, unlike the 64-bit sizes of the other templates.
const wchar_t kFileActionTemplate[] =
    L"<action type=\"%s\" event=\"%s\"><file userId=\"%d\" id=\"%s\" filename=\"%s\" "
    L"filesize=\"%d\" desc=\"\" xi=\"%s\" sender=\"%s\"/></action>";
const wchar_t kCardTemplate[] =
    L"<object type=\"OUT_CARD\" title=\"%s\" author=\"%s\" thumbLink=\"%s\" "
    L"originalLink=\"%s\" bodyLink=\"%s\" sourceLink=\"%s\" mainText=\"%s\" "
    L"mediaUuid=\"%s\"></object>";
const wchar_t kRedbagTemplate[] =
    L"<object type=\"RED_BAG\" serviceType=\"%s\" title=\"%s\" author=\"%s\" "
    L"thumbLink=\"%s\" originalLink=\"%s\" sourceLink=\"%s\" mainText=\"%s\" "
    L"mediaUuid=\"%s\"></object>";
// The type goes in twice, as replyType and as typeName; FromXml reads typeName.
const wchar_t kReplyableTemplate[] =
    L"<object type=\"REPLYABLE_CARD\" replyType=\"%s\" title=\"%s\" authorName=\"%s\" "
    L"authorUri=\"%s\" thumbLink=\"%s\" mainText=\"%s\" mediaUuid=\"%s\" typeName=\"%s\" "
    L"htmlUrl=\"%s\"></object>";
// The reply card names its type twice (the element's kind first, so readers that take
// the first "type" see REPLY_CARD) and once more as typeName, which FromXml reads.
const wchar_t kReplyTemplate[] =
    L"<object type=\"REPLY_CARD\" type=\"%s\" title=\"%s\" authorName=\"%s\" "
    L"authorUri=\"%s\" replierName=\"%s\" replierUri=\"%s\" replyText=\"%s\" "
    L"mediaUuid=\"%s\" typeName=\"%s\"></object>";
const wchar_t kReportTemplate[] =
    L"<report type=\"displayed-status\" peeruri=\"%s\" lastMsgId=\"%I64d\" "
    L"totalUnreadCount=\"%d\"></report>";

constexpr char kImageFromXml[] = "rcs::msg::ChatMsgImageData::FromXml";

// A record text as escaped wide markup text.
std::wstring E(const std::string& text) {
  // Answers a temporary, whose c_str() is good until the end of the statement. That suffices
  // inside a Fill call, but the pointer must not be stored.
  return XmlEscape(Utf8StringToWide(text).c_str());
}

// The compiler cannot match the arguments to the template, so their number, order and width are up
// to the caller: c_str() for %s, long long for %I64d, int for %d and double for %f.
kel::KelString Fill(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  kel::KelString text;
  text.FormatV(format, args);
  va_end(args);
  return text;
}

// Numbers read the way atoi, _atoi64 and atof do: leading blanks and a sign, digits up
// to the first other character, 0 without digits. Values out of range stop at the
// nearest limit.
int64_t ToInt64(const char* text) {
  errno = 0;
  return strtoll(text, nullptr, 10);  // saturates at the 64-bit limits
}

// Cuts off at the limits instead of wrapping: 3000000000 becomes 2147483647.
int32_t Clamp32(int64_t value) {
  if (value > INT32_MAX)
    return INT32_MAX;
  if (value < INT32_MIN)
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Goes through 64 bits so that the clamp sees the real value: "12px" gives 12, "-3000000000" gives
// -2147483648.
int32_t ToInt32(const char* text) {
  return Clamp32(ToInt64(text));
}

// Answers 0 when the text does not begin with a number.
double ToDouble(const char* text) {
  return strtod(text, nullptr);
}

// A parsed display body; destroys the reader state on every path out.
class Markup {
 public:
  // A null body parses nothing and leaves the freshly initialised state, so each FromXml can pass
  // its argument on without a test.
  explicit Markup(const char* body) : guard_(&state_) {
    std::memset(&state_, 0, sizeof state_);
    JabberXmlInitState(&state_);
    if (body) {
      const std::string text(body);
      JabberXmlParse(&state_, text.c_str(), static_cast<int>(text.size()));
    }
  }
  Markup(const Markup&) = delete;
  Markup& operator=(const Markup&) = delete;

  // The node belongs to the state, so it and its texts may be used only while this Markup lives.
  // That is why the FromXml methods keep it in a local and copy values into their strings.
  JabberXmlNode* Top(const char* name) { return JabberXmlGetChild(&state_, name); }

 private:
  // Must stay before guard_: members are destroyed in reverse order, so the guard cleans up while
  // the state still exists.
  JabberXmlState state_;
  XmlStateGuard guard_;
};

// Attribute readers: the field changes only when the attribute is there.
bool Read(JabberXmlNode* node, const char* name, std::string& field) {
  // An attribute that is present but empty still overwrites the field. The templates write names
  // such as ID and WIDTH where the readers ask for id and width, so a round trip relies on lookup
  // that ignores case.
  const char* value = JabberXmlGetAttrValue(node, name);
  if (value)
    field = value;
  return value != nullptr;
}

// Keeps the old number when the attribute is absent, but stores 0 when it is there without digits.
void Read(JabberXmlNode* node, const char* name, int32_t& field) {
  if (const char* value = JabberXmlGetAttrValue(node, name))
    field = ToInt32(value);
}

void Read(JabberXmlNode* node, const char* name, int64_t& field) {
  if (const char* value = JabberXmlGetAttrValue(node, name))
    field = ToInt64(value);
}

// An element without text leaves the field as it was.
void ReadText(JabberXmlNode* node, std::string& field) {
  if (node->text)
    field = node->text;
}

// The part of `name` after its last ".", or the whole name without one.
std::string Extension(const std::string& name) {
  // "a.b.amr" gives "amr", "voice" gives "voice" and "voice." gives an empty text.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

char* OneZeroByte() {
  // A placeholder for records whose markup carries no media bytes; allocated with new[] like the
  // thumbnail buffer that also goes to ReplaceBuffer.
  return new char[1]{0};
}

}  // namespace

// ---- text, HTML fragment, vCard, recall: no element of their own ----

kel::KelString TextRecordXml(const std::string& text, bool inTextTemplate) {
  // The text is not passed through E, so with the template it must already be valid markup.
  // Without the template the text comes back unwrapped.
  const std::wstring wide = Utf8StringToWide(text);
  return inTextTemplate ? Fill(kTextTemplate, wide.c_str()) : kel::KelString(wide);
}

// The body is the bare uuid without any element, which is why FromXml does not use the markup
// reader.
kel::KelString ChatMsgRecallData::ToXml() {
  return kel::KelString(Utf8StringToWide(uuid_));
}
// Of the records here only the location has a JSON form; the others answer false and leave the
// output untouched.
bool ChatMsgRecallData::ToJson(kel::KelString&) {
  return false;
}
// Takes the whole input as the uuid. Null clears it, whereas the element-based records keep their
// fields on null.
void ChatMsgRecallData::FromXml(const char* markup) {
  uuid_ = markup ? markup : "";
}

// ---- image ----

kel::KelString ChatMsgImageData::ToXml() {
  // With a full-size file attached, url, name, size and ID describe that file and the compress
  // attributes describe this record. If the record's url is A and the full-size file's is B, the
  // markup gets url="B" and compressUrl="A". FromXml undoes this swap.
  if (hdFile_ && *hdFile_->GetFileUrl()) {
    return Fill(kImageTemplate, E(hdFile_->GetFileUrl()).c_str(), E(url_).c_str(), E(id_).c_str(),
                static_cast<long long>(size_), E(hdFile_->GetFileName()).c_str(),
                static_cast<long long>(hdFile_->GetFileSize()), E(hdFile_->GetFileHash()).c_str(),
                width_, height_);
  }
  // No full-size file: the record fills the main attributes itself, and the empty compress values
  // tell FromXml that there is no compressed copy.
  return Fill(kImageTemplate, E(url_).c_str(), L"", L"", 0LL, E(file_).c_str(),
              static_cast<long long>(size_), E(id_).c_str(), width_, height_);
}

bool ChatMsgImageData::ToJson(kel::KelString&) {
  return false;
}

// Reads the attributes, derives the type from the file name, attaches a cached thumbnail, builds
// the full-size record and finally switches to the compressed copy if there is one. The order
// matters, as later steps use or overwrite earlier fields.
void ChatMsgImageData::FromXml(const char* markup) {
  // Done before parsing, so an old thumbnail does not survive markup without an object; the other
  // fields do keep their values then.
  ReplaceBuffer(thumb_, nullptr);
  thumbLength_ = 0;
  std::string compressUrl, compressMd5, compressSize = "0";

  Markup body(markup);
  JabberXmlNode* node = body.Top("Object");
  if (!node)
    return;
  Read(node, "id", id_);
  Read(node, "size", size_);
  Read(node, "name", file_);
  ReadText(node, text_);
  Read(node, "width", width_);
  Read(node, "height", height_);
  Read(node, "url", url_);
  // Empty values are skipped because ToXml writes empty attributes when there is no copy;
  // compressSize thus keeps its "0".
  for (auto [name, field] : {std::pair<const char*, std::string*>{"compressUrl", &compressUrl},
                             {"compressMd5", &compressMd5},
                             {"compressSize", &compressSize}}) {
    const char* value = JabberXmlGetAttrValue(node, name);
    if (value && *value)
      *field = value;
  }

  // Type from the file name; an emoticon picture (".fce") is a GIF when its marker is
  // in the temporary folder, else a PNG.
  type_ = "image/jpg";
  // "photo.png" gives "image/png"; a name without a dot keeps "image/jpg".
  const size_t dot = file_.rfind('.');
  if (dot != std::string::npos) {
    const std::string extension = file_.substr(dot + 1);
    type_ = "image/" + extension;
    if (extension == "fce") {
      // The marker is looked up by id, not by file name. The 4 characters replaced next are
      // ".fce", so "x.fce" becomes "x.gif" or "x.png".
      const bool gif = ChatTempFileExists(id_, L".gif");
      type_ = gif ? "image/gif" : "image/png";
      file_.replace(dot, 4, gif ? ".gif" : ".png");
    }
  }
  // Taken after the ".fce" step, so an emoticon found to be a GIF counts as one from here on.
  const bool isGif = type_ == "image/gif";

  // The cached thumbnail travels inline when it is small enough; an empty file counts
  // as none.
  const std::wstring thumbPath = ChatThumbnailPath(id_);
  uint64_t thumbSize = 0;
  if (!isGif && !thumbPath.empty() && FileExists(thumbPath.c_str()) &&
      GetPathSize(thumbPath.c_str(), &thumbSize) && thumbSize > 0) {
    // Set before the size limit is tested: a 20000-byte thumbnail leaves this length with thumb_
    // null, so readers must test the pointer and not rely on the length.
    thumbLength_ = static_cast<int64_t>(thumbSize);
    std::string bytes;
    // The size was asked for before the read, so the file may have changed in between; comparing
    // again keeps the buffer and thumbLength_ in agreement. A failed read takes the same branch as
    // a thumbnail over 10240 bytes.
    if (thumbSize <= kMaxInlineThumbnail && ReadFileToString(thumbPath.c_str(), bytes) &&
        bytes.size() == thumbSize) {
      char* buffer = new char[bytes.size()];
      std::memcpy(buffer, bytes.data(), bytes.size());
      // Hands the buffer over to the record, so it must not be freed here.
      ReplaceBuffer(thumb_, buffer);
      ChatTrace(kImageFromXml, "Send image/* thumb:", 26)
          .Number("fileSize", thumbLength_)
          .Text("fileId", id_);
    } else {
      ChatTrace(kImageFromXml, "Send image/* thumb over 10k size:", 26)
          .Number("fileSize", thumbLength_)
          .Text("fileId", id_);
    }
  }

  quality_ = isGif ? 0 : 1;
  thumbLevel_ = 1;
  // A GIF is sent as it is: no full-size record is built and the compress attributes go unused.
  if (isGif)
    return;

  // Filled from the fields while they still describe the original picture; moving this below the
  // switch to the compressed copy would record the copy as the full-size file.
  auto* large = new LargeMessage;
  large->SetContentType(type_.c_str());
  large->SetFileSize(size_);
  large->SetFileUrl(url_.c_str());
  large->SetFileName(file_.c_str());
  large->SetFileHash(id_.c_str());
  ReplaceRecord(hdFile_, large);

  // With a compressed copy the record describes that copy; the full-size file stays
  // attached.
  if (compressUrl.empty() || compressMd5.empty())
    return;
  // With compressMd5 "ab12" the record gets id "ab12" and file name "ab12.jpg", the name under
  // which the copy lies in the temporary folder.
  url_ = compressUrl;
  type_ = "image/jpg";
  id_ = compressMd5;
  file_ = compressMd5 + ".jpg";
  size_ = ToInt64(compressSize.c_str());
  // Replaces the size from the markup by that of the copy. If the copy is missing or its name
  // refused, PictureSize changes nothing and the markup's size stays.
  PictureSize(ChatTempPath(compressMd5, L".jpg"), &width_, &height_);
}

// ---- audio ----

kel::KelString ChatMsgAudioData::ToXml() {
  return Fill(kAudioTemplate, E(url_).c_str(), E(file_).c_str(), static_cast<long long>(size_),
              timelen_, E(id_).c_str());
}

bool ChatMsgAudioData::ToJson(kel::KelString&) {
  return false;
}

void ChatMsgAudioData::FromXml(const char* markup) {
  Markup body(markup);
  JabberXmlNode* node = body.Top("Object");
  if (!node)
    return;
  Read(node, "id", id_);
  Read(node, "size", size_);
  Read(node, "name", file_);
  ReadText(node, text_);
  Read(node, "time", timelen_);
  Read(node, "url", url_);
  // "v.amr" gives "audio/amr". A name without a dot is used whole, so "voice" gives "audio/voice";
  // an empty name keeps the old type.
  if (!file_.empty())
    mediaType_ = "audio/" + Extension(file_);
  ReplaceBuffer(data_, OneZeroByte());
  dataLength_ = 1;
  bitrate_ = "7400";
}

// ---- video ----

kel::KelString ChatMsgVideoData::ToXml() {
  return Fill(kVideoTemplate, E(id_).c_str(), E(url_).c_str(), E(file_).c_str(),
              static_cast<long long>(size_), timelen_, E(bitrate_).c_str(), E(text_).c_str());
}

bool ChatMsgVideoData::ToJson(kel::KelString&) {
  return false;
}

void ChatMsgVideoData::FromXml(const char* markup) {
  Markup body(markup);
  JabberXmlNode* node = body.Top("Object");
  if (!node)
    return;
  Read(node, "id", id_);
  Read(node, "size", size_);
  Read(node, "name", file_);
  ReadText(node, text_);
  // Widened to 64 bits before multiplying: 12 gives 12000, while 3000000 would give 3000000000 and
  // is cut to 2147483647.
  if (const char* time = JabberXmlGetAttrValue(node, "time"))
    timelen_ = Clamp32(static_cast<int64_t>(ToInt32(time)) * 1000);  // seconds to ms
  Read(node, "url", url_);
  Read(node, "bitrate", bitrate_);
  if (!file_.empty()) {
    const size_t dot = file_.rfind('.');
    // Unlike audio, a name without a dot falls back to a fixed type, "video/mp4".
    type_ = dot == std::string::npos ? "video/mp4" : "video/" + file_.substr(dot + 1);
  }
  // Applies to an absent and to an empty attribute alike, but a bitrate the record already had
  // survives an absent one.
  if (bitrate_.empty())
    bitrate_ = "7400";
  // The video markup has no width or height, so values from earlier use are cleared.
  width_ = 0;
  height_ = 0;
  thumbLevel_ = 1;
  // Replaces an old thumbnail by the one-byte placeholder, with the length to match.
  ReplaceBuffer(thumb_, OneZeroByte());
  thumbLength_ = 1;
}

// ---- location ----

kel::KelString ChatMsgLocationData::ToXml() {
  // Latitude comes first in the joined name; FromXml relies on this order.
  return Fill(kLocationTemplate, E(latitude_).c_str(), E(longitude_).c_str(), E(label_).c_str(),
              zoom_, E(text_).c_str());
}

// Puts the fields under a "Location" member. The time is written as text, not as a JSON number,
// and it appears only here: the markup form does not carry it.
bool ChatMsgLocationData::ToJson(kel::KelString& out) {
  Json::Value location(Json::objectValue);
  location["label"] = label_;
  location["longitude"] = longitude_;
  location["latitude"] = latitude_;
  location["time"] = std::to_string(time_);
  location["text"] = text_;
  Json::Value outer(Json::objectValue);
  outer["Location"] = location;
  Json::FastWriter writer;
  // The JSON writer yields UTF-8, which is converted to the wide string; FastWriter ends its
  // output with a line break.
  out = kel::KelString::FromUTF8(writer.write(outer).c_str());
  return true;
}

void ChatMsgLocationData::FromXml(const char* markup) {
  Markup body(markup);
  JabberXmlNode* node = body.Top("Object");
  if (!node)
    return;
  Read(node, "desc", label_);
  std::string name;
  if (Read(node, "name", name)) {
    // Splits at the first comma: "39.9,116.4" gives latitude 39.9 and longitude 116.4. Without a
    // comma substr(0, npos) takes everything, so both fields get the whole name.
    const size_t comma = name.find(',');
    latitude_ = name.substr(0, comma);
    longitude_ = comma == std::string::npos ? name : name.substr(comma + 1);
  }
  const char* zoom = JabberXmlGetAttrValue(node, "zoom");
  // Unlike the other fields, the zoom is reset when its attribute is missing, so an old value does
  // not carry over.
  zoom_ = zoom ? ToDouble(zoom) : 1.0;
  ReadText(node, text_);
}

// ---- emoticon ----

kel::KelString ChatMsgVemotionData::ToXml() {
  // The size is held as text and turned into a number for %d, so a text without digits is written
  // as 0.
  return Fill(kEmoticonTemplate, E(eid_ + ".fce").c_str(), ToInt32(size_.c_str()), E(eid_).c_str(),
              E(suitID_).c_str(), E(text_).c_str());
}

bool ChatMsgVemotionData::ToJson(kel::KelString&) {
  return false;
}

void ChatMsgVemotionData::FromXml(const char* markup) {
  Markup body(markup);
  JabberXmlNode* node = body.Top("Object");
  if (!node)
    return;
  // md5_ follows the id only when the attribute is there; otherwise both keep their values.
  if (Read(node, "id", eid_))
    md5_ = eid_;
  Read(node, "size", size_);
  Read(node, "suitid", suitID_);
  ReadText(node, text_);
}

// ---- cloud file ----

kel::KelString ChatMsgFileData::ToXml() {
  return Fill(kCloudFileTemplate, E(id_).c_str(), E(url_).c_str(), E(fileName_).c_str(),
              static_cast<long long>(size_), E(type_).c_str());
}

bool ChatMsgFileData::ToJson(kel::KelString&) {
  return false;
}

void ChatMsgFileData::FromXml(const char* markup) {
  Markup body(markup);
  JabberXmlNode* objects = body.Top("objects");
  // Steps down to the inner element; if either level is missing, the record stays unchanged.
  JabberXmlNode* node = objects ? JabberXmlGetChild(objects, "Object") : nullptr;
  if (!node)
    return;
  Read(node, "fileid", id_);
  Read(node, "filesize", size_);
  Read(node, "filename", fileName_);
  ReadText(node, text_);
  Read(node, "linkUrl", url_);
  Read(node, "filetype", type_);
}

// ---- file-downloaded notice ----

kel::KelString ChatMsgSetFileDownloadedData::ToXml() {
  // userId_ and filesize_ go in without a cast because the template takes them as %d.
  return Fill(kFileActionTemplate, E(actionType_).c_str(), E(event_).c_str(), userId_,
              E(id_).c_str(), E(filename_).c_str(), filesize_, E(xi_).c_str(), E(sender_).c_str());
}

bool ChatMsgSetFileDownloadedData::ToJson(kel::KelString&) {
  return false;
}

void ChatMsgSetFileDownloadedData::FromXml(const char* markup) {
  Markup body(markup);
  JabberXmlNode* action = body.Top("action");
  if (!action)
    return;
  Read(action, "type", actionType_);
  Read(action, "event", event_);
  // The action's own attributes are already stored at this point, so markup without a file element
  // updates the record in part.
  JabberXmlNode* file = JabberXmlGetChild(action, "file");
  if (!file)
    return;
  Read(file, "userId", userId_);
  Read(file, "id", id_);
  Read(file, "filename", filename_);
  Read(file, "filesize", filesize_);
  Read(file, "xi", xi_);
  Read(file, "sender", sender_);
}

// ---- cards ----

kel::KelString ChatMsgCardData::ToXml() {
  // The argument order follows the template's attributes; as all are texts, a swap would compile
  // and show up only as mixed-up fields.
  return Fill(kCardTemplate, E(title_).c_str(), E(author_).c_str(), E(thumbLink_).c_str(),
              E(originalLink_).c_str(), E(bodyLink_).c_str(), E(sourceLink_).c_str(),
              E(mainText_).c_str(), E(mediaUuid_).c_str());
}

bool ChatMsgCardData::ToJson(kel::KelString&) {
  return false;
}

void ChatMsgCardData::FromXml(const char* markup) {
  Markup body(markup);
  // Missing attributes leave fields alone, so a record that is reused keeps old values for them.
  JabberXmlNode* node = body.Top("object");
  if (!node)
    return;
  Read(node, "title", title_);
  Read(node, "author", author_);
  Read(node, "thumbLink", thumbLink_);
  Read(node, "originalLink", originalLink_);
  Read(node, "bodyLink", bodyLink_);
  Read(node, "sourceLink", sourceLink_);
  Read(node, "mainText", mainText_);
  Read(node, "mediaUuid", mediaUuid_);
}

kel::KelString ChatMsgRedbagData::ToXml() {
  // Differs from the plain card in starting with the service type and in having no bodyLink.
  return Fill(kRedbagTemplate, E(serviceType_).c_str(), E(title_).c_str(), E(author_).c_str(),
              E(thumbLink_).c_str(), E(originalLink_).c_str(), E(sourceLink_).c_str(),
              E(mainText_).c_str(), E(mediaUuid_).c_str());
}

bool ChatMsgRedbagData::ToJson(kel::KelString&) {
  return false;
}

void ChatMsgRedbagData::FromXml(const char* markup) {
  Markup body(markup);
  JabberXmlNode* node = body.Top("object");
  if (!node)
    return;
  Read(node, "serviceType", serviceType_);
  Read(node, "title", title_);
  Read(node, "author", author_);
  Read(node, "thumbLink", thumbLink_);
  Read(node, "originalLink", originalLink_);
  Read(node, "sourceLink", sourceLink_);
  Read(node, "mainText", mainText_);
  Read(node, "mediaUuid", mediaUuid_);
}

kel::KelString ChatMsgReplyableData::ToXml() {
  // type_ is passed twice to fill replyType and typeName, so the two agree in the markup.
  return Fill(kReplyableTemplate, E(type_).c_str(), E(title_).c_str(), E(authorName_).c_str(),
              E(authorUri_).c_str(), E(thumbLink_).c_str(), E(mainText_).c_str(),
              E(mediaUuid_).c_str(), E(type_).c_str(), E(link_).c_str());
}

bool ChatMsgReplyableData::ToJson(kel::KelString&) {
  return false;
}

void ChatMsgReplyableData::FromXml(const char* markup) {
  Markup body(markup);
  JabberXmlNode* node = body.Top("object");
  if (!node)
    return;
  // Read from typeName because "type" holds the element's kind, REPLYABLE_CARD.
  Read(node, "typeName", type_);
  Read(node, "title", title_);
  Read(node, "authorName", authorName_);
  Read(node, "authorUri", authorUri_);
  Read(node, "thumbLink", thumbLink_);
  Read(node, "mainText", mainText_);
  Read(node, "mediaUuid", mediaUuid_);
  Read(node, "htmlUrl", link_);
}

kel::KelString ChatMsgReplyData::ToXml() {
  // type_ fills the second "type" attribute and typeName; the first "type" is fixed in the
  // template.
  return Fill(kReplyTemplate, E(type_).c_str(), E(title_).c_str(), E(authorName_).c_str(),
              E(authorUri_).c_str(), E(replierName_).c_str(), E(replierUri_).c_str(),
              E(replyText_).c_str(), E(mediaUuid_).c_str(), E(type_).c_str());
}

bool ChatMsgReplyData::ToJson(kel::KelString&) {
  return false;
}

void ChatMsgReplyData::FromXml(const char* markup) {
  Markup body(markup);
  JabberXmlNode* node = body.Top("object");
  if (!node)
    return;
  // Asking for "type" could answer REPLY_CARD, since that attribute occurs twice; typeName is
  // unambiguous.
  Read(node, "typeName", type_);
  Read(node, "title", title_);
  Read(node, "authorName", authorName_);
  Read(node, "authorUri", authorUri_);
  Read(node, "replierName", replierName_);
  Read(node, "replierUri", replierUri_);
  Read(node, "replyText", replyText_);
  Read(node, "mediaUuid", mediaUuid_);
}

// ---- read report ----

kel::KelString ChatMsgDisplayedStatusData::ToXml() {
  // The message id is 64-bit and needs the cast to match %I64d; the unread count is 32-bit.
  return Fill(kReportTemplate, E(peerUri_).c_str(), static_cast<long long>(displayedMsgId_),
              totalUnreadCount_);
}

bool ChatMsgDisplayedStatusData::ToJson(kel::KelString&) {
  return false;
}

void ChatMsgDisplayedStatusData::FromXml(const char* markup) {
  Markup body(markup);
  // The element is named report, not object, so markup of the other kinds leaves this record
  // unchanged.
  JabberXmlNode* node = body.Top("report");
  if (!node)
    return;
  Read(node, "peeruri", peerUri_);
  Read(node, "lastMsgId", displayedMsgId_);
  Read(node, "totalUnreadCount", totalUnreadCount_);
}

}  // namespace rcs::msg
