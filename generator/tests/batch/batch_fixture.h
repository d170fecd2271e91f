#pragma once
// Fixture of the batch tests: a private input and output folder, working folders and a
// fresh run log, a recording window (view, message boxes) and a queued main thread that
// the test pumps until the job's end has been shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "foundation/core/dialogs.h"
#include "generator/engine/batch/batch_job.h"
#include "testing/temp_dir.h"

namespace orv::batch_test {

// Every view call as a text ("label:...", "gaugeMax:3", "panel:0", "caption:Stop", ...),
// with the thread it ran on checked against the main thread.
class RecordingView : public IBatchView {
public:
    void setCurrentFileLabel(const std::string& text) override { record("label:" + text); }
    void setGaugeMax(int max) override { record("gaugeMax:" + std::to_string(max)); }
    void setGaugePosition(int position) override { record("gauge:" + std::to_string(position)); }
    void setGaugeVisible(bool visible) override { record(std::string("gaugeVisible:") + (visible ? "1" : "0")); }
    void setPanelEnabled(bool enabled) override { record(std::string("panel:") + (enabled ? "1" : "0")); }
    void setButtonCaption(const std::string& caption) override { record("caption:" + caption); }
    void jobEnded() override { record("ended"); }

    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall; // runs after each call is noted
    bool offMainThread = false; // a call arrived on another thread
    std::thread::id mainThread = std::this_thread::get_id();

private:
    void record(const std::string& call) {
        if (std::this_thread::get_id() != mainThread) offMainThread = true;
        calls.push_back(call);
        if (onCall) onCall(call);
    }
};

// Answers every box with a fixed answer and keeps the texts in order.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    std::int32_t showMessageBox(const std::string& text, const std::string&, std::int32_t, bool) override {
        texts.push_back(text);
        if (events) events->push_back("box:" + text);
        return answer;
    }
    std::vector<std::string> texts;
    std::vector<std::string>* events = nullptr; // also noted here, among the view's calls
    std::int32_t answer = IDYES;
};

// Makes a picture with a convert argument list ending in `path`, e.g.
// makePicture("-size 64x64 xc:red", "/x/a.png").
void makePicture(const std::string& convertArgs, const std::string& path);
// The entry names of a ZIP archive in archive order.
std::vector<std::string> zipEntries(const std::string& archive);
// The named entry's content ("" when missing).
std::string zipEntryText(const std::string& archive, const std::string& entry);
bool exists(const std::string& path);
// Every regular file below `root` (path relative to it) with its content.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& root);

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Controls of a texture job from `input` to `output` with every output on.
    MainFormSnapshot textureJob() const;
    MainFormSnapshot packageJob() const;
    // A texture job that makes definitions only (fast).
    MainFormSnapshot definitionsJob() const;
    // Clicks the button and pumps the main thread until the job's end was shown; false
    // when no job started.
    bool runJob(const MainFormSnapshot& controls);
    // Runs the main thread's queued work until `done` holds, however long a loaded machine
    // takes (a job that never ends runs into the test's time limit).
    void pumpUntil(const std::function<bool()>& done);

    // The run log's lines written since SetUp, without their time stamps.
    std::vector<std::string> logLines() const;
    // Writes a 64x64 picture into the input folder.
    void texture(const std::string& name, const std::string& colour = "#996633");

    orv::testing::TempDir dir;
    std::string input;  // '/' at the end
    std::string output; // '/' at the end
    std::shared_ptr<TQueuedMainThreadInvoker> invoker;
    std::shared_ptr<RecordingView> view;
    std::shared_ptr<RecordingPresenter> presenter;
    std::unique_ptr<BatchJob> job;
};

} // namespace orv::batch_test
