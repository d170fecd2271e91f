// The material images: folders, the template-scaled source, the 512 working picture, the
// crop and the small, strip and big pictures, with their log lines.
#include "generator/engine/imaging/material_images.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/imaging/image_magick.h"
#include "generator/engine/imaging/image_queries.h"
#include "generator/engine/imaging/working_picture.h"

namespace orv {
namespace {

// Adds a trailing '/' unless one is there, so paths join by plain concatenation; an empty folder
// becomes "/".
std::string withSlash(const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

void deleteFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::string dimensions(int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

// Labels in field order tile, shrinkSquare, shrinkOther, retile; the last two share one text.
const WorkingPictureContexts kContexts{"(CreatePreview - tile)", "(CreatePreview - strech)",
                                       "(CreatePreview - strech on X and Y)", "(CreatePreview - strech on X and Y)"};

// One run: paths derived once, the cropped working picture built lazily and shared by both square
// sizes, the texture size cached, and the result gathered as each picture is checked.
class MaterialImages {
public:
    // Members initialise in declaration order, which shownOut_, mat_ and source_ need since they
    // read out_ and folder_. Name "a.jpeg" gives base_ "a.j" and base2_ "a"; a name of four
    // characters or fewer leaves base_ empty. cropX 300, cropY 300 and offsets 10 and 20 give
    // crop_ "300x300+10+20".
    MaterialImages(const std::string& folder, const std::string& outFolder, const std::string& name,
                   const MaterialImageSettings& options, const std::string& shownOutFolder)
        : folder_(withSlash(folder)), out_(withSlash(outFolder)),
          shownOut_(shownOutFolder.empty() ? out_ : withSlash(shownOutFolder)), mat_(out_ + "mat/"),
          source_(folder_ + name),
          base_(name.size() > 4 ? name.substr(0, name.size() - 4) : std::string()),
          base2_(std::filesystem::path(name).stem().string()), options_(options),
          crop_(dimensions(options.cropX, options.cropY) + "+" + std::to_string(options.cropOffsetX) + "+" +
                std::to_string(options.cropOffsetY)),
          square_(folder_ + ".orv-square.jpg") {}
    ~MaterialImages() { deleteFile(square_); }
    // Each copy's destructor would delete the same working file.
    MaterialImages(const MaterialImages&) = delete;
    MaterialImages& operator=(const MaterialImages&) = delete;

    // A folder failure returns at once with complete still false and no "  Done" line. Each strip
    // is cut from the square written just before it, so a failed square fails its strip too.
    MaterialImagesResult run() {
        if (!prepareFolder(mat_)) return result_;
        if (options_.previewOld) {
            // Name "wood.jpg" gives the square mat/wood_.jpg and the strip mat/wood.jpg.
            const std::string out = mat_ + base_ + "_.jpg";
            makeSquare(out, "50x50^");
            makeStrip(out, mat_ + base2_ + ".jpg", "50x18");
        }
        if (options_.previewL) {
            if (!prepareFolder(mat_ + "l/")) return result_;
            makeBig(mat_ + "l/" + base_ + ".jpg");
        }
        // m/ is filled first because the s/ strip is cut from the m/ square.
        if (options_.previewSM) {
            if (!prepareFolder(mat_ + "m/")) return result_;
            const std::string out = mat_ + "m/" + base_ + ".jpg";
            makeSquare(out, "200x200^");
            if (!prepareFolder(mat_ + "s/")) return result_;
            makeStrip(out, mat_ + "s/" + base2_ + ".jpg", "200x72");
        }
        writeLog("  Done");
        // With no preview option set nothing is made and complete is true.
        result_.complete = allMade_;
        return result_;
    }

private:
    // Success is judged by the directory existing afterwards, not by what createFolderPath
    // reports.
    bool prepareFolder(const std::string& path) {
        if (templateState().debugMode) writeLog("  [DEBUG] Create dir = " + shown(path));
        createFolderPath(path);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) return true;
        writeLog("  [ERROR] Can not create directory " + shown(path));
        return false;
    }

    // A path below the output folder as the run log names it.
    std::string shown(const std::string& path) const { return shownOut_ + path.substr(out_.size()); }

    // Notes a finished picture: made when its last command succeeded and it is there.
    void made(const std::string& out, bool lastCommandOk) {
        // On error file_size returns the largest uintmax_t, which passes "> 0", hence the ec
        // check. Paths are kept relative to out_: "/o/" and "/o/mat/m/wood.jpg" give
        // "mat/m/wood.jpg".
        std::error_code ec;
        if (lastCommandOk && std::filesystem::file_size(out, ec) > 0 && !ec)
            result_.images.push_back(out.substr(out_.size()));
        else
            allMade_ = false;
    }

    // The crop of the 512 working picture, scaled to cover `size` ("50x50^").
    void makeSquare(const std::string& out, const std::string& size) {
        // Removed first so the file made() checks can only be one this command wrote.
        deleteFile(out);
        // Built on the first call only; the 200 size reuses the crop made for the 50 size, and a
        // failed build is not retried.
        const std::string& square = croppedSquare();
        writeLog("  Creating image (" + size + ") = " + shown(out));
        // The '^' makes -thumbnail fill at least the box keeping proportions, so a square crop
        // comes out exactly that size.
        made(out, imConvert(escapeBlanks(square) + " -thumbnail " + size + " " + escapeBlanks(out),
                            "(CreatePreview - resize)", error()));
    }

    // The crop of the 512 working picture, made once for both sizes (as a JPEG, as the
    // sizes always had it) in the working folder.
    const std::string& croppedSquare() {
        if (squareMade_) return square_;
        squareMade_ = true;
        std::string src = source_;
        ImageSize srcSize = sourceSize();
        deleteFile(square_);
        if (templateState().useTemplate) src = scaleForTemplate(srcSize);
        makeWorkingPicture(src, srcSize.width, srcSize.height, square_, kContexts);
        // Crops square_ in place; +repage drops the crop offset so later commands see a plain
        // picture.
        imConvert(escapeBlanks(square_) + " -crop " + crop_ + " +repage " + escapeBlanks(square_),
                  "(CreatePreview - crop)", error());
        return square_;
    }

    // The texture's size, asked once.
    ImageSize sourceSize() {
        // Cached; scaleForTemplate clears it when texture.png overwrote the source.
        if (!sourceSize_) sourceSize_ = imageSize(source_);
        return *sourceSize_;
    }

    // The top strip of the square picture `from`.
    void makeStrip(const std::string& from, const std::string& out, const std::string& size) {
        // Set before the command runs, so it names the strip even when that fails.
        result_.thumbInputFile = base2_ + ".jpg";
        deleteFile(out);
        writeLog("  Creating image (" + size + ") = " + shown(out));
        // For "200x72" the crop keeps the top 72 rows of the 200-wide square, then -thumbnail fits
        // it within 200x72.
        made(out, imConvert(escapeBlanks(from) + " -crop " + size + "+0+0 +repage -thumbnail " + size + " " +
                                escapeBlanks(out),
                            "(CreatePreview - create " + size + " thumbnail)", error()));
    }

    // The texture resized to the template's proportions; `size` becomes its size.
    std::string scaleForTemplate(ImageSize& size) {
        createFolderPath(folder_);
        const std::string texture = folder_ + "texture.png";
        result_.thumbTextureFile = texture;
        // The shorter side becomes the height; the '!' makes -resize ignore proportions.
        const int side = std::min(size.width, size.height);
        imConvert(escapeBlanks(source_) + " -resize " + dimensions(side, side) + "! " + escapeBlanks(texture),
                  "(CreatePreview - resize)", error());
        const int width = templateScaledWidth(side);
        // Both resizes read source_, so this one overwrites the first: a 1000x800 source with
        // scale X "2" and Y "1" gives side 800, width 400, and texture.png 400x800.
        imConvert(escapeBlanks(source_) + " -resize " + dimensions(width, side) + "! " + escapeBlanks(texture),
                  "(CreatePreview - resize)", error());
        if (texture == source_) sourceSize_.reset(); // a texture named texture.png was replaced
        size = {width, side};
        return texture;
    }

    // The top-left previewResX x previewResY pixels of the tiled (or large enough) texture.
    void makeBig(const std::string& out) {
        const int resX = options_.previewResX;
        const int resY = options_.previewResY;
        const ImageSize size = sourceSize();
        deleteFile(out);
        const std::string region = " -crop " + dimensions(resX, resY) + "+0+0 +repage ";
        const bool square = size.width == size.height;
        // A square must be strictly wider than resX (resY is not compared); other shapes need both
        // sides at least resX and resY. 1024x1024 with resX 1024 is tiled; 1200x800 for 1000x800
        // is cropped directly.
        const bool largeEnough = square ? size.width > resX : !(size.width < resX || size.height < resY);
        if (largeEnough)
            imConvert(escapeBlanks(source_) + region + escapeBlanks(out),
                      square ? "(CreatePreview - crop)" : "(CreatePreview - crop on X and Y)", error());
        else
            imMontage(tileCommand(source_, tileCount(resX, size.width), tileCount(resY, size.height), size.width,
                                  size.height, out),
                      "(CreatePreview - tile)", error());
        writeLog("  Creating image (" + dimensions(resX, resY) + "^) = " + shown(out));
        // Cropped again in place on either branch, cutting a tiled montage to size; only this
        // command's result decides whether the picture counts as made.
        made(out, imConvert(escapeBlanks(out) + region + escapeBlanks(out), "(CreatePreview - crop)", error()));
    }

    static std::string& error() { return lastImageMagickError(); }

    const std::string folder_;
    const std::string out_;
    const std::string shownOut_;
    const std::string mat_;
    const std::string source_;
    const std::string base_;  // the name without its last four characters
    const std::string base2_; // the name without its extension
    const MaterialImageSettings options_;
    const std::string crop_;
    const std::string square_; // the cropped working picture
    bool squareMade_ = false;
    std::optional<ImageSize> sourceSize_;
    MaterialImagesResult result_;
    bool allMade_ = true;
};

} // namespace

// The temporary lives until run() returns, so the working square is deleted after the result is
// produced.
MaterialImagesResult CreateMaterialImages(const std::string& folder, const std::string& outFolder,
                                          const std::string& name, const MaterialImageSettings& options,
                                          const std::string& shownOutFolder) {
    return MaterialImages(folder, outFolder, name, options, shownOutFolder).run();
}

} // namespace orv
