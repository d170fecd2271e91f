// The dispatch loop's index rule while listeners change the list, and the owner's
// reference counts.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/core/dispatcher.h"

namespace orv {
namespace {

using Dispatcher = TDispatcher<int>;

// A named listener that records its calls and may act on the dispatcher when called.
struct Listener {
    // One-letter label added to the shared calls string on every call; at() finds a listener by
    // its first character.
    std::string name;
    std::string* calls;
    // Runs after the call is recorded, so a listener that throws or removes itself has already
    // left its letter in calls.
    std::function<void(bool& handled)> action;

    void handle(const int&, bool& handled) {
        *calls += name;
        if (action) action(handled);
    }
    // Builds a new Proc from the method and this on each call. It compares equal to the one
    // registered earlier for the same object, which is what lets delListener, makeFirst and
    // isListener find it.
    Dispatcher::Proc proc() { return Dispatcher::Proc::method<&Listener::handle>(this); }
};

int freeCalls = 0;
void freeOne(const int&, bool&) { ++freeCalls; }
void freeTwo(const int&, bool&) { freeCalls += 10; }

class DispatcherTest : public ::testing::Test {
protected:
    // Registers listeners named by the letters, in order.
    void add(const std::string& names) {
        for (char name : names) {
            // A deque keeps the addresses of earlier elements on push_back, and the Procs holding
            // this rely on that.
            listeners.push_back(Listener{std::string(1, name), &calls, {}});
            dispatcher.addListener(listeners.back().proc());
        }
    }
    Listener& at(char name) {
        for (auto& l : listeners)
            if (l.name[0] == name) return l;
        throw std::logic_error("no listener");
    }
    // The list order: the calls of one more dispatch without actions.
    std::string order() {
        // Actions are cleared first so this probing dispatch cannot change the list again; the
        // letters then come out in list order.
        for (auto& l : listeners) l.action = nullptr;
        calls.clear();
        dispatcher.callDispProcs(0);
        return calls;
    }

