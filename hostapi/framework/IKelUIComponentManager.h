// The host's UI component manager: its main window, the input hook that sees the UI
// thread's messages before they are dispatched, its view components (routers) and
// its portrait and image caches.
//
// Threads: every operation runs on the UI thread (queue 1). Ownership: the host owns
// every object answered here (components, caches, bitmaps); callers borrow them for
// as long as the host runs and never delete them. What a caller passes in (keys,
// commands and the texts they point to) is copied by the host before the call returns.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "win32/WinTypes.h"

namespace Gdiplus {
class Bitmap;  // win32/GdiPlus.h
}

// The key of a view component: a kind word, two words the caller may leave zero, and a
// zero-filled 128-byte name (at most 127 bytes of text).
struct KelComponentKey {
  int kind = 0;
  intptr_t word1 = 0;
  intptr_t word2 = 0;
  char name[128] = {};
};

// One command to a host view router: the command number and four arguments; the first
// argument usually points at the command's payload, which the router copies.
struct RouterCommand {
  int32_t command = 0;
  intptr_t args[4] = {};
};

// A host view component seen as a router. Execute answers what the command fixes (a
// window handle for the card router's first command, else 0).
class KEL_IFACE IBizUiRouter {
 public:
  virtual ~IBizUiRouter();
  virtual intptr_t Execute(const RouterCommand* command) = 0;
};

// A filter the input hook asks about every message of the UI thread before it is
// dispatched; non-zero means the filter consumed the message (it is not dispatched).
class KEL_IFACE CPreTranslateMessageImpl {
 public:
  virtual ~CPreTranslateMessageImpl();
  virtual int PreTranslateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class KEL_IFACE IKelInputHook {
 public:
  virtual ~IKelInputHook();
  // Adds the filter once (kind 0: the UI thread's messages); the filter stays the
  // caller's and must be removed before it goes away.
  virtual bool AddListener(int kind, CPreTranslateMessageImpl* filter) = 0;
  virtual bool RemoveListener(int kind, CPreTranslateMessageImpl* filter) = 0;
};

// One cached portrait; the bitmap is null while the portrait is not known.
class KEL_IFACE IKelPortraitEntry {
 public:
  virtual ~IKelPortraitEntry();
  virtual Gdiplus::Bitmap* GetBitmap() = 0;
};

class KEL_IFACE IKelPortraitCache {
 public:
  virtual ~IKelPortraitCache();
  // The entry of a contact's portrait by id (or mobile number) and checksum texts (either
  // may be null); the default portrait when nothing is cached for it. Never null.
  virtual IKelPortraitEntry* Lookup(const char* id,
                                    const char* crc,
                                    int type,
                                    int reserved1,
                                    int reserved2) = 0;
};

class KEL_IFACE IKelPortraitManager {
 public:
  virtual ~IKelPortraitManager();
  virtual IKelPortraitCache* GetCache() = 0;
  // A picture file (UTF-8 path) loaded as a portrait bitmap the manager keeps (borrowed
  // until the host stops); null when the file is missing or no picture. The default
  // loads nothing.
  virtual Gdiplus::Bitmap* LoadPortraitFile(const char* path);
};

class KEL_IFACE IKelImageLoader {
 public:
  virtual ~IKelImageLoader();
  // An image by its key (UTF-8), or null when the host has none.
  virtual Gdiplus::Bitmap* Lookup(const char* key,
                                  int reserved1,
                                  int reserved2,
                                  int reserved3,
                                  int reserved4) = 0;
};

class IKelUIComponentManager;

// One UI message to a host view (AllocMessage, SendMessage): the manager, the view's
// handle, the message number, the sender's component type and a payload of
// payloadLength bytes that the message owns (zero-filled when allocated).
struct KelUIMessage {
  IKelUIComponentManager* manager = nullptr;
  intptr_t viewHandle = 0;
  int32_t messageId = 0;
  int32_t componentType = 0;
  int32_t payloadLength = 0;
  unsigned char* payload = nullptr;
};

class KEL_IFACE IKelUIComponentManager {
 public:
  virtual ~IKelUIComponentManager();
  // The host's main window; null before the host built it.
  virtual HWND GetMainWindow() = 0;
  virtual IKelInputHook* GetInputHook() = 0;
  // The view component of a type and key (null key: the type's only component). Answers
  // 0 and sets *component when found; non-zero (and *component null) otherwise.
  virtual int FindComponent(int type, const KelComponentKey* key, IBizUiRouter** component) = 0;
  // Makes the component of a type and key (or finds the one that exists). 0 on success.
  virtual int CreateComponent(int type, const KelComponentKey* key, IBizUiRouter** component) = 0;
  // Releases a component made by CreateComponent. 0 on success.
  virtual int ReleaseComponent(int type, const KelComponentKey* key, IBizUiRouter* component) = 0;
  virtual IKelPortraitManager* GetPortraitManager() = 0;
  virtual IKelImageLoader* GetImageLoader() = 0;

  // UI messages to host views. Unlike the operations above these three are safe from
  // any thread (a plug-in sends from the HTTP service's thread); delivery happens on
  // the UI thread. The defaults find no view and refuse every message.
  //
  // The handle of the view of a type and key (null key: the type's view without key).
  // Answers 0 and sets *handle when found; non-zero (and *handle 0) otherwise.
  virtual int FindComponentHandle(int type, const KelComponentKey* key, intptr_t* handle);
  // A new message with a zero-filled payload of payloadLength bytes (none for 0); null for
  // a negative length. The caller fills it and hands it to SendMessage, or frees it with
  // FreeMessage.
  virtual KelUIMessage* AllocMessage(int payloadLength, int flags);
  // Takes the message (always: also when it answers non-zero) and delivers it to its
  // view on the UI thread. What the payload points to passes to the view as the message
  // number says (the sending plug-in's public header) once this answers 0: the view of
  // the handle exists and the message was queued. Non-zero otherwise: the host freed the
  // message, and objects its payload points to stay the sender's.
  virtual int SendMessage(KelUIMessage* message, int flags);
  // Frees a message that was not sent (its payload only).
  virtual void FreeMessage(KelUIMessage* message);
};
