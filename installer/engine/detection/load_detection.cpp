// The detection at load (see load_detection.h).
#include "installer/engine/detection/load_detection.h"

#include "installer/engine/detection/detection.h"
#include "installer/engine/detection/hicad_environment.h"

namespace orv::installer {

void detectAtLoad() {
    InitHiCADEnvironment();
    runDetectionPass();
}

} // namespace orv::installer
