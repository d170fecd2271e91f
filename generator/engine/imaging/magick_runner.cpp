// In-process ImageMagick commands: start-up with the security policy, argument arrays,
// file-name protection and error texts.
#include "generator/engine/imaging/magick_runner.h"

#include <wand/MagickWand.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace orv {
namespace {

// Only what the generator's pictures need: PNG and JPEG files and the xc: canvas. No
// delegates (external programs), no filters, no "@file" argument lists, no pipes.
constexpr const char* kPolicy =
    "<policymap>"
    "<policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"filter\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>"
    "<policy domain=\"path\" rights=\"none\" pattern=\"|*\"/>"
    "<policy domain=\"module\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"module\" rights=\"read|write\" pattern=\"{PNG,JPEG,JPG,XC}\"/>"
    "<policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"coder\" rights=\"read|write\" pattern=\"{PNG,JPEG,JPG}\"/>"
    "<policy domain=\"coder\" rights=\"read\" pattern=\"XC\"/>"
    "</policymap>";

struct Runtime {
    std::mutex mutex;
    MagickObserver observer;
    std::string startError; // non-empty: ImageMagick is unusable, every call fails
};

Runtime& runtime() {
    static Runtime instance;
    return instance;
}

// Starts ImageMagick once and installs the policy; refuses every later call when the policy
// did not take effect.
void startOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        MagickWandGenesis();
        ExceptionInfo* exception = AcquireExceptionInfo();
        const bool set = SetMagickSecurityPolicy(kPolicy, exception) == MagickTrue;
        const bool effective = IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "SVG") == MagickFalse &&
                               IsRightsAuthorized(DelegatePolicyDomain, ExecutePolicyRights, "ps:alpha") == MagickFalse;
        if (!set || !effective) runtime().startError = "the ImageMagick security policy could not be set";
        DestroyExceptionInfo(exception);
    });
}

std::size_t minimumArguments(MagickTool tool) {
    return tool == MagickTool::Identify ? 1 : 2;
}

bool hasSyntaxCharacter(const std::string& text) {
    return text.find_first_of("%[]*?{}") != std::string::npos;
}

// ImageMagick expands a file argument that does not exist yet as a wildcard pattern and
// reads '%' in a path it writes as a frame number. Such a path is passed as a link with a
// plain name in a private folder, pointing at the real path: reading it fails when the file
// is missing, and writing it creates exactly the file named.
class PathAliases {
public:
    ~PathAliases() {
        if (folder_.empty()) return;
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // The argument ImageMagick gets for `arg`; false when no private folder could be made.
    bool alias(std::string& arg) {
        std::error_code ec;
        if (arg.empty() || arg[0] != '/' || !hasSyntaxCharacter(arg) || fs::exists(arg, ec)) return true;
        if (folder_.empty() && !makeFolder()) return false;
        const std::string link = folder_ + "/" + std::to_string(links_.size()) + plainExtension(arg);
        fs::create_symlink(arg, link, ec);
        if (ec) return false;
        links_.push_back({arg, link});
        arg = link;
        return true;
    }

    // Puts the real paths back into an ImageMagick message.
    std::string restore(std::string text) const {
        for (const auto& [real, link] : links_) {
            for (std::size_t at = text.find(link); at != std::string::npos; at = text.find(link, at + real.size()))
                text.replace(at, link.size(), real);
        }
        return text;
    }

private:
    bool makeFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "orv-magick-XXXXXX").string();
        if (ec || !mkdtemp(pattern.data())) return false;
        folder_ = pattern;
        return true;
    }

    // ".ext" of the path when it is letters and digits only (ImageMagick picks the output
    // format by it), else empty.
    static std::string plainExtension(const std::string& path) {
        const std::string name = fs::path(path).filename().string();
        const auto dot = name.rfind('.');
        if (dot == std::string::npos || dot + 1 == name.size()) return {};
        for (std::size_t i = dot + 1; i < name.size(); ++i) {
            const char c = name[i];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return {};
        }
        return name.substr(dot);
    }

    std::string folder_;
    std::vector<std::pair<std::string, std::string>> links_;
};

std::string exceptionText(const ExceptionInfo* exception) {
    std::string text = exception->reason ? exception->reason : "";
    if (exception->description && *exception->description) text += std::string(" (") + exception->description + ")";
    return text;
}

} // namespace

const char* magickToolName(MagickTool tool) {
    switch (tool) {
    case MagickTool::Convert: return "convert";
    case MagickTool::Montage: return "montage";
    case MagickTool::Identify: return "identify";
    }
    return "";
}

void setMagickObserver(MagickObserver observer) {
    std::lock_guard lock(runtime().mutex);
    runtime().observer = std::move(observer);
}

MagickResult runMagick(MagickTool tool, const std::vector<std::string>& args) {
    MagickResult result;
    if (args.size() < minimumArguments(tool)) {
        result.error = std::string("too few arguments for ") + magickToolName(tool);
        return result;
    }
    startOnce();
    Runtime& rt = runtime();
    std::lock_guard lock(rt.mutex);
    if (!rt.startError.empty()) {
        result.error = rt.startError;
        return result;
    }
    if (rt.observer) rt.observer(tool, args);

    // A written path keeps its '%' (no frame numbering).
    std::vector<std::string> argv{magickToolName(tool), "-define", "filename:literal=true"};
    PathAliases aliases;
    for (std::string arg : args) {
        if (!aliases.alias(arg)) {
            result.error = "no private folder for the file name " + arg;
            return result;
        }
        argv.push_back(std::move(arg));
    }
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* exception = AcquireExceptionInfo();
    char* metadata = nullptr;
    const int argc = static_cast<int>(argv.size());
    MagickBooleanType status = MagickFalse;
    switch (tool) {
    case MagickTool::Convert: status = ConvertImageCommand(info, argc, pointers.data(), &metadata, exception); break;
    case MagickTool::Montage: status = MontageImageCommand(info, argc, pointers.data(), &metadata, exception); break;
    case MagickTool::Identify: status = IdentifyImageCommand(info, argc, pointers.data(), &metadata, exception); break;
    }
    result.ok = status == MagickTrue && exception->severity < ErrorException;
    if (result.ok) {
        if (metadata) result.output = metadata;
    } else {
        result.error = aliases.restore(exceptionText(exception));
        if (result.error.empty()) result.error = std::string(magickToolName(tool)) + " failed";
    }
    if (metadata) metadata = DestroyString(metadata);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return result;
}

} // namespace orv
