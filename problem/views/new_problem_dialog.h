#pragma once
// The new-problem wizard: the problem properties sheet run as a wizard whose
// first page, CProblemPropsName, asks where the problem file goes and
// whether the new problem takes its settings from a problem that is open.
//
// The path is always folder + separator + name + the problem extension. A
// path longer than a path buffer holds (260 bytes) is refused with message
// 1027 and the wizard stays on the page: it is never cut, since a cut path
// names another file. A path that names no existing file is proved usable
// by creating the file and removing it again; a failure is reported as a
// file exception for the path. An existing file is questioned (message
// 1013) unless it was chosen in the file dialog, which asked already.

#include <string>

#include "problem/views/problem_sheet.h"

// Resource ids of the Name page.
inline constexpr unsigned kIdsNewProblemTitle = 1009;
inline constexpr unsigned kIdsNewProblemNameLabel = 1011;
inline constexpr unsigned kIdsNewProblemCreate = 1012;
inline constexpr unsigned kMsgReplaceProblemFile = 1013;
// The folder and name texts take at most this many characters.
inline constexpr int kNamePageTextLimit = 256;

// The save dialog of the Name page: the problem template's filter, title
// 1009, the folder and name as the proposed file, asking before an existing
// file is replaced. (The layer's file dialog has no relabelled controls;
// strings 1011 and 1012 are the captions a native dialog would show.)
class CFileNewDialog {
  public:
    CFileNewDialog(const std::string& defaultExtension, const std::string& fileName,
                   const std::string& filter, const std::string& folder);
    // True when a file was chosen; GetPathName answers it.
    bool DoModal();
    const std::string& GetPathName() const { return m_strPath; }

  private:
    std::string m_strExtension;
    std::string m_strFileName;
    std::string m_strFilter;
    std::string m_strFolder;
    std::string m_strPath;
};

class CProblemPropsName : public CProblemPropsPage {
  public:
    explicit CProblemPropsName(CProblemProps& sheet);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnBrowse();
    bool IsBrowsed() const { return m_bBrowsed; }
    // The problem file's path made of the page's texts; empty when it
    // would exceed a path buffer.
    std::string ComposePath() const;

  private:
    void SetButtons();

    CComboBox m_comboProblems;
    std::string m_strFolder;
    std::string m_strName;
    int m_nTakeSettings = 0;
    bool m_bBrowsed = false;
    bool m_bSettingTexts = false;
};

// The wizard over a new problem (the problem document's new-document
// handling calls it through ProblemSpace::AppServices::newProblemSheet):
// fills `problem` with the chosen path, settings and default file names;
// `copyFrom` gets the path of the open problem whose files the new problem
// copies (empty for none). False when the user cancelled. The Name page
// starts in the user's folder (ui/user_folder.h) with the focus on the
// empty name, so that a name typed at once names the problem; a finished
// wizard makes the new problem's folder the user's folder.
bool RunNewProblemWizard(CProblemDoc& problem, std::string& copyFrom);
