// The template page of the main window: choosing a template, the "Use template" box and
// the stored template at window show. The reading itself is the engine's (template_values.h).
#include <QPixmap>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/template_state.h"
#include "generator/ui/main_window.h"
#include "generator/ui/qt_text.h"
#include "platform/core/files.h"

namespace orv {

// The memo is replaced only when the page marks its text as shown or the text is non-empty;
// otherwise the previous text stays. CRLF line ends become LF before display, and the picture is
// replaced only when a path is given.
void TfrmMain::showTemplateText(const TemplatePageState& page) {
    if (page.text.shown || !page.text.text.empty()) {
        QString text = q(page.text.text);
        text.replace("\r\n", "\n");
        memoTemplate->setPlainText(text);
    }
    if (!page.previewPicture.empty()) imgPreview->setPixmap(QPixmap(q(page.previewPicture)));
}

void TfrmMain::btnTemplateClick() {
    TemplateState& tpl = templateState();
    tpl.templateFile = editTemplate->text().toStdString();
    // With no template yet, the picker starts in the program's folder; otherwise it starts in the
    // template's own folder.
    const std::string start = tpl.templateFile.empty() ? engineState().exeFolder : platform::folderOf(tpl.templateFile);
    const std::optional<std::string> chosen =
        setup_.pickFile(this, txtSelectTemplateTitle, txtMaterialFiles + " (*.mat *.tesk)", start);
    if (chosen) {
        // The old picture is cleared first, so a template without a sphere picture does not keep
        // the previous one.
        imgPreview->clear();
        const TemplatePageState page = selectTemplate(*chosen);
        showTemplateText(page);
        if (!page.useTemplate) cbNormalMap->setEnabled(false);
    } else if (!tpl.useTemplate) {
        tpl.templateFile.clear();
    }
    editTemplate->setText(q(tpl.templateFile));
    // Ticking the box runs its handler, as a click would.
    cbTemplate->setChecked(tpl.useTemplate);
    // The normal-map box follows the template setting, but is unticked and disabled when the
    // template has no bump entries.
    cbNormalMap->setChecked(tpl.useTemplate);
    if (!tpl.tplValues.bumps.empty()) {
        cbNormalMap->setEnabled(true);
    } else {
        cbNormalMap->setChecked(false);
        cbNormalMap->setEnabled(false);
    }
    CreateInitialPreview();
}

void TfrmMain::cbTemplateClick() {
    const bool on = cbTemplate->isChecked();
    templateState().useTemplate = on;
    for (QWidget* control : std::initializer_list<QWidget*>{editTemplate, btnTemplate, memoTemplate, cbNormalMap})
        control->setEnabled(on);
    if (on) {
        const std::string file = editTemplate->text().toStdString();
        const bool exists = templateFileExists(file);
        const TemplatePageState page = checkTemplate(file);
        if (exists) {
            showTemplateText(page);
            if (page.useTemplate && templateState().tplValues.bumps.empty()) {
                cbNormalMap->setChecked(false);
                cbNormalMap->setEnabled(false);
            }
        } else {
            cbNormalMap->setEnabled(false);
        }
    }
    // Material options stay disabled for tesk input, and also while a template is in use, in which
    // case the preview is rebuilt. Only texture input without a template enables them.
    if (engineState().inputIsTesk) {
        disableMaterialOptions();
    } else if (on) {
        disableMaterialOptions();
        CreateInitialPreview();
    } else {
        enableMaterialOptions();
    }
}

void TfrmMain::loadTemplateValues() {
    const TemplatePageState page = orv::loadTemplateValues();
    showTemplateText(page);
    // A non-empty file in the result means the template loaded; otherwise the template is switched
    // off. Unticking runs cbTemplateClick if the box was ticked.
    if (!page.templateFile.empty()) return;
    // Not loadable: the template is off.
    cbTemplate->setChecked(false);
    TemplateState& tpl = templateState();
    tpl.useTemplate = false;
    tpl.templateFile.clear();
    cbNormalMap->setEnabled(false);
    editTemplate->clear();
}

} // namespace orv
