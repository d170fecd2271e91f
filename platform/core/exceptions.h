#pragma once
// The exception classes every layer shares. Every error the system raises derives from
// orv::Exception; className() is the name the logs show ("EFOpenError", ...). The layers
// above add their own classes with ORV_DECLARE_EXCEPTION.
#include <stdexcept>
#include <string>

namespace orv {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* className() const noexcept { return "Exception"; }
};

#define ORV_DECLARE_EXCEPTION(Name, Base)                                       \
    class Name : public Base {                                                  \
    public:                                                                     \
        using Base::Base;                                                       \
        const char* className() const noexcept override { return #Name; }       \
    }

// File access: a file stream that can't be created or opened, a missing folder or file.
ORV_DECLARE_EXCEPTION(EFileStreamError, Exception);
ORV_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
ORV_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
ORV_DECLARE_EXCEPTION(EDirectoryNotFoundException, Exception);
ORV_DECLARE_EXCEPTION(EFileNotFoundException, Exception);
// A failed read or write on an open file.
ORV_DECLARE_EXCEPTION(EInOutError, Exception);

// The class name of any exception: ours report their own, others "Exception".
inline const char* exceptionClassName(const std::exception& e) noexcept {
    if (auto* own = dynamic_cast<const Exception*>(&e)) return own->className();
    return "Exception";
}

} // namespace orv
