// The batch job; see batch_job.h.
#include "generator/engine/batch/batch_job.h"

#include <stdexcept>
#include <utility>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/batch/input_files.h"
#include "generator/engine/batch/job_messages.h"
#include "generator/engine/batch/material_outputs.h"
#include "generator/engine/batch/preview_info.h"
#include "generator/engine/batch/settings_dump.h"
#include "generator/engine/imaging/image_queries.h"
#include "generator/engine/material/input_conversion.h"
#include "generator/engine/material/material_files.h"
#include "generator/engine/material/mat_reader.h"
#include "generator/engine/material/material_log.h"
#include "generator/engine/material/output_set.h"
#include "generator/engine/material/template_merge.h"
#include "generator/engine/material/tesk_package.h"
#include "platform/core/files.h"

namespace orv {

namespace {

// Information box with the application title and one OK button, used by most of the start checks
// to report a failure.
void infoBox(const std::string& text) {
    MessageBox(text, kApplicationTitle, MB_OK | MB_ICONINFORMATION);
}

} // namespace

BatchJob::BatchJob(std::shared_ptr<IBatchView> view, std::shared_ptr<IMainThreadInvoker> invoker)
    : view_(std::move(view)), invoker_(std::move(invoker)) {
    // Both are dereferenced later without further checks, so a missing one is refused here with
    // invalid_argument.
    if (!view_ || !invoker_) throw std::invalid_argument("BatchJob needs a view and a main-thread invoker");
}

BatchJob::~BatchJob() {
    // Raising the stop flag before releasing worker_ lets a running worker leave its file loop
    // after the current file. alive_ goes away after this body, so an end update posted later
    // finds its weak pointer expired and skips the end.
    stopRequested_ = true;
    worker_.reset();
}

template <class Update>
void BatchJob::show(Update update) {
    // The view pointer is copied into the task, so the queued update keeps the view alive even
    // when it runs after the job is gone.
    invoker_->post([view = view_, update = std::move(update)] { update(*view); });
}

void BatchJob::btnTeskCreateClick(const MainFormSnapshot& controls) {
    // Set before the running check: during a job this is the whole effect of the click, and the
    // worker reads the flag after each file.
    stopRequested_ = true;
    if (jobRunning_) return;
    if (!startChecks(controls)) return;
    controls_ = controls;
    // Running from here on, so a second click is always a stop, never a second job.
    stopRequested_ = false;
    jobRunning_ = true;
    view_->setButtonCaption(txtStop);
    // The worker holds only a weak pointer to alive_, so the end it posts back can tell whether
    // this job still exists.
    worker_ = std::make_unique<TCreateTeskThread>([this, alive = std::weak_ptr<int>(alive_)] {
        try {
            CreateMaterials();
        } catch (const std::exception& error) {
            logMaterialError(error);
        } catch (...) {
            writeLog("  ERROR: unknown error");
        }
        // The skipped list and failedFiles_ are copied into the posted task, so the end shows them
        // as the worker left them.
        const std::vector<std::string> skipped = engineState().skippedFiles;
        invoker_->post([this, alive, skipped, failed = failedFiles_] {
            if (!alive.expired()) RunProcessExitCreateTesk(skipped, failed);
        });
    });
}

// The snapshot's switches are copied into the shared engine and template state before any check,
// so they are set even when a later check ends the click.
bool BatchJob::startChecks(const MainFormSnapshot& controls) {
    EngineState& state = engineState();
    TemplateState& tpl = templateState();
    state.createMat = controls.cbOutputMat;
    state.createTesk = controls.cbOutputTesk;
    state.createPreviews = controls.cbOutputPreview;
    state.removeTexture = controls.cbRemoveTexture;
    tpl.useTemplate = controls.cbTemplate;
    state.inputIsTesk = controls.rbInputTesk;

    state.inputFolder = platform::withTrailingSeparator(controls.editInput);
    if (!platform::folderExists(state.inputFolder)) {
        infoBox(formatText(txtFolderMissing, {state.inputFolder}));
        return false;
    }
    state.outputFolder = platform::withTrailingSeparator(controls.editOutput);
    if (!platform::folderExists(state.outputFolder)) {
        const std::string question = formatText(txtFolderMissing, {state.outputFolder}) + "\n\r" + txtCreateFolderQuestion;
        if (MessageBox(question, kApplicationTitle, MB_YESNO | MB_ICONQUESTION) == IDNO) return false;
        // A folder that can't be made is reported like a missing one: no job writes nowhere.
        if (!createFolderPath(state.outputFolder)) {
            infoBox(formatText(txtFolderMissing, {state.outputFolder}));
            return false;
        }
    }
    if (tpl.useTemplate && !templateFileExists(tpl.templateFile)) {
        infoBox(txtSelectTemplatePlease);
        return false;
    }
    // The input list is built here on the window's thread and copied into inputFiles_ at the end,
    // so the worker reads its own copy.
    state.fileMasks = inputFileMasks(state.inputIsTesk);
    state.inputFiles = listInputFiles(state.inputFolder, state.fileMasks, true);
    if (state.inputFiles.empty()) {
        infoBox(txtNoFiles);
        return false;
    }
    if (!state.createMat && !state.createTesk && !state.createPreviews) {
        infoBox(txtSelectOutputType);
        return false;
    }
    if (!testImageMagick()) {
        infoBox(txtImageMagickMissing);
        return false;
    }
    // A preview-info file that can't be written doesn't stop the job; the result is kept and
    // reported at the job's end.
    previewInfoWritten_ = writePreviewInfo();
    inputFiles_ = state.inputFiles;
    return true;
}

void BatchJob::CreateMaterials() {
    EngineState& state = engineState();
    writeLog("=== Start creating materials ===");
    logSettings(controls_);
    writeLog("--------------------------------");
    try {
        // An exception outside a single file's processing reaches the outer handler, which logs
        // it; the view is restored afterwards in either case.
        createFolderPath(state.tempFolder);
        state.skippedFiles.clear();
        failedFiles_.clear();
        const int count = static_cast<int>(inputFiles_.size());
        show([count](IBatchView& view) {
            view.setPanelEnabled(false);
            view.setGaugeMax(count);
            view.setGaugePosition(0);
            view.setGaugeVisible(true);
        });
        for (int i = 0; i < count; ++i) {
            const std::string& name = inputFiles_[i];
            const std::string base = fileBaseName(name);
            // Only texture files have their resolution queried; any other input gets an empty size
            // in its label.
            const std::string size = isTextureFile(name) ? getResolutionSize(name) : std::string();
            const std::string label = processingFileLabel(name, size);
            show([label](IBatchView& view) { view.setCurrentFileLabel(label); });
            writeLog("");
            writeLog(">>> " + label);
            show([i](IBatchView& view) { view.setGaugePosition(i + 1); });
            // With the command-line switch noFileNameCheck set such names are processed too;
            // otherwise they are recorded as skipped and never reach processFile.
            if (!templateState().noFileNameCheck && containsInvalidChars(base)) {
                state.skippedFiles.push_back(base);
                writeLog(">>> Contains characters not allowed in file names. File will not be processed.");
                continue;
            }
            try {
                processFile(name);
            } catch (const std::exception& error) {
                // One damaged input costs that file only, and none of its outputs is written.
                logMaterialError(error);
                writeLog(">>> File could not be processed. No output files were written.");
                failedFiles_.push_back(name);
            }
            // Emptied after every file, failed or not, so nothing left over reaches the next
            // material.
            emptyFolder(state.tempFolder);
            // The stop is checked only here, between files, so the file in progress is finished
            // first.
            if (stopRequested_) break;
        }
    } catch (const std::exception& error) {
        logMaterialError(error);
    }
    show([](IBatchView& view) {
        view.setPanelEnabled(true);
        view.setCurrentFileLabel("");
        view.setGaugePosition(0);
        view.setGaugeVisible(false);
    });
    writeLog("=== End creating materials ===");
    writeLog("");
}

void BatchJob::processFile(const std::string& fileName) {
    const EngineState& state = engineState();
    const TemplateState& tpl = templateState();
    MaterialOptions& options = controls_.material;
    TemplateMaps templateMaps;
    // Template maps are extracted into the bump folder only when both the template and its normal
    // map are in use; otherwise templateMaps stays default-constructed.
    if (tpl.useTemplate && options.useTemplateNormalMap) {
        createFolderPath(state.bumpTempFolder);
        templateMaps =
            ExtractTemplateMaps(platform::folderOf(tpl.templateFile), state.bumpTempFolder, tpl.templateFile);
    }
    createFolderPath(state.tempFolder);
    const std::string mat = state.inputIsTesk ? CreateMatFromPackage(state.inputFolder, fileName, options)
                                              : CreateMatFromTexture(state.inputFolder, fileName, options);
    if (tpl.useTemplate) {
        AddTemplateValues(mat);
        AddTemplateTextures(templateMaps, mat, options);
    }
    // A texture ImageMagick can't read makes no material at all.
    const std::string matPath = findFileIn(state.tempFolder, mat);
    // For package input, or when no definition file is found in the temporary folder, the texture
    // checked comes from getTexImageFile(matPath); otherwise it is the input file itself.
    checkTextureReadable(state.inputIsTesk || matPath.empty() ? getTexImageFile(matPath) : fileName);

    // Outputs are staged and put in place together by commit, so an exception before it leaves the
    // output folder without any of this file's results.
    OutputSet outputs(state.outputFolder);
    if (state.createMat) stageMaterialFiles(outputs, mat);
    if (state.createPreviews) stageMaterialImages(outputs, mat);
    if (state.createTesk) stageTeskPackage(outputs, fileBaseName(fileName), mat);
    outputs.commit();
}

void BatchJob::RunProcessExitCreateTesk(const std::vector<std::string>& skipped,
                                         const std::vector<std::string>& failed) {
    // This runs on the window's thread after the worker posted it as its last step, so the wait
    // only joins a worker that is about to finish.
    if (worker_) worker_->Wait();
    // Clearing both flags re-arms the button: the next click starts a job rather than asking for a
    // stop.
    stopRequested_ = false;
    jobRunning_ = false;
    view_->setButtonCaption(txtCreateMaterials);
    if (!skipped.empty()) infoBox(skippedFilesMessage(skipped));
    if (!failed.empty()) MessageBox(failedFilesMessage(failed), kApplicationTitle, MB_OK | MB_ICONWARNING);
    view_->setCurrentFileLabel(txtDone);
    // The preview-info result was stored at the start; its notice comes after the skipped and
    // failed lists.
    if (!previewInfoWritten_) infoBox(txtPreviewInfoNotWritten);
    view_->jobEnded();
}

} // namespace orv
