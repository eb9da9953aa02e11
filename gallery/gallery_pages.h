#pragma once
// Pages of the gallery that live in files of their own. Each opens its
// windows and hands every one to `save` (which shows it, lets it settle and
// writes <name>.png); failures are counted by the saver.

#include <filesystem>
#include <functional>
#include <string>

class CWnd;

using SaveWindowPicture = std::function<void(CWnd& wnd, const std::string& name)>;

// The drawing views and XY plots.
void SaveViewPages(const SaveWindowPicture& save);
// The model editor's properties sheet, grid dialog and vertex dialog.
void SaveModelPropsPages(const SaveWindowPicture& save);
// The curve editor on an iron B-H curve.
void SaveCurveEditorPages(const SaveWindowPicture& save);
// The label sheets of electrostatics and current flow.
void SaveLabelPages(const SaveWindowPicture& save);
// The data window's label tree of the coaxial example.
void SaveDataTreePages(const SaveWindowPicture& save);
// The label sheets of magnetostatics.
void SaveMagneticLabelPages(const SaveWindowPicture& save);
// The label sheets of heat transfer.
void SaveHeatLabelPages(const SaveWindowPicture& save);
// The label sheets of stress analysis.
void SaveStressLabelPages(const SaveWindowPicture& save);
// The label sheets of AC magnetics and AC conduction.
void SaveAcLabelPages(const SaveWindowPicture& save);
// The field windows of the shipped examples and a window with a contour.
void SaveFieldWindows(const SaveWindowPicture& save);
// The colour legend panes.
void SaveLegendWindows(const SaveWindowPicture& save);
// The values panes.
void SaveValuesWindows(const SaveWindowPicture& save);
// Particle beams over the parallel-plate and coaxial capacitors, and the
// beam sheet's pages.
void SaveBeamWindows(const SaveWindowPicture& save);
// Every page of the capacitance and inductance wizards, and their results in
// the values panes.
void SaveWizardPages(const SaveWindowPicture& save);
// The time table, the time plot with its legend and its point dialog.
void SaveTimeWindows(const SaveWindowPicture& save);
// The contour table, the XY plot with its legend, their dialogs and the
// grid export wizard's pages.
void SaveResultTableWindows(const SaveWindowPicture& save);
// The circuit editor with the six devices, a selection and a block's "?"
// with its tool tip, its device and block pages and its print preview.
void SaveCircuitPages(const SaveWindowPicture& save);
// The undo and refinement settings, the export's scope box and the save
// question of a modified model.
void SaveSettingsAndFileDialogPages(const SaveWindowPicture& save);
// The forms layer's controls (forms gallery), and the Random iterator's
// points editor with its Add dialog.
void SaveFormsPages(const SaveWindowPicture& save);
// The circuit windows of the coil and AC circuit examples, and the
// impedance wizard on the round wire with its results in the values pane.
void SaveCircuitResultWindows(const SaveWindowPicture& save);
// The AC field windows (the copper slab and the round wire).
void SaveAcFieldWindows(const SaveWindowPicture& save);
// The add-in manager, an add-in's two pages, the command and classes
// dialogs, and the sketch import's Select Sketch on a drawing's layers and
// blocks.
void SaveAddinPages(const SaveWindowPicture& save);
// The stress results' windows: the field windows of the thick cylinder and
// the plate with a hole, the picture settings and the cylinder's contour
// table.
void SaveStressWindows(const SaveWindowPicture& save);
// The label-data converter's windows: frmConvert, frmFiles, frmState and
// frmSkip, and frmMap over a conversion whose sides the page makes.
void SaveMorphadexWindows(const SaveWindowPicture& save);
// The study program Atelion: the four pages of a solved two-parameter
// session, the New and Open session dialogs and the text export.
void SaveAtelionPages(const SaveWindowPicture& save);
// The exploring-object wizard: its eight pages for the coaxial capacitor,
// page 7 without a project location, the custom output dialog, the
// progress and launch windows.
void SaveSondaraPages(const SaveWindowPicture& save);
// The label varier TGD: each analysis kind's pages, the new-analysis
// dialog, About and the progress window.
void SaveTgdWindows(const SaveWindowPicture& save);

// A fresh folder of this process's own, "<temporary folder>/<stem>XXXXXX",
// for the copies a page opens: made with mkdtemp, so a folder someone else
// placed in the shared temporary folder is never written into. Ends the
// gallery with a message when none can be made.
std::filesystem::path GalleryWorkFolder(const std::string& stem);
