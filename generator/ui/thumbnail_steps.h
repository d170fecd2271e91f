#pragma once
// The material-image dialog's rules that need no window: how many files each load step
// lists, the list kept in alphabetical order, the picture shown first, the crop frame kept
// on the 512x512 working picture, the big-image size edits, the aspect ratio, the frame
// colour and the working picture itself. The dialog (thumbnail_dialog.h) puts them on screen.
#include <optional>
#include <string>
#include <vector>

#include "generator/engine/batch/initial_preview.h"

namespace orv {

inline constexpr int kLoadStepSize = 10;      // files per "load more"
inline constexpr int kListWholeUpTo = 25;     // a first listing this short takes every file
inline constexpr int kAskBeforeLoadingAll = 101; // packages from which "load all" asks first
inline constexpr int kMinCropSide = 10;       // the crop frame's smallest side
inline constexpr int kBigImageMin = 1000;     // the big-image size edits' range
inline constexpr int kBigImageMax = 2000;
inline constexpr int kDefaultBigImageX = 2000; // OK's fallback for edits that hold no integer
inline constexpr int kDefaultBigImageY = 1500;

// ---- Load steps --------------------------------------------------------------------

// How many names the first listing moves into the list: all of them when there are at
// most 25, else `previewCount`.
int firstListingCount(int previewCount, std::size_t available);

// The next step's size, which also becomes the new previewCount: every remaining name
// when `all`, else the smaller of previewCount and what remains.
int loadStepCount(int previewCount, std::size_t remaining, bool all);

// The question "load all" asks first (txtLoadAllQuestion with the remaining package
// count): only for package input with at least 101 packages left. nullopt: no question.
std::optional<std::string> loadAllQuestion(bool packageInput, std::size_t remainingPackages);

// "Load all": asks the question above when there is one (Yes/No); true when the load
// goes ahead, which is every answer but No.
bool confirmLoadAll(bool packageInput, std::size_t remainingPackages);

// Moves the first `count` names out of `names`.
std::vector<std::string> takeFirstNames(std::vector<std::string>& names, std::size_t count);

// Adds every name the list doesn't hold yet (exact comparison) at its alphabetical place
// (ignoring ASCII case); the list is kept in that order.
void addSortedNames(std::vector<std::string>& list, const std::vector<std::string>& names);

// Names (without folder) of the folder's files matching each mask in turn, each mask's
// names in listing order; companion maps ("_normal.", "_metallic.", "_roughness.") left
// out when asked.
std::vector<std::string> namesByMasks(const std::string& folder, const std::vector<std::string>& masks,
                                      bool dropCompanionMaps);

// The entry shown first and its file. A remembered `selectedPreviewFile` that exists but
// lies in another folder than `inputFolder` is forgotten (cleared). When it is still set,
// exists and the list holds its file name, that entry and that file are shown; otherwise
// the first entry (folder + entry). Index -1 and no file for an empty list.
struct ShownPicture {
    int index = -1;
    std::string file;
};
ShownPicture pictureToShow(std::string& selectedPreviewFile, const std::string& inputFolder,
                           const std::vector<std::string>& entries, const std::string& folder);

// ---- Crop frame ----------------------------------------------------------------------

// The frame the crop preview cuts: its height made width x ratio; when that reaches below
// the picture, the height is cut to what is left and the width follows. The frame is kept
// inside the 512x512 picture on both axes and never gets smaller than 10x10, which wins
// over the ratio. A ratio that is not a positive number counts as 1.
CropFrame clipCropFrame(const CropFrame& frame, double aspectRatio);

// "-crop WxH+L+T" text of a frame.
std::string cropGeometry(const CropFrame& frame);

// ---- Sizes and ratio -------------------------------------------------------------------

// An edit's text as an integer as the system reads it (leading blanks, a sign, decimal
// or "$"/"0x" hexadecimal digits); nullopt when it is none.
std::optional<int> editInteger(const std::string& text);

// A big-image size edit when it is left: the value kept between 1000 and 2000, the edit
// then showing the bound; a text that is no integer gives 2000 and ends the handler.
struct BigImageSide {
    int value = 0;
    std::optional<std::string> newText; // the edit's new text; nullopt: unchanged
    bool goOn = true;                   // false: the handler ends here
};
BigImageSide clampBigImageSide(const std::string& text);

// The big-image size OK stores: both edits' integers, 2000 x 1500 when either is none.
struct BigImageSize {
    int x = kDefaultBigImageX;
    int y = kDefaultBigImageY;
};
BigImageSize okBigImageSize(const std::string& textX, const std::string& textY);

// getAspectRatio's rule: 1 when a small size is chosen; else big height / big width;
// nullopt (ratio unchanged) when either big side is 0.
std::optional<double> aspectRatioFor(bool previewOld, bool previewSM, int previewResX, int previewResY);

// The text of the box that keeps the dialog open when the sizes give no ratio.
std::string resolutionWrongText(const std::string& textX, const std::string& textY);

// ---- Pictures ---------------------------------------------------------------------------

enum class FrameColor { Black, White };

// The frame colour for identify's "%[fx:mean]" answer: a light picture (mean above 0.5)
// gets black, a dark one white. No answer gives black, a text that is no number counts as 1.
FrameColor frameColorForMean(const std::string& meanText);

// Asks ImageMagick for the picture's mean brightness and picks the frame colour.
FrameColor getFrameColor(const std::string& bmpFile);

// Makes the 512-pixel working picture `out` from `input` (with the template's scale when a
// template is in use): the texture repeated from its top-left corner over at least
// 512x512 pixels, a larger one shrunk into 512x512. Returns `out` when it exists
// afterwards, "" when `input` is missing or nothing was made.
std::string ConvertToBmp(const std::string& input, const std::string& out);

} // namespace orv
