// The host program's step in which one user's messages reach a second user: the
// owner (user 10001) sends a text, a picture and a card through the messaging
// client, and a second user (20002), connected on a push SDK session of its own,
// receives them and reads each through the content parsers.
#pragma once

#include "framework/KelFrameworkV2.h"

// Runs the step on the program's main thread (never on queue 1 or 2: it waits for
// queue 2 and for the push SDK's worker). Starts and stops its own push service on
// loopback, prints what each user did and saw, and answers whether every message
// was accepted (200) and reached the second user as it was sent. `framework` is
// borrowed; null fails the step.
bool MessagingSend(kel::KelFrameworkV2* framework);
