// In-process ImageMagick commands: start-up with the security policy, argument arrays,
// file-name protection and error texts.
#include "generator/engine/imaging/magick_runner.h"

#include <wand/MagickWand.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "generator/engine/imaging/picture_memory.h"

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
    "<policy domain=\"module\" rights=\"read|write\" pattern=\"{PNG,JPEG,JPG,XC,MPR}\"/>"
    "<policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>"
    "<policy domain=\"coder\" rights=\"read|write\" pattern=\"{PNG,JPEG,JPG}\"/>"
    "<policy domain=\"coder\" rights=\"read\" pattern=\"{XC,MPR}\"/>"
    "</policymap>";

// The project's own resource limits, so that a machine without a policy file (or with a
// generous one) can't be made to decode a picture that declares 100000x100000 pixels.
// Fit for 16k x 16k textures and 2000 x 2000 material images. A stricter policy file of the
// machine still wins: ImageMagick keeps the lower value.
constexpr MagickSizeType kMiB = MagickSizeType{1} << 20;
struct ResourceLimit {
    ResourceType type;
    MagickSizeType value;
};
constexpr ResourceLimit kResourceLimits[] = {
    {WidthResource, 32768},              // pixels
    {HeightResource, 32768},
    {AreaResource, 512 * 1000 * 1000},   // pixels of one image
    {MemoryResource, 1024 * kMiB},       // pixel cache in memory
    {MapResource, 2048 * kMiB},          // pixel cache mapped from a file
    {DiskResource, 8192 * kMiB},         // pixel cache on disk
};

// ImageMagick's own time limit counts from the first picture of the process and then ends
// the whole process; the program instead gives each command this long and cancels it.
constexpr std::chrono::milliseconds kDefaultCommandTimeLimit = std::chrono::seconds(300);

struct Runtime {
    std::mutex mutex;
    MagickObserver observer;
    MagickTimer timer;
    std::chrono::milliseconds commandTimeLimit = kDefaultCommandTimeLimit;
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
        for (const ResourceLimit& limit : kResourceLimits) {
            SetMagickResourceLimit(limit.type, limit.value);
            if (GetMagickResourceLimit(limit.type) > limit.value)
                runtime().startError = "the ImageMagick resource limits could not be set";
        }
        DestroyExceptionInfo(exception);
    });
}

// A format of identify's that says nothing of a file's name or times: only sizes and
// fx expressions, which a picture lent from memory answers as the file would.
bool formatIgnoresFile(const std::string& format) {
    for (auto at = format.find('%'); at != std::string::npos; at = format.find('%', at)) {
        const std::string rest = format.substr(at + 1);
        std::size_t length = 1;
        if (rest.rfind("[fx:", 0) == 0) length = rest.find(']') + 1;
        else if (rest.rfind("[width]", 0) == 0) length = 7;
        else if (rest.rfind("[height]", 0) == 0) length = 8;
        else if (rest.empty() || std::string("whWH%").find(rest[0]) == std::string::npos) return false;
        if (length == 0) return false;
        at += 1 + length;
    }
    return true;
}

bool writesJpeg(const std::string& path) {
    const std::string ext = fs::path(path).extension().string();
    return ext == ".jpg" || ext == ".jpeg" || ext == ".JPG" || ext == ".JPEG";
}

// Whether argument i of the command is a picture file read whole, with nothing before it
// that changes how it is read, by a command whose result holds nothing of the file but its
// picture (a JPEG written, sizes and statistics told). Only such inputs are lent from
// memory; a PNG written would carry the read's time stamps. A file the command replaces
// is read by it alone and not kept.
bool lendable(MagickTool tool, const std::vector<std::string>& args, std::size_t i) {
    if (args[i].empty() || args[i][0] != '/') return false;
    if (tool != MagickTool::Identify && args[i] == args.back()) return false; // replaced, never read again
    switch (tool) {
    case MagickTool::Convert: return i == 0 && args.size() > 1 && writesJpeg(args.back());
    case MagickTool::Montage:
        return (i == 0 || args[i - 1] == "-texture") && i + 1 < args.size() && writesJpeg(args.back());
    case MagickTool::Identify: return args.size() == 3 && i == 2 && args[0] == "-format" && formatIgnoresFile(args[1]);
    }
    return false;
}

std::size_t minimumArguments(MagickTool tool) {
    return tool == MagickTool::Identify ? 1 : 2;
}

// ImageMagick takes a file name holding one of these as a wildcard pattern (even for a
// file that exists, depending on the current folder) and would read or write another file.
bool hasWildcard(const std::string& name) {
    return name.find_first_of("[]*?{}") != std::string::npos;
}

// Such a path is passed under a plain name in the same folder: an existing input as a hard
// link, the written picture as a new name that is moved to the real one after the command
// (replacing it at once). A missing input stays missing. The plain names are put back in messages and in
// identify's text.
class PathAliases {
public:
    ~PathAliases() {
        std::error_code ec;
        for (const auto& alias : aliases_) fs::remove(alias.plain, ec);
    }

