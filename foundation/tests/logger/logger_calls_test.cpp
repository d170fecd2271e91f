// Call, system-call, exception and stack entries: the calling routine found in supplied
// frames and in the real call stack, and the names the debug information is mapped to.
#include <gmock/gmock.h>

#include <thread>

#include "foundation/core/log_slot.h"
#include "foundation/logger/logger.h"
#include "foundation/tests/logger/logger_test_support.h"

namespace orv::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using T = TOutputMsgType;

// A logger over supplied frames in a fresh folder; lines() reads what it wrote so far.
struct SuppliedLogger {
    // Members are initialized in declaration order, so `dir` must come before `file`, which is
    // built from it, and the logger is created last.
    TempDir dir;
    std::string file = dir / "app.log";
    std::shared_ptr<TSuppliedFrames> stack = std::make_shared<TSuppliedFrames>();
    std::unique_ptr<TLogger> logger;

    explicit SuppliedLogger(const char* pOptions = "") {
        // The option variable is set only for the constructor, so initWithParameters has to read
        // it while the variable is still in scope.
        ScopedEnv options("ORV_DEBUG_PARAM", pOptions);
        logger = std::make_unique<TLogger>(file, fixedClock(), stack);
        logger->initWithParameters();
    }
    // The entry lines, without the start line.
    std::vector<std::string> lines() const {
        auto all = logLines(file);
        // The first line is the logger's start line, which every entry test leaves out.
        all.erase(all.begin());
        return all;
    }
};

