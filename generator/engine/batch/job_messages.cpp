// Texts of a job; see job_messages.h.
#include "generator/engine/batch/job_messages.h"

#include "generator/engine/base/interface_texts.h"

namespace orv {

std::string formatText(const std::string& pattern, const std::vector<std::string>& args) {
    std::string text;
    std::size_t next = 0;
    std::size_t from = 0;
    for (std::size_t pos; next < args.size() && (pos = pattern.find("%s", from)) != std::string::npos;) {
        text.append(pattern, from, pos - from);
        text += args[next++];
        from = pos + 2;
    }
    text.append(pattern, from, std::string::npos);
    return text;
}

std::string processingFileLabel(const std::string& fileName, const std::string& sizeText) {
    if (sizeText.empty()) return formatText(txtProcessingFile, {fileName});
    return formatText(txtProcessingFile + " (%s)", {fileName, sizeText});
}

namespace {

// The names as the end-of-job boxes list them: all of them when there are at most five,
// else the first five and the count of the others.
std::string listedNames(const std::vector<std::string>& names) {
    constexpr std::size_t kListed = 5;
    std::string text;
    if (names.size() <= kListed) {
        text += "\n";
        for (const std::string& name : names) text += name + "\r\n";
        return text;
    }
    for (std::size_t i = 0; i < kListed; ++i) text += "\n" + names[i];
    text += "\n" + formatText(txtAndMore, {std::to_string(names.size() - kListed)});
    return text;
}

} // namespace

std::string skippedFilesMessage(const std::vector<std::string>& skipped) {
    return txtBadFileNameChars + "\n\r\n\r" + txtSkippedFiles + listedNames(skipped);
}

std::string failedFilesMessage(const std::vector<std::string>& failed) {
    return txtSkippedFiles + listedNames(failed);
}

} // namespace orv
