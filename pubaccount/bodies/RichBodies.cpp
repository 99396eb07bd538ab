/*
 * Turns the text of a business card or a shared location into one "object" element for the chat
 * markup. Both renderings run in two stages: a parser fills plain fields, then a writer turns
 * those fields into attributes. The card is scanned line by line by keyword, with quoted-printable
 * values collected raw and decoded after the scan; the location goes through the Jabber XML
 * parser. Text is wide at the interface and becomes UTF-8 for decoding, parsing and writing. The
 * functions share no state, so calls need no order.
 */
#include "pubaccount/bodies/RichBodies.h"

#include <cstring>
#include <vector>

#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/TextConv.h"
#include "toolkit/XmlStreamWrite.h"
#include "xmlscan/Xmlscan.h"

namespace {

bool Contains(const std::wstring& text, const wchar_t* part) {
  return text.find(part) != std::wstring::npos;
}

bool EndsWith(const std::string& text, char c) {
  return !text.empty() && text.back() == c;
}

// The pieces of `text` between the separators, empty pieces dropped.
std::vector<std::wstring> SplitNonEmpty(const std::wstring& text, const std::wstring& sep) {
  std::vector<std::wstring> out;
  agorix::SplitString(text, sep, out);
  return out;
}

// The card's lines: split at CR LF, else at LF, else at CR, whichever first occurs after
// the first character; no lines when none does.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
  // CR LF has to be tried first: splitting such a text at LF would leave a CR at the end of each
  // line, and a value ending in "=" would no longer be seen as continued.
  for (const wchar_t* sep : {L"\r\n", L"\n", L"\r"}) {
    size_t at = text.find(sep);
    if (at != std::wstring::npos && at > 0)
      return SplitNonEmpty(text, sep);
  }
  return {};
}

std::wstring ValueOf(const std::wstring& line) {
  size_t colon = line.find(L':');
  return colon == std::wstring::npos ? std::wstring() : line.substr(colon + 1);
}

// The search resumes at the point of the erasure, so text that closes up around it is not matched
// again: removing "+86" from "+8+866" leaves "+86". `part` must not be empty, since an empty match
// would be found at the same place forever.
void RemoveAll(std::wstring& text, const std::wstring& part) {
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

void StripCountryCode(std::wstring& mobile) {
  RemoveAll(mobile, L"+86");
  RemoveAll(mobile, L"+86 ");
  RemoveAll(mobile, L"(86)");
}

std::wstring Trim(const std::wstring& text) {
  const wchar_t* blanks = L" \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::wstring::npos)
    return std::wstring();
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// A collected quoted-printable value, decoded and read as UTF-8 (up to a decoded zero).
std::wstring DecodeCollector(const std::string& collected) {
  std::string decoded;
  // The length takes in the terminating zero, and c_str() below stops at the first zero. A
  // malformed escape therefore ends the value: "a=zzb" gives "a". A "=" left dangling at the end
  // decodes to zero too and does not show in the result.
  DecodeQuotedPrintable(collected.c_str(), decoded, collected.size() + 1);
  return Utf8ToWide(decoded.c_str());
}

// A continuation line of a quoted-printable value: the text after its leading "=" joins
// the collector; answers whether the value goes on.
bool Continue(const std::wstring& line, std::string& collector) {
  if (line.empty() || line[0] != L'=')
    return true;
  // The "=" that ends the collected text also serves as the first "=" of the new line, so only one
  // is kept: "=E5=BC=" followed by "=A0" becomes "=E5=BC=A0". A collector ending in "=" again
  // expects a further line.
  collector += WideToUtf8(line.c_str() + 1);
  return EndsWith(collector, '=');
}

void AddAttr(CNode* node, const char* name, const std::wstring& value) {
  node->AddAttribute(name, WideToUtf8(value.c_str()).c_str());
}

std::wstring ObjectText(const CXmlStreamWrite& writer) {
  std::string xml;
  writer.ToXml(xml);
  return Utf8StringToWide(xml);
}

const char* Safe(const char* text) {
  return text ? text : "";
}

// Takes the text of every "gml:pos" child of `node` in turn (the last one wins).
void TakePositions(JabberXmlNode* node, std::wstring& position) {
  for (int i = 1;; ++i) {
    JabberXmlNode* pos = JabberXmlGetNthChild(node, "gml:pos", i);
    if (!pos)
      return;
    position = Utf8ToWide(pos->text);
  }
}

}  // namespace

// Decodes in one pass, checking each look-ahead against `length`, so an escape cut off at the end
// is never read past. For "=41=", CR LF, "B" it appends 4 * 16 + 1 = 65, which is "A", skips the
// line break, appends "B" and answers 2. Null bytes leave `out` as it was.
size_t DecodeQuotedPrintable(const char* bytes, std::string& out, size_t length) {
  if (!bytes)
    return 0;
  size_t before = out.size();
  size_t i = 0;
  while (i < length) {
    char c = bytes[i];
    if (c != '=') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 2 < length && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
      i += 3;
      continue;
    }
    int high = i + 1 < length ? HexDigit(bytes[i + 1]) : -1;
    int low = i + 2 < length ? HexDigit(bytes[i + 2]) : -1;
    out.push_back(high >= 0 && low >= 0 ? static_cast<char>(high * 16 + low) : '\0');
    // A malformed escape also consumes three bytes, so "=4G1" gives a zero byte and then "1". The
    // index may pass `length` here, which the loop condition allows for.
    i += 3;
  }
  return out.size() - before;
}

