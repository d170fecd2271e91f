#pragma once
// TfrmMain: teskgen's main window. It chooses the interface language, restores every
// option from the settings, keeps its controls consistent while the user edits options,
// starts and stops the batch job, and saves the options when it closes.
//
// Every control's objectName is its name in the program's texts. Toolkit convention of
// the window: a check box, radio button or track bar changed from code runs its handler
// when its state changes (as a user's click would); a drop-down index set from code runs
// none (the lists' handlers hang on `activated`).
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generator/engine/batch/batch_job.h"
#include "generator/engine/batch/template_values.h"
#include "generator/ui/main_settings.h"
#include "generator/ui/material_image_dialog.h"
#include "generator/ui/settings_store.h"

namespace orv {

// A picture label that reports clicks (logo, help symbol).
class TClickableImage : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Asks for a folder starting at startFolder; nullopt when the user cancels.
using FolderPicker = std::function<std::optional<std::string>(QWidget* parent, const std::string& startFolder)>;
// Asks for a file to open; nullopt when the user cancels.
using FilePicker = std::function<std::optional<std::string>(QWidget* parent, const std::string& title,
                                                            const std::string& filter, const std::string& startFolder)>;
// The platform's folder and file dialogs.
std::optional<std::string> pickFolderWithDialog(QWidget* parent, const std::string& startFolder);
std::optional<std::string> pickFileWithDialog(QWidget* parent, const std::string& title, const std::string& filter,
                                              const std::string& startFolder);

struct TfrmMainSetup {
    ISettingsStore* store = nullptr;    // the settings; required, outlives the window
    std::vector<std::string> arguments; // command line after the program name
    FolderPicker pickFolder = pickFolderWithDialog;
    FilePicker pickFile = pickFileWithDialog;
};

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs its creation step: language, texts, settings, switches,
    // run log.
    explicit TfrmMain(TfrmMainSetup setup, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The material-image dialog (the window makes its own; tests may put another in).
    void setMaterialImageDialog(std::shared_ptr<IMaterialImageDialog> dialog);
    IMaterialImageDialog& materialImageDialog() { return *thumbnailDialog_; }

    // The controls' values as a job reads them.
    MainFormSnapshot snapshot() const;
    const BatchJob& job() const { return *job_; }

    // Option-control routines (also used by the template page and the job).
    void enableMaterialOptions();
    void disableMaterialOptions();
    void enableMappingControls();
    void disableMappingControls();
    void setResLabels();
    // The 63x63 picture of the first input, cut with the stored crop frame.
    void CreateInitialPreview();
    void readPreviewInfo();

    // Controls, in the window's declaration order.
    QWidget* pnlGeneral;
    QGroupBox* gbFolders;
    QLabel* lblInput;
    QLineEdit* editInput;
    QLabel* lblOutput;
    QLineEdit* editOutput;
    QPushButton* btnInput;
    QPushButton* btnOutput;
    QGroupBox* gbCreate;
    QCheckBox* cbOutputMat;
    QCheckBox* cbOutputTesk;
    QCheckBox* cbOutputPreview;
    QTabWidget* PageControlSettings;
    QWidget* TabTemplate;
    QWidget* TabTextures;
    QGroupBox* gbTemplate;
    QCheckBox* cbTemplate;
    QLineEdit* editTemplate;
    QPushButton* btnTemplate;
    QGroupBox* gbSettings;
    QLabel* lblSpeR;
    QLabel* lblRVal;
    QLabel* lblSpeG;
    QLabel* lblGVal;
    QLabel* lblSpeB;
    QLabel* lblBVal;
    QLabel* lblPhongVal;
    QLabel* lblTRAVal;
    QLabel* lblSHIVal;
    QCheckBox* cbSPE;
    QSlider* trackSPER;
    QSlider* trackSPEG;
    QSlider* trackSPEB;
    QCheckBox* cbPHONG;
    QSlider* trackPhong;
    QCheckBox* cbTRA;
    QSlider* trackTRA;
    QCheckBox* cbSHI;
    QSlider* trackSHI;
    QGroupBox* gbMappings;
    QLabel* lblOffset2;
    TClickableImage* imgHelpAuto;
    QLineEdit* editOffsetX;
    QLineEdit* editOffsetY;
    QComboBox* comboAuto;
    QGroupBox* gbResolution;
    QPlainTextEdit* memoTemplate;
    QFrame* Shape1;
    QLabel* imgPreview;
    QLabel* lblSelectFiles;
    QRadioButton* rbInputTesk;
    QLabel* rbInputTeskInfo;
    QRadioButton* rbInputTexture;
    QLabel* rbInputTextureInfo;
    TClickableImage* Image1;
    QCheckBox* cbRemoveTexture;
    QProgressBar* GaugeProgress;
    QLabel* lblCurrentFile;
    QLabel* lblTemplateInfo;
    QPushButton* btnTeskCreate;
    QPushButton* btnThmb;
    QLabel* lblResolution;
    QLabel* lblOffset;
    QLabel* lblZoom;
    QFrame* Shape2;
    QLabel* imgPreviewSmall1;
    QComboBox* comboMapping;
    QComboBox* comboPrj;
    QComboBox* comboRAuto;
    QCheckBox* cbMapping;
    QLabel* lblImport;
    QCheckBox* cbNormalMap;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TBatchView;

    // Building the window (main_window_layout.cpp).
    void createControls();
    void connectHandlers();
    void setMainFormTexts();

    // Creation, show, close.
    void FormCreate();
    void FormShow();
    void FormClose();
    void loadSettings();
    void saveSettings();
    // The options shown by the controls now.
    MainSettings settingsFromControls();

    // Handlers.
    void cbSPEClick();
    void cbPHONGClick();
    void cbTRAClick();
    void cbSHIClick();
    void cbMappingClick();
    void comboMappingChange();
    void cbNormalMapClick();
    void rbInputTeskClick();
    void rbInputTextureClick();
    void editInputChange();
    void editInputExit();
    void btnInputClick();
    void btnOutputClick();
    void btnThmbClick();
    void imgHelpAutoClick();
    void Image1Click();
    void btnTeskCreateClick();

    // Template page (main_window_template.cpp).
    void btnTemplateClick();
    void cbTemplateClick();
    void loadTemplateValues();
    // The template's text and sphere picture; nothing changes for an empty page text.
    void showTemplateText(const TemplatePageState& page);

    // Every ',' of the offset edits becomes '.'.
    void pointOffsets();
    // A folder from the picker into the edit, with a trailing '/'.
    std::string chooseFolder(QLineEdit* edit);
    // The job reports its end (closes the window when a close waited for it).
    void jobEnded();

    TfrmMainSetup setup_;
    MainSettings state_;
    std::shared_ptr<IMaterialImageDialog> thumbnailDialog_;
    std::shared_ptr<TBatchView> batchView_;
    std::unique_ptr<BatchJob> job_;
    bool shown_ = false;
    bool closeWhenJobEnds_ = false;
};

} // namespace orv
