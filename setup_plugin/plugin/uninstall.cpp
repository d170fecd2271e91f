// Uninstall of older versions (see uninstall.h).
#include "setup_plugin/plugin/uninstall.h"

#include "foundation/core/find_substring.h"
#include "platform/core/command_line.h"
#include "platform/core/text_case.h"
#include "platform/registry/key_presence.h"
#include "platform/registry/registry.h"
#include "setup_plugin/plugin/machine_keys.h"
#include "setup_plugin/plugin/setup_log.h"
#include "setup_plugin/plugin/versions.h"

namespace orv::setup {
namespace {

using platform::RootKey;

// Both paths start with '\' as absolute key paths. kUserData ends with '\' so a user's subkey name
// can be appended directly.
constexpr std::string_view kWow64List = "\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr std::string_view kUserData = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\";

// The subkeys of a list key; none when it is missing. A list that exists but can't be
// opened raises: its entries would silently count as not installed.
std::vector<std::string> listedKeys(const std::string& path) {
    // Only a key that can't be opened yet is present raises. An absent one is an empty list.
    if (auto names = machineSubkeys(path)) return *names;
    if (platform::keyPresent(RootKey::LocalMachine, path)) throw Exception("The key " + path + " can't be opened");
    return {};
}

// NoMatch lets a scan go on. Uninstalled ends a 64-bit scan with 0. Failed ends a 64-bit scan, and
// code is already 1 by then.
enum class EntryOutcome { NoMatch, Uninstalled, Failed };

class Uninstaller {
public:
    Uninstaller(const std::string& product, const std::string& minVersion, const std::string& maxVersion,
                const std::optional<std::string>& extraArgs, const std::string& logFile,
                const platform::ProcessRunner& run)
        : product_(platform::asciiUpper(product)), min_(minVersion), max_(maxVersion), extra_(extraArgs),
          log_(logFile), run_(run) {}

    // This starts at 0 and is only ever set to 1, by handle or by uninstallApp.
    std::int32_t code = 0;

    // Matches the entry and runs its uninstaller. Any error sets code 1; an error once
    // the entry matched makes it Failed.
    EntryOutcome handle(const std::string& key) {
        bool matched = false;
        try {
            platform::Registry entry(RootKey::LocalMachine);
            // Only read: a user who can't write the machine hive still finds the entries.
            if (!entry.openKeyReadOnly(key)) return EntryOutcome::NoMatch;
            const std::string name = entry.readString("DisplayName");
            if (FindSubString(platform::asciiUpper(name), product_) == -1) return EntryOutcome::NoMatch;
            const std::string version = entry.readString("DisplayVersion");
            AppendLogLine(log_, name + " found");
            AppendLogLine(log_, "Version " + version);
            // The range is [min, max). With min "2.0" and max "3.0", "2.5" passes, "3.0" compares
            // 0 with max and is skipped, and so is "3.0.1", since only two parts are compared. A
            // non-numeric part raises and ends as NoMatch with code 1.
            if (CompareVersions(version, min_) == -1 || CompareVersions(version, max_) != -1)
                return EntryOutcome::NoMatch;
            // From here on any raised error makes the entry Failed rather than NoMatch.
            matched = true;
            // " /quiet" goes after whatever the entry holds, and the extra arguments go after
            // that.
            std::string command = entry.readString("UninstallString") + " /quiet";
            if (extra_) command += " " + *extra_;
            AppendLogLine(log_, "Uninstall string = " + command);
            AppendLogLine(log_, "Run process ...");
            const platform::ProcessOutcome outcome = run_(platform::commandLineArguments(command), true);
            // Only a failed start counts as an error. A started uninstaller's exit code is logged
            // and never changes code, so exit code 5 still counts as Uninstalled.
            if (!outcome.started) {
                AppendLogLine(log_, "Run process failed: " + outcome.error);
                code = 1;
                return EntryOutcome::Failed;
            }
            AppendLogLine(log_, "Done.");
            AppendLogLine(log_, "Exit code = " + std::to_string(outcome.exitCode));
            return EntryOutcome::Uninstalled;
        } catch (const std::exception&) {
            code = 1;
            return matched ? EntryOutcome::Failed : EntryOutcome::NoMatch;
        }
    }

private:
    std::string product_, min_, max_;
    std::optional<std::string> extra_;
    std::string log_;
    const platform::ProcessRunner& run_;
};

} // namespace

std::int32_t uninstallApp(const std::string& pProduct, const std::string& pMinVersion, const std::string& pMaxVersion,
                          const std::optional<std::string>& pExtraArgs, const std::string& pLogFile,
                          const platform::ProcessRunner& run) {
    // A missing and an empty extra argument both show as an empty last field.
    const std::string callLine = "plinset_UninstallApp(" + pProduct + ", " + pMinVersion + ", " + pMaxVersion + ", " +
                                 pExtraArgs.value_or("") + ")";
    AppendLogLine(pLogFile, callLine);
    Uninstaller uninstaller(pProduct, pMinVersion, pMaxVersion, pExtraArgs, pLogFile, run);
    try {
        if (pProduct.empty()) {
            // Every entry would match: everything installed in the range would go.
            AppendLogLine(pLogFile, "No product name given, nothing uninstalled");
            uninstaller.code = 1;
        } else if (platform::isWow64()) {
            AppendLogLine(pLogFile, "64 bit system");
            // A list that can't be read raises here and is caught below with code 1.
            for (const std::string& entry : listedKeys(std::string(kWow64List))) {
                const EntryOutcome outcome = uninstaller.handle(std::string(kWow64List) + "\\" + entry);
                // This returns 0 even when an earlier entry had set code 1, and it skips the
                // result lines.
                if (outcome == EntryOutcome::Uninstalled) return 0;
                if (outcome == EntryOutcome::Failed) break;
            }
        } else {
            AppendLogLine(pLogFile, "32 bit system");
            for (const std::string& user : listedKeys(std::string(kUserData))) {
                const std::string products = std::string(kUserData) + user + "\\Products\\";
                // On this branch outcomes are ignored: every matching product is handled, and a
                // failure doesn't stop the scan. A Products list that can't be opened ends the
                // whole scan through the catch below.
                for (const std::string& product : listedKeys(products))
                    uninstaller.handle(products + product + "\\InstallProperties\\");
            }
        }
    } catch (const std::exception& e) {
        AppendLogLine(pLogFile, "ErrorCode : plinset_UninstallApp");
        AppendLogLine(pLogFile, e.what());
        uninstaller.code = 1;
    }
    // The result lines are written for every path except a 64-bit uninstall that ran.
    writeResultLines(pLogFile, uninstaller.code, {"(0 = OK)", "(1 = error uninstalling app)"}, callLine);
    return uninstaller.code;
}

} // namespace orv::setup
