#pragma once
// The detection that runs while the library loads: the HiCAD environment and one pass
// over every application. It must not keep the library from loading: the loader
// catches whatever it raises.
namespace orv::installer {

void detectAtLoad();

} // namespace orv::installer
