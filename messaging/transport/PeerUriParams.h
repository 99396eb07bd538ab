// A peer URI split into its parameters, to decide whether two peer URIs name the
// same party (the server writes one party in several forms: a bare telephone URI,
// or a parameter list holding a user id and the telephone number).
//
// A plain value of the messaging client; one thread at a time.
#pragma once

#include <map>
#include <string>

#include "basekit/KelString.h"

class PeerUriParams {
 public:
  // Keeps the text and parses it; a null text leaves both empty.
  explicit PeerUriParams(const char* uri);

  // Splits the text at ";" (runs of separators give no empty tokens). A token
  // holding ":" gives the pair (before the first ":", the rest); one holding "="
  // gives (before the first "=", the rest); a token may give both; a later pair
  // replaces an earlier one of the same key. False when the text is empty.
  bool Parse();

  // Walks other's pairs in key order; a key present in both with the same non-empty
  // value decides true, and so does "tel" when other's value has at least 11
  // characters and this value contains its last 11. Not symmetric; false when no
  // pair decides.
  bool Matches(const PeerUriParams& other) const;

  // Copies the value of key into *out; false when the key is absent.
  bool GetParam(const char* key, std::string* out) const;
  // The value of "tel", cut to its last 11 characters when it is longer than 10.
  kel::KelString GetTelSuffix() const;
  // The value of "uid", else of "id", else empty.
  kel::KelString GetUid() const;

  const std::string& uri() const { return uri_; }
  const std::map<std::string, std::string>& params() const { return params_; }

 private:
  std::string uri_;
  std::map<std::string, std::string> params_;
};
