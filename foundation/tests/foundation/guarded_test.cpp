// Work at a C boundary: whatever it throws becomes the caller's failure value, never an
// exception past the boundary.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/core/exceptions.h"
#include "foundation/core/guarded.h"

namespace orv {
namespace {

// Each case throws a different kind of value, and guarded returns the given failure value instead
// of letting it escape. Work that returns normally has its result passed through.
TEST(Guarded, AnyExceptionGivesTheFailureValueAndAResultPassesThrough) {
    struct Case {
        const char* name;
        std::int32_t failure;
        void (*raise)();
    };
    const Case cases[] = {
        {"the project's own", -4, [] { throw EInOutError("disk full"); }},
        {"a standard one", 3, [] { throw std::runtime_error("x"); }},
        {"out of memory", 1, [] { throw std::bad_alloc(); }},
        {"not an exception class", -1, [] { throw 42; }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guarded(c.failure, [&]() -> std::int32_t {
                      c.raise();
                      return 0;
                  }),
                  c.failure)
            << c.name;
    }
    EXPECT_EQ(guarded(std::int32_t{-1}, [] { return std::int32_t{7}; }), 7);

    bool ran = false;
    // The form without a failure value runs the work and swallows what it throws, here a
    // std::string, so the test carries on.
    guarded([&] {
        ran = true;
        throw std::string("dropped");
    });
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace orv
