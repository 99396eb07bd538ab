// The host program run as the desktop client: built also as "Ombrel.exe" (with the link
// "ombrel.exe" beside it), under which name the local service Ombrelhub finds and
// starts it. It starts the host runtime on its settings (the embedded ones, or the file
// given as its one argument), serves the client's own local service (ClientLocalService.h)
// with the user's uin, mobile number and access token, prints
// "Ombrel.exe: client service on 127.0.0.1:<port>" and runs until SIGTERM or SIGINT.
//
// Main thread only.
#pragma once

namespace hostmain {

// True when this program runs as "Ombrel.exe" (its resolved executable's name).
bool RunsAsClient();
// Runs the client; answers the exit code.
int RunAsClient(int argc, char** argv);

}  // namespace hostmain
