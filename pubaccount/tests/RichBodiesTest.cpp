// vCard and push-location readers and their display objects, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pubaccount/bodies/RichBodies.h"
#include "toolkit/TextConv.h"

namespace {

std::wstring W(const char* utf8) {
  return Utf8ToWide(utf8);
}

// Builds a card from a compact one-line form: each piece between "|" marks becomes one line ended
// by eol, framed by the BEGIN, VERSION and END lines. "FN:A|TEL;CELL:1" thus gives a card of five
// lines. A field value in a case therefore can't contain "|" itself, and the eol argument lets the
// same fields be read with other line endings.
std::wstring Card(const std::string& lines, const char* eol = "\r\n") {
  std::string text = "BEGIN:VCARD";
  text += eol;
  text += "VERSION:2.1";
  text += eol;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('|', start);
    // The last piece has no "|" after it, so it runs to the end of the text; start then becomes
    // size + 1 and the loop stops. An empty input adds no line at all.
    if (end == std::string::npos)
      end = lines.size();
    text += lines.substr(start, end - start) + eol;
    start = end + 1;
  }
  text += "END:VCARD";
  text += eol;
  return W(text.c_str());
}

// One card and the object it must render to. The expected text leaves out the opening that the
// cases share, which kOpen supplies at the comparison.
struct PhoneCardCase {
  const char* what;
  std::string lines;  // card lines separated by "|"
  const char* expected;
};

const char kOpen[] = "<object type=\"PHONE_CARD\" ";

TEST(PhoneCardTest, RendersTheCardsFieldsInOrder) {
  // A "=" at the end of a quoted-printable line is a soft break, so "=E5=BC=A0=" and "=E4=B8=89"
  // on the next line join into the two characters of one name. In these cards the first number
  // fills phone, and a work or home number is written again under its own attribute. Of six cell
  // numbers the first becomes phone, the next four otherphone1 to otherphone4, and the sixth is
  // dropped. Address fields that are empty disappear together with their separators.
  const std::vector<PhoneCardCase> cases = {
      {"quoted-printable name continued on the next line",
       "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=|=E4=B8=89",
       "name=\"张三\" id=\"m1\" />"},
      {"plain name pieces joined", "FN:Li;Lei", "name=\"LiLei\" id=\"m1\" />"},
      {"country code stripped from the cell number", "FN:A|TEL;CELL:+86 13800138000",
       "name=\"A\" phone=\"13800138000\" id=\"m1\" />"},
      {"(86) form stripped", "FN:A|TEL;TYPE=cell:(86)13800138000",
       "name=\"A\" phone=\"13800138000\" id=\"m1\" />"},
      {"two work numbers without a cell number", "FN:A|TEL;WORK:010-1111|TEL;WORK:010-2222",
       "name=\"A\" phone=\"010-1111\" workphone=\"010-1111\" org_tel=\"010-2222\" id=\"m1\" />"},
      {"only four further numbers written",
       "FN:A|TEL;CELL:1|TEL;CELL:2|TEL;CELL:3|TEL;CELL:4|TEL;CELL:5|TEL;CELL:6",
       "name=\"A\" phone=\"1\" otherphone1=\"2\" otherphone2=\"3\" otherphone3=\"4\" "
       "otherphone4=\"5\" id=\"m1\" />"},
      {"work address keeps its non-empty fields", "FN:A|ADR;WORK:;;Street 1;City;;Region;100000",
       "name=\"A\" adr_work=\"Street 1;City;Region;100000\" id=\"m1\" />"},
      {"quoted-printable note and title",
       "FN:A|NOTE;ENCODING=QUOTED-PRINTABLE:=E5=A4=87=E6=B3=A8|"
       "TITLE;ENCODING=QUOTED-PRINTABLE:=E7=BB=8F=E7=90=86",
       "name=\"A\" note=\"备注\" jobtitle=\"经理\" id=\"m1\" />"},
      {"quoted-printable organisation continued",
       "FN:A|ORG;ENCODING=QUOTED-PRINTABLE:=E5=85=AC=|=E5=8F=B8",
       "name=\"A\" orgname=\"公司\" id=\"m1\" />"},
      {"home number, further cell, e-mail, organisation, address, fax, birthday",
       "FN:Wang|TEL;HOME:555|TEL;CELL:139|TEL;VOICE:777|EMAIL;INTERNET:a@b.c|ORG:Acme|"
       "ADR;HOME:;;Road 5|FAX:888|BDAY:1990-01-02",
       "name=\"Wang\" phone=\"555\" homephone=\"555\" otherphone1=\"139\" otherphone2=\"777\" "
       "email=\"a@b.c\" orgname=\"Acme\" adr_home=\"Road 5\" fax=\"888\" bday=\"1990-01-02\" "
       "id=\"m1\" />"},
      {"plain TEL: value is the mobile", "FN:A|TEL:12345",
       "name=\"A\" phone=\"12345\" id=\"m1\" />"},
      {"values escaped", "FN:A \"B\" <c> & d|NOTE:x\"><object type=\"file",
       "name=\"A &quot;B&quot; &lt;c&gt; &amp; d\" note=\"x&quot;&gt;&lt;object "
       "type=&quot;file\" id=\"m1\" />"},
      {"no name still writes the name", "TEL;CELL:1", "name=\"\" phone=\"1\" id=\"m1\" />"},
  };
  for (const PhoneCardCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole string is compared, so the order of the attributes and the spaces between them
    // count, not just their values. Going through UTF-8 lets the expected texts be plain narrow
    // literals.
    EXPECT_EQ(WideToUtf8(VCardToPhoneCard("m1", Card(c.lines)).c_str()),
              std::string(kOpen) + c.expected);
  }
}

