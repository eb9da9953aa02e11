/*
 * Runs the wizard that sets up a new problem, from its first page to the filled-in document. The
 * Name page turns a folder and a name, typed or picked in the save dialog, into the problem file's
 * path and refuses to be left until that path is usable. On leaving, it writes the path, any
 * settings taken from an open problem and the default file names into the sheet's scratch problem.
 * The caller's problem receives the scratch contents only when the wizard finishes. Two flags tie
 * the edits to the save dialog: one marks texts set by code, the other a path whose replacement
 * was already confirmed there.
 */
#include "problem/views/new_problem_dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/path_utils.h"
#include "platform/doc_template.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/file_dialog.h"
#include "problem/app_services.h"
#include "ui/user_folder.h"

namespace {

using ProblemSpace::AppServices;

constexpr int kIdFolder = 1146;
constexpr int kIdName = 1107;
constexpr int kIdBrowse = 1011;
constexpr int kIdTakeSettings = 1216;
constexpr int kIdOpenProblems = 1217;

// Takes the first pattern of the template's filter from its dot on: "*.pbm;*.kpr" becomes "*.pbm",
// then ".pbm". Empty when there is no template or the pattern has no dot; a path composed with it
// then ends in the bare name.
std::string ProblemExtension() {
    std::string ext;
    if (CDocTemplate* t = AppServices::Instance().m_pProblemTemplate)
        t->GetDocString(ext, CDocTemplate::filterExt);
    ext = ext.substr(0, ext.find(';'));
    const std::size_t dot = ext.find('.');
    return dot == std::string::npos ? std::string() : ext.substr(dot);
}

// Accepts both kinds of separator, since a typed folder may end in either. False for an empty
// folder, so callers test for that themselves: adding a separator to an empty folder would turn a
// relative name into one at the root.
bool EndsWithSeparator(const std::string& folder) {
    return !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
}

// The user's folder (the last one worked in, else home) when its text fits
// the folder edit; otherwise empty, so that the user chooses one rather
// than getting a cut (other) folder.
std::string InitialFolder() {
    std::string folder = GetUserStartFolder();
    if (folder.size() > static_cast<std::size_t>(kNamePageTextLimit)) return {};
    return folder;
}

}  // namespace

// ---------------------------------------------------------------------------
// CFileNewDialog.

CFileNewDialog::CFileNewDialog(const std::string& defaultExtension, const std::string& fileName,
                               const std::string& filter, const std::string& folder)
    : m_strExtension(defaultExtension),
      m_strFileName(fileName),
      m_strFilter(filter),
      m_strFolder(folder) {}

// Proposes folder and name as one text and keeps the answer in m_strPath, which is empty after a
// cancel; that emptiness is the return value.
bool CFileNewDialog::DoModal() {
    FileDialogRequest request;
    request.save = true;
    request.title = LoadResString(kIdsNewProblemTitle);
    request.filter = m_strFilter;
    // The request takes the extension without its dot, so ".pbm" is passed as "pbm"; one that has
    // no dot goes through unchanged.
    request.defaultExtension = !m_strExtension.empty() && m_strExtension.front() == '.'
                                   ? m_strExtension.substr(1)
                                   : m_strExtension;
    std::string proposed = m_strFolder;
    // A separator is added only between two non-empty parts. Without a name the folder is proposed
    // just as it stands.
    if (!proposed.empty() && !EndsWithSeparator(proposed) && !m_strFileName.empty())
        proposed += '/';
    request.fileName = proposed + m_strFileName;
    request.initialFolder = m_strFolder.empty() ? GetUserStartFolder() : m_strFolder;
    request.overwritePrompt = true;
    m_strPath = ShowFileDialog(request);
    return !m_strPath.empty();
}

// ---------------------------------------------------------------------------
// CProblemPropsName.

CProblemPropsName::CProblemPropsName(CProblemProps& sheet)
    : CProblemPropsPage(sheet, 1074, 1074), m_strFolder(InitialFolder()) {
    // The folder comes filled in; the name is what a user types first.
    SetStartField(kIdName);
}

