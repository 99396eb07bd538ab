// Data object 108: the host's emoticon manager, which turns the emoticon codes a user
// types (for example "[微笑]") into the display markup of their pictures.
//
// Threads: any thread. Ownership: the host owns the manager.
#pragma once

#include "basekit/KelString.h"
#include "framework/IKelFramework.h"

constexpr int kKelEmoticonDataId = 108;

class KEL_IFACE IKelEmoticonDataMgr : public IKelData {
 public:
  ~IKelEmoticonDataMgr() override;
  // Replaces the emoticon codes of the text with their markup, in place, scanning once
  // from the start (a replacement is not scanned again). True when something was
  // replaced; false (the text unchanged) otherwise.
  virtual bool ReplaceEmoticons(kel::KelString& text) = 0;
  // The text with the host's further emoticon forms replaced the same way, or null
  // when there was none to replace (or for a null text). The answer belongs to the
  // manager and stays valid until the calling thread's next ReplaceEmoticonsEx call.
  virtual const wchar_t* ReplaceEmoticonsEx(const wchar_t* text) = 0;
};
