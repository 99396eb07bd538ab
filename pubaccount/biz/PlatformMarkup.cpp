#include "pubaccount/biz/PlatformMarkup.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "pubaccount/bodies/RichBodies.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/GuidText.h"
#include "toolkit/TextConv.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace agorix {
namespace {

// The child the reader's JabberXmlGetChild answers (the first of exactly that name, else
// the first of that name in another letter case), found in one pass when an exact one
// exists, as it nearly always does.
JabberXmlNode* FindChild(JabberXmlNode* parent, const char* name) {
  if (!parent)
    return nullptr;
  for (int i = 0; i < parent->numChild; ++i) {
    const JabberXmlNode* child = parent->child[i];
    if (child && child->name[0] == name[0] && std::strcmp(child->name, name) == 0)
      return parent->child[i];
  }
  return JabberXmlGetChild(parent, name);
}

// The text of a child: "" when the child is missing or has no text.
const char* ChildText(JabberXmlNode* parent, const char* name) {
  JabberXmlNode* node = FindChild(parent, name);
  return node && node->text ? node->text : "";
}

// The text of a child that counts: present with a non-empty text; else "".
std::string Child(JabberXmlNode* parent, const char* name) {
  return ChildText(parent, name);
}

bool Counts(JabberXmlNode* parent, const char* name) {
  return *ChildText(parent, name) != '\0';
}

long long ToNumber(const char* text) {
  errno = 0;
  long long value = std::strtoll(text, nullptr, 10);
  return errno == ERANGE ? 0 : value;
}

long long ToNumber(const std::string& text) {
  return ToNumber(text.c_str());
}

// The milliseconds of a duration text in seconds (0 when it holds no number). A
// duration is outside input of any number of digits: the seconds and the product are
// held at the 64-bit limits rather than leaving them.
long long DurationMilliseconds(const std::string& text) {
  constexpr long long kFactor = 1000;
  const long long seconds = std::strtoll(text.c_str(), nullptr, 10);  // saturates itself
  if (seconds > LLONG_MAX / kFactor)
    return LLONG_MAX;
  if (seconds < LLONG_MIN / kFactor)
    return LLONG_MIN;
  return seconds * kFactor;
}

int ToInt(const char* text) {
  long long value = ToNumber(text);
  return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}

// Views into the parsed document: valid while the document lives (one render).
std::string_view ChildView(JabberXmlNode* parent, const char* name) {
  return ChildText(parent, name);
}

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return std::string_view();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view Link(JabberXmlNode* parent, const char* name) {
  return Trim(ChildView(parent, name));
}

std::string_view FileNameOf(std::string_view link) {
  size_t slash = link.rfind('/');
  return slash == std::string_view::npos ? link : link.substr(slash + 1);
}

std::string IdOf(JabberXmlNode* parent) {
  std::string id = Child(parent, "media_uuid");
  if (id.empty())
    NewGuidString(id, false);
  return id;
}

// Appends `value` with the five characters the markup cannot hold as they are ("&",
// the double quote, "<", ">") written as entities, as XmlEscapeUtf8 writes them. All four
// are ASCII, so the UTF-8 bytes are escaped where they stand, without a conversion.
void AppendEscaped(std::string& out, std::string_view value) {
  static constexpr std::string_view kEntities[] = {"&amp;", "&quot;", "&lt;", "&gt;"};
  // The entity of each byte that takes one, plus one; 0 for the rest.
  static constexpr auto kEntityOf = [] {
    std::array<unsigned char, 256> table{};
    table['&'] = 1;
    table['"'] = 2;
    table['<'] = 3;
    table['>'] = 4;
    return table;
  }();
  size_t run = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const unsigned char entity = kEntityOf[static_cast<unsigned char>(value[i])];
    if (!entity)
      continue;
    out.append(value.data() + run, i - run);
    out.append(kEntities[entity - 1]);
    run = i + 1;
  }
  out.append(value.data() + run, value.size() - run);
}

