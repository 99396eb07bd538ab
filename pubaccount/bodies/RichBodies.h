// Rich bodies of public-account messages: a business card as vCard text and a location
// as an RCS push-location document, read and rendered as the "object" elements of the
// chat view's display markup ("PHONE_CARD" and "LOCATION").
//
// Plain functions without state; safe from any thread. Every text that comes in is
// outside input: nothing here fails on it other than by the failure answer.
#pragma once

#include <cstddef>
#include <string>

// The fields read from one vCard, empty when absent.
struct VCardInfo {
  std::wstring name;
  std::wstring mobile;
  std::wstring homePhone;
  std::wstring workPhone;
  std::wstring otherPhones;  // further numbers joined with ","
  std::wstring email;
  std::wstring homeAddress;
  std::wstring workAddress;
  std::wstring birthday;
  std::wstring organization;
  std::wstring orgPhone;
  std::wstring jobTitle;
  std::wstring fax;
  std::wstring note;
};

// Reads a vCard into `info` (fields the card names are overwritten, the others kept).
// False when the text holds no "BEGIN:VCARD" or no "END:VCARD".
bool ParseVCard(const std::wstring& text, VCardInfo& info);
// The "PHONE_CARD" object of the vCard, or the text XML-escaped when it is no vCard.
// `id` is UTF-8 and null is taken as empty.
std::wstring VCardToPhoneCard(const char* id, const std::wstring& text);

// Reads a push-location document: `position` gets the text of its "gml:pos" and `label`
// the label attribute; both empty for a document that is not well-formed or lacks
// "rcsenvelope" or "rcspushlocation".
void ParseLocationEnvelope(const std::wstring& text, std::wstring& position, std::wstring& label);
// The "LOCATION" object of the document, or the empty text when it names no position.
std::wstring LocationToObject(const std::wstring& text, const char* id);

// Decodes `length` bytes of quoted-printable text and appends the bytes to `out`, which
// grows as needed; answers the number of bytes appended. "=" with two hexadecimal digits
// gives that byte, "=" CR LF is a soft line break, "=" followed by anything else gives a
// zero byte.
size_t DecodeQuotedPrintable(const char* bytes, std::string& out, size_t length);

// The text split at ";" with its empty fields dropped, the rest joined by single ";".
std::wstring JoinNonEmptyFields(const std::wstring& text);
