#pragma once
// The template page without its widgets: a template (.mat, or .tesk unpacked into the
// template working folder) is read into the template state, and what the page then shows
// is returned for the window to apply.
#include <string>

#include "generator/engine/material/template_merge.h"

namespace orv {

// What the template page shows after a template was read.
struct TemplatePageState {
    bool useTemplate = false;    // "Use template" check box
    std::string templateFile;    // template edit; "" when no template is in use
    TemplateText text;           // template text box: the definition, or why it isn't shown
    std::string previewPicture;  // the package's "preview.jpeg" for imgPreview, "" to clear it
    // cbNormalMap enabled; when false it is also unticked. A selection ticks it exactly
    // when the template is in use.
    bool normalMapEnabled = false;
};

// The template's definition: the file itself unless its extension is exactly ".tesk",
// else the definition of the package unpacked into the template working folder ("" when
// it has none); `preview` gets the package's sphere preview.
std::string templateDefinition(const std::string& templateFile, std::string* preview = nullptr);

// A confirmed selection (btnTemplateClick): clears and re-reads every template value,
// "prjx"/"prjy"/"prjz" and the box mapping with their values, the scale factors and
// "bumps". A missing file, a definition that is not text or any error while reading turns
// the template off ("" file); the reason is in `text` and errors are logged.
TemplatePageState selectTemplate(const std::string& chosenFile);

// Window show (loadTemplateValues): reads the stored template file's values over the old
// ones (the projection as its bare key, no "bumps"). When it can't be loaded the template
// is turned off.
TemplatePageState loadTemplateValues();

// The "Use template" box was ticked (cbTemplateClick) with `editText` in the template
// edit: takes it as the template file and refreshes only the "bumps" value.
TemplatePageState checkTemplate(const std::string& editText);

// The scale factors of a scale value: its first and second blank-separated tokens, "1"
// for each one it lacks.
void setTemplateScale(const std::string& scale);

} // namespace orv
