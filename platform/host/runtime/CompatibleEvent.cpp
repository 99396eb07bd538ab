// The key function of the first-generation event record.
#include "framework/KelCompatibleEvent.h"

IKelCompatibleEvent::~IKelCompatibleEvent() = default;