TEST(LoggerCalls, CallEntryNamesTheCallingRoutine) {
    const auto method = frame("foo", "TFoo.Bar", "foo", 120);
    const auto freeRoutine = frame("Util", "Baz", "util.cpp", 7);
    const auto noSource = frame("Util", "Baz");
    struct Row {
        const char* options;
        std::vector<std::optional<TLocationInfo>> frames;
        const char* line;
    };
    const Row rows[] = {
        {"", {ownFrame(), method}, "Info: TFoo: Bar(1, x) => ok"},
        {"-logUnit", {ownFrame(), method}, "Info: TFoo: foo[120]: Bar(1, x) => ok"},
        {"", {ownFrame(), freeRoutine}, "Info: Util: Baz(1, x) => ok"},
        {"-logUnit", {ownFrame(), freeRoutine}, "Info: util.cpp[7]: Baz(1, x) => ok"},
        {"-logUnit", {ownFrame(), noSource}, "Info: Util[0]: Baz(1, x) => ok"},
        // the slot's own frames and frames without an address are passed over
        {"", {ownFrame(), frame("fAppLogInt", "appLogCall"), method}, "Info: TFoo: Bar(1, x) => ok"},
        {"", {ownFrame(), TLocationInfo{0, "foo", "TFoo.Hidden", "foo", 1}, method}, "Info: TFoo: Bar(1, x) => ok"},
        // no location, or no frame at all: no routine
        {"", {ownFrame(), std::nullopt, method}, "Info: (1, x) => ok"},
        {"", {}, "Info: (1, x) => ok"},
        {"-logCSV", {ownFrame(), method}, "Info,TFoo,\"Bar(1, x) => ok\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        SuppliedLogger log(row.options);
        log.stack->frames = row.frames;
        // Excludes the slot symbol so that frames from the fAppLogInt unit are passed over, as in
        // the appLogCall row.
        log.logger->excludeSymbol(kAppLogSlotSymbol);
        log.logger->logCall({1, "x"}, T::omtInfo, "ok");
        EXPECT_THAT(log.lines(), ElementsAre(row.line));
    }
}

// Excluding TFoo moves the caller on to TMain.run. Including TMain keeps it even after its unit
// "app" is excluded. Including "cLog" brings the logger's own frame back, giving TLogger.logCall.
TEST(LoggerCalls, SymbolFilterOnCallEntries) {
    SuppliedLogger log;
    log.stack->frames = {ownFrame(), frame("foo", "TFoo.Bar", "foo", 120), frame("app", "TMain.run", "app", 3)};
    log.logger->excludeSymbol("TFoo");
    log.logger->logCall(T::omtInfo, "");
    log.logger->excludeSymbol("app");
    log.logger->includeSymbol("TMain");  // including wins over excluding
    log.logger->logCall(T::omtInfo, "");
    log.logger->includeSymbol("cLog");   // the logger's own frames are taken again
    log.logger->logCall(Variant(5), T::omtDebug, "");
    EXPECT_THAT(log.lines(), ElementsAre("Info: TMain: run()", "Info: TMain: run()", "Debug: TLogger: logCall(5)"));
}

TEST(LoggerCalls, CallEntryIsFilteredLikeMessagesAndABrokenWalkStillWritesIt) {
    SuppliedLogger log("-logFilterFacility TFoo");
    log.stack->frames = {ownFrame(), frame("foo", "TFoo.Bar", "foo", 120)};
    log.logger->logCall(T::omtInfo, "");
    // The walk delivers only the first frame, the logger's own, so no routine is found. The entry
    // is then still written and isn't dropped by the TFoo facility filter, which does drop the
    // first call.
    log.stack->failAfter = 1;
    log.logger->logCall(T::omtInfo, "ok");
    EXPECT_THAT(log.lines(), ElementsAre("Info: () => ok"));
}

TEST(LoggerCalls, SystemCallsAndLastResults) {
    SuppliedLogger log;
    log.stack->frames = {ownFrame(), frame("foo", "TFoo.Bar", "foo", 120)};
    // With no earlier call, the result is written alone as "1". After a call, it is prefixed with
    // that call's unit-dotted routine and "=>".
    log.logger->logLastCallRes(Variant(1));
    log.logger->logCall(T::omtInfo, "");
    log.logger->logLastCallRes(Variant(5));
    log.logger->logSysCall("ImageLib", "Load", {"a.png", 2}, "0");
    // Arguments are joined by commas without spaces. A value holding a comma or a quote is quoted,
    // with its quotes doubled, and an empty Variant leaves an empty field. An empty unit drops the
    // "Unit: " prefix.
    log.logger->logSysCall("", "Save", {"a,b", Variant(), "c\"d"}, "");
    log.logger->logLastCallRes({Variant(), "r"});
    log.logger->logSysCall("Zip", "Close", "");
    log.logger->logLastCallRes(Variant(true));
    EXPECT_THAT(log.lines(), ElementsAre("1", "Info: TFoo: Bar()", "TFoo.Bar => 5", "ImageLib: Load(a.png,2): 0",
                                         "Save(\"a,b\",,\"c\"\"d\")", "Save => \"\", r", "Zip: Close()",
                                         "Zip.Close => True"));
}

// Stack dumps skip the logger's own frame, frames with no location, and excluded symbols. They
// stop at the first frame with address 0, so TAfter.never never shows. Only the ordinary entry
// carries the -logTime stamp; dump lines have none.
TEST(LoggerCalls, StackDumpSkipsUnknownAndExcludedFrames) {
    const std::vector<std::optional<TLocationInfo>> frames = {
        ownFrame(),
        frame("foo", "TFoo.Bar", "foo", 120),
        std::nullopt,
        frame("Util", "Baz", "util.cpp", 7),
        frame("hidden", "THidden.run", "hidden.cpp", 1),
        frame("app", "main"),
        TLocationInfo{0, "end", "TEnd.here", "end.cpp", 1},
        frame("after", "TAfter.never", "after.cpp", 1),
    };
    SuppliedLogger plain("-logTime 2");
    plain.stack->frames = frames;
    plain.logger->excludeSymbol("hidden");
    plain.logger->log("before", T::omtInfo, "");
    plain.logger->logStack("");
    plain.logger->logStack("at the end");
    const std::vector<std::string> dump = {"foo[120]: TFoo.Bar", "util.cpp[7]: Util.Baz", "app[0]: app.main"};
    std::vector<std::string> expected = {"789 Info: before", "[Call stack dump]"};
    expected.insert(expected.end(), dump.begin(), dump.end());
    expected.push_back("Call stack: at the end");
    expected.insert(expected.end(), dump.begin(), dump.end());
    EXPECT_EQ(plain.lines(), expected);

    SuppliedLogger unit("-logUnit");
    unit.stack->frames = {frame("Util", "Baz", "util.cpp", 7), frame("foo", "TFoo.Bar", "foo", 120)};
    // Only the first frame is delivered, so the dump ends after util.cpp[7].
    unit.stack->failAfter = 1;
    unit.logger->logStack("");
    EXPECT_THAT(unit.lines(), ElementsAre("[Call stack dump]", "util.cpp[7]: Baz"));
}

TEST(LoggerCalls, StackDumpLeavesOtherThreadsTheirTimeStamps) {
    SuppliedLogger log("-logTime 2");
    log.stack->frames = {frame("foo", "TFoo.Bar", "foo", 120)};
    // Another thread logs during the walk and is joined inside it. The logger therefore can't hold
    // its writing lock across the walk, and that thread's entry keeps its time stamp even though
    // dump lines carry none.
    log.stack->onWalk = [&] { std::thread([&] { log.logger->log("meanwhile", T::omtInfo, ""); }).join(); };
    log.logger->logStack("");
    EXPECT_THAT(log.lines(), ElementsAre("[Call stack dump]", "789 Info: meanwhile", "foo[120]: TFoo.Bar"));
}

// An exception caught in a catch block is written as its class name and message, or just the type
// for a thrown int. The flag true adds a stack dump. An exception_ptr with an address adds the
// unit, procedure, source and line that the stack locates. A null pointer writes only the header.
TEST(LoggerCalls, ExceptionEntries) {
    SuppliedLogger log;
    log.stack->frames = {ownFrame(), frame("foo", "TFoo.Bar", "foo", 120)};
    try {
        throw EFOpenError("Cannot open file \"a.txt\"");
    } catch (...) {
        log.logger->logException(false);
    }
    try {
        throw 42;
    } catch (...) {
        log.logger->logException(true);
    }
    log.stack->located = frame("foo", "TFoo.Bar", "foo.cpp", 120);
    log.logger->logException(std::make_exception_ptr(std::runtime_error("boom")), 0x1234, false);
    log.stack->located.reset();
    log.logger->logException(nullptr, 0x1234, false);
    EXPECT_THAT(log.lines(), ElementsAre("[Exception Info]", "EFOpenError: Cannot open file \"a.txt\"",
                                         "[Exception Info]", "int", "[Call stack dump]", "foo[120]: TFoo.Bar",
                                         "[Exception Info]", "Exception: boom",
                                         "Unit \"foo\", Procedure \"TFoo.Bar\", Unit \"foo.cpp\", Line 120",
                                         "[Exception Info]"));
}

// ---- the real call stack ------------------------------------------------------------------

class TCallStackProbe {
public:
    explicit TCallStackProbe(TLogger& pLogger) : FLogger(pLogger) {}
    // noinline and the empty asm statements keep each probe method as its own frame, so the walk
    // can name it.
    __attribute__((noinline)) int probe() {
        FLogger.logCall({1, "x"}, T::omtInfo, "ok");
        // Records the line of the logCall just above; the -logUnit entry must show that line.
        FLine = __LINE__ - 1;
        asm volatile("" ::: "memory");  // keeps this frame on the stack
        return FLine;
    }
    __attribute__((noinline)) void probeThroughSlot() {
        appLogCall({2}, Variant("a,b"), T::omtError);
        asm volatile("" ::: "memory");
    }
    __attribute__((noinline)) void dump() {
        FLogger.logStack("probe");
        asm volatile("" ::: "memory");
    }
    int FLine = 0;

private:
    TLogger& FLogger;
};

TEST(LoggerCalls, RealCallStackNamesTheCallingMethod) {
    TempDir dir;
    const std::string file = dir / "app.log";
    int line = 0;
    {
        ScopedEnv options("ORV_DEBUG_PARAM", "-logUnit");
        auto logger = std::make_shared<TLogger>(file, fixedClock());
        TCallStackProbe probe(*logger);
        // This first call comes before initWithParameters, so -logUnit isn't applied yet and the
        // entry has no file and line.
        probe.probe();
        logger->initWithParameters();
        line = probe.probe();
        setAppLogger(logger);
        // Goes through the installed app logger; its slot frames are skipped without any
        // excludeSymbol, and the entry names probeThroughSlot.
        probe.probeThroughSlot();
        setAppLogger(nullptr);
        probe.dump();
    }
    const auto lines = logLines(file);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[1], "Info: TCallStackProbe: probe(1, x) => ok");
    EXPECT_EQ(lines[2], "Info: TCallStackProbe: logger_calls_test.cpp[" + std::to_string(line) +
                            "]: probe(1, x) => ok");
    EXPECT_THAT(lines[3], ::testing::MatchesRegex(
                              "Error: TCallStackProbe: logger_calls_test.cpp\\[[0-9]+\\]: probeThroughSlot\\(2\\) => \"a,b\""));
    EXPECT_EQ(lines[4], "Call stack: probe");
    EXPECT_THAT(lines[5], ::testing::MatchesRegex("logger_calls_test.cpp\\[[0-9]+\\]: TCallStackProbe.dump"));
    EXPECT_THAT(lines, Contains(HasSubstr("TestBody")));
    // No entry may name a TLogger method, because the logger's own frames are always skipped here.
    for (const auto& text : lines) EXPECT_THAT(text, ::testing::Not(HasSubstr("TLogger."))) << "own frames skipped";
}

