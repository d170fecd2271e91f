#pragma once
// The state the whole generator shares: working folders, the job's folders and options,
// material-image settings, file lists and the text buffer. Other units set it, the engine's
// routines read it directly. No lock: the window changes it only while no job runs.
#include <string>
#include <vector>

#include "generator/engine/base/material_image_settings.h"
#include "generator/engine/base/text_buffer.h"

namespace orv {

// The application's title (window caption, message box captions).
inline constexpr const char* kApplicationTitle = "ORV-TeskGenerator";
// The language file, below appDataFolder.
inline constexpr const char* kLanguageFile = "etc/prog.ini";
// The preview settings file written into the input folder.
inline constexpr const char* kPreviewSettingsFile = "ORV-TeskGenerator_PreviewImages.txt";
// Day count of 1970-01-01 from 1899-12-30 (date-time values as days).
inline constexpr double kUnixEpochDays = 25569.0;

struct EngineState {
    // Folders; every one ends with '/'.
    std::string exeFolder;         // the program's folder
    std::string appDataFolder;     // <common application data>/Orvelin/TeskGenerator/
    std::string tempFolder;        // working folder of one material
    std::string previewTempFolder; // preview working folder
    std::string bumpTempFolder;    // template working folder
    std::string inputFolder;       // the job's input folder
    std::string outputFolder;      // the job's output folder

    // Lists of file names and lines.
    std::vector<std::string> matLines;     // the definition being written
    std::vector<std::string> inputFiles;   // the job's input files, sorted, companion maps removed
    std::vector<std::string> packageFiles; // package and .mat files of the material-image dialog
    std::vector<std::string> textureFiles; // texture files of the material-image dialog
    std::vector<std::string> fileMasks;    // masks of the input kind ("*.tesk","*.mat" or "*.png","*.jpg")
    std::vector<std::string> scanFiles;    // scratch list of one folder scan
    std::vector<std::string> skippedFiles; // base names rejected by the job's file-name check

    // The job's options.
    bool createMat = false;
    bool createTesk = false;
    bool createPreviews = false;
    bool removeTexture = false; // monochrome materials
    bool inputIsTesk = false;   // input kind: materials, else textures

    // Material-image settings.
    MaterialImageSettings materialImages;
    std::string selectedPreviewFile;
    double cropAspectRatio = 0.0;

    std::string uiLanguage; // "de" or "en"

    // The text buffer in which definitions are edited.
    TextBuffer Memo1;
};

// The process-wide instance.
EngineState& engineState();

// Shorthand for engineState().Memo1.
TextBuffer& Memo1();

// As long as Memo1 has an empty line, deletes the first one.
void removeEmptyMemoLines();

} // namespace orv
