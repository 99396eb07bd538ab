// Out-of-line destructors of the HTTP interfaces: their type information and
// vtables live once, in the host runtime.
#include "http/IKelHttpService.h"

IKelHttpResponse::~IKelHttpResponse() = default;
IKelHttpCallback::~IKelHttpCallback() = default;
IKelHttpRequest::~IKelHttpRequest() = default;