// Fills the list with the open problems that can serve as a source of settings. The check box is
// enabled only when the list has an entry.
bool CProblemPropsName::OnInitDialog() {
    CProblemPropsPage::OnInitDialog();
    // This limit holds back typing only. Texts set by code are measured separately, in
    // InitialFolder and OnBrowse.
    for (int id : {kIdFolder, kIdName})
        if (CWnd* edit = GetDlgItem(id)) edit->SendMessage(EM_LIMITTEXT, kNamePageTextLimit);
    // Without the list control the page still works. The combo then has no window, which
    // OnKillActive tests before it reads a selection.
    if (!m_comboProblems.SubclassDlgItem(kIdOpenProblems, this)) return true;
    CComboBox* combo = &m_comboProblems;
    auto& services = AppServices::Instance();
    CProblemDoc* current = services.GetCurrentProblem();
    int currentAt = -1;
    if (CDocTemplate* t = services.m_pProblemTemplate) {
        for (CDocument* doc : t->GetDocuments()) {
            auto* problem = dynamic_cast<CProblemDoc*>(doc);
            // A problem without a path has no file to copy from, and the new problem cannot be its
            // own source.
            if (problem == nullptr || problem->GetPathName().empty() ||
                problem == &Props().GetProblem())
                continue;
            const int at = combo->AddString(problem->GetDescription());
            // The entry carries the document's address, which OnKillActive casts back to the same
            // type. The list does not own the document, so it must stay open while the wizard
            // runs.
            combo->SetItemData(at, reinterpret_cast<std::uintptr_t>(problem));
            if (problem == current) currentAt = at;
        }
    }
    if (combo->GetCount() > 0) combo->SetCurSel(currentAt > 0 ? currentAt : 0);
    if (CWnd* check = GetDlgItem(kIdTakeSettings)) check->EnableWindow(combo->GetCount() > 0);
    return true;
}

// Runs in both directions, so each transfer also brings the list's enabled state and the Next
// button into line with the values just moved.
void CProblemPropsName::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kIdFolder, m_strFolder);
    DDV_MaxChars(dx, m_strFolder, kNamePageTextLimit);
    DDX_Text(dx, kIdName, m_strName);
    DDV_MaxChars(dx, m_strName, kNamePageTextLimit);
    DDX_Check(dx, kIdTakeSettings, m_nTakeSettings);
    if (CWnd* combo = GetDlgItem(kIdOpenProblems)) {
        CWnd* check = GetDlgItem(kIdTakeSettings);
        // The list is usable only when the box is ticked and itself enabled; a ticked box over an
        // empty list leaves it disabled.
        combo->EnableWindow(m_nTakeSettings != 0 && check != nullptr && check->IsWindowEnabled());
    }
    SetButtons();
}

// Next needs a name. The folder may be empty, so it does not count here.
void CProblemPropsName::SetButtons() {
    Props().SetWizardButtons(m_strName.empty() ? 0 : PSWIZB_NEXT);
}

// Writing the texts into the edits raises EN_CHANGE as typing does. The flag keeps OnCommand from
// taking that for a user's edit, which would clear m_bBrowsed and make a confirmed path be
// questioned again.
bool CProblemPropsName::OnSetActive() {
    m_bSettingTexts = true;
    UpdateData(false);
    m_bSettingTexts = false;
    return CProblemPropsPage::OnSetActive();
}

bool CProblemPropsName::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == EN_CHANGE && (id == kIdFolder || id == kIdName)) {
        if (!m_bSettingTexts) {
            // An edited path is no longer the one confirmed in the save dialog, so OnKillActive
            // must check it again.
            m_bBrowsed = false;
            // Reading the texts at each change of the name updates Next through DoDataExchange. A
            // changed folder affects no button and is read at the next transfer.
            if (id == kIdName) UpdateData(true);
        }
        return true;
    }
    if (code == BN_CLICKED && id == kIdBrowse) {
        OnBrowse();
        return true;
    }
    return CProblemPropsPage::OnCommand(wParam, lParam);
}

