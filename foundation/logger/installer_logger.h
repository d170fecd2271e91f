#pragma once
// The installer library's older, creation-only log file writer: it creates (or empties)
// its file at once and holds it open; nothing writes lines into it, and an empty file is
// removed again when the logger goes.
#include <cstdio>
#include <string>
#include <unordered_set>

namespace orv::installer {

class TLogger {
public:
    // pFolder (empty: the program file's folder) + pFileName (empty: "log.txt"). Raises
    // EFCreateError "Cannot create file "<path>". <reason>" when the file can't be created
    // (a read-only file counts as one that can't).
    TLogger(const std::string& pFolder, const std::string& pFileName);
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    void excludeSymbol(const std::string& pSymbol) { FExcludes.insert(pSymbol); }

    const std::string& fileName() const { return FFileName; }
    bool isExcluded(const std::string& pSymbol) const { return FExcludes.contains(pSymbol); }

    int FTimeLevel = 0;
    bool FLogUnit = false;
    bool FUseCSV = false;

private:
    std::string FFileName;
    std::unordered_set<std::string> FExcludes;
    std::FILE* FFile = nullptr;
};

} // namespace orv::installer
