// CMarkup: the XML document kit, reading side. It loads a whole document and walks it
// with a position: a current element on the current level and, below it, a current
// child element.
//
// Walking:
// - FindElem finds the next element on the current level after the current one (the
//   first when none is current yet), of the given name or of any name for null or "";
//   it becomes current and its child position is reset. Repeated calls iterate.
// - FindChildElem does the same among the children of the current element (the first
//   element of the level is made current first when none is).
// - IntoElem makes the current element's children the current level, with the current
//   child (if any) as the current element there; OutOfElem goes back up, the parent
//   becoming the current element again.
// - GetData answers the current element's text (its character data and CDATA joined,
//   entities decoded); GetChildData the current child's. Empty when there is none.
// - Names match exactly (with their case).
//
// Writing builds a document at the same position:
// - SetDoc replaces the document by a parsed text (a declaration alone, or a whole
//   document) and goes to its top level with no current element.
// - AddElem adds an element (with its text when `data` is given) on the current level
//   right after the current element (at the level's end when none is current); it
//   becomes current. AddChildElem adds under the current element right after its
//   current child, which it becomes. The top level holds one element only.
// - GetDoc writes the document without any whitespace of its own: the declaration
//   only when the document has one, each element as <name>text and children</name>
//   (<name/> when empty), text escaped with the five entities &amp; &lt; &gt; &quot;
//   &apos;.
//
// Texts are wide (UTF-16); the document's encoding is taken from its byte-order mark or
// its first bytes (UTF-8 when they tell nothing). A document that is not well-formed is refused
// (Load answers false, the document is empty). No DTD or external entity is read. Documents larger
// than kMaxMarkupFileBytes are refused.
//
// Threads: one object is used by one thread at a time; objects share nothing. The
// object owns its document; the wide texts it answers are copies.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "kel_export.h"

class KEL_HOST_API CMarkup {
 public:
  static constexpr size_t kMaxMarkupFileBytes = 16u << 20;

  CMarkup();
  ~CMarkup();
  CMarkup(const CMarkup&) = delete;
  CMarkup& operator=(const CMarkup&) = delete;

  // Reads the file (a wide native path) and parses it; the position goes to the
  // document's top level with no current element. False, with an empty document, for
  // a null path, a file that cannot be read, one too large or not well-formed.
  bool Load(const wchar_t* path);

  bool FindElem(const wchar_t* name = nullptr);
  bool FindChildElem(const wchar_t* name = nullptr);
  // False (the position unchanged) when no element is current.
  bool IntoElem();
  // False (the position unchanged) at the document's top level.
  bool OutOfElem();

  // The current element's name; empty when none is current.
  std::wstring GetTagName() const;
  std::wstring GetData() const;
  std::wstring GetChildData() const;

  // False, with an empty document, for a text that is not well-formed (a declaration or
  // comments alone are) or that holds more than one top element; a null or empty text
  // gives an empty document and true.
  bool SetDoc(const wchar_t* text);
  // The document as text (see above); empty for an empty document.
  std::wstring GetDoc() const;
  // False (nothing added) for a null or empty name, a name that is not an XML name, a
  // second top element, or (AddChildElem) when no element is current.
  bool AddElem(const wchar_t* name, const wchar_t* data = nullptr);
  bool AddChildElem(const wchar_t* name, const wchar_t* data = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
