// The sphere preview's steps: the texture's top-left square, a look-up picture mapping it
// onto a sphere, a disc mask with a shading highlight, and the composite over a light grey
// background.
#include "generator/engine/imaging/sphere_preview.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "generator/engine/base/working_folders.h"
#include "generator/engine/imaging/image_magick.h"
#include "generator/engine/imaging/image_queries.h"
#include "platform/core/exceptions.h"
#include "platform/core/files.h"

namespace orv {
namespace {

// The sphere's background, look-up picture, mask and shading overlay depend on nothing:
// ImageMagick makes each once per run of the program, and each later preview gets the very
// bytes it wrote (the command is run again when they can't be written, so its failure is
// logged as before). `command` ends with the picture's path in `folder`; one made from
// another of them (`madeFrom`) is kept only when that one is.
void makeOnce(const std::string& folder, const char* fileName, const std::string& command, const char* context,
              std::string& error, const char* madeFrom = nullptr) {
    static std::mutex mutex;
    static std::map<std::string, std::string> made; // file name -> bytes
    std::lock_guard lock(mutex);
    const std::string path = folder + fileName;
    if (const auto kept = made.find(fileName); kept != made.end()) {
        try {
            writeWholeFile(path, kept->second);
            return;
        } catch (const Exception&) {
        }
    }
    if (imConvert(command, context, error) && (!madeFrom || made.count(madeFrom))) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in && !bytes.empty()) made[fileName] = std::move(bytes);
    }
}

} // namespace

bool CreateThumbnail(const std::string& folderPath, const std::string& name) {
    const std::string folder = !folderPath.empty() && folderPath.back() == '/' ? folderPath : folderPath + "/";
    auto file = [&](const char* fileName) { return escapeBlanks(folder + fileName); };
    std::string& error = lastImageMagickError();

    const std::string texture = folder + name;
    const ImageSize size = imageSize(texture);
    const std::string side = std::to_string(std::min({size.width, size.height, 300}));
    // The square is read once by the next step: zlib's fastest level writes the same pixels
    // in a fraction of the time.
    imConvert(escapeBlanks(texture) + " -crop " + side + "x" + side + "+0+0 -define png:compression-level=1 " +
                  file("tmp.png"),
              "", error);
    makeOnce(folder, "sphere_bg.png", "-size 100x100 xc:lightgray " + file("sphere_bg.png"),
             "(CreateThumbnail - generate backgraund)", error);
    makeOnce(folder, "sphere_lut.png",
             "-size 90x90 xc: -channel R -fx yy=(j+.5)/h-.5;###(i/w-.5)/(sqrt(1-4*yy^2))+.5 -separate +channel " +
                 file("sphere_lut.png"),
             "(CreateThumbnail - generate spherical shape)", error);
    makeOnce(folder, "sphere_mask.png",
             "-size 90x90 xc:black -fill white -draw circle###44.5,44.5###44.5,0 -gaussian 1x1 " +
                 file("sphere_mask.png"),
             "(CreateThumbnail - generate circle)", error);
    makeOnce(folder, "sphere_overlay.png",
             file("sphere_mask.png") +
                 " ( +clone -blur 0x6  -shade 110x30 -contrast-stretch 0% +sigmoidal-contrast 20x85% "
                 "-fill grey20 -colorize 100% ) -composite " +
                 file("sphere_overlay.png"),
             "(CreateThumbnail - generate a shading highlight)", error, "sphere_mask.png");
    imConvert(file("tmp.png") + " -thumbnail 90x90 " + file("sphere_lut.png") + " -fx p{###v*w,###j###} " +
                  file("sphere_overlay.png") + " -compose HardLight -composite " + file("sphere_mask.png") +
                  " -alpha off -compose CopyOpacity -composite " + file("preview.png"),
              "(CreateThumbnail - create thumbnail)", error);
    imConvert(file("preview.png") + " -modulate 105% " + file("preview.png"), "(CreateThumbnail - brighten image)",
              error);
    // The grey background is read as a grey-scale picture; without true colour the
    // composite would lose the texture's colour.
    return imConvert(file("sphere_bg.png") + " -type TrueColor -gravity center ( -transparent white " +
                         file("preview.png") + " ) -composite -quality 100 " + file("preview.jpeg"),
                     "(CreateThumbnail - combine thumbnail with background)", error);
}

} // namespace orv
