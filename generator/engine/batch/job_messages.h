#pragma once
// The texts a job shows: the current-file label and the skipped- and failed-files messages,
// built from the interface texts.
#include <string>
#include <vector>

namespace orv {

// Fills each "%s" of the pattern with the next argument (a "%s" left without one stays).
std::string formatText(const std::string& pattern, const std::vector<std::string>& args);

// txtProcessingFile with the file name, followed by " (" + size + ")" when the size text
// is not empty.
std::string processingFileLabel(const std::string& fileName, const std::string& sizeText);

// txtBadFileNameChars, LF CR LF CR, txtSkippedFiles, then up to five names (LF before
// each; all of them, each followed by CR LF, when there are at most five) and, beyond
// five, LF and txtAndMore with the number of the others.
std::string skippedFilesMessage(const std::vector<std::string>& skipped);

// The box at the end of a job in which files failed (no outputs were written for them):
// txtSkippedFiles and the file names, listed as in skippedFilesMessage.
std::string failedFilesMessage(const std::vector<std::string>& failed);

} // namespace orv