// Writes one display object: "<object type="T" a="v" ... ></object>".
class ObjectWriter {
 public:
  ObjectWriter(std::string& body, std::string_view type) : body_(body) {
    body_.append("<object type=\"").append(type).append("\" ");
  }
  ~ObjectWriter() { body_.append("></object>"); }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  void Attr(std::string_view name, std::string_view value) {
    body_.append(name).append("=\"");
    AppendEscaped(body_, value);
    body_.append("\" ");
  }

 private:
  std::string& body_;
};

// Which of the two entry points renders.
enum class Form { kSingle, kList };

void WriteMedia(std::string& body, const char* type, JabberXmlNode* media, Form form) {
  const std::string_view original = Link(media, "original_link");
  ObjectWriter object(body, type);
  object.Attr("id", IdOf(media));
  const bool audio = std::strcmp(type, "audio") == 0;
  if (!audio)
    object.Attr("thumb", Link(media, "thumb_link"));
  object.Attr("url", original);
  object.Attr("name", FileNameOf(original));
  object.Attr("size", ChildView(media, "filesize"));
  if (std::strcmp(type, "img") == 0)
    return;
  object.Attr("name", ChildView(media, "title"));
  std::string duration = Child(media, "duration");
  if (audio && form == Form::kSingle)
    duration = std::to_string(DurationMilliseconds(duration));
  object.Attr("time", duration);
}

std::string CreateTimeText(const std::string& timeText, int currentYear) {
  PlatformTime time;
  if (timeText.empty() || !ParseTimeText(timeText, time))
    return std::string();
  char text[64];
  if (time.year == currentYear) {
    std::snprintf(text, sizeof text, "%d月%d日", time.month, time.day);
  } else {
    std::snprintf(text, sizeof text, "%d年%d月%d日", time.year, time.month, time.day);
  }
  return text;
}

// A focus picture-text object of type 51 (first article) or 53 ("card").
void WriteFocus(std::string& body,
                JabberXmlNode* item,
                bool card,
                Form form,
                const std::string& createTime) {
  if (!item)
    return;
  std::string_view picurl = Link(item, "original_link");
  if (card || form == Form::kList) {
    std::string_view thumb = Link(item, "thumb_link");
    if (!thumb.empty())
      picurl = thumb;
  }
  ObjectWriter object(body, "FOCUS_PICTEXT");
  object.Attr("picid", IdOf(item));
  object.Attr("name", ChildView(item, "title"));
  object.Attr("desc", ChildView(item, "main_text"));
  object.Attr("picurl", picurl);
  object.Attr("url", Link(item, "body_link"));
  object.Attr("picname", FileNameOf(picurl));
  object.Attr("picsize", "1024");
  if (!createTime.empty())
    object.Attr("createtime", createTime);
}

void WriteGroup(std::string& body, JabberXmlNode* article) {
  body += "<objects type=\"multi_pictext\">";
  // Keyed by views into the parsed document, which outlives the rendering.
  std::map<std::string_view, std::string> idsByPicture;
  const int count = article ? article->numChild : 0;
  for (int i = 0; i < count; ++i) {
    JabberXmlNode* item = JabberXmlGetNthChildWithoutTag(article, i);
    if (!item)
      continue;
    std::string_view picurl = Link(item, "thumb_link");
    if (picurl.empty())
      picurl = Link(item, "original_link");
    auto found = idsByPicture.find(picurl);
    std::string id = found != idsByPicture.end() ? found->second : IdOf(item);
    if (found == idsByPicture.end())
      idsByPicture.emplace(picurl, id);
    ObjectWriter object(body, i == 0 ? "FOCUS_PICTEXT" : "SUB_PICTEXT");
    object.Attr("picurl", picurl);
    object.Attr("picid", id);
    object.Attr("name", ChildView(item, "title"));
    object.Attr("desc", ChildView(item, "main_text"));
    object.Attr("url", Link(item, "body_link"));
    object.Attr("picname", FileNameOf(picurl));
    object.Attr("picsize", "1024");
  }
  body += "</objects>";
}

