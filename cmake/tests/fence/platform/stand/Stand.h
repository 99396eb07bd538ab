/*
 * Declares StandValue without a body, so callers must also link it.
 */
#pragma once

int StandValue();
