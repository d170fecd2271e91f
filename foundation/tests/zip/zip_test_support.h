#pragma once
// Test helpers for the ZIP tests: archives made to measure (testing/zip_archives.h), a
// logger that keeps what the log slot sends it, and what a folder holds.
#include "foundation/core/log_slot.h"
#include "testing/zip_archives.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orv::testing {

struct LoggedLine {
    std::string text;
    TOutputMsgType type;
};

// Installed in the log slot for its lifetime.
class CapturingLogger : public IAppLogger {
public:
    static std::shared_ptr<CapturingLogger> install();
    ~CapturingLogger() override = default;

    void log(const std::string& pMsg, TOutputMsgType pType, const std::string& pFacility) override;
    void logCall(const VariantArray&, TOutputMsgType, const std::string&) override {}
    void logException(bool) override;
    void excludeSymbol(const std::string&) override {}

    std::vector<LoggedLine> lines;
    // Lines that start with prefix.
    std::size_t count(const std::string& prefix) const;
};

// Every file and folder below root with its content ("<dir>" for folders, "<link>" for links).
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);
// The paths below root, relative to it and sorted; with namePrefix only those whose name starts so.
std::vector<std::string> pathsBelow(const std::filesystem::path& root, const std::string& namePrefix = {});

// Removes whatever logger is in the slot when it goes.
struct LoggerScope {
    std::shared_ptr<CapturingLogger> logger = CapturingLogger::install();
    ~LoggerScope() { setAppLogger(nullptr); }
};

} // namespace orv::testing