// The raw text of the template element, when it is one well-formed "template" element;
// else the cut text escaped, shown as text. Empty when the text holds no template.
std::string TemplateBody(const std::string& raw) {
  size_t start = raw.find("<template");
  if (start == std::string::npos)
    return std::string();
  const std::string close = "</template>";
  size_t end = raw.find(close, start);
  if (end == std::string::npos)
    return std::string();
  std::string cut = raw.substr(start, end + close.size() - start);
  JabberXmlState state{};
  XmlStateGuard guard(&state);
  JabberXmlInitState(&state);
  bool whole = JabberXmlParse(&state, cut.c_str(), static_cast<int>(cut.size())) &&
               JabberXmlGetChild(&state, "template") != nullptr;
  return whole ? cut : XmlEscapeUtf8(cut.c_str());
}

std::string LocationBody(const std::string& raw, const std::string& uuid) {
  size_t start = raw.find("<rcsenvelope");
  if (start == std::string::npos)
    start = 0;
  size_t end = raw.find("</text>", start);
  std::string cut = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return WideToUtf8(LocationToObject(Utf8ToWide(cut.c_str()), uuid.c_str()).c_str());
}

std::string VCardBody(const std::string& text, const std::string& uuid) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n')
      crlf += '\r';
    crlf += c;
  }
  return WideToUtf8(VCardToPhoneCard(uuid.c_str(), Utf8ToWide(crlf.c_str())).c_str());
}

// Fills the fields one message element carries and renders its body. `raw` is the
// whole document (single form only, for the types rendered from raw text).
void FillRecord(JabberXmlNode* content,
                Form form,
                KelPublicMsgStruct& record,
                const MarkupSettings* settings,
                const std::string& raw) {
  record.timeText = kel::KelString::FromUTF8(ChildText(content, "create_time"));
  record.activeStatus = ToInt(ChildText(content, "activeStatus"));
  if (form == Form::kSingle) {
    const std::string account =
        NormalizePubId(ChildText(content, "pa_uuid"), settings->numberPrefix);
    record.accountId = kel::KelString::FromUTF8(account.c_str());
  } else {
    record.accountId = kel::KelString::FromUTF8(ChildText(content, "pa_uuid"));
  }
  const char* mediaText = ChildText(content, "media_type");
  if (!*mediaText)
    return;
  const bool single = form == Form::kSingle;
  std::string body;
  body.reserve(1024);
  const char* name = nullptr;
  switch (ToInt(mediaText)) {
    case 10:
      name = "text/plain";
      // The sender's text becomes element text of the markup: escaped, so that it
      // cannot place elements of its own.
      AppendEscaped(body, Child(content, "text"));
      if (body.empty() && single)
        body = settings->receiveErrorText;
      break;
    case 17:
      name = "text/notify";
      if (single)
        body = TemplateBody(raw);
      break;
    case 18:
      name = "text/vcard";
      if (single && Counts(content, "text"))
        body = VCardBody(Child(content, "text"), record.msgUuid.ToUTF8());
      break;
    case 19:
      name = "text/location";
      if (single && Counts(content, "text"))
        body = LocationBody(raw, record.msgUuid.ToUTF8());
      break;
    case 20:
      name = "text/pic";
      WriteMedia(body, "img", FindChild(content, "pic"), form);
      break;
    case 30:
      name = "text/video";
      WriteMedia(body, "video", FindChild(content, "video"), form);
      break;
    case 40:
      name = "text/audio";
      WriteMedia(body, "audio", FindChild(content, "audio"), form);
      break;
    case 51: {
      name = "text/singlepictext";
      JabberXmlNode* article = FindChild(content, "article");
      std::string createTime =
          single ? CreateTimeText(record.timeText.ToUTF8(), settings->currentYear) : "";
      WriteFocus(body, article ? JabberXmlGetNthChildWithoutTag(article, 0) : nullptr, false, form,
                 createTime);
      break;
    }
    case 52:
      name = "text/multpictext";
      WriteGroup(body, FindChild(content, "article"));
      break;
    case 53:
      name = "text/singlepictext";
      WriteFocus(body, FindChild(content, "card"), true, form, std::string());
      break;
    default:
      break;
  }
  record.mediaType = kel::KelString::FromUTF8(name ? name : mediaText);
  if (single) {
    const int type = ToInt(mediaText);
    if (type == 51 || type == 52 || type == 53)
      record.isPicText = 1;
  }
  record.body = kel::KelString::FromUTF8(body.c_str());
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

// The number at the start of `text` (0 when none), clamped to a calendar-safe range.
int Field(const std::string& text) {
  long long value = ToNumber(text);
  if (value < 0)
    return 0;
  return value > 1000000 ? 1000000 : static_cast<int>(value);
}

// A platform document parsed for one call; its records live as long as the object.
class ParsedDocument {
 public:
  explicit ParsedDocument(const char* text) : guard_(&state_) {
    JabberXmlInitState(&state_);
    parsed_ = text && *text && JabberXmlParse(&state_, text, -1);
  }
  // The document's top element when it has that name and the text parsed; else null.
  JabberXmlNode* Top(const char* name) {
    return parsed_ ? JabberXmlGetChild(&state_, name) : nullptr;
  }

 private:
  JabberXmlState state_{};
  XmlStateGuard guard_;
  bool parsed_ = false;
};

}  // namespace

