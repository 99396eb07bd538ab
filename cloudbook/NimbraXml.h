// NimbraXmlWriter: writes the address book's XML documents (request bodies and the
// cache file) as one line of UTF-8 without a declaration, straight into a string.
//
// Texts are taken raw, as the model keeps them, and escaped exactly once here with the
// five entities the toolkit's CXmlStreamWrite writes (&amp; &quot; &apos; &lt; &gt;); a
// CR, and the blanks of a text made of blanks alone, go as character references so that
// the reader gives them back (files written before "&apos;" read the same). An
// element without text or children is written in the empty-element form "<name />",
// as the toolkit's CXmlStreamWrite writes it. Element names come from this code or,
// for the children of a (tag, value) list, from the tags: a tag that is no XML name
// (read from elsewhere than an XML element) is left out rather than written as markup.
//
// Used by one thread at a time; it only appends to the string it was given.
#pragma once

#include <cstddef>
#include <string>

#include "cloudbook/public/NimbraAddrbook.h"

class NimbraXmlWriter {
 public:
  explicit NimbraXmlWriter(std::string& out) : out_(out) {}

  // Appends "<name>"; answers the mark that Close needs.
  size_t Open(const char* name);
  // Appends "</name>", or turns the "<name>" opened at `mark` into "<name />" when
  // nothing was written inside it.
  void Close(const char* name, size_t mark);
  // "<name>text</name>", or "<name />" for an empty text.
  void Text(const char* name, const std::string& text);
  // Text, only when the text is not empty.
  void TextIfAny(const char* name, const std::string& text);
  // "<name>" with one child per pair whose value is not empty (named after the tag,
  // the value as its text), "</name>"; "<name />" when no pair is written.
  void PairList(const char* name, const NimbraTagValueList& list);
  // PairList, only when the list is not empty.
  void PairListIfAny(const char* name, const NimbraTagValueList& list);
  // Nothing for an empty list; one entry as Text(single, its value); two or more as
  // PairList(plural, list).
  void SingleOrPlural(const char* single, const char* plural, const NimbraTagValueList& list);

  // Appends the text with its markup characters escaped.
  static void AppendEscaped(std::string& out, const std::string& text);
  // Whether the text can stand as an element name.
  static bool IsElementName(const std::string& name);

 private:
  std::string& out_;
};

// Whether an address-book version may go back to the server in a header line:
// printable ASCII only, so no CR or LF can start a line of its own.
bool IsSendableAddrbookVersion(const std::string& version);