TEST(PhoneCardTest, LineFeedOnlyCardsReadTheSame) {
  // The expected side is the CRLF rendering and not a literal, so this pins that the three line
  // endings agree; what a card renders to is pinned by the table above.
  EXPECT_EQ(VCardToPhoneCard("m1", Card("FN:Li;Lei|TEL;CELL:7", "\n")),
            VCardToPhoneCard("m1", Card("FN:Li;Lei|TEL;CELL:7", "\r\n")));
  EXPECT_EQ(VCardToPhoneCard("m1", Card("FN:Li;Lei|TEL;CELL:7", "\r")),
            VCardToPhoneCard("m1", Card("FN:Li;Lei|TEL;CELL:7", "\r\n")));
}

TEST(PhoneCardTest, TextThatIsNoCardComesOutEscaped) {
  // Without END:VCARD the text is no card, so it comes back as text with its markup characters
  // replaced: <, >, double quotes and & are escaped, while the apostrophes and the line break
  // stay. The id "m1" appears nowhere, because no object is built.
  EXPECT_EQ(VCardToPhoneCard("m1", L"BEGIN:VCARD\r\nFN:<object type=\"file\" a='1'>&"),
            L"BEGIN:VCARD\r\nFN:&lt;object type=&quot;file&quot; a='1'&gt;&amp;");
}

TEST(PhoneCardTest, TextThatIsNoCardPassesUnchanged) {
  // Either frame line missing is enough to refuse the text: the first has no END, the second no
  // BEGIN. None of the four holds a character that needs escaping, which is why the output equals
  // the input here.
  for (const wchar_t* text : {L"BEGIN:VCARD\r\nFN:A\r\n", L"FN:A\r\nEND:VCARD", L"", L"hello"}) {
    EXPECT_EQ(VCardToPhoneCard("m1", text), text);
    VCardInfo info;
    EXPECT_FALSE(ParseVCard(text, info));
  }
}

// A quoted-printable value far longer than any fixed buffer decodes whole.
TEST(PhoneCardTest, LongQuotedPrintableValueDecodesWhole) {
  std::string lines = "FN:A|NOTE;ENCODING=QUOTED-PRINTABLE:";
  // Each "=41" decodes to one "A", so 105000 characters on a single line must yield exactly 35000.
  // The field is read through ParseVCard to compare it without the object around it.
  for (int i = 0; i < 35000; ++i)
    lines += "=41";
  VCardInfo info;
  ASSERT_TRUE(ParseVCard(Card(lines), info));
  EXPECT_EQ(info.note, std::wstring(35000, L'A'));
}

TEST(QuotedPrintableTest, DecodesBytesAndSoftBreaks) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Hex digits are accepted in either case. A malformed pair still uses up its three characters
  // and yields a zero byte: "=4G!" gives that byte and then "!". A pair cut off by the end, as in
  // "x=4", yields a zero byte as well. Those expected strings need an explicit length, since
  // building them from the literal alone would stop at the zero.
  const std::vector<Case> cases = {
      {"=41=42", "AB"},
      {"a=\r\nb", "ab"},
      {"=e5=BC", "\xe5\xbc"},
      {"=4G!", std::string("\0!", 2)},
      {"x=4", std::string("x\0", 2)},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The prefilled "pre" shows that decoding appends to the output instead of replacing it, and
    // that the returned count covers the added bytes alone: for "=41=42" the string becomes
    // "preAB" and the count is 2.
    std::string out = "pre";
    size_t n = DecodeQuotedPrintable(c.in.data(), out, c.in.size());
    EXPECT_EQ(out, "pre" + c.out) << c.in;
    EXPECT_EQ(n, c.out.size()) << c.in;
  }
}