    std::string calls;
    std::deque<Listener> listeners; // stable addresses
    Dispatcher dispatcher;
};

TEST_F(DispatcherTest, EmptyAndHandled) {
    EXPECT_FALSE(dispatcher.callDispProcs(0));
    add("ABC");
    at('B').action = [](bool& handled) { handled = true; };
    // B sets handled, so the loop stops before C and reports true, while the empty dispatcher
    // above reports false.
    EXPECT_TRUE(dispatcher.callDispProcs(0));
    EXPECT_EQ(calls, "AB");
}

TEST_F(DispatcherTest, SelfRemovalCallsTheNextOne) {
    add("ABC");
    // B removes its own entry at index 1, and C moves into that index and is still called in this
    // dispatch.
    at('B').action = [&](bool&) { dispatcher.delListener(at('B').proc()); };
    EXPECT_FALSE(dispatcher.callDispProcs(0));
    EXPECT_EQ(calls, "ABC");
    EXPECT_EQ(order(), "AC");
}

TEST_F(DispatcherTest, RemovingAnEarlierListenerSkipsTheNextOne) {
    add("ABCD");
    // Removing A at index 0 shifts B to 0 and C to 1 while the loop moves on to index 2, so D runs
    // and C is skipped.
    at('B').action = [&](bool&) { dispatcher.delListener(at('A').proc()); };
    dispatcher.callDispProcs(0);
    EXPECT_EQ(calls, "ABD");
    EXPECT_EQ(order(), "BCD");
}

// The final order CBA shows that makeFirst swaps the target with the first entry: A B C becomes C
// B A. With B calling, B keeps index 1 and A, now at index 2, runs again. With A calling, A moves
// to index 2 and C, now at index 0, runs next.
TEST(DispatcherMakeFirst, DuringADispatchFollowsTheCallersEntry) {
    const struct {
        char caller;
        const char* calls;
    } rows[] = {
        {'B', "ABA"},  // B stays at index 1: the former first entry, now there, runs again
        {'A', "ACBA"}, // A moved back: the entry now at its index runs next
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caller);
        std::string calls;
        std::deque<Listener> listeners{{"A", &calls, {}}, {"B", &calls, {}}, {"C", &calls, {}}};
        Dispatcher dispatcher;
        for (auto& l : listeners) dispatcher.addListener(l.proc());
        // Without this flag, A's second call in the same dispatch would call makeFirst again,
        // which returns false once C is first, and the check would fail.
        bool done = false; // only in its first call
        listeners[static_cast<std::size_t>(row.caller - 'A')].action = [&](bool&) {
            if (!done) {
                EXPECT_TRUE(dispatcher.makeFirst(listeners[2].proc()));
            }
            done = true;
        };
        dispatcher.callDispProcs(0);
        EXPECT_EQ(calls, row.calls);
        calls.clear();
        dispatcher.callDispProcs(0);
        EXPECT_EQ(calls, "CBA");
        EXPECT_FALSE(dispatcher.makeFirst(listeners[2].proc())); // first already
    }
}

TEST_F(DispatcherTest, ListenerAddedDuringADispatchIsCalledInIt) {
    add("AB");
    Listener d{"D", &calls, {}};
    at('A').action = [&](bool&) { dispatcher.addListener(d.proc()); };
    dispatcher.callDispProcs(0);
    // D is appended behind B and reached by the same loop.
    EXPECT_EQ(calls, "ABD");
}

TEST_F(DispatcherTest, DuplicatesAbsentListenersAndFreeFunctions) {
    add("AB");
    // Adding an entry already present returns false and leaves the count at 2.
    EXPECT_FALSE(dispatcher.addListener(at('A').proc()));
    EXPECT_EQ(dispatcher.count(), 2u);

    Listener other{"A", &calls, {}}; // same method, other object: another listener
    // Identity includes the object, so none of these lookups finds this listener.
    EXPECT_FALSE(dispatcher.isListener(other.proc()));
    EXPECT_FALSE(dispatcher.delListener(other.proc()));
    EXPECT_FALSE(dispatcher.makeFirst(other.proc()));

    freeCalls = 0;
    const auto one = Dispatcher::Proc::function<&freeOne>();
    // Free-function Procs compare by the function alone.
    EXPECT_TRUE(one == Dispatcher::Proc::function<&freeOne>());
    EXPECT_FALSE(one == Dispatcher::Proc::function<&freeTwo>());
    EXPECT_TRUE(dispatcher.addListener(one));
    EXPECT_TRUE(dispatcher.addListener(Dispatcher::Proc::function<&freeTwo>()));
    EXPECT_TRUE(dispatcher.delListener(one));
    dispatcher.callDispProcs(0);
    // freeOne adds 1 and freeTwo adds 10, so a total of 10 shows that only freeTwo stayed
    // registered.
    EXPECT_EQ(freeCalls, 10);
}

TEST_F(DispatcherTest, ExceptionEndsTheDispatchAndReleasesTheLock) {
    add("ABC");
    at('B').action = [](bool&) { throw std::runtime_error("listener failed"); };
    EXPECT_THROW(dispatcher.callDispProcs(0), std::runtime_error);
    // The exception leaves callDispProcs at once, so C is never called.
    EXPECT_EQ(calls, "AB");
    // If the failed dispatch had kept its lock, this delListener on another thread would wait on
    // it and join would never return.
    std::thread other([&] { dispatcher.delListener(at('B').proc()); });
    other.join();
    EXPECT_EQ(order(), "AC");
}

struct CountingOwner : IDispatchOwner {
    int addRefs = 0;
    int releases = 0;
    void addRef() override { ++addRefs; }
    void release() override { ++releases; }
};

// Trace: a and b each add one reference and the duplicate adds none, giving 2. Removing a releases
// one, and re-adding a makes 3 addRefs. Destroying the dispatcher releases the two entries left,
// for 3 releases in all.
TEST(DispatcherOwner, EveryEntryHoldsOneReference) {
    CountingOwner owner;
    std::string calls;
    Listener a{"A", &calls, {}}, b{"B", &calls, {}};
    {
        Dispatcher dispatcher(&owner);
        EXPECT_TRUE(dispatcher.addListener(a.proc()));
        EXPECT_FALSE(dispatcher.addListener(a.proc()));
        EXPECT_TRUE(dispatcher.addListener(b.proc()));
        EXPECT_EQ(owner.addRefs, 2);
        EXPECT_TRUE(dispatcher.delListener(a.proc()));
        EXPECT_EQ(owner.releases, 1);
        EXPECT_TRUE(dispatcher.addListener(a.proc()));
    }
    EXPECT_EQ(owner.addRefs, 3);
    EXPECT_EQ(owner.releases, 3);
}

} // namespace
} // namespace orv
