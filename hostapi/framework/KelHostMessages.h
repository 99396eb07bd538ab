// Payloads of numbered host messages (KelMessage, framework/IKelFramework.h) that
// plug-ins post to host modules with IKelMessageCenter::PostMessage on queue 2.
// The payload is allocated by AllocMessage (zero-filled); senders write the fields
// they are asked to and leave the rest as allocated.
#pragma once

#include <cstddef>
#include <cstdint>

// The host's chat and contact-picker module.
constexpr int kHostModuleChat = 114;
// Opens the contact picker: payload ContactPickerRequest.
constexpr int kHostMessageContactPicker = 180;
// Opens a group's chat: payload kGroupChatPayloadSize bytes, the zero-terminated text
// "group:" followed by the group id.
constexpr int kHostMessageOpenGroupChat = 2409;
constexpr size_t kGroupChatPayloadSize = 128;

// Picker kinds.
constexpr int32_t kContactPickerPage = 13;      // a web page's contact picker
constexpr int32_t kContactPickerMultiCall = 8;  // the multi-party call picker

// The contact picker's request (304 bytes, little-endian). The fields not named are
// the host's.
struct ContactPickerRequest {
  int32_t reserved0;      // 0
  int32_t reserved4;      // 4
  uint32_t ownerWindow;   // 8: the owner window handle's low 32 bits
  int32_t kind;           // 12: kContactPickerPage or kContactPickerMultiCall
  char reserved16[128];   // 16
  char reserved144[128];  // 144
  char reserved272[16];   // 272
  uint8_t pageFlag;       // 288: 1 for the page picker
  uint8_t pad289[3];
  int32_t reserved292;  // 292
  uint8_t callFlag;     // 296: 1 for the multi-party call picker
  uint8_t pad297[3];
  uint32_t requestId;  // 300: the page request the answer belongs to
};

static_assert(sizeof(ContactPickerRequest) == 304, "the picker request is 304 bytes");
static_assert(offsetof(ContactPickerRequest, ownerWindow) == 8, "owner window at 8");
static_assert(offsetof(ContactPickerRequest, kind) == 12, "kind at 12");
static_assert(offsetof(ContactPickerRequest, pageFlag) == 288, "page flag at 288");
static_assert(offsetof(ContactPickerRequest, callFlag) == 296, "call flag at 296");
static_assert(offsetof(ContactPickerRequest, requestId) == 300, "request id at 300");
