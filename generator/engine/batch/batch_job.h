#pragma once
// The batch job behind the main window's "create" button: the start checks, the worker
// that turns every input file into definitions, material images and packages, and the
// job's end. Headless: the window passes a snapshot of its controls at the click and shows
// what the job reports through IBatchView, applied on its own thread.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/dialogs.h"
#include "generator/engine/batch/batch_view.h"
#include "generator/engine/batch/create_tesk_thread.h"
#include "generator/engine/batch/main_form_snapshot.h"

namespace orv {

class BatchJob {
public:
    // `invoker` runs work on the window's thread (the one that clicks); it must not be null.
    BatchJob(std::shared_ptr<IBatchView> view, std::shared_ptr<IMainThreadInvoker> invoker);
    // Asks a running job to stop and waits for its worker (the current file is finished).
    ~BatchJob();
    BatchJob(const BatchJob&) = delete;
    BatchJob& operator=(const BatchJob&) = delete;

    // The button's click, on the window's thread. While a job runs it asks it to stop after
    // the current file. Otherwise it runs the start checks, each failure with its message
    // box; when they pass, the job is marked running, the button reads txtStop, and the
    // worker starts.
    void btnTeskCreateClick(const MainFormSnapshot& controls);

    // Running from a click that started a worker until its end has been shown.
    bool jobRunning() const { return jobRunning_; }
    bool stopRequested() const { return stopRequested_; }
    // Whether the job start wrote the preview settings file.
    bool previewInfoWritten() const { return previewInfoWritten_; }

private:
    // Start steps 2 to 10 on the window's thread; false when a check ends the click.
    bool startChecks(const MainFormSnapshot& controls);
    // The worker's body.
    void CreateMaterials();
    void processFile(const std::string& fileName);
    // The job's end, on the window's thread.
    // `failed`: input files that made no outputs because a step failed.
    void RunProcessExitCreateTesk(const std::vector<std::string>& skipped, const std::vector<std::string>& failed);
    // Queues a view update for the window's thread.
    template <class Update>
    void show(Update update);

    std::shared_ptr<IBatchView> view_;
    std::shared_ptr<IMainThreadInvoker> invoker_;
    std::atomic<bool> jobRunning_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> previewInfoWritten_{false};
    MainFormSnapshot controls_;          // the job's copy of the window's controls
    std::vector<std::string> inputFiles_; // the job's copy of the input file list
    std::vector<std::string> failedFiles_; // the worker's list of input files that failed
    std::unique_ptr<TCreateTeskThread> worker_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // end updates run only while the job lives
};

} // namespace orv
