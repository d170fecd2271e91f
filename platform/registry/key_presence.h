#pragma once
// Whether a hive holds a key whatever its access marker says (Registry::keyExists
// answers only for keys that may be read), and the 32-bit-on-64-bit test built on it.
#include <string_view>

#include "platform/registry/registry.h"

namespace orv::platform {

// True when the key exists, also when it can't be opened. The path is absolute (a
// leading '\' is optional).
bool keyPresent(RootKey root, std::string_view path);

// Stand-in for the question whether this is a 32-bit process on 64-bit Windows: true
// when HKEY_LOCAL_MACHINE holds SOFTWARE\Wow6432Node, as every 64-bit Windows
// registry does.
bool isWow64();

} // namespace orv::platform
