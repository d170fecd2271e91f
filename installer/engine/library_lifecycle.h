#pragma once
// What the library does when it is loaded and unloaded.
namespace orv::installer {

// The load sequence: the "-debugLevel" option is read (a library creates no logger
// from it), the engine log's folders are made, the applications are detected, and
// the lists start empty. Never raises.
void loadLibrary() noexcept;

// Frees the lists and modules and clears the texts; records and texts handed to the
// host stay allocated.
void unloadLibrary() noexcept;

} // namespace orv::installer
