// The German and English tables of the interface texts, row by row in the same order.
#include "generator/engine/base/interface_texts.h"

#include <array>

namespace orv {

// Defined empty; only assign fills them, so a text read before setLanguage is "".
std::string txtSelectFiles;
std::string txtInputTesk;
std::string txtInputTeskInfo;
std::string txtInputTexture;
std::string txtInputTextureInfo;
std::string txtFolders;
std::string txtInputPath;
std::string txtOutputPath;
std::string txtBrowse;
std::string txtTemplateTab;
std::string txtTemplateFile;
std::string txtUseTemplate;
std::string txtTemplateInfo;
std::string txtGenerationOf;
std::string txtOutputMat;
std::string txtOutputPreview;
std::string txtOutputTesk;
std::string txtCreateMaterials;
// Its German text is the same as txtCancel's.
std::string txtStop;
// Both texts carry one %s placeholder.
std::string txtProcessingFile;
// Its German text is the same as txtChangeSettings'.
std::string txtTexturesTab;
std::string txtSettings;
std::string txtSpecular;
std::string txtReflection;
std::string txtTransparency;
std::string txtShininess;
std::string txtImagesResolution;
std::string txtOffset;
std::string txtZoom;
std::string txtResult;
std::string txtChangeSettings;
// Holds the same two texts as txtMappingParameters.
std::string txtTextureMapping;
std::string txtMappingParameters;
std::string txtRemoveTexture;
std::string txtBigImages;
std::string txtAspectRatio;
std::string txtOk;
std::string txtCancel;
std::string txtImageLoading;
// Both texts carry one %s placeholder.
std::string txtFolderMissing;
std::string txtCreateFolderQuestion;
std::string txtSelectTemplatePlease;
std::string txtNoFiles;
std::string txtSelectOutputType;
// Both texts break the line with "\n\r", in that order.
std::string txtImageMagickMissing;
std::string txtDone;
std::string txtSelectTemplateTitle;
std::string txtMaterialFiles;
std::string txtPreviewDialogTitle;
std::string txtLogCreateFailed;
std::string txtError;
std::string txtWarning;
std::string txtConfirmation;
std::string txtPlanarMapping;
std::string txtDefineMapping;
std::string txtBoxMapping;
std::string txtImport;
std::string txtTakeOverCoordinates;
std::string txtTiled;
std::string txtScaled;
std::string txtAxisX;
std::string txtAxisY;
std::string txtAxisZ;
std::string txtLoadMore;
std::string txtLoadAll;
// Both texts carry one %s placeholder.
std::string txtLoadAllQuestion;
std::string txtGeneratingPreviews;
std::string txtPreviewInfoNotWritten;
std::string txtTemplateNormalMap;
std::string txtBadFileNameChars;
std::string txtSkippedFiles;
// Both texts carry one %s placeholder.
std::string txtAndMore;
std::string txtOld;

namespace {

// One table row: text points at the global variable the row writes, name is that variable's name
// as a literal, and german and english are the two texts it can take. Every array element needs
// text set, since assign and clearInterfaceTexts dereference it for every row.
struct Row {
    std::string* text;
    const char* name;
    const char* german;
    const char* english;
};

// Texts are used letter for letter; "\u00A0" are no-break spaces.
const std::array<Row, kInterfaceTextCount> kRows = {{
    {&txtSelectFiles, "txtSelectFiles",
     "Welche Dateien möchten Sie verarbeiten?",
     "Please select the files to process"},
    {&txtInputTesk, "txtInputTesk",
     "Lumo.tablo Materialien (tesk oder mat)",
     "Lumo.tablo materials (tesk or mat)"},
    {&txtInputTeskInfo, "txtInputTeskInfo",
     "Generieren\u00A0Sie\u00A0OFML Materialien\u00A0aus Lumo.tablo Materialien",
     "Create OFML material from Lumo.tablo materials"},
    {&txtInputTexture, "txtInputTexture",
     "Texturen (jpg und png)",
     "Textures (jpg and png)"},
    {&txtInputTextureInfo, "txtInputTextureInfo",
     "Generieren Sie OFML bzw.\u00A0Lumo.tablo Materialien aus Texturen",
     "Create Lumo.tablo and/or OFML materials from textures"},
    {&txtFolders, "txtFolders",
     "Verzeichnisse",
     "Paths"},
    {&txtInputPath, "txtInputPath",
     "Quelle",
     "Input path"},
    {&txtOutputPath, "txtOutputPath",
     "Ziel",
     "Output path"},
    {&txtBrowse, "txtBrowse",
     "Durchsuchen",
     "Select"},
    {&txtTemplateTab, "txtTemplateTab",
     "Vorlage",
     "Template"},
    {&txtTemplateFile, "txtTemplateFile",
     "Vorlagenmaterial (mat, tesk)",
     "Template file (mat or tesk)"},
    {&txtUseTemplate, "txtUseTemplate",
     "Benutze Vorlage",
     "Use template"},
    {&txtTemplateInfo, "txtTemplateInfo",
     "Information: Die folgenden Werte werden, falls vorhanden, aus der Vorlage übernommen: type, spe, shi, tra, reflection, emission, luminance, scale, nscale, rotate, nrotate, sndabsorb, metallic, roughness.",
     "INFO: Following values will be used from template file, if they are available: type, spe, shi, tra, reflection, emission, luminance, scale, nscale, rotate, nrotate, sndabsorb, metallic, roughness."},
    {&txtGenerationOf, "txtGenerationOf",
     "Generierung von",
     "Generation of"},
    {&txtOutputMat, "txtOutputMat",
     "OFML Materialien (mat)",
     "OFML material (mat)"},
    {&txtOutputPreview, "txtOutputPreview",
     "Vorschaubildern (für Merkmalswerte)",
     "Material images (thumbnails)"},
    {&txtOutputTesk, "txtOutputTesk",
     "Lumo.tablo Materialien (tesk)",
     "Lumo.tablo materials (tesk)"},
    {&txtCreateMaterials, "txtCreateMaterials",
     "Starten",
     "Create materials"},
    {&txtStop, "txtStop",
     "Abbrechen",
     "Stop"},
    {&txtProcessingFile, "txtProcessingFile",
     "Verarbeite Datei %s",
     "Processing file %s"},
    {&txtTexturesTab, "txtTexturesTab",
     "Einstellungen",
     "Textures"},
    {&txtSettings, "txtSettings",
     "Materialeigenschaften",
     "Settings"},
    {&txtSpecular, "txtSpecular",
     "Spekulare Farbe",
     "Specular"},
    {&txtReflection, "txtReflection",
     "Reflexion",
     "Reflection"},
    {&txtTransparency, "txtTransparency",
     "Transparenz",
     "Transparency"},
    {&txtShininess, "txtShininess",
     "Glanz",
     "Shininess"},
    {&txtImagesResolution, "txtImagesResolution",
     "Vorschaubilder (Markmalswertbilder)",
     "Material images resolution"},
    {&txtOffset, "txtOffset",
     "Versatz",
     "Offset"},
    {&txtZoom, "txtZoom",
     "Ausschnitt",
     "Zoom"},
    {&txtResult, "txtResult",
     "Ergebnis",
     "Result"},
    {&txtChangeSettings, "txtChangeSettings",
     "Einstellungen",
     "Change settings"},
    {&txtTextureMapping, "txtTextureMapping",
     "Textur Mapping",
     "Mapping parameters"},
    {&txtMappingParameters, "txtMappingParameters",
     "Textur Mapping",
     "Mapping parameters"},
    {&txtRemoveTexture, "txtRemoveTexture",
     "Entferne Texturbild (für einfarbige Materialien)",
     "Remove texture (monochrome materials)"},
    {&txtBigImages, "txtBigImages",
     "Große Bilder (1000 - 2000 px)",
     "Big Images (1000 - 2000 px)"},
    {&txtAspectRatio, "txtAspectRatio",
     "Seitenverhältnis",
     "Aspect ratio"},
    {&txtOk, "txtOk",
     "Ok",
     "Ok"},
    {&txtCancel, "txtCancel",
     "Abbrechen",
     "Cancel"},
    {&txtImageLoading, "txtImageLoading",
     "Bild wird geladen.",
     "The Image is loading ... Please wait."},
    {&txtFolderMissing, "txtFolderMissing",
     "Verzeichnis %s existiert nicht!",
     "Directory %s does not exist!"},
    {&txtCreateFolderQuestion, "txtCreateFolderQuestion",
     "Wollen Sie das Verzeichnis erstellen?",
     "Do you want to create it?"},
    {&txtSelectTemplatePlease, "txtSelectTemplatePlease",
     "Bitte wählen Sie eine Materialvorlage aus.",
     "Please select a template file."},
    {&txtNoFiles, "txtNoFiles",
     "Es wurden keine Dateien zur Verarbeitung gefunden.",
     "No files to process!"},
    {&txtSelectOutputType, "txtSelectOutputType",
     "Bitte wählen Sie mindestens einen Dateityp, welcher generiert werden soll.",
     "Please select at least one type of file to create."},
    {&txtImageMagickMissing, "txtImageMagickMissing",
     "Die Materialien können nicht erstellt werden, weil die ImageMagickObject.dll nicht registriert wurde.\n\rBitte installieren Sie die Anwendung neu.",
     "Materials can not be created because ImageMagickObject.dll file is not registered.\n\rPlease reinstall the application."},
    {&txtDone, "txtDone",
     "Fertig gestellt",
     "Done"},
    {&txtSelectTemplateTitle, "txtSelectTemplateTitle",
     "Materialvorlage auswählen",
     "Select template file"},
    {&txtMaterialFiles, "txtMaterialFiles",
     "Materialdateien",
     "Material files"},
    {&txtPreviewDialogTitle, "txtPreviewDialogTitle",
     "Vorschaubildgröße - Vorschau",
     "Material images resolution - Preview"},
    {&txtLogCreateFailed, "txtLogCreateFailed",
     "Protokoll kann nicht erstellt werden.",
     "Can not create log file"},
    {&txtError, "txtError",
     "Fehler",
     "Error"},
    {&txtWarning, "txtWarning",
     "Warnung",
     "Warning"},
    {&txtConfirmation, "txtConfirmation",
     "Bestätigung",
     "Confirmation"},
    {&txtPlanarMapping, "txtPlanarMapping",
     "Ebenen-Mapping",
     "Planar mapping"},
    {&txtDefineMapping, "txtDefineMapping",
     "Mapping definieren oder überschreiben",
     "Define or overwrite mapping"},
    {&txtBoxMapping, "txtBoxMapping",
     "Quader-Mapping",
     "Box mapping"},
    {&txtImport, "txtImport",
     "Import",
     "Import"},
    {&txtTakeOverCoordinates, "txtTakeOverCoordinates",
     "Texturkoordinaten aus Geometrie übernehmen",
     "Take over texture coordinates from geometry"},
    {&txtTiled, "txtTiled",
     "gekachelt",
     "tiled"},
    {&txtScaled, "txtScaled",
     "skaliert",
     "scaled"},
    {&txtAxisX, "txtAxisX",
     "Projektion x",
     "x axis"},
    {&txtAxisY, "txtAxisY",
     "Projektion y",
     "y axis"},
    {&txtAxisZ, "txtAxisZ",
     "Projektion z",
     "z axis"},
    {&txtLoadMore, "txtLoadMore",
     "Lade 10 mehr",
     "Load 10 more"},
    {&txtLoadAll, "txtLoadAll",
     "Lade alles",
     "Load all"},
    {&txtLoadAllQuestion, "txtLoadAllQuestion",
     "Es gibt %s Materialien zu verarbeiten. Wollen Sie wirklich, um alle Vorschauen zu laden?",
     "There are %s materials to process. Do you realy want to load all previews?"},
    {&txtGeneratingPreviews, "txtGeneratingPreviews",
     "Erstellung von Vorschauen. Bitte warten ...",
     "Generating previews. Please wait ..."},
    {&txtPreviewInfoNotWritten, "txtPreviewInfoNotWritten",
     "Informationen zu Vorschaubildern konnten nicht ins Quellverzeichnis geschrieben werden.",
     "Information about preview images could not be written in the input folder."},
    {&txtTemplateNormalMap, "txtTemplateNormalMap",
     "Verwende Normal Map aus Vorlage für alle Materialien",
     "Take normal map from template for all materials"},
    {&txtBadFileNameChars, "txtBadFileNameChars",
     "In den Dateinamen wurden Zeichen gefunden, welche zu Problemen führen können. Sichere Zeichen sind: a-z, 0-9, minus und der Unterstrich.",
     "Characters were found in the file name that may cause problems. Please only use the following characters: a-z, 0-9, minus and underscore."},
    {&txtSkippedFiles, "txtSkippedFiles",
     "Folgende Dateien wurden nicht verarbeitet:",
     "Following files were not processed:"},
    {&txtAndMore, "txtAndMore",
     "... und %s weitere.",
     "... and %s more."},
    {&txtOld, "txtOld",
     "alt",
     "old"},
}};

// column is a pointer to member choosing which text field every row copies into its variable; for
// example, assign(&Row::english) sets txtOk to "Ok" and txtStop to "Stop". Each call overwrites
// all variables, so the last table chosen wins.
void assign(const char* Row::*column) {
    for (const Row& row : kRows) *row.text = row.*column;
}

} // namespace

// Loads the German column into every text.
void setTextsDE() { assign(&Row::german); }

// Loads the English column into every text.
void setTextsEN() { assign(&Row::english); }

// The comparison is exact, so a code such as "DE" leaves the texts set earlier as they were.
void setLanguage(const std::string& code) {
    if (code == "de") setTextsDE();
    else if (code == "en") setTextsEN();
}

// Clears through the row pointers, so the variables stay defined but empty, as before the first
// setLanguage.
void clearInterfaceTexts() {
    for (const Row& row : kRows) row.text->clear();
}

// at() checks the index: a negative row turns into a huge size_t and, like 73 or above, throws
// std::out_of_range.
const std::string& interfaceText(int row) { return *kRows.at(static_cast<std::size_t>(row)).text; }

// Returns the row's string literal, which lives for the whole program; the index is checked as in
// interfaceText.
const char* interfaceTextName(int row) { return kRows.at(static_cast<std::size_t>(row)).name; }

} // namespace orv
