// The detection at load (see load_detection.h).
#include "installer/engine/load_detection.h"

#include "installer/engine/detection.h"
#include "installer/engine/hicad_environment.h"

namespace orv::installer {

void detectAtLoad() {
    InitHiCADEnvironment();
    runDetectionPass();
}

} // namespace orv::installer
