#pragma once
// Best-effort console for the "-allocConsole" start-up option. Linux has no consoles
// to attach or allocate; the nearest thing is the controlling terminal.
namespace orv::platform {

// Like attaching to the parent's console: true when stdout/stderr already go to a
// terminal, or when the controlling terminal could be opened and they now go there.
bool attachParentConsole();

// A console of the process's own ("NoAttach"). A program can't open a terminal window
// of its own here, so this reports false and changes nothing.
bool allocOwnConsole();

} // namespace orv::platform
