#pragma once
// Steps shared by the material images and the crop dialog's working picture: tiling a
// texture up to 512 pixels (or shrinking a larger one), tile counts and the template's
// width scale.
#include <string>

namespace orv {

// How many tiles of `side` pixels cover `target` pixels (at least 1).
int tileCount(int target, int side);

// Montage text that tiles `src` (w x h) `columns` x `rows` times into `out`.
std::string tileCommand(const std::string& src, int columns, int rows, int w, int h, const std::string& out);

// Context labels of the 512 step's commands, which tell the callers apart in the log.
struct WorkingPictureContexts {
    std::string tile;         // square up to 512, or both sides below 512: tiled
    std::string shrinkSquare; // square above 512: shrunk into 512x512
    std::string shrinkOther;  // not square, a side of 512 or more: shrunk into 512x512
    std::string retile;       // not square: the result tiled again to cover 512x512
};

// Makes the 512 working picture `out` from `src` (w x h pixels): a square up to 512 and a
// picture with both sides below 512 are tiled to cover 512x512, a larger one is shrunk into
// 512x512 keeping its proportions; a picture that is not square is then tiled again.
void makeWorkingPicture(const std::string& src, int w, int h, const std::string& out,
                        const WorkingPictureContexts& contexts);

// The width a template's scale gives a picture of `side` x `side`: side x scaleY / scaleX,
// rounded to the nearest integer (halves to even). A scale that is not a positive number
// counts as 1 and is logged.
int templateScaledWidth(int side);

} // namespace orv