    // The argument ImageMagick gets for `arg`; empty when no plain name could be made. The
    // picture a command writes always goes to a new plain name, so a command that fails or
    // is cancelled halfway leaves the old file (or none) in its place.
    std::string alias(const std::string& arg, bool written) {
        std::error_code ec;
        if (arg.empty() || arg[0] != '/') return arg;
        const fs::path path(arg);
        if (!written && !hasWildcard(path.filename().string())) return arg;
        static std::atomic<unsigned> counter{0};
        std::string ext = path.extension().string();
        if (hasWildcard(ext)) ext.clear();
        const fs::path plain =
            path.parent_path() / (".orv-magick-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ext);
        if (!written && fs::exists(path, ec)) {
            fs::create_hard_link(path, plain, ec);
            if (ec) return {};
        }
        aliases_.push_back({arg, plain.string()});
        return plain.string();
    }

    // Moves a picture written under a plain name to its real name; the error text of a
    // move that failed, else empty.
    std::string keepWritten() const {
        for (const auto& alias : aliases_) {
            std::error_code ec;
            if (!fs::exists(alias.plain, ec) || fs::equivalent(alias.plain, alias.real, ec)) continue;
            fs::rename(alias.plain, alias.real, ec);
            if (ec) return "unable to write " + alias.real + " (" + ec.message() + ")";
        }
        return {};
    }

    // Puts the real path, file name and base name back where the plain ones (or the name of
    // a picture lent from memory) appear.
    std::string restore(std::string text) const {
        for (const PictureLoan& loan : pictureLoans()) replaceAll(text, loan.name, loan.path);
        for (const auto& alias : aliases_) {
            const fs::path real(alias.real), plain(alias.plain);
            replaceAll(text, alias.plain, alias.real);
            replaceAll(text, plain.filename().string(), real.filename().string());
            replaceAll(text, plain.stem().string(), real.stem().string());
        }
        return text;
    }

private:
    static void replaceAll(std::string& text, const std::string& from, const std::string& to) {
        std::string replaced;
        std::size_t at = 0;
        for (auto found = text.find(from); found != std::string::npos; found = text.find(from, at)) {
            replaced.append(text, at, found - at).append(to);
            at = found + from.size();
        }
        text = replaced.append(text, at, std::string::npos);
    }

    struct Alias {
        std::string real;
        std::string plain;
    };
    std::vector<Alias> aliases_;
};

// Cancels a command that runs past its deadline: ImageMagick asks at every step of its
// work whether to go on, from its worker threads, several at a time.
struct Deadline {
    std::chrono::steady_clock::time_point end;
    std::atomic<bool> passed{false};
};

MagickBooleanType goOnUntilDeadline(const char*, const MagickOffsetType, const MagickSizeType, void* data) {
    auto* deadline = static_cast<Deadline*>(data);
    if (std::chrono::steady_clock::now() >= deadline->end) deadline->passed = true;
    return deadline->passed ? MagickFalse : MagickTrue;
}

std::string durationText(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " seconds";
    return std::to_string(duration.count()) + " ms";
}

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

void setMagickTimer(MagickTimer timer) {
    std::lock_guard lock(runtime().mutex);
    runtime().timer = std::move(timer);
}

void setMagickCommandTimeLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(runtime().mutex);
    runtime().commandTimeLimit = limit > std::chrono::milliseconds::zero() ? limit : kDefaultCommandTimeLimit;
}

MagickResult runMagick(MagickTool tool, const std::vector<std::string>& args, MagickRead read) {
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
    struct Timing {
        const MagickTimer& timer;
        MagickTool tool;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        ~Timing() {
            if (timer) timer(tool, std::chrono::steady_clock::now() - start);
        }
    } timing{rt.timer, tool};

    // A written path keeps its '%' (no frame numbering).
    std::vector<std::string> argv{magickToolName(tool), "-define", "filename:literal=true"};
    const bool headersOnly = tool == MagickTool::Identify && read == MagickRead::headers;
    if (headersOnly) argv.push_back("-ping");
    PathAliases aliases;
    struct LoansEnd {
        ~LoansEnd() { endPictureLoans(); }
    } loansEnd;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool written = tool != MagickTool::Identify && i + 1 == args.size();
        argv.push_back(aliases.alias(args[i], written));
        if (argv.back().empty()) {
            result.error = "unable to pass the file name " + args[i];
            return result;
        }
        if (!headersOnly && lendable(tool, args, i))
            if (std::string lent = lendPicture(argv.back()); !lent.empty()) argv.back() = std::move(lent);
    }
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    ImageInfo* info = AcquireImageInfo();
    Deadline deadline{std::chrono::steady_clock::now() + rt.commandTimeLimit};
    SetImageInfoProgressMonitor(info, goOnUntilDeadline, &deadline);
    ExceptionInfo* exception = AcquireExceptionInfo();
    char* metadata = nullptr;
    const int argc = static_cast<int>(argv.size());
    MagickBooleanType status = MagickFalse;
    switch (tool) {
    case MagickTool::Convert: status = ConvertImageCommand(info, argc, pointers.data(), &metadata, exception); break;
    case MagickTool::Montage: status = MontageImageCommand(info, argc, pointers.data(), &metadata, exception); break;
    case MagickTool::Identify: status = IdentifyImageCommand(info, argc, pointers.data(), &metadata, exception); break;
    }
    result.ok = status == MagickTrue && exception->severity < ErrorException && !deadline.passed;
    if (deadline.passed) result.error = "cancelled after " + durationText(rt.commandTimeLimit);
    if (result.ok) {
        result.error = aliases.keepWritten();
        result.ok = result.error.empty();
    }
    if (result.ok) {
        if (metadata) result.output = aliases.restore(metadata);
    } else if (result.error.empty()) {
        result.error = aliases.restore(exceptionText(exception));
        if (result.error.empty()) result.error = std::string(magickToolName(tool)) + " failed";
    }
    if (metadata) metadata = DestroyString(metadata);
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    return result;
}

} // namespace orv
