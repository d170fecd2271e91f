#pragma once
// The process-wide log slot: any code may log through appLog, appLogCall and
// appLogException without holding a logger; they do nothing while the slot is empty.
// Also the message kinds shared by logging and dialogs, and the dialog request record.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/core/variant.h"

namespace orv {

// The ordinals are part of the interface (filters and kind names are indexed by them).
enum class TOutputMsgType : std::uint8_t {
    omtMessage = 0,
    omtInfo = 1,
    omtWarning = 2,
    omtError = 3,
    omtFatal = 4,
    omtQuestion = 5,
    omtLog = 6,
    omtTimer = 7,
    omtDebug = 8,
};
inline constexpr int kOutputMsgTypeCount = 9;

// A set of message kinds (bit n stands for ordinal n).
class TOutputMsgTypes {
public:
    constexpr TOutputMsgTypes() = default;
    constexpr TOutputMsgTypes(std::initializer_list<TOutputMsgType> kinds) {
        for (TOutputMsgType kind : kinds) include(kind);
    }
    constexpr bool contains(TOutputMsgType kind) const { return (bits_ & bit(kind)) != 0; }
    constexpr void include(TOutputMsgType kind) { bits_ = static_cast<std::uint16_t>(bits_ | bit(kind)); }
    constexpr void exclude(TOutputMsgType kind) { bits_ = static_cast<std::uint16_t>(bits_ & ~bit(kind)); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::uint16_t bits() const { return bits_; }
    constexpr bool operator==(const TOutputMsgTypes&) const = default;

private:
    static constexpr std::uint16_t bit(TOutputMsgType kind) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(kind));
    }
    std::uint16_t bits_ = 0;
};

// A message-box request as dialog hooks see it.
struct TMsgDlgRec {
    std::string Caption;
    std::string Text;
    std::int32_t Flags = 0;  // message-box style flags (buttons, icon, default button)
    std::int32_t Result = 0; // the answer; 0 until a hook or the box sets it
};

// What the slot needs of a logger (TLogger implements it).
class IAppLogger {
public:
    virtual ~IAppLogger() = default;
    virtual void log(const std::string& pMsg, TOutputMsgType pType, const std::string& pFacility) = 0;
    // The logger names the calling routine itself; pRes is already quoted.
    virtual void logCall(const VariantArray& pArgs, TOutputMsgType pType, const std::string& pRes) = 0;
    // Logs the exception now being handled (std::current_exception()).
    virtual void logException(bool pInclStack) = 0;
    virtual void excludeSymbol(const std::string& pSymbol) = 0;
};

// The slot's own frames, which a logger put into the slot leaves out of its stack walks.
inline constexpr const char* kAppLogSlotSymbol = "fAppLogInt";

// Each caller gets its own reference: a logger replaced meanwhile stays alive for it.
std::shared_ptr<IAppLogger> getAppLogger();
bool hasAppLogger();
// Stores the logger (nullptr empties the slot and clears the dialog-logging flag). The
// slot keeps its reference until replaced or the process ends; the caller may keep its own.
void setAppLogger(std::shared_ptr<IAppLogger> logger);

bool getLogDialogs();
void setLogDialogs(bool value);

// Entries for the logger in the slot. Never raise: an entry the logger fails on is dropped.
void appLog(const Variant& pMsg, TOutputMsgType pType = TOutputMsgType::omtMessage,
            const std::string& pFacility = {}) noexcept;
void appLogCall(const VariantArray& pArgs, const Variant& pRes, TOutputMsgType pType) noexcept;
void appLogException(bool pInclStack) noexcept;

} // namespace orv
