/*
 * Stores typed values under wide-text keys for one toast. The setters build a Value and pass it to
 * Put, which replaces whatever the key held, so a key has one type at a time and a getter of
 * another type reports it as missing. CopyValue hands out type and content together under one
 * lock; the toast and Equals use it where a bare pointer could be overtaken by another thread's
 * write.
 */
#include "CStairWindowProp.h"

#include <utility>

namespace scalora {

void CStairWindowProp::AddRef() {
  // Relaxed is enough: the caller already holds a reference, so the count cannot reach zero
  // meanwhile.
  refs_.fetch_add(1, std::memory_order_relaxed);
}

void CStairWindowProp::Release() {
  // Release ordering publishes this thread's writes and acquire ordering lets the deleting thread
  // see those of all earlier holders before the destructor runs.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

void CStairWindowProp::Put(const wchar_t* key, Value value) {
  std::lock_guard<std::mutex> guard(lock_);
  // Replaces the entire Value, so texts handed out earlier for this key become invalid, even when
  // the type changes to integer.
  values_[key] = std::move(value);
}

void CStairWindowProp::SetInt(const wchar_t* key, int32_t value) {
  if (!key)
    return;
  Value v;
  v.type = Scalora::kPropInt;
  v.integer = value;
  Put(key, std::move(v));
}

void CStairWindowProp::SetString(const wchar_t* key, const wchar_t* value) {
  // A null text does not clear the key; its previous value stays.
  if (!key || !value)
    return;
  Value v;
  v.type = Scalora::kPropString;
  v.wide = value;
  Put(key, std::move(v));
}

void CStairWindowProp::SetStringA(const wchar_t* key, const char* value) {
  if (!key || !value)
    return;
  Value v;
  v.type = Scalora::kPropStringA;
  v.narrow = value;
  Put(key, std::move(v));
}

int32_t CStairWindowProp::GetType(const wchar_t* key) {
  if (!key)
    return Scalora::kPropNone;
  std::lock_guard<std::mutex> guard(lock_);
  auto found = values_.find(key);
  return found == values_.end() ? Scalora::kPropNone : found->second.type;
}

const char* CStairWindowProp::GetStringA(const wchar_t* key) {
  if (!key)
    return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  auto found = values_.find(key);
  if (found == values_.end() || found->second.type != Scalora::kPropStringA)
    return nullptr;
  // The pointer outlives the lock because map nodes do not move when other keys are added; only a
  // new value for this key invalidates it.
  return found->second.narrow.c_str();
}

const wchar_t* CStairWindowProp::GetString(const wchar_t* key) {
  if (!key)
    return nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  auto found = values_.find(key);
  if (found == values_.end() || found->second.type != Scalora::kPropString)
    return nullptr;
  return found->second.wide.c_str();
}

bool CStairWindowProp::GetInt(const wchar_t* key, int32_t* value) {
  if (!key)
    return false;
  std::lock_guard<std::mutex> guard(lock_);
  auto found = values_.find(key);
  // A missing key or another type leaves the caller's variable untouched. With a null value
  // pointer the call is just a type check.
  if (found == values_.end() || found->second.type != Scalora::kPropInt)
    return false;
  if (value)
    *value = found->second.integer;
  return true;
}

void CStairWindowProp::SetPortrait(const char* id, const char* crc, int32_t type) {
  // If either text is null, none of the three portrait keys changes.
  if (!id || !crc)
    return;
  SetStringA(L"portrait.id", id);
  SetStringA(L"portrait.crc", crc);
  SetInt(L"portrait.type", type);
}

CStairWindowProp::Value CStairWindowProp::CopyValue(const wchar_t* key) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = key ? values_.find(key) : values_.end();
  return found == values_.end() ? Value() : found->second;
}

bool CStairWindowProp::Equals(Scalora::IWindowProp* other, const wchar_t* key) {
  if (!other || !key)
    return false;
  // The other bag's value is copied under its own lock first; this bag's lock is taken
  // only afterwards, so no thread ever holds both.
  Value theirs;
  // A bag of this class is read in one locked step. Another implementation is read through its
  // getters, with a null text taken as empty.
  if (auto* bag = dynamic_cast<CStairWindowProp*>(other)) {
    theirs = bag->CopyValue(key);
  } else {
    theirs.type = other->GetType(key);
    if (theirs.type == Scalora::kPropInt) {
      other->GetInt(key, &theirs.integer);
    } else if (theirs.type == Scalora::kPropStringA) {
      const char* text = other->GetStringA(key);
      theirs.narrow = text ? text : "";
    } else if (theirs.type == Scalora::kPropString) {
      const wchar_t* text = other->GetString(key);
      theirs.wide = text ? text : L"";
    }
  }
  // A key missing from the other bag counts as unequal, even when this bag lacks it too.
  if (theirs.type == Scalora::kPropNone)
    return false;
  // Comparing a bag with itself works because CopyValue has already released this lock, which is
  // not recursive.
  std::lock_guard<std::mutex> guard(lock_);
  auto found = values_.find(key);
  if (found == values_.end() || found->second.type != theirs.type)
    return false;
  switch (theirs.type) {
    case Scalora::kPropInt:
      return found->second.integer == theirs.integer;
    case Scalora::kPropStringA:
      return found->second.narrow == theirs.narrow;
    case Scalora::kPropString:
      return found->second.wide == theirs.wide;
    default:
      return false;
  }
}

}  // namespace scalora
