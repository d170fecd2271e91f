// Exact lines of the log file: layouts, time levels, kinds, facilities and quoting, with
// the options taken from "ORV_DEBUG_PARAM"; and the filter options.
#include <gmock/gmock.h>

#include "foundation/core/options.h"
#include "foundation/logger/comma_text.h"
#include "foundation/logger/log_format.h"
#include "foundation/logger/logger.h"
#include "foundation/tests/logger/logger_test_support.h"

namespace orv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using T = TOutputMsgType;

// Logs the entries with the options given through the environment variable and returns
// the file's lines.
std::vector<std::string> linesLoggedWith(const char* pOptions, const std::function<void(TLogger&)>& pEntries) {
    TempDir dir;
    const std::string file = dir / "app.log";
    {
        // The variable must still be set when initWithParameters reads it.
        ScopedEnv options("ORV_DEBUG_PARAM", pOptions);
        TLogger logger(file, fixedClock());
        logger.initWithParameters();
        pEntries(logger);
    }
    // A fully filtered logger creates no file, which comes back as no lines instead of an error
    // from logLines.
    return std::filesystem::exists(file) ? logLines(file) : std::vector<std::string>();
}

// Each row logs one entry and expects three lines: the start line, the entry and the stop line.
// The start line is checked only where a row gives one, which shows that the time prefix applies
// to it too.
TEST(LoggerLines, MessageEntriesByLayoutTimeLevelKindAndFacility) {
    struct Row {
        const char* options;
        TOutputMsgType type;
        const char* facility;
        const char* message;
        const char* line;
        const char* startLine;
    };
    const Row rows[] = {
        // the example lines
        {"", T::omtInfo, "Zip", "open failed", "Info: Zip: open failed", nullptr},
        {"-logTime 2", T::omtInfo, "Zip", "open failed", "789 Info: Zip: open failed", nullptr},
        {"-logTime 2 -logCSV", T::omtInfo, "Zip", "open failed", "789, Info,Zip,open failed",
         "789, ===== Logging STARTED: 2026-12-13 00:00:00 ====="},
        {"-logCSV", T::omtMessage, "", "open failed", "open failed", nullptr},
        // time levels
        {"-logTime 1", T::omtWarning, "Zip", "x", "00:00:00 Warning: Zip: x",
         "00:00:00 ===== Logging STARTED: 2026-12-13 00:00:00 ====="},
        {"-logTime 1 -logCSV", T::omtError, "", "x", "00:00:00, Error,x", nullptr},
        {"-logTime 3", T::omtDebug, "F", "x", "Debug: F: x", nullptr},
        {"-logTime abc", T::omtFatal, "F", "x", "Fatal: F: x", nullptr},
        // kinds without a name, kinds with one
        {"", T::omtMessage, "Fac", "x", "Fac: x", nullptr},
        {"", T::omtLog, "", "x", "x", nullptr},
        {"", T::omtQuestion, "", "x", "Question: x", nullptr},
        {"-logCSV", T::omtTimer, "", "x", "Timer,x", nullptr},
        // CSV quoting: a facility with a comma, a message with two double quotes
        {"-logCSV", T::omtFatal, "Zip,Ext", "say \"hi\"", "Fatal,\"Zip,Ext\",\"say \"\"hi\"\"\"", nullptr},
        {"", T::omtFatal, "Zip,Ext", "say \"hi\"", "Fatal: Zip,Ext: say \"hi\"", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.options) + " / " + row.line);
        const auto lines =
            linesLoggedWith(row.options, [&](TLogger& logger) { logger.log(row.message, row.type, row.facility); });
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], row.line);
        if (row.startLine) {
            EXPECT_EQ(lines[0], row.startLine);
        }
    }
}

// Level 2 is milliseconds since midnight: 13 h 4 min 5 s 6 ms gives 13·3600000 + 4·60000 + 5000 +
// 6 = 47045006. Level 1 is clock time, and level 0 gives nothing.
TEST(LoggerLines, TimeStampsAndDates) {
    const TLocalDateTime afternoon{2026, 1, 2, 13, 4, 5, 6};
    EXPECT_EQ(formatTimeStamp(1, afternoon), "13:04:05");
    EXPECT_EQ(formatTimeStamp(2, afternoon), "47045006");
    EXPECT_EQ(formatTimeStamp(0, afternoon), "");
    // The last millisecond of a day is 86399999, so level 2 stays below 86400000.
    EXPECT_EQ(formatTimeStamp(2, TLocalDateTime{2026, 1, 2, 23, 59, 59, 999}), "86399999");
    EXPECT_EQ(formatDateTime(afternoon), "2026-01-02 13:04:05");
}