TEST(JoinNonEmptyFieldsTest, DropsEmptyFields) {
  // Separators at the start, at the end or doubled vanish with the empty fields around them, so
  // ";;;" becomes an empty string and not a row of separators.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L";;a;b;;c;d", L"a;b;c;d"}, {L"a;;", L"a"}, {L";;;", L""}, {L"a", L"a"}, {L"", L""}};
  for (const auto& c : cases)
    EXPECT_EQ(JoinNonEmptyFields(c.first), c.second);
}

struct LocationCase {
  const char* what;
  const char* document;
  const char* expected;  // empty: no object
};

TEST(LocationTest, RendersThePositionAndLabel) {
  // The head stops inside the open label attribute, so each case's document begins with the label
  // text and its closing quote. It declares the default namespace alone, so the reader must also
  // cope with the gp, gml and gs prefixes undeclared.
  const char* head =
      "<rcsenvelope xmlns=\"urn:gsma:params:xml:ns:rcs:rcs:geolocation\">"
      "<rcspushlocation id=\"a1\" label=\"";
  // The space between the two coordinates becomes a comma, so "39.9 116.4" is written
  // "39.9,116.4"; a circle gives its centre and its radius is left out. The escaped label must
  // come out escaped once, not as a doubly escaped text. A document cut off after a complete
  // position still gives no object.
  const std::vector<LocationCase> cases = {
      {"point",
       "Home\"><gp:geopriv><gp:location-info><gml:Point><gml:pos>39.9 116.4</gml:pos>"
       "</gml:Point></gp:location-info></gp:geopriv></rcspushlocation></rcsenvelope>",
       "<object type=\"LOCATION\" name=\"39.9,116.4\" id=\"m1\" desc=\"Home\" />"},
      {"circle",
       "Park\"><gp:geopriv><gp:location-info><gs:Circle><gml:pos>1 2</gml:pos>"
       "<gs:radius>10</gs:radius></gs:Circle></gp:location-info></gp:geopriv>"
       "</rcspushlocation></rcsenvelope>",
       "<object type=\"LOCATION\" name=\"1,2\" id=\"m1\" desc=\"Park\" />"},
      {"last position wins",
       "X\"><gp:geopriv><gp:location-info><gml:Point><gml:pos>1 2</gml:pos><gml:pos>3 4"
       "</gml:pos></gml:Point></gp:location-info></gp:geopriv></rcspushlocation></rcsenvelope>",
       "<object type=\"LOCATION\" name=\"3,4\" id=\"m1\" desc=\"X\" />"},
      {"label escaped",
       "a&quot;&gt;b\"><gp:geopriv><gp:location-info><gml:Point><gml:pos>5 6</gml:pos>"
       "</gml:Point></gp:location-info></gp:geopriv></rcspushlocation></rcsenvelope>",
       "<object type=\"LOCATION\" name=\"5,6\" id=\"m1\" desc=\"a&quot;&gt;b\" />"},
      {"no position", "Y\"><gp:geopriv/></rcspushlocation></rcsenvelope>", ""},
      {"cut document",
       "Z\"><gp:geopriv><gp:location-info><gml:Point><gml:pos>5 6</gml:pos></gml:Point>", ""},
  };
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string document = std::string(head) + c.document;
    EXPECT_EQ(WideToUtf8(LocationToObject(W(document.c_str()), "m1").c_str()), c.expected);
  }
}

TEST(LocationTest, OtherDocumentsGiveNothing) {
  for (const char* text : {"", "<a/>", "<rcsenvelope><x label=\"l\"/></rcsenvelope>", "not xml"}) {
    // Both outputs start with old values, so the checks prove that a refused document clears them
    // and doesn't leave the caller with an earlier location. In the third document the label sits
    // on an element other than rcspushlocation and must not be picked up.
    std::wstring position = L"old", label = L"old";
    ParseLocationEnvelope(W(text), position, label);
    EXPECT_TRUE(position.empty()) << text;
    EXPECT_TRUE(label.empty()) << text;
    EXPECT_TRUE(LocationToObject(W(text), "m1").empty()) << text;
  }
}

}  // namespace
