// The host program's arguments and its session's data folder (DataFolder.h).
#include "DataFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <json/json.h>

namespace hostmain {
namespace {

constexpr char kKeepData[] = "--keep-data";

// The data folder the settings file names ("dataRoot"), or empty. A file that cannot be
// read names none: the host reports it when it starts.
std::string SettingsDataRoot(const std::string& settingsFile) {
  if (settingsFile.empty())
    return std::string();
  std::ifstream in(settingsFile, std::ios::binary);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!in || !Json::parseFromStream(builder, in, &root, &errors) || !root.isObject())
    return std::string();
  const Json::Value& dataRoot = root["dataRoot"];
  return dataRoot.isString() ? dataRoot.asString() : std::string();
}

}  // namespace

bool ReadProgramArguments(int argc, char** argv, ProgramArguments* out, std::string* error) {
  *out = ProgramArguments();
  bool haveSettings = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == kKeepData) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        *error = std::string(kKeepData) + " needs a folder";
        return false;
      }
      out->keptDataFolder = argv[++i];
    } else if (argument.size() > 1 && argument[0] == '-') {
      *error = "unknown option " + argument;
      return false;
    } else if (haveSettings) {
      *error = "more than one settings file: " + out->settingsFile + ", " + argument;
      return false;
    } else {
      out->settingsFile = argument;
      haveSettings = true;
    }
  }
  return true;
}

SessionDataFolder::~SessionDataFolder() {
  Remove();
}

bool SessionDataFolder::Prepare(const ProgramArguments& arguments, std::string* error) {
  Remove();
  path_.clear();
  if (!arguments.keptDataFolder.empty()) {
    path_ = arguments.keptDataFolder;
    return true;
  }
  path_ = SettingsDataRoot(arguments.settingsFile);
  if (!path_.empty())
    return true;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hostmain-data.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    *error = "cannot make a temporary data folder from " + pattern;
    return false;
  }
  path_ = buffer.data();
  temporary_ = true;
  return true;
}

bool SessionDataFolder::Remove() {
  if (!temporary_)
    return true;
  // Links inside are removed as links: nothing outside the folder is touched.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (ec)
    return false;
  temporary_ = false;
  return true;
}

}  // namespace hostmain
