#pragma once
// The study program's small dialogs: frmNewSession (the registered
// exploring objects with their location and author), frmOpenSession (the
// recent sessions and a file browser), frmText (a result and a file for
// the text export) and frmRegister (an object's library and whether its
// points may run in parallel processes). Each answers its owner once through the function it
// was given; an empty answer means the user cancelled. Answers are handed
// over by value: the owner may let the dialog go (and a question's modal
// loop may destroy it) before it has read them.

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/common_dialog.h"
#include "platform/forms/form.h"
#include "platform/forms/form_controls.h"
#include "platform/forms/list_view.h"
#include "study/atelion/catalogue.h"

namespace Atelion {

class frmNewSession : public Forms::Form {
  public:
    explicit frmNewSession(std::function<void(std::string name)> answer);

    Forms::Label lblRegistered, lblTextLocation, lblLocation, lblTextAuthor, lblAuthor;
    Forms::ListView lvExpObjs;
    Forms::CommandButton btnHelp, btnOk, btnCancel;
    const Register& Objects() const { return m_objects; }

  protected:
    void CreateControls() override;

  private:
    void ShowSelected();
    void Choose();
    std::function<void(std::string)> m_answer;
    Register m_objects;
};

class frmOpenSession : public Forms::Form {
  public:
    explicit frmOpenSession(std::function<void(std::string path)> answer);

    Forms::Label lblRecentSessions;
    Forms::ListView lvSessions;
    Forms::CommandButton btnBrowse, btnHelp, btnOpen, btnCancel;
    Forms::CommonDialog CD;

  protected:
    void CreateControls() override;

  private:
    void Choose();
    void Browse();
    std::function<void(std::string)> m_answer;
    Register m_sessions;
};

class frmText : public Forms::Form {
  public:
    // `answer` gets the 1-based positions chosen (empty: cancelled) and the
    // file typed.
    frmText(std::vector<std::string> resultNames,
            std::function<void(std::vector<int> results, std::string path)> answer);

    Forms::ListBox List1;
    Forms::Label lblExportTo;
    Forms::TextBox edFile;
    Forms::CommandButton btnBrowse, Export, Cancel;
    Forms::CommonDialog CD;

  protected:
    void CreateControls() override;

  private:
    std::vector<std::string> m_names;
    std::function<void(std::vector<int>, std::string)> m_answer;
};

class frmRegister : public Forms::Form {
  public:
    // `answer` gets the library typed or browsed for (empty: cancelled) and
    // whether its points may be solved in processes of their own.
    explicit frmRegister(std::function<void(std::string path, bool parallel)> answer);

    Forms::Label lblLibrary;
    Forms::TextBox edLibrary;
    Forms::CheckBox chkParallel;
    Forms::CommandButton btnBrowse, btnHelp, btnOk, btnCancel;
    Forms::CommonDialog CD;

  protected:
    void CreateControls() override;

  private:
    std::function<void(std::string, bool)> m_answer;
};

}  // namespace Atelion
