#pragma once
// Where the logger learns who called it: the frames of the current call stack, each
// described as the logger names routines ("Class.Routine", module, source file, line).
// The real source reads the program's debug information; tests supply their own frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// One stack frame as the debug information describes it.
struct TLocationInfo {
    std::uintptr_t address = 0;  // code address; 0 when the location has none
    std::string moduleName;      // named after the source file ("logger_test"), "cLog" for the logger
    std::string procedureName;   // "TFoo.Bar" for a method, "Baz" for a free routine
    std::string sourceName;      // source file name without folder ("foo.cpp"); may be empty
    int lineNumber = 0;
};

// Called for each level from the routine that walks upward; an unknown location is
// passed as nullopt. Returning false ends the walk.
using TFrameVisitor = std::function<bool(const std::optional<TLocationInfo>&)>;

class TStackSource {
public:
    virtual ~TStackSource() = default;
    // Walks the calling thread's stack, starting with the routine that calls walk().
    virtual void walk(const TFrameVisitor& pVisit) const = 0;
    // The location of one code address, or nullopt when nothing is known about it.
    virtual std::optional<TLocationInfo> locate(std::uintptr_t pAddress) const = 0;
};

// The program's own stack, read through the debug information (libbacktrace). Shared by
// all loggers; safe to use from several threads at once.
std::shared_ptr<const TStackSource> debugInfoStackSource();

// A C++ symbol in its readable form ("_ZN3orv4TFoo3BarEv" -> "orv::TFoo::Bar()"); any
// other text unchanged.
std::string demangledName(const char* pSymbol);

// "orv::TFoo::Bar(int) const" -> "TFoo.Bar"; "orv::util::baz()" -> "baz"; a lambda is
// named after the routine it stands in. Namespaces are the lower-case qualifiers.
std::string procedureNameFromSymbol(std::string_view pDemangled);

// The module a source file belongs to: its name without folder and extension, except that
// the logger's own files are "cLog" and the log slot's are "fAppLogInt".
std::string moduleNameFromSource(std::string_view pSourcePath);

} // namespace orv