bool ParseTimeText(const std::string& text, PlatformTime& out) {
  size_t dash1 = text.find('-');
  size_t dash2 = dash1 == std::string::npos ? dash1 : text.find('-', dash1 + 1);
  if (dash2 == std::string::npos)
    return false;
  size_t tee = text.find('T', dash2 + 1);
  const bool teeForm = tee != std::string::npos;
  size_t split = teeForm ? tee : text.find(' ', dash2 + 1);
  PlatformTime time;
  time.year = Field(text.substr(0, dash1));
  time.month = Field(text.substr(dash1 + 1, dash2 - dash1 - 1));
  time.day = Field(text.substr(dash2 + 1, split == std::string::npos ? split : split - dash2 - 1));
  if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31)
    return false;
  if (split != std::string::npos) {
    std::string clock = text.substr(split + 1);
    size_t colon1 = clock.find(':');
    size_t colon2 = colon1 == std::string::npos ? colon1 : clock.find(':', colon1 + 1);
    time.hour = Field(clock.substr(0, colon1));
    if (colon1 != std::string::npos) {
      time.minute = Field(
          clock.substr(colon1 + 1, colon2 == std::string::npos ? colon2 : colon2 - colon1 - 1));
    }
    if (colon2 != std::string::npos)
      time.second = Field(clock.substr(colon2 + 1));
  }
  if (teeForm) {
    long long seconds = DaysFromCivil(time.year, static_cast<unsigned>(time.month),
                                      static_cast<unsigned>(time.day)) *
                            86400LL +
                        time.hour * 3600LL + time.minute * 60LL + time.second + 8 * 3600LL;
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    long long year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    time.year = static_cast<int>(year);
    time.month = static_cast<int>(month);
    time.day = static_cast<int>(day);
    time.hour = static_cast<int>(rest / 3600);
    time.minute = static_cast<int>(rest % 3600 / 60);
    time.second = static_cast<int>(rest % 60);
  }
  out = time;
  return true;
}

void RenderPlatformBody(const char* text,
                        KelPublicMsgStruct& record,
                        const MarkupSettings& settings) {
  ParsedDocument document(text);
  JabberXmlNode* content = document.Top("msg_content");
  if (!content)
    return;
  FillRecord(content, Form::kSingle, record, &settings, text);
}

void ParseMessageList(const char* text, std::vector<KelPublicMsgStruct>& out) {
  ParsedDocument document(text);
  JabberXmlNode* body = document.Top("body");
  JabberXmlNode* list = body ? JabberXmlGetChild(body, "msglist") : nullptr;
  if (!list)
    return;
  out.reserve(out.size() + static_cast<size_t>(list->numChild));
  for (int i = 0; i < list->numChild; ++i) {
    JabberXmlNode* item = JabberXmlGetNthChildWithoutTag(list, i);
    if (!item)
      continue;
    KelPublicMsgStruct record;
    FillRecord(item, Form::kList, record, nullptr, std::string());
    out.push_back(std::move(record));
  }
}

}  // namespace agorix
