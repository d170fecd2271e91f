#pragma once
// The 73 interface texts of teskgen (captions, hints, labels, messages) in German or
// English. They are empty until setLanguage picks a table; every form and routine reads
// the variables, so a later setLanguage changes what is shown next.
#include <string>

namespace orv {

inline constexpr int kInterfaceTextCount = 73;

extern std::string txtSelectFiles;
extern std::string txtInputTesk;
extern std::string txtInputTeskInfo;
extern std::string txtInputTexture;
extern std::string txtInputTextureInfo;
extern std::string txtFolders;
extern std::string txtInputPath;
extern std::string txtOutputPath;
extern std::string txtBrowse;
extern std::string txtTemplateTab;
extern std::string txtTemplateFile;
extern std::string txtUseTemplate;
extern std::string txtTemplateInfo;
extern std::string txtGenerationOf;
extern std::string txtOutputMat;
extern std::string txtOutputPreview;
extern std::string txtOutputTesk;
extern std::string txtCreateMaterials;
extern std::string txtStop;
extern std::string txtProcessingFile;
extern std::string txtTexturesTab;
extern std::string txtSettings;
extern std::string txtSpecular;
extern std::string txtReflection;
extern std::string txtTransparency;
extern std::string txtShininess;
extern std::string txtImagesResolution;
extern std::string txtOffset;
extern std::string txtZoom;
extern std::string txtResult;
extern std::string txtChangeSettings;
extern std::string txtTextureMapping;
extern std::string txtMappingParameters;
extern std::string txtRemoveTexture;
extern std::string txtBigImages;
extern std::string txtAspectRatio;
extern std::string txtOk;
extern std::string txtCancel;
extern std::string txtImageLoading;
extern std::string txtFolderMissing;
extern std::string txtCreateFolderQuestion;
extern std::string txtSelectTemplatePlease;
extern std::string txtNoFiles;
extern std::string txtSelectOutputType;
extern std::string txtImageMagickMissing;
extern std::string txtDone;
extern std::string txtSelectTemplateTitle;
extern std::string txtMaterialFiles;
extern std::string txtPreviewDialogTitle;
extern std::string txtLogCreateFailed;
extern std::string txtError;
extern std::string txtWarning;
extern std::string txtConfirmation;
extern std::string txtPlanarMapping;
extern std::string txtDefineMapping;
extern std::string txtBoxMapping;
extern std::string txtImport;
extern std::string txtTakeOverCoordinates;
extern std::string txtTiled;
extern std::string txtScaled;
extern std::string txtAxisX;
extern std::string txtAxisY;
extern std::string txtAxisZ;
extern std::string txtLoadMore;
extern std::string txtLoadAll;
extern std::string txtLoadAllQuestion;
extern std::string txtGeneratingPreviews;
extern std::string txtPreviewInfoNotWritten;
extern std::string txtTemplateNormalMap;
extern std::string txtBadFileNameChars;
extern std::string txtSkippedFiles;
extern std::string txtAndMore;
extern std::string txtOld;

// "de" loads the German table, "en" the English one; any other code (upper case too)
// changes nothing.
void setLanguage(const std::string& code);
void setTextsDE();
void setTextsEN();
// Empties all 73 texts (program end).
void clearInterfaceTexts();

// Text and variable name of a row (0 to 72), in table order.
const std::string& interfaceText(int row);
const char* interfaceTextName(int row);

} // namespace orv
