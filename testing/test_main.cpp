// Main of every test binary: the whole run gets a private home, so no test can touch
// the real user's settings, registry hives, data or temporary folders.
#include <gmock/gmock.h>

#include "testing/private_home.h"
#include "testing/sanitizer_defaults.h"

int main(int argc, char** argv) {
    const auto home = orv::testing::PrivateHome::enter();
    if (!home) return 2;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
