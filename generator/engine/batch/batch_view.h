#pragma once
// What a running job shows in the main window. The job never calls these on its worker
// thread: every call is posted to the window's thread through the main-thread invoker and
// runs there in the order the job made it.
#include <string>

namespace orv {

class IBatchView {
public:
    virtual ~IBatchView() = default;
    virtual void setCurrentFileLabel(const std::string& text) = 0; // lblCurrentFile
    virtual void setGaugeMax(int max) = 0;                          // GaugeProgress
    virtual void setGaugePosition(int position) = 0;
    virtual void setGaugeVisible(bool visible) = 0;
    virtual void setPanelEnabled(bool enabled) = 0;                 // pnlGeneral
    virtual void setButtonCaption(const std::string& caption) = 0;  // btnTeskCreate
    // The job's end has been shown (skipped files, "Done", preview settings box); a new
    // job may start from now on.
    virtual void jobEnded() {}
};

} // namespace orv
