// The toast plug-in's interfaces ("Scalora"). Other plug-ins do not link the plug-in; they
// find its biz publisher by name, make a property bag, fill it and ask for a toast:
//
//   auto* scalora = dynamic_cast<IScaloraBiz*>(
//       kel::globalFrameworkV2()->GetBizPublisher("Scalora"));
//   Scalora::IWindowProp* props = nullptr;
//   scalora->CreateWindowProp(&props);
//   props->SetString(L"title", L"...");
//   Scalora::WindowData data{L"Scalora_Addrbook", 0, 0, 0, 1, 2, "key", nullptr, 0};
//   scalora->ShowWindow(&data, props, &myCallback);
//   props->Release();
//
// A toast is a small borderless topmost window at the bottom-right corner of the work area
// that fades in, stays for its display time (or until the user acts) and fades out. Clicks
// on its buttons and links reach the caller's callback on the host's worker queue (queue 2).
//
// Threads: CreateWindowProp, ShowWindow and every property-bag and data operation may be
// called from any thread; IScaloraUI's operations run on the UI thread (queue 1).
// Ownership: the record and its texts are copied during ShowWindow; the toast takes its
// own references on the bag and on the copied data. The callback is borrowed: it must
// live until every toast it was given is closed and its last click answered (in practice
// a plug-in singleton). Declaration order is slot order.
#pragma once

#include <cstdint>

#include "basekit/KelString.h"
#include "framework/KelFrameworkV2.h"
#include "kel_export.h"

namespace Scalora {

// The caller's description of a toast, read once during ShowWindow.
struct WindowData {
  const wchar_t* name = nullptr;   // layout of the toast; null or empty refuses it
  int32_t order = 0;               // place in the toast list (ascending)
  uint32_t flags = 0;              // kWindowSticky: no timed hiding
  int32_t duration = 0;            // display time in ms; 0 means 10000
  int32_t key1 = 0;                // first match value (IScaloraUI::CloseWindow)
  int32_t key2 = 0;                // second match value
  const char* keyText1 = nullptr;  // first match text; null stores empty
  const char* keyText2 = nullptr;  // second match text; null stores empty
  uint32_t reserved = 0;           // copied, never read
};
constexpr uint32_t kWindowSticky = 1;
// The display time of a toast whose record gives 0.
constexpr int32_t kDefaultDuration = 10000;

// What IScaloraUI::CloseWindow matches a toast by.
struct WindowMatch {
  int32_t key1 = 0;
  int32_t key2 = 0;
  const char* keyText1 = nullptr;  // null matches an empty stored text only
  const char* keyText2 = nullptr;
};

// The toast's reference-counted copy of a WindowData record. Texts answered stay valid
// while the caller holds a reference.
class KEL_IFACE IWindowData {
 public:
  virtual void AddRef() = 0;
  // Deletes the object when the last reference goes.
  virtual void Release() = 0;
  virtual const wchar_t* GetName() = 0;
  virtual int32_t GetOrder() = 0;
  virtual uint32_t GetFlags() = 0;
  // 0 for a sticky toast; otherwise the display time, 10000 when the record gave 0.
  virtual int32_t GetDuration() = 0;
  virtual int32_t GetKey1() = 0;
  virtual int32_t GetKey2() = 0;
  // Never null (empty when the record gave null).
  virtual const char* GetKeyText1() = 0;
  virtual const char* GetKeyText2() = 0;
  // Answers 0.
  virtual int32_t GetReserved() = 0;

 protected:
  virtual ~IWindowData();
};

// Value types of a property-bag key.
enum PropType : int32_t {
  kPropNone = 0,
  kPropInt = 1,
  kPropStringA = 2,
  kPropString = 3,
};

// A reference-counted property bag: wide-text keys to one value each (setting a key
// replaces its whole value). Every operation holds the bag's lock. Setters ignore a null
// key or text; getters answer null, 0 or false for a null or missing key. A text answered
// by a getter stays valid until that key is set again or the bag is released.
// Keys a toast reads: "title", "content", "description" (wide texts), "portrait.id",
// "portrait.crc" (narrow texts), "portrait.type" (integer).
class KEL_IFACE IWindowProp {
 public:
  virtual void AddRef() = 0;
  // Deletes the bag when the last reference goes.
  virtual void Release() = 0;
  virtual void SetInt(const wchar_t* key, int32_t value) = 0;
  virtual void SetString(const wchar_t* key, const wchar_t* value) = 0;
  virtual void SetStringA(const wchar_t* key, const char* value) = 0;
  // A PropType; kPropNone for a missing key.
  virtual int32_t GetType(const wchar_t* key) = 0;
  virtual const char* GetStringA(const wchar_t* key) = 0;
  virtual const wchar_t* GetString(const wchar_t* key) = 0;
  // True and the value when the key holds an integer.
  virtual bool GetInt(const wchar_t* key, int32_t* value) = 0;
  // Sets "portrait.id", "portrait.crc" and "portrait.type"; nothing unless both texts
  // are given.
  virtual void SetPortrait(const char* id, const char* crc, int32_t type) = 0;
  // True when both bags hold the key with the same type and an equal value.
  virtual bool Equals(IWindowProp* other, const wchar_t* key) = 0;

 protected:
  virtual ~IWindowProp();
};

// The callback's answer to a click.
enum BizCallbackResult : int32_t {
  kKeepWindow = 0,     // leave the toast open (it is enabled again)
  kCloseWindow = 1,    // close the toast
  kRestartWindow = 2,  // leave it open and restart its display time
};

// Implemented by the plug-in asking for toasts. Called on queue 2 with the toast's data
// and bag (borrowed for the call; either may be null for the bag) and the id of the
// clicked button (its layout name) or link.
class KEL_IFACE IBizCalllback {
 public:
  virtual ~IBizCalllback();
  // Not called by the toast plug-in.
  virtual void OnReserved() {}
  virtual BizCallbackResult OnButton(IWindowData* data,
                                     IWindowProp* properties,
                                     const kel::KelString& id) = 0;
  virtual BizCallbackResult OnLink(IWindowData* data,
                                   IWindowProp* properties,
                                   const kel::KelString& id) = 0;
};

}  // namespace Scalora

// The biz publisher ("Scalora").
class KEL_IFACE IScaloraBiz : public kel::KelBizPublisherV2 {
 public:
  ~IScaloraBiz() override;
  // A new empty bag with one reference for the caller; a null out-pointer does nothing.
  virtual void CreateWindowProp(Scalora::IWindowProp** out) = 0;
  // Asks for a toast and returns at once; the toast is made on the UI thread. A null
  // record or callback, or an empty layout name, does nothing. `properties` may be null.
  virtual void ShowWindow(const Scalora::WindowData* data,
                          Scalora::IWindowProp* properties,
                          Scalora::IBizCalllback* callback) = 0;
};

// The UI publisher ("Scalora"). UI thread only.
class KEL_IFACE IScaloraUI : public kel::KelUIPublisherV2 {
 public:
  ~IScaloraUI() override;
  // Closes (without the hide animation) the first toast in list order whose data has
  // both keys and both key texts of the match. `unused` is not read.
  virtual void CloseWindow(Scalora::WindowMatch match, int32_t unused) = 0;
  // Stores a flag that nothing reads.
  virtual void SetFlag(bool flag) = 0;
};
