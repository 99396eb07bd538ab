// Helpers of the public-account plug-in over the toolkit's text, time, file and path
// families: the account-id normaliser and the check that lets an id name a folder, the
// per-account cache folder, a string splitter, UTF-8 XML unescaping, the cache files'
// compressed text form and the date-time text.
//
// Free functions without state of their own; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "toolkit/MicroTime.h"

namespace agorix {

// The account id of an account address: lower-cased (A-Z only), every "pub:", then every
// "sip:", then every occurrence of `numberPrefix` (the platform's account-number prefix,
// a server setting; nothing is removed for an empty one) removed; of what remains, the
// text before the first "@".
std::string NormalizePubId(const std::string& address, const std::string& numberPrefix);

// Whether an account id may name a folder or file of the cache: 1 to 64 characters, each
// a lower-case letter, a digit, "-", "_" or ".", and not "." or "..". Accounts whose id
// fails are still shown and messaged; nothing is cached or deleted for them.
bool IsCacheableAccountId(const std::string& id);

// The cache folder of an account for the signed-in user: the user's account data folder
// (GetAccountDataPath) + "Agorix/" + id + "/". Empty when the id fails
// IsCacheableAccountId or there is no data folder.
std::wstring GetAgorixAccountFolder(const std::string& owner, const std::string& id);

// Splits text at every occurrence of separator into out (emptied first); empty pieces
// are not stored. False for an empty separator, and after 500000 pieces (those found so
// far stay in out); true otherwise.
bool SplitString(const std::wstring& text,
                 const std::wstring& separator,
                 std::vector<std::wstring>& out);

// XmlUnescape of UTF-8 text, answered in UTF-8; empty for null.
std::string XmlUnescapeUtf8(const char* text);

// The plug-in's cache files ("RCS_AgorixList", "PubMenu", "Info"): the toolkit's packed
// text file (toolkit/PackedText.h), EF BB BF 01 and the Base64 of the deflate frame.
// Save answers whether folder + name now holds the text (the folder is created; the old
// file is replaced only by a complete new one). Load answers the text of a packed or a
// plain file; empty for a missing file or one that does not unpack.
bool SaveCompressedTextFile(const std::wstring& folder,
                            const std::wstring& name,
                            const std::wstring& text);
std::wstring LoadCompressedTextFile(const std::wstring& path);

// "%04d-%02d-%02d %02d:%02d:%02d" of the fields' year, month, day, hour, minute,
// second (ExplodedTime::Format(4)).
std::string FormatExplodedTime(const ExplodedTime& time);

}  // namespace agorix