// Arguments follow the message after a space and are joined by ", ". A null Variant shows as two
// double quotes and true as "True". An empty message leaves only the arguments, and an empty list
// still leaves the space after "none". write puts its text down as it is, without kind or quoting.
TEST(LoggerLines, MessageWithArgumentsAndWrite) {
    const auto lines = linesLoggedWith("", [](TLogger& logger) {
        logger.log("open", {1, Variant(), "a b"}, T::omtInfo, "Zip");
        logger.log("", {2.5, true}, T::omtMessage, "");
        logger.log("none", {}, T::omtMessage, "");
        logger.write("raw, \"body\"");
    });
    EXPECT_THAT(lines, ElementsAre(kStartLine, "Info: Zip: open 1, \"\", a b", "2.5, True", "none ",
                                   "raw, \"body\"", kStopLine));
}

TEST(LoggerLines, QuoteInBothForms) {
    // Quoting happens only when the text holds the separator or the quote character. Quote
    // characters inside are doubled, so x"y becomes "x""y".
    EXPECT_EQ(TLogger::quote("plain", '"', ','), "plain");
    EXPECT_EQ(TLogger::quote("a,b", '"', ','), "\"a,b\"");
    EXPECT_EQ(TLogger::quote("x\"y", '"', ','), "\"x\"\"y\"");
    EXPECT_EQ(TLogger::quote("a;b", '\'', ';'), "'a;b'");
    // The array form quotes each item on its own and joins the items with the separator, and a
    // null item gives an empty field.
    EXPECT_EQ(TLogger::quote(VariantArray{"a", Variant(), 3, "b,c"}, '"', ','), "a,,3,\"b,c\"");
}

TEST(LoggerLines, FilterByType) {
    // "Log" drops the start and stop lines and plain messages; names match in any case
    const auto logOnly = linesLoggedWith("-logFilterType Log", [](TLogger& logger) {
        logger.log("plain", T::omtMessage, "");
        logger.log("info", T::omtInfo, "");
    });
    EXPECT_THAT(logOnly, ElementsAre("Info: info"));

    // Matching ignores case, so "error" and "DEBUG" drop the Error and Debug entries.
    const auto errorDebug = linesLoggedWith("-logFilterType error,DEBUG", [](TLogger& logger) {
        logger.log("e", T::omtError, "");
        logger.log("d", T::omtDebug, "");
        logger.log("i", T::omtInfo, "");
    });
    EXPECT_THAT(errorDebug, ElementsAre(kStartLine, "Info: i", kStopLine));

    // an empty item names the kinds without a name
    const auto emptyItem = linesLoggedWith("-logFilterType Warning,", [](TLogger& logger) {
        logger.log("w", T::omtWarning, "");
        logger.log("m", T::omtMessage, "");
        logger.log("i", T::omtInfo, "");
    });
    EXPECT_THAT(emptyItem, ElementsAre("Info: i"));
}

TEST(LoggerLines, FilterByFacility) {
    // The facility list is quoted inside the options so its space stays within one value. Matching
    // ignores case, and entries with an empty facility pass.
    const auto lines = linesLoggedWith("-logFilterFacility \"Zip, Dlg\"", [](TLogger& logger) {
        logger.log("a", T::omtInfo, "Zip");
        logger.log("b", T::omtInfo, "zip");
        logger.log("c", T::omtInfo, "DLG");
        logger.log("d", T::omtInfo, "");
        logger.log("e", T::omtInfo, "Settings");
    });
    EXPECT_THAT(lines, ElementsAre(kStartLine, "Info: d", "Info: Settings: e", kStopLine));
}

TEST(LoggerLines, OptionsInTheVariableHideTheCommandLine) {
    // an option standing in the variable with an empty value still hides the command line's
    setProcessCommandLine(3, std::vector<const char*>{"prog", "-logTime", "2"}.data());
    // "-logTime" standing alone in the variable wins over the command line, so no stamp appears.
    EXPECT_THAT(linesLoggedWith("-logTime", [](TLogger& logger) { logger.log("x", T::omtInfo, ""); }),
                ElementsAre(kStartLine, "Info: x", kStopLine));
    // With the variable empty, the command line's option applies and stamps even the start and
    // stop lines.
    EXPECT_THAT(linesLoggedWith("", [](TLogger& logger) { logger.log("x", T::omtInfo, ""); }),
                ElementsAre("789 " + kStartLine, "789 Info: x", "789 " + kStopLine));
    // The command line is reset so later tests see no logging options.
    setProcessCommandLine(1, std::vector<const char*>{"prog"}.data());
}

// Items split at commas and at spaces outside double quotes, and each item is trimmed. Inside
// quotes a doubled quote is one quote, and an unclosed quote runs to the end. A trailing comma
// yields an empty last item unless only spaces follow it, and empty text yields no items.
TEST(LoggerLines, CommaText) {
    struct Row {
        const char* text;
        std::vector<std::string> items;
    };
    const Row rows[] = {
        {"Error,Debug", {"Error", "Debug"}},
        {" Error , Debug ", {"Error", "Debug"}},
        {"a b", {"a", "b"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"q\"\"x\"", {"q\"x"}},
        {"\"open", {"open"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},
        {"a,,b", {"a", "", "b"}},
        {"", {}},
    };
    for (const Row& row : rows) EXPECT_THAT(splitCommaText(row.text), ElementsAreArray(row.items)) << row.text;
}

} // namespace
} // namespace orv::testing
