/*
 * Lays out the converter's dialogs by hand: a constructor sets a window's title and size, and
 * CreateControls places the controls by left, top, width and height in twips, taking most captions
 * from the string table. Clicks mainly go to std::function members that the window's owner fills
 * in. frmSkip does more: Asker wraps it as the function ValueChecks calls with a question,
 * SetQuestion shows the message, and an answer button runs Answer, which stores a ValueReply and
 * hides the window so that Asker can return it.
 */
#include "converter/windows/converter_windows.h"

#include "converter/string_table.h"
#include "platform/forms/help_topic.h"
#include "platform/message_box.h"

namespace Morphadex {

namespace {

std::string WinText(int id) { return LoadConverterString(id); }

}  // namespace

// The page "FilesDialog" becomes "Morphadex.chm::/HTML/FilesDialog.htm"; the name goes in as
// given, without folder or extension.
std::string MorphadexHelpTopic(const std::string& page) {
    return "Morphadex.chm::/HTML/" + page + ".htm";
}

frmState::frmState() : Form(WinText(101), 6870, 2535) {}

void frmState::CreateControls() {
    Label1.Create(*this, "", 240, 240, 6270, 495);
    ProgressBar1.Create(*this, 240, 900, 6270, 315);
    btnCancel.Create(*this, WinText(305), 2820, 1500, 1215, 375);
    btnCancel.SetCancel(true);
    // The callback is looked up at the click, so the owner may set it after the controls exist;
    // calling an empty std::function would throw, hence the test.
    btnCancel.onClick = [this] {
        if (onButton) onButton();
    };
    // The close box acts as the button: Cancel during the run.
    onQueryUnload = [this] {
        if (onButton) onButton();
        // True lets the window close; the owner has already been told through onButton.
        return true;
    };
}

// Wider and taller than the design, so that its texts fit at this
// program's font and its buttons below the frame's allowance; the message
// has room for seven lines (a wrapped first line, then the label, the
// property, the value and the cell).
frmSkip::frmSkip() : Form(WinText(101), 6690, 4875) { closeBox = false; }

void frmSkip::CreateControls() {
    lblHeader.Create(*this, WinText(340), 180, 180, 6255, 255);
    lblError.Create(*this, "", 1200, 660, 5235, 1755);
    // The boxes reach nearly to the Help button: the longest text needs it.
    grpSkip.Create(*this, WinText(341), 180, 2580, 5015, 1275);
    // Controls are children of the form, not of the frame, so the frame's corner (180, 2580) is
    // added by hand. The boxes end at 360 + 4775 = 5135, inside the frame's right edge at 5195.
    chkVar.Create(*this, WinText(342), 180 + 180, 2580 + 300, 4775, 255);
    chkThis.Create(*this, WinText(343), 180 + 180, 2580 + 600, 4775, 255);
    chkAll.Create(*this, WinText(344), 180 + 180, 2580 + 900, 4775, 255);
    btnHelp.Create(*this, WinText(322), 5280, 2640, 1215, 375);
    btnCorrect.Create(*this, WinText(345), 180, 4080, 1995, 375);
    btnSkip.Create(*this, WinText(346), 2280, 4080, 1995, 375);
    btnCancel.Create(*this, WinText(347), 4380, 4080, 1995, 375);
    btnCorrect.SetDefault(true);
    btnCorrect.onClick = [this] { Answer(kAnswerCorrect, false); };
    btnSkip.onClick = [this] { Answer(kAnswerSkip, false); };
    // Cancelling throws away every label converted so far: asked first, so
    // a slip of the hand loses nothing.
    btnCancel.onClick = [this] {
        // Any reply but Yes leaves the question open, with its ticks as they were.
        if (Forms::MsgBox(LoadConverterString(351), MB_YESNO | MB_ICONQUESTION) == IDYES)
            Answer(kAnswerSkip, true);
    };
    btnHelp.onClick = [this] {
        // The string 200 above the message id holds the name of its help page: message 1145 reads
        // string 1345. The id is read at the click, so it belongs to the question on show.
        Forms::ShowHelpTopic(MorphadexHelpTopic(LoadConverterString(m_messageId + 200)), this);
    };
}

// Clears the ticks and the answered mark as well, so that nothing from an earlier question can
// pass for an answer to this one.
void frmSkip::SetQuestion(const ValueQuestion& question) {
    m_messageId = question.messageId;
    m_answered = false;
    lblError.SetCaption(question.text);
    chkVar.SetValue(0);
    chkThis.SetValue(0);
    chkAll.SetValue(0);
}

// Starts from a fresh reply, then adds the three scope ticks, which go along with a cancel too.
// The reply is complete and marked answered before onAnswer runs, so a handler may read it.
void frmSkip::Answer(int answer, bool cancel) {
    m_reply = ValueReply{};
    m_reply.answer = answer;
    m_reply.cancel = cancel;
    m_reply.sameErrorElsewhere = chkVar.Value() != 0;
    m_reply.restOfLabel = chkThis.Value() != 0;
    m_reply.allErrors = chkAll.Value() != 0;
    m_answered = true;
    if (onAnswer) onAnswer();
    Hide();
}

ValueAsker frmSkip::Asker(CWnd* owner) {
    return [owner](const ValueQuestion& question) {
        frmSkip window;
        // A window that cannot load counts as a plain skip: the run goes on, and nothing is
        // remembered for later errors.
        if (!window.Load()) return ValueReply{};
        window.SetQuestion(question);
        window.ShowModal(owner);
        // The reply is copied out before the window is unloaded; a window that ended without an
        // answer gives the default skip.
        const ValueReply reply = window.Answered() ? window.Reply() : ValueReply{};
        window.Unload();
        return reply;
    };
}

frmFiles::frmFiles() : Form(WinText(332), 6960, 2730) {}

void frmFiles::CreateControls() {
    lblSource.Create(*this, WinText(301), 120, 120, 1455, 255);
    edSource.Create(*this, "", 120, 420, 5160, 315);
    btnBrowseSource.Create(*this, WinText(303), 5400, 390, 1335, 375);
    lblDest.Create(*this, WinText(302), 120, 900, 1455, 255);
    edDest.Create(*this, "", 120, 1200, 5160, 315);
    btnBrowseDest.Create(*this, WinText(303), 5400, 1170, 1335, 375);
    btnHelp.Create(*this, "Help", 120, 1800, 1215, 375);
    btnOK.Create(*this, WinText(304), 4080, 1800, 1215, 375);
    btnCancel.Create(*this, WinText(305), 5520, 1800, 1215, 375);
    btnOK.SetDefault(true);
    btnCancel.SetCancel(true);
    btnOK.onClick = [this] {
        if (onOK) onOK();
    };
    btnCancel.onClick = [this] {
        if (onCancel) onCancel();
    };
    btnHelp.onClick = [this] { Forms::ShowHelpTopic(MorphadexHelpTopic("FilesDialog"), this); };
}

frmConvert::frmConvert() : Form(WinText(101), 6870, 7035) {}

void frmConvert::CreateControls() {
    lblConverts.Create(*this, "", 360, 180, 4215, 1275);
    lblState.Create(*this, "", 4680, 120, 2055, 375);
    btnFiles.Create(*this, WinText(307), 4920, 600, 1575, 375);
    lblSelect.Create(*this, WinText(308), 360, 1800, 3495, 255, Forms::Label::Alignment::kCenter);
    lvMaterials.Create(*this, 360, 2280, 3495, 3075);
    lvMaterials.AddColumn("Label", 3200);
    lvMaterials.SetCheckBoxes(true);
    btnSelect.Create(*this, WinText(310), 720, 5460, 1215, 375);
    btnClear.Create(*this, WinText(309), 2280, 5460, 1215, 375);
    // Wide enough for the longest caption, '"Defined" labels only'.
    grpConvert.Create(*this, WinText(311), 4080, 1800, 2535, 4215);
    // The frame's origin, with a left margin of 180; the rows below add their own offset, the last
    // one 3660, which ends at 5715, above the frame's bottom at 6015.
    const int fx = 4080 + 180, fy = 1800;
    optAll.Create(*this, WinText(312), fx, fy + 480, 1815, 255);
    optExist.Create(*this, WinText(313), fx, fy + 840, 1815, 255);
    optNew.Create(*this, WinText(314), fx, fy + 1200, 1815, 255);
    chkDefined.Create(*this, WinText(315), fx, fy + 1800, 2295, 255);
    chkBlocks.Create(*this, WinText(316), fx, fy + 2400, 1815, 255);
    chkEdges.Create(*this, WinText(317), fx, fy + 2760, 1815, 255);
    chkVertices.Create(*this, WinText(318), fx, fy + 3120, 1815, 255);
    chkCase.Create(*this, WinText(319), fx, fy + 3660, 1815, 255);
    btnLinks.Create(*this, WinText(306), 360, 6240, 1935, 375);
    btnHelp.Create(*this, WinText(322), 2460, 6240, 1215, 375);
    btnConvert.Create(*this, WinText(320), 3960, 6240, 1215, 375);
    btnExit.Create(*this, WinText(321), 5280, 6240, 1215, 375);
    btnSelect.onClick = [this] {
        for (int i = 0; i < lvMaterials.Count(); ++i) lvMaterials.SetChecked(i, true);
    };
    btnClear.onClick = [this] {
        for (int i = 0; i < lvMaterials.Count(); ++i) lvMaterials.SetChecked(i, false);
    };
    btnHelp.onClick = [this] { Forms::ShowHelpTopic(MorphadexHelpTopic("ConvertDialog"), this); };
}

void frmConvert::EnableConversionControls(bool on) {
    // The list type is spelled out because the controls are of different classes and no common
    // pointer type would be deduced. Files, Help and Exit are left out, so the user can still
    // choose other paths or leave.
    for (CWnd* control :
         std::initializer_list<CWnd*>{&btnConvert, &btnLinks, &chkBlocks, &chkEdges, &chkVertices,
                                      &chkDefined, &optAll, &optExist, &optNew, &chkCase})
        control->EnableWindow(on);
}

}  // namespace Morphadex
