#pragma once
// The converter's windows: frmState (progress of a run), frmSkip (a wrong
// value: correct, skip or cancel), frmFiles (the two paths) and frmConvert
// (the labels to convert and the filters). The association window frmMap is
// not part of this build: its button says so.

#include <functional>
#include <memory>
#include <string>

#include "converter/value_checks.h"
#include "platform/forms/form.h"
#include "platform/forms/form_controls.h"
#include "platform/forms/list_view.h"

namespace Morphadex {

// The help topic of one of the converter's pages ("ConvertDialog", a value
// error's "ErrorNeedNumerical"): help/morphadex/<page>.htm.
std::string MorphadexHelpTopic(const std::string& page);

// The progress of a run. Its button is Cancel while the run goes on and
// OK after; the close box is Cancel.
class frmState : public Forms::Form {
  public:
    frmState();
    Forms::Label Label1;
    Forms::ProgressBar ProgressBar1;
    Forms::CommandButton btnCancel;
    // Told when the button (or the close box) ends the window.
    std::function<void()> onButton;

  protected:
    void CreateControls() override;
};

// A wrong value. No close box: only the three answer buttons end it.
class frmSkip : public Forms::Form {
  public:
    frmSkip();
    Forms::Label lblHeader;
    Forms::Label lblError;
    Forms::Frame grpSkip;
    Forms::CheckBox chkVar;
    Forms::CheckBox chkThis;
    Forms::CheckBox chkAll;
    Forms::CommandButton btnHelp;
    Forms::CommandButton btnCorrect;
    Forms::CommandButton btnSkip;
    Forms::CommandButton btnCancel;

    // Shows the question; the answer buttons fill Reply and hide the form.
    void SetQuestion(const ValueQuestion& question);
    const ValueReply& Reply() const { return m_reply; }
    bool Answered() const { return m_answered; }
    std::function<void()> onAnswer;

    // The interactive asker: the window, modal over `owner`.
    static ValueAsker Asker(CWnd* owner);

  protected:
    void CreateControls() override;

  private:
    void Answer(int answer, bool cancel);
    ValueReply m_reply;
    bool m_answered = false;
    int m_messageId = 0;
};

class frmFiles : public Forms::Form {
  public:
    frmFiles();
    Forms::Label lblSource;
    Forms::TextBox edSource;
    Forms::CommandButton btnBrowseSource;
    Forms::Label lblDest;
    Forms::TextBox edDest;
    Forms::CommandButton btnBrowseDest;
    Forms::CommandButton btnHelp;
    Forms::CommandButton btnOK;
    Forms::CommandButton btnCancel;
    std::function<void()> onOK;
    std::function<void()> onCancel;

  protected:
    void CreateControls() override;
};

class frmConvert : public Forms::Form {
  public:
    frmConvert();
    Forms::Label lblConverts;
    Forms::Label lblState;
    Forms::CommandButton btnFiles;
    Forms::Label lblSelect;
    Forms::ListView lvMaterials;
    Forms::CommandButton btnSelect;
    Forms::CommandButton btnClear;
    Forms::Frame grpConvert;
    Forms::OptionButton optAll;
    Forms::OptionButton optExist;
    Forms::OptionButton optNew;
    Forms::CheckBox chkDefined;
    Forms::CheckBox chkBlocks;
    Forms::CheckBox chkEdges;
    Forms::CheckBox chkVertices;
    Forms::CheckBox chkCase;
    Forms::CommandButton btnLinks;
    Forms::CommandButton btnHelp;
    Forms::CommandButton btnConvert;
    Forms::CommandButton btnExit;

    // The ten controls that need valid files.
    void EnableConversionControls(bool on);

  protected:
    void CreateControls() override;
};

}  // namespace Morphadex
