#pragma once
// Test support: archives whose central directory or end record is damaged the ways libzip
// checks when it opens an archive, each beside a near twin libzip still opens. Every reader
// of the layer must refuse the first kind and list the second as libzip does.
#include <string>
#include <vector>

namespace orv::testing {

struct DamagedDirectory {
    std::string name; // a plain file name without extension: [a-z0-9_]
    std::string bytes;
    bool libzipOpens = false; // as libzip 1.7.3 does; the tests check it still holds
};

// Three stored entries below "abc/", damaged one way each.
std::vector<DamagedDirectory> makeDamagedDirectories();

} // namespace orv::testing
