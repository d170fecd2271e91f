#pragma once
// Large pictures that commands read again and again (the texture of a material is read by
// its size, colour and decoding checks and by every picture made from it) are decoded once
// and kept: a command whose input file holds the very bytes of a kept picture gets that
// picture instead of decoding the file again. Only for the in-process runner, under its lock.
#include <string>
#include <vector>

namespace orv {

// The name under which ImageMagick reads the picture of the file `path` for the next
// command ("mpr:" and a registry key), decoding the file now when its bytes are not those
// of a kept picture; empty when the command is to read the file itself (a small file, one
// too large to keep, or one that could not be decoded: the command then meets the error).
std::string lendPicture(const std::string& path);

// Ends the loans of the command that ran.
void endPictureLoans();

// The loans of the running command: the name ImageMagick was given ("mpr:..."), and the
// file it stands for (put back in messages).
struct PictureLoan {
    std::string name;
    std::string path;
};
const std::vector<PictureLoan>& pictureLoans();

} // namespace orv
