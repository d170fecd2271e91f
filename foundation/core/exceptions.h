#pragma once
// The exception classes of the foundation: the shared ones of the platform layer and
// those only the foundation and above raise.
#include "platform/core/exceptions.h"

namespace orv {

// A value that doesn't convert (text to number, wrong value type).
ORV_DECLARE_EXCEPTION(EConvertError, Exception);
// A broken precondition of the caller ("Assertion failure (file, line n)").
ORV_DECLARE_EXCEPTION(EAssertionFailed, Exception);

} // namespace orv
