// The host program's arguments and the data folder its session runs on.
//
// By default a session runs on a fresh temporary data folder (made under $TMPDIR, else
// /tmp, mode 0700) that is removed when the session ends, so that nothing an earlier
// run left behind (cache files, registry values, the Documents folder inside it)
// changes what the session does and prints. A folder is kept only when the user names
// it: "--keep-data <dir>", or the settings file's "dataRoot".
//
// Main thread only.
#pragma once

#include <string>

namespace hostmain {

struct ProgramArguments {
  std::string settingsFile;    // empty: the embedded settings
  std::string keptDataFolder;  // "--keep-data <dir>"; empty when not given
};

// Reads `hostmain [--keep-data <dir>] [settings.json]`. False with *error for an option
// it does not know, an option without its value, or more than one settings file.
bool ReadProgramArguments(int argc, char** argv, ProgramArguments* out, std::string* error);

// The data folder of one session; a temporary one goes with this object.
class SessionDataFolder {
 public:
  SessionDataFolder() = default;
  // Removes the folder when it is a temporary one.
  ~SessionDataFolder();
  SessionDataFolder(const SessionDataFolder&) = delete;
  SessionDataFolder& operator=(const SessionDataFolder&) = delete;

  // Chooses the folder: the kept one of the arguments, else the settings file's
  // "dataRoot", else a fresh temporary folder. False with *error when a temporary folder
  // cannot be made.
  bool Prepare(const ProgramArguments& arguments, std::string* error);
  // What the host is to be given as its data folder (HostOptions::dataRoot).
  const std::string& path() const { return path_; }
  bool temporary() const { return temporary_; }
  // Removes a temporary folder now (after the host stopped); true when it is gone or
  // the folder is a kept one.
  bool Remove();

 private:
  std::string path_;
  bool temporary_ = false;
};

}  // namespace hostmain