// Splits the chosen path into the page's two texts. With ".pbm", "/work/a.pbm" gives the folder
// "/work/" and the name "a"; ComposePath puts the extension back. A cancel or a path that is too
// long leaves the page's texts as they were.
void CProblemPropsName::OnBrowse() {
    UpdateData(true);
    const std::string ext = ProblemExtension();
    std::string filterName;
    if (CDocTemplate* t = AppServices::Instance().m_pProblemTemplate)
        t->GetDocString(filterName, CDocTemplate::filterName);
    CFileNewDialog dialog(ext, m_strName, filterName + "|*" + ext + "||", m_strFolder);
    if (!dialog.DoModal()) return;
    const std::string chosen = dialog.GetPathName();
    const std::size_t cut = chosen.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? std::string() : chosen.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? chosen : chosen.substr(cut + 1);
    // The strict size test keeps a name that consists of the extension alone from becoming empty.
    if (!ext.empty() && name.size() > ext.size() &&
        name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        name.resize(name.size() - ext.size());
    if (folder.size() > static_cast<std::size_t>(kNamePageTextLimit) ||
        name.size() > static_cast<std::size_t>(kNamePageTextLimit)) {
        // The texts cannot hold the chosen path; cutting them would name
        // another file.
        ShowMessageBox(FormatResString(kMsgProblemPathTooLong, {chosen}),
                       MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_strFolder = folder;
    m_strName = name;
    m_bSettingTexts = true;
    UpdateData(false);
    m_bSettingTexts = false;
    // Set only after the texts are in the edits, and under the guard flag, so that their change
    // messages cannot clear it.
    m_bBrowsed = true;
}

// Both texts can be within their own limits and the path still too long: a folder of 200
// characters without a separator, a name of 56 and ".pbm" make 200 + 1 + 56 + 4 = 261, over the
// 260 of a path buffer, and the result is empty.
std::string CProblemPropsName::ComposePath() const {
    std::string path = m_strFolder;
    if (!path.empty() && !EndsWithSeparator(path)) path += '/';
    path += m_strName + ProblemExtension();
    return path.size() > PathBuffer::kCapacity ? std::string() : path;
}

// Returning false keeps the wizard on this page. Every check comes before the first write to the
// scratch problem, so a refused path changes nothing there.
bool CProblemPropsName::OnKillActive() {
    if (!CProblemPropsPage::OnKillActive()) return false;
    if (m_strName.empty()) return false;
    const std::string path = ComposePath();
    if (path.empty()) {
        // ComposePath returned nothing to show, so the message rebuilds the text from its parts.
        std::string full = m_strFolder;
        if (!full.empty() && !EndsWithSeparator(full)) full += '/';
        ShowMessageBox(FormatResString(kMsgProblemPathTooLong, {full + m_strName}),
                       MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (!m_bBrowsed) {
        std::error_code ec;
        // With an error code the test does not throw. When it fails it answers false, and the
        // trial creation below then finds the cause.
        if (std::filesystem::exists(path, ec)) {
            if (ShowMessageBox(FormatResString(kMsgReplaceProblemFile, {path}),
                               MB_YESNO | MB_ICONQUESTION) != kIdYes)
                return false;
        } else if (const int error = CanCreateFile(path); error != 0) {
            // The errno value picks the wording: a missing folder (ENOENT) is a bad path, a
            // read-only disk (EROFS) is denied access, and others, such as a full disk, are
            // generic.
            const int cause = error == ENOENT || error == ENOTDIR ? CFileException::badPath
                              : error == EACCES || error == EROFS
                                  ? CFileException::accessDenied
                                  : CFileException::genericException;
            ShowMessageBox(CFileException(cause, error, path).what(), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }

    CProblemDoc& scratch = Scratch();
    // The path comes first because the default file names below are derived from it.
    scratch.SetPathName(path, false);
    const std::string folder = MergePath("", scratch.GetPathName(), "p").str();

    CProblemDoc* source = nullptr;
    if (m_nTakeSettings != 0) {
        CComboBox* combo = &m_comboProblems;
        // A ticked box alone is not enough: the list must exist, be enabled and have a selection,
        // else the problem starts without a source.
        if (combo->m_hWnd != nullptr && combo->IsWindowEnabled() && combo->GetCurSel() >= 0)
            source = reinterpret_cast<CProblemDoc*>(combo->GetItemData(combo->GetCurSel()));
    }
    if (source != nullptr) {
        scratch.m_tStamp = source->m_tStamp;
        scratch.m_nKind = source->m_nKind;
        // Time records are taken only from a transient source; otherwise the scratch problem keeps
        // its own.
        if (source->IsTransient()) {
            scratch.m_OutputTimes = source->m_OutputTimes;
            scratch.m_StepTimes = source->m_StepTimes;
        }
        Props().SetTimePage(source->IsTransient());
        scratch.m_nClass = source->m_nClass;
        scratch.m_nPrecision = source->m_nPrecision;
        scratch.m_nFlags = source->m_nFlags;
        scratch.m_nLengthUnit = source->m_nLengthUnit;
        scratch.m_fDepth = source->m_fDepth;
        scratch.m_fFrequency = source->m_fFrequency;
        // The count is held within the array: -1 becomes 0, and more than kMaxLinks becomes
        // kMaxLinks. The whole array is copied whatever the count.
        scratch.m_nLinks = std::clamp(source->m_nLinks, 0, kMaxLinks);
        for (int i = 0; i < kMaxLinks; ++i) scratch.m_Links[i] = source->m_Links[i];
        scratch.m_szFile[kSlotData2] = source->m_szFile[kSlotData2];
        if (CanHaveCircuitKind(source->m_nKind))
            scratch.SetCircuitFileName(source->m_szFile[kSlotCircuit].c_str());
    }
    auto& services = AppServices::Instance();
    const std::string own = scratch.GetPathName();
    scratch.AssignFileName(services.m_pModelTemplate, own, kSlotModel, folder);
    // The data template depends on the problem kind, so this must follow the copying of m_nKind
    // from the source.
    scratch.AssignFileName(services.GetDataTemplate(scratch.m_nKind), own, kSlotData1, folder);
    if (source != nullptr && source->HasCircuit())
        scratch.AssignFileName(services.m_pCircuitTemplate, own, kSlotCircuit, folder);
    // Stored even when null, so that coming back and unticking the box drops an earlier choice.
    Props().SetSourceProblem(source);
    return true;
}

// ---------------------------------------------------------------------------

bool RunNewProblemWizard(CProblemDoc& problem, std::string& copyFrom) {
    // A problem that has its path already gets no Name page; it takes the
    // default names beside that path here, as the Name page gives them.
    if (const std::string own = problem.GetPathName(); !own.empty()) {
        auto& services = AppServices::Instance();
        const std::string folder = MergePath("", own, "p").str();
        // Only empty slots get a default name; names the problem already has are kept. This
        // precedes the sheet, which is built over the problem.
        if (problem.m_szFile[kSlotModel].empty())
            problem.AssignFileName(services.m_pModelTemplate, own, kSlotModel, folder);
        if (problem.m_szFile[kSlotData1].empty())
            problem.AssignFileName(services.GetDataTemplate(problem.m_nKind), own, kSlotData1,
                                   folder);
    }
    CProblemProps sheet(problem, true);
    // Any other result counts as a cancel, and the scratch contents are dropped with the sheet.
    if (sheet.DoModal() != ID_WIZFINISH) return false;
    problem.CopyFrom(sheet.GetScratch());
    // The next problem, and the open dialog, start where this one goes.
    RememberUserFolder(sheet.GetScratch().GetPathName());
    CProblemDoc* source = sheet.GetSourceProblem();
    // Listed problems all have a path, so an empty text here means that no source was chosen.
    copyFrom = source != nullptr ? source->GetPathName() : std::string();
    return true;
}