TEST(LoggerCalls, DebugInformationNames) {
    struct Row {
        const char* symbol;
        const char* procedure;
    };
    // Namespaces, template arguments, return types, parameters, ABI tags, lambda and clone
    // suffixes are dropped, and a class is joined to its method with a dot. orv::util::baz gives
    // just baz, and std members keep only the method name, while TFunctor::operator() keeps its
    // class.
    const Row rows[] = {
        {"orv::TFoo::Bar(int) const", "TFoo.Bar"},
        {"main", "main"},
        {"TCallStackProbe::probe()", "TCallStackProbe.probe"},
        {"(anonymous namespace)::helper(int)", "helper"},
        {"orv::(anonymous namespace)::TProbe::run()", "TProbe.run"},
        {"void orv::TFoo::run<int>(int)", "TFoo.run"},
        {"orv::TFoo::bar()::{lambda(int)#1}::operator()(int) const", "TFoo.bar"},
        {"std::vector<int, std::allocator<int> >::push_back(int const&)", "push_back"},
        {"orv::util::baz[abi:cxx11](std::string const&)", "baz"},
        {"TFunctor::operator()(int)", "TFunctor.operator()"},
        {"foo [clone .cold]", "foo"},
        {"std::function<void (int)>::operator()(int) const", "operator()"},
    };
    for (const Row& row : rows) EXPECT_EQ(procedureNameFromSymbol(row.symbol), row.procedure) << row.symbol;

    // Sources under foundation/logger map to cLog and log_slot.cpp maps to fAppLogInt. Any other
    // path gives the file name without its folder and extension.
    EXPECT_EQ(moduleNameFromSource("/work/main/foundation/logger/logger.cpp"), "cLog");
    EXPECT_EQ(moduleNameFromSource("foundation/logger/call_stack.cpp"), "cLog");
    EXPECT_EQ(moduleNameFromSource("/work/main/foundation/core/log_slot.cpp"), "fAppLogInt");
    EXPECT_EQ(moduleNameFromSource("/src/generator/engine/base/run_log.cpp"), "run_log");
    EXPECT_EQ(moduleNameFromSource("/usr/include/c++/12/bits/std_function.h"), "std_function");
}

} // namespace
} // namespace orv::testing
