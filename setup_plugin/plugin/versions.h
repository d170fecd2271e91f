#pragma once
// Dotted version texts compared part by part as integers.
#include <string>

namespace orv::setup {

// -1 when a is lower than b, 0 when equal, 1 when higher. Both are split at "." (blanks
// and control characters end a part too); only as many parts as the shorter one has are
// compared, so "2.0.1" equals "2.0" and "" equals everything. A part of a compared pair
// that is no integer raises EConvertError.
int CompareVersions(const std::string& a, const std::string& b);

} // namespace orv::setup
