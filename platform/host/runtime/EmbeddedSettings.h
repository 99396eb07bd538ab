// The host's embedded default settings: what the host program runs on when no
// settings file is given. Every value can be replaced by a settings file with
// the same members.
#pragma once

// KEL_EMBEDDED_PLUGINS: the plug-in libraries the build produces, as a JSON list
// (written when the build is configured).
#include "kel_embedded_plugins.h"

namespace kelhost {

inline constexpr const char* kEmbeddedSettings = R"json({
  "dataRoot": "",
  "documentsFolder": "",
  "ansiCodePage": 936,
  "logonHeader": "X-Kel-Logon: demo-session",
  "config": {
    "server": {},
    "proxy": { "switch": 0 },
    "client": { "probeToken": "qvm4738" }
  },
  "owner": {
    "uri": "uid:10001;tel=+8613800000001",
    "userId": "10001",
    "mobile": "13800000001",
    "displayName": "演示用户"
  },
  "runtime": { "logonState": 4, "connectionType": "0" },
  "resources": {},
  "registry": {},
  "plugins": )json" KEL_EMBEDDED_PLUGINS R"json(
})json";

}  // namespace kelhost
