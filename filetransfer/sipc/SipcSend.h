// The two request factories and the two ways of sending a SIP-C request: waiting for
// the answer through the host's SIP-C service (service 100), or not waiting through
// the host's SIP-C client (component 1).
//
// Threads: any thread. SipcSendAndWait blocks the calling thread until the host's
// service answered. The fill function runs on the calling thread, during the call.
#pragma once

#include <functional>
#include <memory>

#include "basekit/KelString.h"
#include "filetransfer/sipc/SipcMessage.h"

// A request with method "S" to the service's domain, with the From (the service's own
// address), Call-ID (the service's next call number) and CSeq headers.
std::shared_ptr<CSipcRequest> BuildServiceRequest(IKelSipcService* service);

// A request with `method` to the client's SIP-C domain, with the From (the owner's SIP-C
// address), Call-ID (`callId`) and CSeq headers; null when the host's configuration,
// the owner's record or the client configuration is missing.
std::unique_ptr<CSipcRequest> BuildClientRequest(const char* method, int callId);

// The waiting path: builds the service request, lets `fill` add headers and body, sends
// it and answers the answer's body as wide text when the service answered 0 with status
// 200; an empty text otherwise (also when service 100 is missing or the request would
// not go on the wire as it is).
kel::KelString SipcSendAndWait(const std::function<void(CSipcRequest&)>& fill);

// The not-waiting path: builds the client request with `method`, lets `fill` add
// headers and body and sends it; answers what the client answered, or 1 when nothing
// was sent (no component registry, component 1, SIP-C handle or request, or a request
// that would not go on the wire as it is).
int SipcSendInstant(const char* method, const std::function<void(CSipcRequest&)>& fill);
