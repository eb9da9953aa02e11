#pragma once
// The study program's small dialogs: frmNewSession (the registered
// exploring objects with their location and author), frmOpenSession (the
// recent sessions and a file browser) and frmText (a result and a file for
// the text export). Each answers its owner once through the function it
// was given; an empty answer means the user cancelled.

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
    explicit frmNewSession(std::function<void(const std::string& name)> answer);

    Forms::Label lblRegistered, lblTextLocation, lblLocation, lblTextAuthor, lblAuthor;
    Forms::ListView lvExpObjs;
    Forms::CommandButton btnHelp, btnOk, btnCancel;
    const Register& Objects() const { return m_objects; }

  protected:
    void CreateControls() override;

  private:
    void ShowSelected();
    void Choose();
    std::function<void(const std::string&)> m_answer;
    Register m_objects;
};

class frmOpenSession : public Forms::Form {
  public:
    explicit frmOpenSession(std::function<void(const std::string& path)> answer);

    Forms::Label lblRecentSessions;
    Forms::ListView lvSessions;
    Forms::CommandButton btnBrowse, btnHelp, btnOpen, btnCancel;
    Forms::CommonDialog CD;

  protected:
    void CreateControls() override;

  private:
    void Choose();
    void Browse();
    std::function<void(const std::string&)> m_answer;
    Register m_sessions;
};

class frmText : public Forms::Form {
  public:
    // `answer` gets the 1-based positions chosen (empty: cancelled) and the
    // file typed.
    frmText(std::vector<std::string> resultNames,
            std::function<void(const std::vector<int>& results, const std::string& path)> answer);

    Forms::ListBox List1;
    Forms::Label lblExportTo;
    Forms::TextBox edFile;
    Forms::CommandButton btnBrowse, Export, Cancel;
    Forms::CommonDialog CD;

  protected:
    void CreateControls() override;

  private:
    std::vector<std::string> m_names;
    std::function<void(const std::vector<int>&, const std::string&)> m_answer;
};

}  // namespace Atelion
