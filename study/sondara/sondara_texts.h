#pragma once
// The wizard's string table: the texts it shows and writes, by their ids.

#include <string>

namespace sondara {

enum SondaraTextId : int {
    kTextNewRow = 10071,       // "<new>": the input list's trailing row
    kTextWizardTitle = 10092,  // the wizard's title, also the settings file's APPLICATION
    kTextDoNotEdit = 10201,    // first line of a settings file
    kTextCompany = 10202,
    kTextOpenForReadHead = 10630,
    kTextOpenForReadTail = 10631,
    kTextLoadError = 10632,
    kTextWrongSettingsFile = 10633,
    kTextOpenForWriteHead = 10634,
    kTextOpenForWriteTail = 10635,
    kTextWriteError = 10636,
    kTextGeneratingCaption = 10015,
    kTextCreatingProject = 10072,
    kTextGeneratingCode = 10074,
    kTextSavingProject = 10075,
    kTextWorkFolderHead = 10076,
    kTextWorkFolderTail = 10077,
    kTextProjectExistsHead = 10078,
    kTextProjectExistsTail = 10079,
    kTextClassExistsHead = 10080,
    kTextClassExistsTail = 10081,
    kTextModuleExistsHead = 10082,
    kTextModuleExistsTail = 10083,
    kTextCopyingFiles = 10084,
    kTextGenerated = 10091,
    kTextValidationError = 10615,
    kTextMinNotNumber = 10616,
    kTextMaxNotNumber = 10617,
    kTextDefaultNotNumber = 10618,
    kTextDescriptionEmpty = 10619,
    kTextDescriptionNumeric = 10620,
    kTextDescriptionUnique = 10621,
    kTextVariableEmpty = 10622,
    kTextVariableInvalid = 10623,
    kTextVariableUnique = 10624,
    kTextGeometrical = 12090,
    kTextPhysical = 12091,
    kTextPostprocess = 12092,
    kTextProblem = 12093,
    kTextRegisteredHead = 10605,
    kTextRegisteredMiddle = 10606,
    kTextRegisteredTail = 10607,
    kTextCreateFolderHead = 10639,
    kTextCreateFolderTail = 10640,
    kTextProjectAccessHead = 10641,
    kTextProjectAccessTail = 10642,
    kTextClassAccessHead = 10643,
    kTextClassAccessTail = 10644,
    kTextModuleAccessHead = 10645,
    kTextModuleAccessTail = 10646,
    kTextCopyModelHead = 10647,
    kTextCopyModelMiddle = 10648,
    kTextCopyModelTail = 10649,
    kTextCopyFileHead = 10650,
    kTextCopyFileMiddle = 10651,
    kTextCopyFileTail = 10652,
    kTextWrongVersion = 10659,
    kTextNoStudyLibrary = 10660,
    // Texts of our own for failures the Parts leave without one.
    kTextSettingsNoEnd = 10690,
    kTextSettingsRecordOrder = 10691,
    kTextNoFreeName = 10692,
    kTextNoProblemKind = 10693,
    kTextSettingsNoVariable = 10694,
    kTextSettingsLineBreak = 10695,
    // The basic model converted into code.
    kTextOpenModelHead = 10656,
    kTextOpenModelTail = 10657,
    kTextConvertModel = 10658,
};

// The text of `id`, the output catalogue's included (catalogue_code.h); an
// unknown id gives an empty text (a programmer mistake that the texts test
// catches).
std::string SondaraText(int id);

}  // namespace sondara
