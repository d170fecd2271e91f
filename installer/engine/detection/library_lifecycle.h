#pragma once
// What the library does when it is loaded and unloaded.
namespace orv::installer {

// The load sequence: the "-debugLevel" option is read (a library creates no logger
// from it), the engine log's folders are made, the applications are detected, and
// the lists start empty. Never raises.
void loadLibrary() noexcept;

// Ends the library's state, freeing all it holds; records and texts handed to the host
// stay allocated. Runs at dlclose, or at exit after the exit handlers.
void unloadLibrary() noexcept;

} // namespace orv::installer
