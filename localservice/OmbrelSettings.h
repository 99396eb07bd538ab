// The local service's settings: a JSON object, read at start.
//
//   "port"            the loopback port to serve (0 to 65535; 0: one the system chooses)
//   "checkConstant"   the check constant shared with the clients and pages (16 characters)
//   "allowedOrigins"  origins of the pages that may use the service (shipped empty)
//   "clientPath"      the client executable whose processes count as clients; "" or absent:
//                     "ombrel.exe" beside the service, as its link resolves
//
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace ombrel {

struct OmbrelSettings {
  int port = 0;
  std::string checkConstant;
  std::vector<std::string> allowedOrigins;
  std::string clientPath;
};

// The built-in settings the program runs on when it is given no settings file.
extern const char kDefaultSettings[];

// Reads settings from JSON text. Members left out keep their values in *settings; false
// with a message naming the member at fault (never its value) for text that is no JSON
// object, an unknown member or a wrong value.
bool ReadOmbrelSettings(const std::string& json, OmbrelSettings* settings, std::string* error);

}  // namespace ombrel