// Used for vCard addresses, whose unused parts are left blank: ";;Main St 1;Town;" becomes "Main
// St 1;Town".
std::wstring JoinNonEmptyFields(const std::wstring& text) {
  std::wstring out;
  for (const std::wstring& field : SplitNonEmpty(text, L";")) {
    if (!out.empty())
      out += L';';
    out += field;
  }
  return out;
}

bool ParseVCard(const std::wstring& text, VCardInfo& info) {
  if (!Contains(text, L"BEGIN:VCARD") || !Contains(text, L"END:VCARD"))
    return false;
  // Raw quoted-printable text, decoded only after the last line, because the bytes of one UTF-8
  // character may be spread over two lines and could not be converted separately.
  std::string nameQp, orgQp, titleQp, noteQp;
  bool nameOpen = false;
  bool orgOpen = false;
  for (const std::wstring& line : SplitLines(text)) {
    const std::wstring value = ValueOf(line);
    const bool qp = Contains(line, L"ENCODING=QUOTED-PRINTABLE");
    // Keywords are looked for anywhere in the line and the first matching branch takes it, so the
    // order of the branches matters: "TEL;WORK;FAX:123" is stored as a work phone, and the FAX
    // branch sees only lines without a TEL keyword.
    if (Contains(line, L"FN;") || Contains(line, L"FN:")) {
      nameQp = WideToUtf8(value.c_str());
      if (qp)
        nameOpen = EndsWith(nameQp, '=');
    } else if (nameOpen) {
      nameOpen = Continue(line, nameQp);
    } else if (Contains(line, L"TEL;") || Contains(line, L"TEL:")) {
      // The first number becomes the mobile without its country code, "+86123" giving "123". Later
      // ones are appended unchanged with a trailing comma, which is removed after the loop.
      auto asCell = [&] {
        if (info.mobile.empty()) {
          info.mobile = value;
          StripCountryCode(info.mobile);
        } else {
          info.otherPhones += value + L",";
        }
      };
      if (Contains(line, L"CELL") || Contains(line, L"cell")) {
        asCell();
      } else if (Contains(line, L"WORK")) {
        if (info.workPhone.empty()) {
          info.workPhone = value;
          // A work number also stands in as the mobile while none is known, so a later CELL number
          // then goes to the other phones. The work phone itself keeps its country code.
          if (info.mobile.empty()) {
            info.mobile = value;
            StripCountryCode(info.mobile);
          }
        } else {
          info.orgPhone = value;
        }
      } else if (Contains(line, L"HOME")) {
        if (info.homePhone.empty()) {
          info.homePhone = value;
          if (info.mobile.empty()) {
            info.mobile = value;
            StripCountryCode(info.mobile);
          }
        }
      } else if (Contains(line, L"TEL:")) {
        asCell();
      } else {
        info.otherPhones += value + L",";
      }
    } else if (Contains(line, L"ADR;")) {
      std::wstring address = Contains(value, L";") ? JoinNonEmptyFields(value) : value;
      if (Contains(line, L"WORK")) {
        info.workAddress = address;
      } else if (Contains(line, L"HOME")) {
        info.homeAddress = address;
      }
    } else if (Contains(line, L"EMAIL;")) {
      info.email = value;
    } else if (Contains(line, L"ORG")) {
      if (qp) {
        orgQp = WideToUtf8(value.c_str());
        orgOpen = EndsWith(orgQp, '=');
      } else {
        info.organization = value;
      }
    } else if (Contains(line, L"TITLE")) {
      if (qp) {
        titleQp = WideToUtf8(value.c_str());
      } else {
        info.jobTitle = value;
      }
    } else if (Contains(line, L"NOTE")) {
      if (qp) {
        noteQp = WideToUtf8(value.c_str());
      } else {
        info.note = value;
      }
    } else if (orgOpen) {
      orgOpen = Continue(line, orgQp);
    } else if (Contains(line, L"BDAY")) {
      info.birthday = value;
    } else if (Contains(line, L"FAX")) {
      info.fax = value;
    }
  }
  if (!nameQp.empty())
    info.name = DecodeCollector(nameQp);
  if (!orgQp.empty())
    info.organization = DecodeCollector(orgQp);
  if (!noteQp.empty())
    info.note = DecodeCollector(noteQp);
  if (!titleQp.empty())
    info.jobTitle = DecodeCollector(titleQp);
  if (!info.otherPhones.empty() && info.otherPhones.back() == L',')
    info.otherPhones.pop_back();
  std::wstring joined;
  // A name given in parts is closed up without separators: "Li;Ming" becomes "LiMing".
  for (const std::wstring& piece : SplitNonEmpty(info.name, L";"))
    joined += piece;
  info.name = joined;
  return true;
}

