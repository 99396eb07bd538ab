// The tag tokenizer and tree builder: a forgiving parser for the markup of chat
// display bodies. It never fails: any text gives a tree (stray end tags are
// ignored, unclosed elements stay open and empty with their content after them as
// siblings, a "<" in text opens a tag). Tag and attribute names match without
// regard to case; attribute values may be unquoted or in single or double quotes.
//
// Text runs and attribute values have the entities "&quot;", "&lt;", "&gt;",
// "&apos;" and "&amp;" decoded, except text inside a style or script element.
// The placeholders "[ZOVAN-SCRIPT-LT]", "[ZOVAN-SCRIPT-GT]", "[ZOVAN-SCRIPT-CR]"
// and "[ZOVAN-SCRIPT-LF]" become "<", ">", CR and LF in every text run.
//
// Attributes without a name (a "/" or a blank where a name belongs, an "=" before
// any name) are left out; they carry nothing a rendering could use.
//
// Work grows linearly with the text, whatever its nesting; no size limit is set.
// Parses may run on any number of threads at once: they share nothing.
#pragma once

#include <string>
#include <vector>

#include "toolkit/SharedPtr.h"
#include "toolkit/TagNode.h"

class CTagParserImpl {
 public:
  virtual ~CTagParserImpl();

  // The text cut into tokens: the markers "<", ">", "</", "/>" and "=", tag names,
  // attribute names and values, and text runs.
  std::vector<std::wstring> Tokenize(const std::wstring& text);
  // The top-level nodes of the text (a list without owner).
  CTagNodeCollection BuildTree(const std::wstring& text);
  // A new element of the class the name selects (compared after lower-casing),
  // keeping the name as written.
  CSharedPtr<CTagElement> CreateElement(const std::wstring& name);
  // The index of the last top-level element of that name (any case) that is still
  // open (no children, not closed, not self-closing); -1 when there is none.
  int FindOpenElement(CTagNodeCollection& list, const std::wstring& name);
  // Moves every entry from `start` on into `element`'s children and marks the
  // element closed.
  void CloseElement(CTagNodeCollection& list, int start, CTagElement* element);
  // The text with the four script placeholders restored.
  std::wstring RestoreScriptText(const std::wstring& text);
};

// The result of one parse.
class CTagDocument {
 public:
  virtual ~CTagDocument();
  // Sets `nodes` to the tree of `text`.
  void Parse(const std::wstring& text);

  CTagNodeCollection nodes;  // top-level nodes, no owner
};

// A new document holding the tree of `text`.
CSharedPtr<CTagDocument> CreateTagDocument(const std::wstring& text);
