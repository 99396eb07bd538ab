// Xmlscan: the host's XML reader. It reads a whole UTF-8 document into a tree of
// element records that the caller walks by name or by index.
//
// Reading rules:
// - Not namespace-aware: "gml:pos" is an element named "gml:pos".
// - Entities and character references are decoded once ("&amp;lt;" reads as "&lt;");
//   an "&" that starts no known entity is kept as it is. No DTD is read.
// - A name is matched exactly first; when no exact match exists, it is matched
//   without regard to ASCII letter case ("Object" finds "OBJECT"). An element with
//   many children keeps where the last lookups of a name ended and indexes its
//   children by name when a lookup jumps, so walking them with JabberXmlGetNthChild
//   costs the same for each n.
// - Of two attributes with the same name, the first wins.
// - A document that is cut short or malformed keeps the tree parsed before the
//   fault: "<a><b>x</b><c>" gives "a" with the children "b" and "c".
//
// Usage: zero-fill a JabberXmlState, JabberXmlInitState, JabberXmlParse, walk the tree,
// JabberXmlDestroyState (XmlStateGuard does the last step on every path out of a scope).
// Every record and string belongs to the state and lives until it is destroyed or
// parses another text. A state is used by one thread at a time; states share nothing.
#pragma once

#include "kel_export.h"

// One attribute of an element.
struct JabberXmlAttr {
  const char* name;
  const char* value;  // entities decoded; "" for an empty value
};

// One element of the parsed document.
struct JabberXmlNode {
  const char* name;
  // The element's character data (its text and CDATA sections, in document order),
  // entities decoded; null when the element has none.
  const char* text;
  int numChild;           // element children only
  JabberXmlNode** child;  // numChild pointers, in document order
  int numAttr;
  JabberXmlAttr* attr;    // numAttr attributes, in document order
  JabberXmlNode* parent;  // null for the document's top element
};

// The reader's state. Callers zero-fill it; the reader keeps its document behind `impl`.
struct JabberXmlState {
  void* impl;
  void* reserved[8];
};
static_assert(sizeof(JabberXmlState) == 72, "the callers' zero-filled state is 72 bytes");

// Prepares a zero-filled state. Answers false for a null state.
KEL_HOST_API bool JabberXmlInitState(JabberXmlState* state);
// Parses `length` bytes of UTF-8 (a negative length: up to the terminating zero),
// replacing what the state held. Answers true when the whole text was a well-formed
// document; false when it was not (the tree parsed so far is kept), when no element
// was found, or for a null state or text.
KEL_HOST_API bool JabberXmlParse(JabberXmlState* state, const char* text, int length);
// On a state: the document's top element when its name matches, else null.
KEL_HOST_API JabberXmlNode* JabberXmlGetChild(JabberXmlState* state, const char* name);
// On an element: its first child element of that name, or null.
KEL_HOST_API JabberXmlNode* JabberXmlGetChild(JabberXmlNode* node, const char* name);
// The n-th (1-based) child element of that name, or null.
KEL_HOST_API JabberXmlNode* JabberXmlGetNthChild(JabberXmlNode* node, const char* name, int n);
// The child element at index n (0-based, whatever its name), or null.
KEL_HOST_API JabberXmlNode* JabberXmlGetNthChildWithoutTag(JabberXmlNode* node, int n);
// The value of the attribute of that name, or null when the element has none.
KEL_HOST_API const char* JabberXmlGetAttrValue(JabberXmlNode* node, const char* name);
// Frees everything the state holds and zero-fills it; a zero-filled state is accepted.
KEL_HOST_API void JabberXmlDestroyState(JabberXmlState* state);
