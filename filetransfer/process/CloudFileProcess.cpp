// The per-kind file processes.
#include "filetransfer/process/CloudFileProcess.h"

void ReceiveInfo(const KelOfflineFileReceiveParam&) {}
