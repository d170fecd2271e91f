// Stack frames from the debug information (GCC's libbacktrace for file, line and routine,
// the symbol table and dladdr where the debug information has nothing), named the way
// the logger writes them.
#include "foundation/logger/call_stack.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <exception>
#include <vector>

#include "platform/core/files.h"

namespace orv {

namespace {

std::string trimmed(std::string_view pText) {
    const auto first = pText.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(pText.substr(first, pText.find_last_not_of(' ') - first + 1));
}

bool isTypeName(std::string_view pQualifier) {
    return !pQualifier.empty() && pQualifier.front() >= 'A' && pQualifier.front() <= 'Z';
}

// "libc.so.6" -> "libc": the module of a frame whose source file is unknown.
std::string moduleNameFromObject(std::string_view pObjectPath) {
    const std::string name = platform::fileNameOf(pObjectPath);
    return std::string(name.substr(0, name.find('.')));
}

void ignoreError(void*, const char*, int) {}

backtrace_state* debugInfo() {
    static backtrace_state* const state = backtrace_create_state(nullptr, 1, ignoreError, nullptr);
    return state;
}

void takeSymbol(void* pData, std::uintptr_t, const char* pSymbol, std::uintptr_t, std::uintptr_t) {
    if (pSymbol) *static_cast<std::string*>(pData) = pSymbol;
}

std::string symbolAt(std::uintptr_t pPc) {
    std::string symbol;
    backtrace_syminfo(debugInfo(), pPc, takeSymbol, ignoreError, &symbol);
    return symbol;
}

std::optional<TLocationInfo> describe(std::uintptr_t pPc, const char* pFile, int pLine, const std::string& pSymbol) {
    if (pSymbol.empty() && !pFile) return std::nullopt;
    TLocationInfo info;
    info.address = pPc;
    info.procedureName = pSymbol.empty() ? std::string() : procedureNameFromSymbol(demangledName(pSymbol.c_str()));
    if (pFile) {
        info.sourceName = platform::fileNameOf(pFile);
        info.moduleName = moduleNameFromSource(pFile);
        info.lineNumber = pLine;
    } else {
        Dl_info object{};
        if (dladdr(reinterpret_cast<void*>(pPc), &object) && object.dli_fname)
            info.moduleName = moduleNameFromObject(object.dli_fname);
    }
    return info;
}

struct DebugEntry {
    std::string file;  // empty: unknown
    int line = 0;
    std::string function;
};

int collectEntry(void* pData, std::uintptr_t, const char* pFile, int pLine, const char* pFunction) {
    static_cast<std::vector<DebugEntry>*>(pData)->push_back(
        DebugEntry{pFile ? pFile : "", pLine, pFunction ? pFunction : ""});
    return 0;
}

// The frames at one code address: the routines inlined there (innermost first), then the
// routine that holds the code. That one is named by the symbol table, which qualifies it
// with its class where the debug information may give the bare name.
std::vector<std::optional<TLocationInfo>> framesAt(std::uintptr_t pPc) {
    std::vector<DebugEntry> entries;
    backtrace_pcinfo(debugInfo(), pPc, collectEntry, ignoreError, &entries);
    if (entries.empty()) entries.emplace_back();
    if (std::string symbol = symbolAt(pPc); !symbol.empty()) entries.back().function = std::move(symbol);
    std::vector<std::optional<TLocationInfo>> frames;
    for (const auto& entry : entries)
        frames.push_back(describe(pPc, entry.file.empty() ? nullptr : entry.file.c_str(), entry.line, entry.function));
    return frames;
}

struct WalkState {
    const TFrameVisitor* visit;
    std::exception_ptr failure;  // carried past libbacktrace's C frames
};

int onReturnAddress(void* pData, std::uintptr_t pPc) {
    auto* state = static_cast<WalkState*>(pData);
    try {
        for (const auto& frame : framesAt(pPc))
            if (!(*state->visit)(frame)) return 1;
        return 0;
    } catch (...) {
        state->failure = std::current_exception();
        return 1;
    }
}

class TDebugInfoStackSource final : public TStackSource {
public:
    void walk(const TFrameVisitor& pVisit) const override {
        backtrace_state* state = debugInfo();
        if (!state) return;
        WalkState walkState{&pVisit, nullptr};
        backtrace_simple(state, 0, onReturnAddress, ignoreError, &walkState);
        if (walkState.failure) std::rethrow_exception(walkState.failure);
    }

    std::optional<TLocationInfo> locate(std::uintptr_t pAddress) const override {
        if (!debugInfo() || !pAddress) return std::nullopt;
        return framesAt(pAddress).front();
    }
};

} // namespace

std::shared_ptr<const TStackSource> debugInfoStackSource() {
    static const auto source = std::make_shared<const TDebugInfoStackSource>();
    return source;
}

std::string demangledName(const char* pSymbol) {
    int status = 0;
    char* plain = abi::__cxa_demangle(pSymbol, nullptr, nullptr, &status);
    std::string result = (status == 0 && plain) ? plain : pSymbol;
    std::free(plain);
    return result;
}

std::string procedureNameFromSymbol(std::string_view pDemangled) {
    // Keep only the qualified name: template arguments, ABI tags and the parameter list
    // go. A lambda's name ends at its enclosing routine's parameter list, so the lambda is
    // named after that routine.
    std::string name;
    int depth = 0;
    for (std::size_t i = 0; i < pDemangled.size(); ++i) {
        const char c = pDemangled[i];
        if (depth == 0 && pDemangled.substr(i, 10) == "operator()") {
            name += "operator()";
            i += 9;
        } else if (depth == 0 && pDemangled.substr(i, 21) == "(anonymous namespace)") {
            i += 20;  // an unnamed namespace is a qualifier like any other
        } else if (c == '<' || c == '[' || c == '{') {
            ++depth;
        } else if (c == '>' || c == ']' || c == '}') {
            if (depth > 0) --depth;
        } else if (c == '(') {
            if (depth == 0) break;
            ++depth;
        } else if (c == ')') {
            if (depth > 0) --depth;
        } else if (depth == 0) {
            name += c;
        }
    }
    // A template function's name starts with its return type.
    name = trimmed(name);
    if (const auto blank = name.find_last_of(' '); blank != std::string::npos) name.erase(0, blank + 1);

    const auto lastScope = name.rfind("::");
    if (lastScope == std::string::npos) return name;
    const std::string routine = name.substr(lastScope + 2);
    const std::string scope = name.substr(0, lastScope);
    const auto outer = scope.rfind("::");
    const std::string qualifier = outer == std::string::npos ? scope : scope.substr(outer + 2);
    return isTypeName(qualifier) ? qualifier + "." + routine : routine;
}

std::string moduleNameFromSource(std::string_view pSourcePath) {
    const std::string path = "/" + std::string(pSourcePath);
    if (path.find("/foundation/logger/") != std::string::npos) return "cLog";
    const std::string name = platform::fileNameOf(pSourcePath);
    const auto stem = name.substr(0, name.rfind('.'));
    if (stem == "log_slot" && path.find("/foundation/core/") != std::string::npos) return "fAppLogInt";
    return std::string(stem);
}

} // namespace orv
