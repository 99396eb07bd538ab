// What tests may read of the push SDK stand-in beyond its public calls.
#pragma once

#include "kel_export.h"
#include "relaykit/Relaykit.h"

namespace kelrelay {

// True while the session's connection waits for the answer to a keep-alive it sent
// (the answer not read yet); false once it was read, or when the session is not
// connected. Any thread.
KEL_HOST_API bool KeepAliveAnswerPending(rly_session* session);

// True once the session's connection has read part of a frame whose rest has not come;
// false when it holds no such part or the session is not connected. Any thread.
KEL_HOST_API bool PartialFramePending(rly_session* session);

}  // namespace kelrelay
