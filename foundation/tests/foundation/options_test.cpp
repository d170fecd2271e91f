// Option lookup (with the installer library's older rule on the same rows), the
// debugging environment variable, joining/splitting and tolerant number parsing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/core/options.h"
#include "testing/temp_dir.h"

namespace orv {
namespace {

// One command line per row, checked against both lookups: present holds for both, while value and
// olderValue differ on spacing and quotes.
struct OptionRow {
    const char* text;
    const char* name;
    bool present;
    const char* value;
    const char* olderValue; // the installer library's older lookup
};

// The name must be its own space-separated token with matching case, so =2, a suffix, other case
// or a tab before it all miss. The current lookup takes the next token with quotes removed,
// skipping an empty pair unless nothing follows it. The older one takes the text up to the next
// space, so a double space gives empty and quotes stay. An option directly following is taken as
// the value.
TEST(OptionLookup, PresenceAndValueOverTheEdgeCases) {
    const OptionRow rows[] = {
        {"prog -logTime 2", "-logTime", true, "2", "2"},
        {"prog -logTime  2", "-logTime", true, "2", ""},
        {"prog -logTime \"1 2\" -x", "-logTime", true, "1 2", "\"1"},
        {"prog -logTime", "-logTime", true, "", ""},
        {"-logTime 2 prog", "-logTime", true, "2", "2"},
        {"prog -logTime=2", "-logTime", false, "", ""},
        {"prog -LOGTIME 2", "-logTime", false, "", ""},
        {"prog -logTimeX 2", "-logTime", false, "", ""},
        {"prog\t-logTime 2", "-logTime", false, "", ""},
        {"prog -opt \"\" next", "-opt", true, "next", "\"\""},
        {"prog -opt \"\"", "-opt", true, "\"\"", "\"\""},
        {"prog -opt \"a b\"c d", "-opt", true, "a bc", "\"a"},
        {"prog -opt \"open end", "-opt", true, "open end", "\"open"},
        {"prog -logCSV -logTime 1", "-logCSV", true, "-logTime", "-logTime"},
    };
    for (const OptionRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(hasParamIn(row.name, row.text), row.present);
        EXPECT_EQ(getParamValueIn(row.name, row.text), row.value);
        EXPECT_EQ(cmdline_only::hasParamIn(row.name, row.text), row.present);
        EXPECT_EQ(cmdline_only::getParamValueIn(row.name, row.text), row.olderValue);
    }
    // Lower-case matching ignores case and hands the value back lower-cased.
    EXPECT_TRUE(hasParamIn("-LogTime", "prog -LOGTIME ABC", true));
    // Lower-case mode hands back ABC as abc.
    EXPECT_EQ(getParamValueIn("-LogTime", "prog -LOGTIME ABC", true), "abc");
}

// Trace of the first row: two blanks and two empty quote pairs are skipped, x is read, and pos
// stops at 8 on the blank after it. Quotes inside a token are dropped and their contents joined,
// and control characters count as blanks. All-blank text gives an empty token with pos at the end.
TEST(OptionLookup, ReadParamTokenSkipsBlanksAndEmptyPairs) {
    struct Row {
        const char* text;
        std::size_t start;
        const char* token;
        std::size_t end;
    } rows[] = {
        {"  \"\" \"\"x y", 0, "x", 8},
        {"a\"b c\"d e", 0, "ab cd", 7},
        {"\t\x01word", 0, "word", 6},
        {"one two", 3, "two", 7},
        {"   ", 0, "", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::size_t pos = row.start;
        EXPECT_EQ(readParamToken(row.text, pos), row.token);
        EXPECT_EQ(pos, row.end);
    }
}

TEST(OptionLookup, DebugVariableComesBeforeTheCommandLine) {
    // The first argument contains a space, so the joined command line quotes it, as it does Error,
    // Debug.
    const char* argv[] = {"/opt/my app/prog", "-logTime", "2", "-logFilterType", "Error, Debug"};
    setProcessCommandLine(5, argv);
    EXPECT_EQ(processCommandLine(), "\"/opt/my app/prog\" -logTime 2 -logFilterType \"Error, Debug\"");
    EXPECT_EQ(getParamValue("-logFilterType"), "Error, Debug");
    {
        testing::ScopedEnv env(kDebugParamVariable, "-logCSV");
        // An option in the debug variable is found by hasParam but not by the command-line-only
        // lookup; options absent from the variable still come from the command line.
        EXPECT_TRUE(hasParam("-logCSV"));
        EXPECT_FALSE(cmdline_only::hasParam("-logCSV"));
        EXPECT_EQ(getParamValue("-logTime"), "2"); // not in the variable: the command line
    }
    {
        testing::ScopedEnv env(kDebugParamVariable, "-logTime 1");
        EXPECT_EQ(getParamValue("-logTime"), "1");
        EXPECT_EQ(cmdline_only::getParamValue("-logTime"), "2");
    }
    {
        // An option named in the variable hides the command line's value even when it has no value
        // of its own.
        testing::ScopedEnv env(kDebugParamVariable, "-logTime");
        EXPECT_EQ(getParamValue("-logTime"), ""); // hidden, even with an empty value
    }
    {
        testing::ScopedEnv env(kDebugParamVariable, "");
        // Set to empty, the variable counts as absent and the command line is used.
        EXPECT_FALSE(envVarExists(kDebugParamVariable));
        EXPECT_TRUE(hasParam("-logTime"));
        EXPECT_EQ(getParamValue("-logTime"), "2");
    }
}

TEST(TextHelpers, JoinArgsAndSplitAtChar) {
    // A null Variant is written as two quotes, and true as True.
    EXPECT_EQ(joinArgs({1, Variant(), "x"}, ", "), "1, \"\", x");
    EXPECT_EQ(joinArgs({}, ", "), "");
    EXPECT_EQ(joinArgs({1.5, true, std::string("a b")}, ";"), "1.5;True;a b");

    struct Row {
        char c;
        const char* text;
        const char* head;
        const char* rest;
    } rows[] = {
        {'.', "TFoo.Bar.Baz", "TFoo", "Bar.Baz"},
        {'.', "Baz", "Baz", ""},
        {'.', ".lead", "", "lead"},
        {'.', "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // head starts as old to show it is overwritten even for empty text. The text is cut at the
        // first c: head gets what precedes it and text keeps what follows, and without c the whole
        // text goes to head.
        std::string text = row.text, head = "old";
        splitAtChar(row.c, text, head);
        EXPECT_EQ(head, row.head);
        EXPECT_EQ(text, row.rest);
    }
}

// Each row sets the program's decimal separator and passes another in the settings, and the row
// comments mark which attempt succeeds. A failed parse must leave value at 42.
TEST(NumberParsing, TryStrToFloatAny) {
    struct Row {
        const char* text;
        char given;   // decimal separator of the settings passed in
        char process; // the program's decimal separator
        bool ok;
        double value;
    } rows[] = {
        {"1.5", '.', '.', true, 1.5},
        {"1.5", ',', '.', true, 1.5}, // second attempt
        {"1.5", ',', ',', true, 1.5}, // third attempt
        {"1,5", ',', '.', true, 1.5},
        {"1,5", '.', '.', false, 0},
        {"-2.5e3", '.', '.', true, -2500},
        {"+.5", '.', '.', true, 0.5},
        {"7.", '.', '.', true, 7},
        {" 3 ", '.', '.', true, 3},
        {"1E-2", '.', '.', true, 0.01},
        {"abc", '.', '.', false, 0},
        {"", '.', '.', false, 0},
        {"-", '.', '.', false, 0},
        {".", '.', '.', false, 0},
        {"1e", '.', '.', false, 0},
        {"1.5.2", '.', '.', false, 0},
        {"1,000.5", '.', '.', false, 0},
        {"inf", '.', '.', true, std::numeric_limits<double>::infinity()}, // as the number writer gives it
        {" -INF ", '.', '.', true, -std::numeric_limits<double>::infinity()},
        {"infinity", '.', '.', false, 0},
        {"nan1", '.', '.', false, 0},
        {"0x10", '.', '.', false, 0},
        {"1e999", '.', '.', false, 0},
        {"1 5", '.', '.', false, 0},
    };
    // The process settings are global, so they are saved here and restored after the loop for the
    // checks that follow.
    const TFormatSettings saved = processFormatSettings();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        setProcessFormatSettings({row.process, ' '});
        double value = 42;
        EXPECT_EQ(tryStrToFloatAny(row.text, value, {row.given, ' '}), row.ok);
        EXPECT_DOUBLE_EQ(value, row.ok ? row.value : 42);
    }
    setProcessFormatSettings(saved);
    double value = 0;
    // The overload without settings accepts 0.25 and nan, though nan1 fails in the rows above.
    EXPECT_TRUE(tryStrToFloatAny("0.25", value));
    EXPECT_DOUBLE_EQ(value, 0.25);
    EXPECT_TRUE(tryStrToFloatAny("nan", value));
    EXPECT_TRUE(std::isnan(value));
}

} // namespace
} // namespace orv
