/*
 * Splits a peer URI into key and value pairs once, in the constructor, and answers the questions
 * about it from that map. Matches compares two such maps, while GetTelSuffix and GetUid read
 * single values through GetParam. Telephone values are measured in UTF-8 characters rather than
 * bytes, so a cut does not fall inside a multi-byte character.
 */
#include "PeerUriParams.h"

namespace {

constexpr size_t kTelDigits = 11;

// The byte offset where the last `count` characters (code points) of UTF-8 `text`
// begin; 0 when it holds no more than that.
size_t LastCharactersStart(const std::string& text, size_t count) {
  size_t seen = 0;
  for (size_t i = text.size(); i > 0; --i) {
    auto c = static_cast<unsigned char>(text[i - 1]);
    // Bytes of the form 10xxxxxx continue a character, so walking backwards only lead bytes count.
    // For "ab中" (5 bytes) and count 2, the lead bytes at 2 and then 1 are counted, giving 1.
    if ((c & 0xC0) != 0x80 && ++seen == count)
      return i - 1;
  }
  return 0;
}

size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (char ch : text) {
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
      ++count;
  }
  return count;
}

}  // namespace

PeerUriParams::PeerUriParams(const char* uri) {
  if (!uri)
    return;
  uri_ = uri;
  Parse();
}

bool PeerUriParams::Parse() {
  params_.clear();
  if (uri_.empty())
    return false;
  size_t start = 0;
  while (start < uri_.size()) {
    size_t end = uri_.find(';', start);
    if (end == std::string::npos)
      end = uri_.size();
    if (end > start) {
      std::string token = uri_.substr(start, end - start);
      // Both separators are tried on the whole token: "a:b=c" stores "a" with "b=c" and also "a:b"
      // with "c".
      for (char separator : {':', '='}) {
        size_t at = token.find(separator);
        if (at != std::string::npos)
          params_[token.substr(0, at)] = token.substr(at + 1);
      }
    }
    start = end + 1;
  }
  return true;
}

bool PeerUriParams::Matches(const PeerUriParams& other) const {
  for (const auto& [key, value] : other.params_) {
    auto mine = params_.find(key);
    if (mine == params_.end())
      continue;
    // An empty value names no party, so two empty values do not make a match.
    if (!value.empty() && mine->second == value)
      return true;
    if (key == "tel" && CharacterCount(value) >= kTelDigits) {
      std::string suffix = value.substr(LastCharactersStart(value, kTelDigits));
      if (mine->second.find(suffix) != std::string::npos)
        return true;
    }
  }
  return false;
}

bool PeerUriParams::GetParam(const char* key, std::string* out) const {
  if (!key)
    return false;
  auto it = params_.find(key);
  if (it == params_.end())
    return false;
  if (out)
    *out = it->second;
  return true;
}

kel::KelString PeerUriParams::GetTelSuffix() const {
  std::string tel;
  if (!GetParam("tel", &tel))
    return kel::KelString();
  if (CharacterCount(tel) > 10)
    tel = tel.substr(LastCharactersStart(tel, kTelDigits));
  return kel::KelString::FromUTF8(tel.c_str());
}

kel::KelString PeerUriParams::GetUid() const {
  std::string uid;
  // GetParam reports presence, not content, so a "uid" that is present but empty still wins over
  // "id".
  if (GetParam("uid", &uid) || GetParam("id", &uid))
    return kel::KelString::FromUTF8(uid.c_str());
  return kel::KelString();
}
