// The detection at load (see load_detection.h). No application is detected yet: the
// modules stay empty.
#include "installer/engine/load_detection.h"

namespace orv::installer {

void detectAtLoad() {}

} // namespace orv::installer
