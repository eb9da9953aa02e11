/*
 * Runs the interactive converter as one object that owns the windows, the conversion and the
 * editor of its links. Start shows the main window and either sets up a conversion or opens the
 * file choice; accepting other files there replaces the conversion. The filter controls write into
 * the shared options and rebuild the label list, whose ticks RunConversion reads back. The link
 * window refers to the editor, and the editor is built on the conversion, so a new set-up takes
 * them down in that order. CloseAll ends everything once, and its flag decides whether the
 * destination is discarded.
 */
#include "converter/windows/morphadex_app.h"

#include <filesystem>

#include "converter/string_table.h"
#include "platform/message_box.h"

namespace Morphadex {

MorphadexApp::MorphadexApp(RunOptions options, std::string associationFolder)
    : m_options(options), m_associationFolder(std::move(associationFolder)) {}

// An object destroyed before its end leaves the way Exit does. onEnded still runs then, so what it
// captures has to outlive this object.
MorphadexApp::~MorphadexApp() {
    if (!m_ended) CloseAll(true);
}

void MorphadexApp::Start(const std::string& source, const std::string& destination) {
    m_paths.sourcePath = source;
    m_paths.destinationPath = destination;
    // An empty path makes the files invalid without calling the check.
    m_filesValid = !source.empty() && !destination.empty() && CheckFiles(&m_paths, false);
    m_convert.Load();
    SetupMainWindow();
    m_convert.Show();
    m_files.Load();
    // Set before the first ShowFilesWindow, since that call is modal and its buttons need these
    // handlers.
    m_files.onOK = [this] { AcceptFilesWindow(); };
    m_files.onCancel = [this] { CancelFilesWindow(); };
    if (!m_filesValid) {
        m_convert.EnableConversionControls(false);
        ShowFilesWindow();
        return;
    }
    // On false CloseAll has already run and there is no conversion left, so nothing below may
    // execute.
    if (!SetupConversion()) return;
    RefreshMaterialList();
    if (!m_conversion->AssociationsDefined()) {
        ShowMessageBox(FormatResString(1023), MB_OK | MB_ICONERROR);
        ShowAssociationWindow();
    } else {
        m_editor->CopyRequiredFlags();
    }
}

// The window is created once per editor and reused, while the editor is opened anew and the lists
// are refilled for every showing. Only OK rebuilds the label list, because Cancel leaves the links
// as they were.
void MorphadexApp::ShowAssociationWindow() {
    if (!m_conversion || !m_editor || m_ended) return;
    m_editor->Open();
    if (!m_map) {
        m_map = std::make_unique<frmMap>(*m_editor);
        m_map->onClosed = [this](bool accepted) {
            if (accepted) RefreshMaterialList();
        };
    }
    if (!m_map->Load()) return;
    m_map->FillLists();
    m_map->ShowModal(&m_convert);
}

void MorphadexApp::SetupMainWindow() {
    // While the guard is up ReadFilterControls returns at once. Should setting a value raise a
    // click, half-set controls would otherwise be read back into the options.
    m_guard = true;
    m_convert.chkBlocks.SetValue(m_options.convertBlocks ? 1 : 0);
    m_convert.chkEdges.SetValue(m_options.convertEdges ? 1 : 0);
    m_convert.chkVertices.SetValue(m_options.convertVertices ? 1 : 0);
    m_convert.chkDefined.SetValue(m_options.definedOnly ? 1 : 0);
    // The box means "respect case", the reverse of the option; ReadFilterControls inverts it
    // again.
    m_convert.chkCase.SetValue(m_options.ignoreCase ? 0 : 1);
    m_convert.optNew.SetValue(m_options.newOnly);
    // Exactly one of the three buttons ends up on. With newOnly and presentOnly both set, newOnly
    // wins and this one stays off.
    m_convert.optExist.SetValue(!m_options.newOnly && m_options.presentOnly);
    m_convert.optAll.SetValue(!m_options.newOnly && !m_options.presentOnly);
    for (Forms::CheckBox* box : {&m_convert.chkBlocks, &m_convert.chkEdges, &m_convert.chkVertices,
                                 &m_convert.chkDefined, &m_convert.chkCase})
        box->onClick = [this] { ReadFilterControls(); };
    for (Forms::OptionButton* option : {&m_convert.optAll, &m_convert.optExist, &m_convert.optNew})
        option->onClick = [this] { ReadFilterControls(); };
    m_convert.btnFiles.onClick = [this] { ShowFilesWindow(); };
    m_convert.btnLinks.onClick = [this] { ShowAssociationWindow(); };
    m_convert.btnConvert.onClick = [this] { RunConversion(); };
    m_convert.btnExit.onClick = [this] { CloseAll(true); };
    // The close box ends the converter and keeps the destination.
    m_convert.onQueryUnload = [this] {
        if (!m_ended) CloseAll(false);
        return true;
    };
    m_guard = false;
}

// Reads all controls whichever was clicked. The rebuilt list has every label ticked again, so
// earlier choices of single labels are lost.
void MorphadexApp::ReadFilterControls() {
    if (m_guard || m_ended) return;
    m_options.presentOnly = m_convert.optExist.Value();
    m_options.newOnly = m_convert.optNew.Value();
    m_options.definedOnly = m_convert.chkDefined.Value() != 0;
    m_options.convertBlocks = m_convert.chkBlocks.Value() != 0;
    m_options.convertEdges = m_convert.chkEdges.Value() != 0;
    m_options.convertVertices = m_convert.chkVertices.Value() != 0;
    m_options.ignoreCase = m_convert.chkCase.Value() == 0;
    if (m_conversion) {
        // The filters are read when the list is built: a fresh set-up would
        // lose the links, so the options go to the conversion itself.
        m_conversion->SetOptions(m_options);
    }
    RefreshMaterialList();
}

void MorphadexApp::RefreshMaterialList() {
    m_convert.lblConverts.SetCaption(
        FormatResString(103, m_paths.sourcePath, m_paths.destinationPath));
    // Changing chkDefined below could otherwise come back through ReadFilterControls, which calls
    // this method again.
    m_guard = true;
    const bool sourceIsData = SourceIsData(m_paths.direction);
    if (!sourceIsData) {
        m_options.definedOnly = false;
        m_convert.chkDefined.SetValue(0);
    }
    m_convert.chkDefined.EnableWindow(sourceIsData);
    m_guard = false;
    m_convert.lblState.SetCaption(LoadConverterString(337));
    m_convert.lvMaterials.Clear();
    // Rows are added in the order of m_entries, because RunConversion takes the tick of row i for
    // entry i.
    m_entries.clear();
    if (m_conversion) m_entries = m_conversion->ListLabels();
    for (const LabelEntry& entry : m_entries) {
        // The kind's letter keeps equal names apart: "core" gives "Bcore" as a block and "Ecore"
        // as an edge.
        const char letter = entry.kind == LabelKind::Blocks  ? 'B'
                            : entry.kind == LabelKind::Edges ? 'E'
                                                             : 'V';
        const int index =
            m_convert.lvMaterials.Add(entry.name, std::string(1, letter) + entry.name);
        if (index >= 0) m_convert.lvMaterials.SetChecked(index, true);
    }
    m_convert.lblState.SetCaption("");
}

// Replaces the conversion and all that depends on it. False means the set-up failed and the whole
// converter has been closed, so callers must return at once.
bool MorphadexApp::SetupConversion() {
    if (m_map) {
        // The window belongs to the editor of the files set up before.
        m_map->onQueryUnload = nullptr;
        m_map->Unload();
        m_map.reset();
    }
    // The editor was built on the conversion that is replaced next, so it has to go first.
    m_editor.reset();
    m_conversion =
        std::make_unique<Conversion>(m_options, frmSkip::Asker(&m_convert), m_associationFolder);
    if (!m_conversion->Setup(m_paths)) {
        // Dropped before CloseAll, which therefore skips closing a conversion that was never set
        // up.
        m_conversion.reset();
        CloseAll(true);
        return false;
    }
    m_editor = std::make_unique<AssociationEditor>(*m_conversion);
    return true;
}

// m_previous has to be taken before the window opens: OK compares the new texts with it and Cancel
// restores it.
void MorphadexApp::ShowFilesWindow() {
    m_previous = m_paths;
    m_files.edSource.SetText(m_paths.sourcePath);
    m_files.edDest.SetText(m_paths.destinationPath);
    m_files.ShowModal(&m_convert);
}

void MorphadexApp::AcceptFilesWindow() {
    const std::string source = m_files.edSource.Text();
    const std::string destination = m_files.edDest.Text();
    // Unchanged paths keep the present conversion together with its links.
    if (source == m_previous.sourcePath && destination == m_previous.destinationPath) {
        m_files.Hide();
        if (!m_filesValid) m_convert.EnableConversionControls(false);
        return;
    }
    // Starting from an empty FileCheck keeps results for the former files out of the new check. If
    // the check fails, m_previous still holds the old paths, so Cancel can return to them and
    // another OK checks again.
    m_paths = FileCheck{};
    m_paths.sourcePath = source;
    m_paths.destinationPath = destination;
    m_filesValid = !source.empty() && !destination.empty() && CheckFiles(&m_paths, false);
    if (!m_filesValid) return;  // the check showed its message; the window stays
    m_files.Hide();
    m_convert.EnableConversionControls(true);
    if (m_conversion) {
        // The other files replace the ones set up: close those unchanged.
        m_editor.reset();
        m_conversion->CloseAll(true);
        m_conversion.reset();
    }
    if (!SetupConversion()) return;
    RefreshMaterialList();
    if (!m_conversion->AssociationsDefined())
        ShowAssociationWindow();
    else
        m_editor->CopyRequiredFlags();
}

// Restores the paths from before the opening and checks them again; a conversion already set up is
// left alone.
void MorphadexApp::CancelFilesWindow() {
    m_files.Hide();
    m_paths = m_previous;
    m_filesValid = !m_paths.sourcePath.empty() && !m_paths.destinationPath.empty() &&
                   CheckFiles(&m_paths, false);
    if (!m_filesValid) m_convert.EnableConversionControls(false);
}

void MorphadexApp::RunConversion() {
    // Run handles window events while it works, so a second start has to be refused here.
    if (!m_conversion || m_running) return;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].ticked = m_convert.lvMaterials.Checked(static_cast<int>(i));
    std::size_t ticked = 0;
    for (const LabelEntry& e : m_entries) ticked += e.ticked ? 1 : 0;
    if (ticked == 0) {
        // The association file is written all the same; the window stays.
        m_conversion->Run(m_entries, {}, {});
        return;
    }
    m_convert.Hide();
    m_state = std::make_unique<frmState>();
    m_state->Load();
    const std::string prefix =
        FormatResString(326, std::filesystem::path(m_paths.sourcePath).filename().string(),
                        std::filesystem::path(m_paths.destinationPath).filename().string());
    m_state->SetCaption(prefix);
    m_state->ProgressBar1.SetRange(0, static_cast<int>(ticked));
    m_state->ProgressBar1.SetValue(0);
    // One button with two roles: during the run it only requests the end, afterwards it closes the
    // converter and keeps the destination.
    m_state->onButton = [this] {
        if (m_running)
            m_conversion->RequestEnd();
        else if (!m_ended)
            CloseAll(false);
    };
    m_state->Show();
    m_running = true;
    // Run returns only when the work is over. The last callback handles waiting window events in
    // between, without which the button could not be pressed during the run.
    const RunResult result = m_conversion->Run(
        m_entries,
        [this](int done, int, const std::string& caption) {
            m_state->SetCaption(caption);
            m_state->ProgressBar1.SetValue(done);
        },
        [] { Forms::DoEvents(); });
    // Cleared before the result is handled, so that the button now closes instead of requesting an
    // end.
    m_running = false;
    // The labels listed for this run (the kinds' order) are what was asked.
    if (result.stopped) {
        CloseAll(true);
        return;
    }
    // Unlike a stopped run, an ended one keeps the destination.
    if (result.ended) {
        CloseAll(false);
        return;
    }
    // The destination is written before the run is reported as done: a
    // success shown for a file that does not exist yet would be a promise
    // that the write may break. After a failure OK tries once more.
    std::string text;
    if (!m_conversion->WriteDestination()) {
        text = FormatResString(1033, m_paths.destinationPath);
    } else if (result.skipped > 0) {
        // With 12 converted, 3 skipped and a total of 15 this reads "12 of 15 labels converted, 3
        // skipped."
        text = std::to_string(result.converted) + " of " + std::to_string(result.total) +
               " labels converted, " + std::to_string(result.skipped) + " skipped.";
    } else {
        text = LoadConverterString(102);
    }
    m_state->Label1.SetCaption(text);
    m_state->btnCancel.SetWindowText(LoadConverterString(304));
}

// Setting m_ended first makes any call that comes back from an unloading window return at once.
// Handlers are cleared before each Unload for the same reason, and so that none can refuse to
// close.
void MorphadexApp::CloseAll(bool stop) {
    if (m_ended) return;
    m_ended = true;
    if (m_map) {
        m_map->onQueryUnload = nullptr;
        m_map->onClosed = nullptr;
        m_map->Unload();
    }
    if (m_conversion) m_conversion->CloseAll(stop);
    m_conversion.reset();
    m_files.Unload();
    if (m_state) {
        m_state->onButton = nullptr;
        m_state->onQueryUnload = nullptr;
        m_state->Unload();
    }
    m_convert.onQueryUnload = nullptr;
    m_convert.Unload();
    // Comes last, when the windows are unloaded and the conversion is closed, because the receiver
    // may end the program's loop.
    if (onEnded) onEnded();
}

}  // namespace Morphadex