std::wstring VCardToPhoneCard(const char* id, const std::wstring& text) {
  VCardInfo info;
  // A text that is no vCard is shown as text: escaped, so that it cannot place
  // elements in the markup.
  if (!ParseVCard(text, info))
    return XmlEscape(text.c_str());
  CXmlStreamWrite writer;
  CNode* node = writer.AddNode("object");
  node->AddAttribute("type", "PHONE_CARD");
  AddAttr(node, "name", Trim(info.name));
  const std::pair<const char*, const std::wstring*> numbers[] = {
      {"phone", &info.mobile}, {"workphone", &info.workPhone}, {"homephone", &info.homePhone}};
  for (const auto& number : numbers) {
    std::wstring trimmed = Trim(*number.second);
    if (!trimmed.empty())
      AddAttr(node, number.first, trimmed);
  }
  std::vector<std::wstring> others = SplitNonEmpty(info.otherPhones, L",");
  // At most four further numbers are written, as "otherphone1" to "otherphone4"; the rest are
  // dropped.
  for (size_t i = 0; i < others.size() && i < 4; ++i) {
    AddAttr(node, ("otherphone" + std::to_string(i + 1)).c_str(), others[i]);
  }
  const std::pair<const char*, const std::wstring*> rest[] = {
      {"email", &info.email},       {"orgname", &info.organization},
      {"note", &info.note},         {"adr_home", &info.homeAddress},
      {"jobtitle", &info.jobTitle}, {"adr_work", &info.workAddress},
      {"fax", &info.fax},           {"bday", &info.birthday},
      {"org_tel", &info.orgPhone}};
  // Empty fields get no attribute, whereas "name" and "id" are written even when empty.
  for (const auto& field : rest) {
    if (!field.second->empty())
      AddAttr(node, field.first, *field.second);
  }
  node->AddAttribute("id", Safe(id));
  return ObjectText(writer);
}

void ParseLocationEnvelope(const std::wstring& text, std::wstring& position, std::wstring& label) {
  // Cleared before anything can fail, so each early return leaves defined results and nothing from
  // an earlier call.
  position.clear();
  label.clear();
  JabberXmlState state{};
  XmlStateGuard guard(&state);
  JabberXmlInitState(&state);
  std::string utf8 = WideToUtf8(text.c_str());
  // The parser takes the length in UTF-8 bytes, which differs from the number of wide characters
  // once the text is not plain ASCII.
  if (!JabberXmlParse(&state, utf8.c_str(), static_cast<int>(utf8.size())))
    return;
  JabberXmlNode* envelope = JabberXmlGetChild(&state, "rcsenvelope");
  JabberXmlNode* push = envelope ? JabberXmlGetChild(envelope, "rcspushlocation") : nullptr;
  if (!push)
    return;
  // Read before the geopriv element is looked for, so a document without coordinates still yields
  // its label.
  label = Utf8ToWide(JabberXmlGetAttrValue(push, "label"));
  JabberXmlNode* geopriv = JabberXmlGetChild(push, "gp:geopriv");
  if (!geopriv)
    return;
  for (int i = 1;; ++i) {
    JabberXmlNode* info = JabberXmlGetNthChild(geopriv, "gp:location-info", i);
    if (!info)
      break;
    if (JabberXmlNode* point = JabberXmlGetChild(info, "gml:Point"))
      TakePositions(point, position);
    // A circle's centre counts only while no position is known, but a point in a later
    // location-info still replaces it. Among several points the last one wins.
    if (position.empty()) {
      if (JabberXmlNode* circle = JabberXmlGetChild(info, "gs:Circle")) {
        TakePositions(circle, position);
      }
    }
  }
}

std::wstring LocationToObject(const std::wstring& text, const char* id) {
  std::wstring position, label;
  ParseLocationEnvelope(text, position, label);
  // The coordinates come separated by a blank and are shown with a comma: "39.9 116.4" becomes
  // "39.9,116.4". Blanks are replaced one for one, so two in a row give two commas.
  for (wchar_t& c : position) {
    if (c == L' ')
      c = L',';
  }
  if (position.empty())
    return std::wstring();
  CXmlStreamWrite writer;
  CNode* node = writer.AddNode("object");
  node->AddAttribute("type", "LOCATION");
  AddAttr(node, "name", position);
  node->AddAttribute("id", Safe(id));
  AddAttr(node, "desc", label);
  return ObjectText(writer);
}
