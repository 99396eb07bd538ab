// The test client (tests/OmbrelTestClient.cpp) started under the client's name, and the
// paths the tests compare with what process snapshots report.
#pragma once

#include <limits.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testkit/ChildProcess.h"

namespace ombreltest {

// The path with every link resolved (as process snapshots report executables).
inline std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// Starts the test client copied as `exe` with `args` and answers the port it printed
// (0 for none, -1 when it did not start).
inline int StartClient(kelhost::ChildProcess& process,
                       const std::string& exe,
                       const std::vector<std::string>& args) {
  std::vector<std::string> argv = {exe};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!process.Start(argv))
    return -1;
  const std::string line = process.ReadLine();
  if (line.compare(0, 5, "port ") != 0)
    return -1;
  return atoi(line.c_str() + 5);
}

}  // namespace ombreltest
