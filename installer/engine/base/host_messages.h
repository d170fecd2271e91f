#pragma once
// The places where the engine let the Windows host's message queue run and showed the
// hourglass cursor during long file operations. A library without windows has neither
// here: the hooks keep those places named and do nothing.

namespace orv::installer {

// Lets the host's message queue run (no queue here).
inline void processHostMessages() noexcept {}

// Shows the hourglass cursor, or the default one again (no cursor here).
inline void showHourglassCursor(bool /*busy*/) noexcept {}

} // namespace orv::installer
