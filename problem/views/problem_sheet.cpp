/*
 * Edits a problem's properties in a property sheet or a wizard whose pages work on a scratch copy.
 * A page loads its controls from the scratch in OnSetActive, records a refused input as a pending
 * error while the user types, and writes back in OnKillActive; the links page edits the scratch in
 * place. Choosing a kind on the General page decides whether the Time page is shown. After OK,
 * ShowProblemProperties compares the scratch with the document, copies it over and tells the model
 * and the results what changed.
 */
#include "problem/views/problem_sheet.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "model/model_doc.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/gdi_objects.h"
#include "problem/app_services.h"
#include "problem/views/new_problem_dialog.h"

namespace {

using ProblemSpace::AppServices;

// Control ids of the General page.
constexpr int kIdKindList = 1000;
constexpr int kIdPlane = 1001;
constexpr int kIdAxisymmetric = 1002;
constexpr int kIdFrequency = 1004;
constexpr int kIdPrecision = 1005;
constexpr int kIdModelFile = 1008;
constexpr int kIdData1File = 1009;
constexpr int kIdData2File = 1010;
// This id serves the General page and the Links page alike; each page handles the click for its
// own file edit.
constexpr int kIdSheetBrowse = 1011;
constexpr int kIdPlaneStress = 1012;
constexpr int kIdPlaneStrain = 1013;
constexpr int kIdFrequencyUnit = 1016;
// The Coordinates page uses 1018 too, for its first radio button. Ids need to be unique only
// within one page, since each is looked up through that page.
constexpr int kIdOpenFile = 1018;
constexpr int kIdCircuitFile = 1019;
constexpr int kIdDepth = 1021;
constexpr int kIdDepthUnit = 1022;
constexpr int kIdOption = 1316;
// Indexed by file slot, so the order must follow the slot constants; SlotOfControl searches it the
// other way, from id to slot.
constexpr int kFileIds[kFileSlotCount] = {kIdModelFile, kIdData1File, kIdData2File, kIdCircuitFile};

// Coordinates page.
constexpr int kIdCartesian = 1018;
// First button of the radio group; a button's offset from it is the length unit's number.
constexpr int kIdFirstUnit = 1090;

// Links page.
constexpr int kIdLinkFile = 1081;
constexpr int kIdLinkTime = 1082;
constexpr int kIdLinkKind = 1083;
constexpr int kIdLinkList = 1084;
constexpr int kIdLinkAdd = 31910;
constexpr int kIdLinkRemove = 4;
constexpr int kIdLinkRemoveAll = 1078;
constexpr int kIdLinkGroup = 1085;

// Time page.
constexpr int kIdEndTime = 1225;
constexpr int kIdTimeStep = 1226;
constexpr int kIdOutputInterval = 1227;
// The four time edits have consecutive ids from kIdEndTime to this group's last, kIdFirstOutput;
// OnCommand recognizes them by that range, so a new id must not break the run.
constexpr int kIdFirstOutput = 1228;
constexpr int kIdAutomatic = 1266;
constexpr int kIdFirstTimeLabel = 1267;
constexpr int kIdLastTimeLabel = 1270;

// Notification codes a page reacts to (the controls' own numbers).
constexpr WORD kListSelChange = 1;  // LBN_SELCHANGE, CBN_SELCHANGE
constexpr WORD kListSetFocus = 4;   // LBN_SETFOCUS

// Stored in an interval field in place of a length to say that the steps are chosen automatically.
// It is compared with ==, which works because -1 is exact in a float and is assigned, never
// computed.
constexpr float kAutomatic = -1.0f;

// Two ids delimit a run of controls, so that UpdateRanges can switch a whole run without listing
// what lies in it.
CControlRange RangeAfter(CWnd& page, int firstId, int lastId) {
    return CControlRange{page.GetDlgItem(firstId), 0, page.GetDlgItem(lastId)};
}

// An id the page does not have is passed over, so callers need not test for the control first.
void EnableItem(CWnd& page, int id, bool enable) {
    if (CWnd* w = page.GetDlgItem(id)) w->EnableWindow(enable);
}

// A change of an edit's text is the user's when the edit has the focus;
// the texts the pages show themselves are not checked again.
bool IsUserChange(CWnd& page, int id) {
    CWnd* focus = CWnd::GetFocus();
    return focus != nullptr && focus == page.GetDlgItem(id);
}

// Strips spaces and tabs from both ends and keeps those inside. In "  a b " the first other
// character is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters remain: "a b". A text of blanks
// alone gives an empty string.
std::string TrimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The model and circuit slots have one template each; the data slots depend on the kind, so their
// edits need a new template whenever the kind changes. OnOpenFile allows for a null result.
CDocTemplate* FileTemplate(int slot, std::int32_t kind) {
    auto& services = AppServices::Instance();
    switch (slot) {
        case kSlotModel:
            return services.m_pModelTemplate;
        case kSlotCircuit:
            return services.m_pCircuitTemplate;
        default:
            return services.GetDataTemplate(kind);
    }
}

}  // namespace

// The inverse of kProblemKindOrder: the list box shows kinds in that order, not by number. A kind
// that is not listed gives -1, which callers must handle before using it as an index.
int KindListPosition(std::int32_t kind) {
    for (int i = 0; i < kProblemKindCount; ++i)
        if (kProblemKindOrder[i] == kind) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// CProblemPropsPage.

CProblemPropsPage::CProblemPropsPage(CProblemProps& sheet, UINT sheetId, UINT wizardId)
    : CCVPropertyPage(sheet.IsWizard() ? wizardId : sheetId), m_sheet(sheet) {}

// The sheet's working copy, shared by the pages: what one page writes on being left, the next one
// reads on being shown.
CProblemDoc& CProblemPropsPage::Scratch() const { return m_sheet.GetScratch(); }

// The pages load their controls first and call this last; the sheet then arranges its buttons and
// brings its tabs up to date.
bool CProblemPropsPage::OnSetActive() {
    m_sheet.OnPageActivated();
    return CCVPropertyPage::OnSetActive();
}

// The page holds one pending error at a time, so a newer one replaces the older. The warned mark
// starts again at 0 when the error moves to another control or follows a valid state; repeated
// errors in the same control keep it.
void CProblemPropsPage::SetPendingError(int id, const std::string& text) {
    if (m_validation.invalid == 0 || m_validation.invalidControl != id) m_validation.warned = 0;
    m_validation.invalid = 1;
    m_validation.invalidControl = id;
    m_validation.errorText = text;
}

// Takes effect only for the control that owns the pending error. Correcting the depth, for
// example, does not release the page while the frequency is the refused one.
void CProblemPropsPage::ClearPendingError(int id) {
    if (m_validation.invalidControl != id) return;
    m_validation.invalid = 0;
    m_validation.invalidControl = -1;
    m_validation.errorText.clear();
    m_validation.warned = 0;
}

// ---------------------------------------------------------------------------
// CProblemPropsGeneral.

CProblemPropsGeneral::CProblemPropsGeneral(CProblemProps& sheet)
    : CProblemPropsPage(sheet, 1005, 1075) {}

bool CProblemPropsGeneral::OnInitDialog() {
    CProblemPropsPage::OnInitDialog();
    m_editFrequency.SubclassDlgItem(kIdFrequency, this);
    m_editDepth.SubclassDlgItem(kIdDepth, this);
    for (int slot = 0; slot < kFileSlotCount; ++slot)
        m_editFile[slot].SubclassDlgItem(static_cast<UINT>(kFileIds[slot]), this);
    if (m_listKinds.SubclassDlgItem(kIdKindList, this)) {
        // The names are one resource string with a line per kind, picked by kind number, while the
        // entries are added in kProblemKindOrder. The position in the list therefore has to go
        // through that table to become a kind.
        const std::string names = LoadResString(3010);
        for (std::int32_t kind : kProblemKindOrder) m_listKinds.AddString(GetTextLine(names, kind));
    }
    m_nShownKind = Scratch().m_nKind;
    for (int slot = 0; slot < kFileSlotCount; ++slot)
        m_editFile[slot].SetDocumentType(FileTemplate(slot, m_nShownKind));
    // Browse and Open act on the file edit that last had the focus, so they stay disabled until
    // one gets it.
    SetFileButtons(false);
    return true;
}

// Copies the scratch into the members, then UpdateData(false) moves them to the controls. It runs
// at each activation, so changes made on other pages, such as the length unit, show up here.
bool CProblemPropsGeneral::OnSetActive() {
    CProblemDoc& p = Scratch();
    if (Props().IsWizard()) Props().SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    m_nShownKind = p.m_nKind;
    // A kind missing from the list gives -1, which becomes 0: the first entry is selected.
    m_nKindPosition = std::max(0, KindListPosition(p.m_nKind));
    m_nClass = p.m_nClass;
    m_nPrecision = p.m_nPrecision;
    m_nStrain = (p.m_nFlags & kProblemPlaneStrain) != 0 ? 1 : 0;
    m_nOption = 0;
    // The problem's own path is the base the file edits get for their names; it has to be set
    // before the paths themselves.
    const std::string base = p.GetPathName();
    for (int slot = 0; slot < kFileSlotCount; ++slot) {
        m_editFile[slot].SetDocumentType(FileTemplate(slot, m_nShownKind));
        m_editFile[slot].SetBaseFolder(base);
        m_editFile[slot].SetPath(p.m_szFile[slot]);
    }
    m_fFrequency = p.m_fFrequency;
    m_fDepth = p.m_fDepth;
    // A unit outside the table is not passed on, and the depth edit keeps the unit it has.
    if (p.m_nLengthUnit >= 0 && p.m_nLengthUnit < kLengthUnitCount)
        m_editDepth.SetUnit(p.m_nLengthUnit);
    m_bLoaded = false;
    UpdateData(false);
    m_bLoaded = true;
    return CProblemPropsPage::OnSetActive();
}

// Runs in both directions. When saving, a newly chosen kind is applied at once, so that the page
// and the tabs follow it before the page is left; when showing, the two number edits rewrite their
// texts from the values just loaded.
void CProblemPropsGeneral::DoDataExchange(CDataExchange* dx) {
    DDX_LBIndex(dx, kIdKindList, m_nKindPosition);
    DDX_Radio(dx, kIdPlane, m_nClass);
    DDX_Radio(dx, kIdPrecision, m_nPrecision);
    DDX_Radio(dx, kIdPlaneStress, m_nStrain);
    DDX_Check(dx, kIdOption, m_nOption);
    if (dx->m_bSaveAndValidate) {
        // With nothing selected the list gives a negative position, which must not index the
        // table.
        if (m_nKindPosition >= 0 && m_nKindPosition < kProblemKindCount)
            ApplyKind(kProblemKindOrder[m_nKindPosition]);
    } else {
        m_editFrequency.UpdateText();
        m_editDepth.UpdateText();
    }
    UpdateRanges();
}

// Adapts the page to a newly chosen kind. m_nShownKind is what the page displays; the scratch
// problem keeps its old kind until OnKillActive stores the new one.
void CProblemPropsGeneral::ApplyKind(std::int32_t kind) {
    if (kind == m_nShownKind) return;
    const std::int32_t old = m_nShownKind;
    m_nShownKind = kind;
    // Only the data slots depend on the kind; the model and circuit templates stay.
    m_editFile[kSlotData1].SetDocumentType(FileTemplate(kSlotData1, kind));
    m_editFile[kSlotData2].SetDocumentType(FileTemplate(kSlotData2, kind));
    // The Time page comes or goes only when the change crosses between transient and other kinds;
    // two kinds of the same sort leave the tabs alone.
    if (IsTransientKind(kind) != IsTransientKind(old)) Props().SetTimePage(IsTransientKind(kind));
    // A refused frequency does not matter to a kind without one.
    if (!(kind == 6 || kind == 8) && m_validation.invalidControl == kIdFrequency) {
        ClearPendingError(kIdFrequency);
        m_editFrequency.UpdateText();
    }
}

void CProblemPropsGeneral::UpdateRanges() {
    // Without a window there are no controls to look up.
    if (m_hWnd == nullptr) return;
    const std::int32_t kind = m_nShownKind;
    // A circuit is offered just for the kinds that CanHaveCircuitKind accepts.
    RangeAfter(*this, kIdData2File, kIdCircuitFile).Enable(CanHaveCircuitKind(kind));
    RangeAfter(*this, kIdOption, kIdPlaneStrain).Show(!(kind == 4 && m_nClass == 0));
    RangeAfter(*this, kIdPlaneStrain, kIdFrequencyUnit).Show(!(kind == 6 || kind == 8));
    // The depth counts for class 0 alone; ShowProblemProperties uses the same test before it
    // redraws the results for a new depth.
    RangeAfter(*this, kIdAxisymmetric, kIdDepthUnit).Enable(m_nClass == 0);
    RangeAfter(*this, kIdDepthUnit, kIdOption).Show(true);
}

void CProblemPropsGeneral::SetFileButtons(bool enable) {
    EnableItem(*this, kIdSheetBrowse, enable);
    EnableItem(*this, kIdOpenFile, enable);
}

// Gives -1 for a control that is not a file edit, so the result doubles as the test for one.
int CProblemPropsGeneral::SlotOfControl(int id) const {
    for (int slot = 0; slot < kFileSlotCount; ++slot)
        if (kFileIds[slot] == id) return slot;
    return -1;
}

// Checks number edits at each keystroke and file names when the edit loses the focus. Changes of
// text end here; focus messages go on to the base class after they are handled.
bool CProblemPropsGeneral::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    // Only what the user types is checked; a text the page shows is valid.
    if (code == EN_CHANGE && !IsUserChange(*this, id)) return true;
    // Text that is not a valid number is refused first, since m_fFrequency means nothing until the
    // text converts. Zero is accepted, a negative value is not.
    if (code == EN_CHANGE && id == kIdFrequency) {
        std::string text;
        if (m_editFrequency.GetErrorText(&text) != 0)
            SetPendingError(id, text);
        else if (m_fFrequency < 0.0f)
            SetPendingError(id, LoadResString(kMsgFrequencyNegative));
        else
            ClearPendingError(id);
        return true;
    }
    // The negated comparison refuses zero and negative depths and would refuse a NaN as well, for
    // which every ordered comparison is false.
    if (code == EN_CHANGE && id == kIdDepth) {
        std::string text;
        if (m_editDepth.GetErrorText(&text) != 0)
            SetPendingError(id, text);
        else if (!(m_fDepth > 0.0f))
            SetPendingError(id, LoadResString(kMsgDepthNotPositive));
        else
            ClearPendingError(id);
        return true;
    }
    if (code == EN_CHANGE) return true;
    // Moving to another edit or to the kind list updates the buttons. A click on Browse or Open
    // sends neither of these codes, so the buttons stay enabled and m_nFocusedFile still names the
    // edit the user came from.
    if (code == EN_SETFOCUS || (code == kListSetFocus && id == kIdKindList)) {
        const int slot = SlotOfControl(id);
        if (slot >= 0) m_nFocusedFile = slot;
        SetFileButtons(slot >= 0);
    }
    // The model and data files are checked on leaving the edit; the circuit slot, the last one, is
    // exempt. The message is not consumed, so the base class sees it too.
    if (code == EN_KILLFOCUS && SlotOfControl(id) >= 0 && SlotOfControl(id) < kSlotCircuit) {
        std::string error;
        if (m_editFile[SlotOfControl(id)].CheckFile(error) != 0)
            SetPendingError(id, error);
        else
            ClearPendingError(id);
    }
    if (code == BN_CLICKED && id == kIdSheetBrowse) {
        if (m_nFocusedFile >= 0) m_editFile[m_nFocusedFile].Browse();
        return true;
    }
    if (code == BN_CLICKED && id == kIdOpenFile) {
        OnOpenFile();
        return true;
    }
    return CProblemPropsPage::OnCommand(wParam, lParam);
}

// Opens the file last focused, with the template for the kind now shown, even if that kind is not
// yet stored in the scratch. An empty path or a missing template does nothing.
void CProblemPropsGeneral::OnOpenFile() {
    if (m_nFocusedFile < 0) return;
    const std::string path = m_editFile[m_nFocusedFile].GetPath().str();
    CDocTemplate* docTemplate = FileTemplate(m_nFocusedFile, m_nShownKind);
    if (path.empty() || docTemplate == nullptr) return;
    for (CDocument* doc : docTemplate->GetDocuments()) {
        // A document that is already open is brought forward instead of being opened a second
        // time. The activation hook may be unset; then nothing more happens.
        if (SameDocumentPath(doc->GetPathName(), path)) {
            if (const auto& activate = AppServices::Instance().activateDocument) activate(*doc);
            return;
        }
    }
    docTemplate->OpenDocumentFile(path, true);
}

// The base class decides first whether the page may be left. On a refusal it returns before the
// first assignment, so the scratch keeps its previous values.
bool CProblemPropsGeneral::OnKillActive() {
    if (!CProblemPropsPage::OnKillActive()) return false;
    CProblemDoc& p = Scratch();
    // Clears the bit and sets it again from the radio button, leaving the other flags as they are.
    p.m_nFlags = (p.m_nFlags & ~kProblemPlaneStrain) | (m_nStrain == 1 ? kProblemPlaneStrain : 0);
    if (m_nKindPosition >= 0 && m_nKindPosition < kProblemKindCount)
        p.m_nKind = kProblemKindOrder[m_nKindPosition];
    // A radio group with no button pressed gives -1; the scratch then keeps its old value.
    if (m_nClass >= 0) p.m_nClass = m_nClass;
    if (m_nPrecision >= 0) p.m_nPrecision = m_nPrecision;
    for (int slot = 0; slot < kFileSlotCount; ++slot) p.m_szFile[slot] = m_editFile[slot].GetPath();
    p.m_fFrequency = m_fFrequency;
    p.m_fDepth = m_fDepth;
    p.m_nFlags &= ~kProblemOptionFlag;
    return true;
}

// ---------------------------------------------------------------------------
// CProblemPropsCoord.

CProblemPropsCoord::CProblemPropsCoord(CProblemProps& sheet)
    : CProblemPropsPage(sheet, 1006, 1076) {}

// The polar flag becomes the radio index, 0 for Cartesian and 1 for polar; OnKillActive turns it
// back into the flag.
bool CProblemPropsCoord::OnSetActive() {
    const CProblemDoc& p = Scratch();
    m_nPolar = (p.m_nFlags & kProblemPolar) != 0 ? 1 : 0;
    m_nUnit = p.m_nLengthUnit;
    UpdateData(false);
    return CProblemPropsPage::OnSetActive();
}

void CProblemPropsCoord::DoDataExchange(CDataExchange* dx) {
    DDX_Radio(dx, kIdCartesian, m_nPolar);
    // The exchange works on a local copy because DDX_Radio returns -1 when no button is pressed.
    // Writing that straight into m_nUnit would lose a unit that has no button here.
    int unit = m_nUnit;
    DDX_Radio(dx, kIdFirstUnit, unit);
    // A unit the page offers no button for stays as it was.
    if (!dx->m_bSaveAndValidate || unit >= 0) m_nUnit = dx->m_bSaveAndValidate ? unit : m_nUnit;
    // Without a Time page this is the wizard's last page and offers Finish. It is decided at each
    // exchange because the kind, and with it the Time page, can change when the user steps back.
    if (Props().IsWizard())
        Props().SetWizardButtons(PSWIZB_BACK |
                                 (Props().HasTimePage() ? PSWIZB_NEXT : PSWIZB_FINISH));
}

bool CProblemPropsCoord::OnKillActive() {
    if (!CProblemPropsPage::OnKillActive()) return false;
    CProblemDoc& p = Scratch();
    p.m_nFlags = (p.m_nFlags & ~kProblemPolar) | (m_nPolar == 1 ? kProblemPolar : 0);
    p.m_nLengthUnit = m_nUnit;
    return true;
}

// ---------------------------------------------------------------------------
// CProblemPropsLink.

int LinkTabStop(CWnd& list) {
    // The widest caption of any quantity that may flow, with room for two
    // underscores, in the dialog font.
    CClientDC dc(&list);
    // A fresh device context does not carry the dialog font, so it is created and selected before
    // measuring; otherwise the widths would belong to another font.
    CFont font;
    const LOGFONT lf = GetDialogFont();
    font.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&font);
    int widest = 0;
    for (std::int32_t receiving = 0; receiving < kProblemKindCount; ++receiving) {
        for (std::int32_t source = 0; source < kProblemKindCount; ++source) {
            const int quantity = CouplingTable(receiving, source);
            // A negative entry means that nothing flows from this source kind to this receiving
            // kind, so there is no caption to load.
            if (quantity < 0) continue;
            const std::string caption =
                LoadResString(kIdsCoupledQuantityBase + static_cast<unsigned>(quantity)) + "__";
            widest = std::max(widest, static_cast<int>(dc.GetTextExtent(caption).cx));
        }
    }
    // The font must be out of the device context before it is destroyed, and being declared after
    // dc it is destroyed first.
    dc.SelectObject(old);
    // Pixels to dialog units: 100 horizontal units are 25 average characters.
    const int hundredUnits = std::max(1, 100 * static_cast<int>(GetDialogBaseUnits().cx) / 4);
    return widest * 100 / hundredUnits;
}

CProblemPropsLink::CProblemPropsLink(CProblemProps& sheet) : CProblemPropsPage(sheet, 1034, 1034) {}

// The controls must be attached before they are set up: the tab stop is measured in the list's own
// device context.
bool CProblemPropsLink::OnInitDialog() {
    CProblemPropsPage::OnInitDialog();
    m_editTime.SubclassDlgItem(kIdLinkTime, this);
    m_editFile.SubclassDlgItem(kIdLinkFile, this);
    m_comboKinds.SubclassDlgItem(kIdLinkKind, this);
    m_listLinks.SubclassDlgItem(kIdLinkList, this);
    m_editFile.SetBaseFolder(Scratch().GetPathName());
    // A link names another problem, so the edit takes problem files.
    m_editFile.SetDocumentType(AppServices::Instance().m_pProblemTemplate);
    m_listLinks.SetTabStops(LinkTabStop(m_listLinks));
    return true;
}

// Rebuilds the page for the scratch problem's kind, which may have changed on the General page
// since the last visit. The combo is filled before the links are shown, because choosing a line
// also selects its quantity there.
bool CProblemPropsLink::OnSetActive() {
    CProblemDoc& p = Scratch();
    // The quantities the problem's kind can receive, each once, in the order
    // of the source kinds that give them.
    std::vector<int> quantities;
    for (std::int32_t source = 0; source < kProblemKindCount; ++source) {
        const int quantity = CouplingTable(p.m_nKind, source);
        if (quantity >= 0 &&
            std::find(quantities.begin(), quantities.end(), quantity) == quantities.end())
            quantities.push_back(quantity);
    }
    const bool allowed = !quantities.empty();
    m_editFile.SetWindowText("");
    // Clearing the text here is not the user's change, so OnCommand ignores it and the old file
    // error has to be dropped by hand.
    ClearPendingError(kIdLinkFile);
    if (CWnd* group = GetDlgItem(kIdLinkGroup)) {
        group->EnableWindow(allowed);
        CControlRange{group, 0, nullptr}.Enable(allowed);
    }
    if (auto* kinds = Kinds()) {
        kinds->ResetContent();
        for (const int quantity : quantities) {
            // The entry's data goes to the position AddString returns, which stays right if the
            // combo sorts. It is the string id, from which OnKindChosen loads the caption and
            // OnAdd works out the quantity.
            const int at = kinds->AddString(LoadResString(kIdsCoupledQuantityBase + quantity));
            kinds->SetItemData(at, kIdsCoupledQuantityBase + static_cast<unsigned>(quantity));
        }
        kinds->SetCurSel(allowed ? 0 : -1);
    }
    // A kind that receives nothing keeps no link.
    if (!allowed) p.m_nLinks = 0;
    // Runs after the count may have been set to 0, so links that the kind cannot receive vanish
    // from the list as well.
    ShowLinks();
    if (allowed) {
        OnLineChosen();
    } else {
        EnableItem(*this, kIdLinkAdd, false);
        // With nothing to add, Enter must not trigger the Add button.
        GetEngine().SetDefaultButton(0);
    }
    return CProblemPropsPage::OnSetActive();
}

// Builds the list line: caption, tab, path relative to the problem, and for a transient source
// another tab and the time. OnKindChosen finds links by the caption, so it must stay at the start.
// A pair of kinds without a coupling shows "?"; an index outside the links gives an empty line.
std::string CProblemPropsLink::LinkLine(int index) const {
    const CProblemDoc& p = Scratch();
    // The count is clamped to the array's size wherever the page reads links, so a wrong count
    // cannot lead past the end.
    if (index < 0 || index >= std::clamp(p.m_nLinks, 0, kMaxLinks)) return {};
    const ProblemLink& link = p.m_Links[index];
    const int quantity = CouplingTable(p.m_nKind, link.m_nSourceKind);
    std::string line = quantity >= 0 ? LoadResString(kIdsCoupledQuantityBase + quantity) : "?";
    line += ":\t" + MakeRelativePath(link.m_szFile.str(), p.GetPathName()).str();
    if (IsTransientKind(link.m_nSourceKind))
        line += ":\t" + NumberToFixedText(static_cast<double>(link.m_fTime), -8, 5);
    return line;
}

// Refills the list and keeps the selection where possible. With two links left, an old selection
// of 3 becomes min(3, 1) = 1, and no selection (-1) becomes 0; an empty list has none.
void CProblemPropsLink::ShowLinks() {
    auto* list = Links();
    if (list == nullptr) return;
    const int selected = list->GetCurSel();
    list->ResetContent();
    const int count = std::clamp(Scratch().m_nLinks, 0, kMaxLinks);
    for (int i = 0; i < count; ++i) list->AddString(LinkLine(i));
    if (count > 0) list->SetCurSel(std::min(std::max(selected, 0), count - 1));
}

// Brings the time edit and the buttons in line with the selected line, the link count and the file
// name. Handlers that change one of these call it last.
void CProblemPropsLink::RefreshControls() {
    auto* list = Links();
    const int line = list != nullptr ? list->GetCurSel() : -1;
    const CProblemDoc& p = Scratch();
    bool timeEditable = false;
    if (line >= 0 && line < std::clamp(p.m_nLinks, 0, kMaxLinks)) {
        const ProblemLink& link = p.m_Links[line];
        // The time can be edited when the source is transient and the problem is either not
        // transient or of the very same kind as the source.
        timeEditable = IsTransientKind(link.m_nSourceKind) &&
                       (!p.IsTransient() || p.m_nKind == link.m_nSourceKind);
        // A negative stored time is shown as 0; the link itself changes only when the user types a
        // time.
        if (timeEditable) m_fTime = std::max(0.0f, link.m_fTime);
    }
    EnableItem(*this, kIdLinkTime, timeEditable);
    if (timeEditable) m_editTime.UpdateText();
    EnableItem(*this, kIdLinkRemove, line >= 0);
    EnableItem(*this, kIdLinkRemoveAll, p.m_nLinks > 0);
    if (CWnd* add = GetDlgItem(kIdLinkAdd)) {
        add->SetWindowText(GetTextLine(LoadResString(kIdsAddReplaceLink), line >= 0 ? 1 : 0));
        const bool named = !TrimBlanks(GetDlgItemText(kIdLinkFile)).empty();
        // A name of blanks alone does not count, and a name refused by the file check keeps the
        // button disabled until the text changes.
        add->EnableWindow(named && m_validation.invalidControl != kIdLinkFile);
        GetEngine().SetDefaultButton(named ? kIdLinkAdd : 0);
    }
}

// Looks for a link that already carries the chosen quantity. If there is one, its line is selected
// and its file shown; otherwise the selection is dropped, so that the button offers to add.
void CProblemPropsLink::OnKindChosen() {
    auto* kinds = Kinds();
    auto* list = Links();
    if (kinds == nullptr || list == nullptr || kinds->GetCurSel() < 0) return;
    const std::string caption =
        LoadResString(static_cast<unsigned>(kinds->GetItemData(kinds->GetCurSel())));
    const int count = std::clamp(Scratch().m_nLinks, 0, kMaxLinks);
    for (int i = 0; i < count; ++i) {
        // rfind with position 0 can match at the very start only, which makes this a test for a
        // prefix.
        if (LinkLine(i).rfind(caption, 0) == 0) {
            list->SetCurSel(i);
            // Selecting a line from code sends no LBN_SELCHANGE, so the handler is called
            // directly.
            OnLineChosen();
            return;
        }
    }
    list->SetCurSel(-1);
    RefreshControls();
}

// Carries the selected link's quantity into the combo and its path into the file edit. With no
// line selected, both keep what they show and just the buttons are updated.
void CProblemPropsLink::OnLineChosen() {
    auto* kinds = Kinds();
    auto* list = Links();
    const int line = list != nullptr ? list->GetCurSel() : -1;
    const CProblemDoc& p = Scratch();
    if (kinds != nullptr && line >= 0 && line < std::clamp(p.m_nLinks, 0, kMaxLinks)) {
        // A source without a coupling gives -1, which matches no entry, and the combo keeps its
        // choice.
        const int quantity = CouplingTable(p.m_nKind, p.m_Links[line].m_nSourceKind);
        for (int i = 0; i < kinds->GetCount(); ++i)
            if (kinds->GetItemData(i) == kIdsCoupledQuantityBase + static_cast<unsigned>(quantity))
                kinds->SetCurSel(i);
        m_editFile.SetPath(p.m_Links[line].m_szFile);
    }
    RefreshControls();
}

void CProblemPropsLink::OnAdd() {
    auto* kinds = Kinds();
    if (kinds == nullptr || kinds->GetCurSel() < 0) return;
    // Undoes the offset added in OnSetActive: the entry's data minus the base is the quantity's
    // number.
    const int index =
        static_cast<int>(kinds->GetItemData(kinds->GetCurSel()) - kIdsCoupledQuantityBase);
    std::string text;
    // AddLink returns the link's position, or a negative number with the reason in text. A refusal
    // is recorded against the file edit and reported at once, without waiting for the page to be
    // left.
    const int at = Scratch().AddLink(index, m_editFile.GetPath().str(), &text, m_fTime);
    if (at < 0) {
        SetPendingError(kIdLinkFile, text);
        ReportInvalid();
        return;
    }
    ShowLinks();
    // ShowLinks restores the former selection, so the new link's line has to be selected
    // afterwards.
    if (auto* list = Links()) list->SetCurSel(at);
    RefreshControls();
}

void CProblemPropsLink::OnRemove() {
    auto* list = Links();
    CProblemDoc& p = Scratch();
    const int count = std::clamp(p.m_nLinks, 0, kMaxLinks);
    const int line = list != nullptr ? list->GetCurSel() : -1;
    if (line < 0 || line >= count) return;
    for (int i = line; i + 1 < count; ++i) p.m_Links[i] = p.m_Links[i + 1];
    p.m_Links[count - 1] = ProblemLink();
    p.m_nLinks = count - 1;
    list->DeleteString(line);
    if (p.m_nLinks > 0) list->SetCurSel(std::min(line, p.m_nLinks - 1));
    RefreshControls();
}

// Only the count is reset. The old entries stay in the array, but the page reads none at or past
// m_nLinks.
void CProblemPropsLink::OnRemoveAll() {
    Scratch().m_nLinks = 0;
    if (auto* list = Links()) list->ResetContent();
    RefreshControls();
}

bool CProblemPropsLink::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == EN_CHANGE) {
        if (!IsUserChange(*this, id)) return true;
        if (id == kIdLinkFile) {
            // The file check runs when the edit loses the focus, so a changed name is no longer
            // the refused one and gets a fresh chance.
            ClearPendingError(kIdLinkFile);
            RefreshControls();
        } else if (id == kIdLinkTime) {
            std::string text;
            if (m_editTime.GetErrorText(&text) != 0) {
                SetPendingError(id, text);
            } else {
                ClearPendingError(id);
                auto* list = Links();
                const int line = list != nullptr ? list->GetCurSel() : -1;
                if (line >= 0 && line < std::clamp(Scratch().m_nLinks, 0, kMaxLinks)) {
                    // The time goes straight into the scratch link, so leaving the page has
                    // nothing more to store.
                    Scratch().m_Links[line].m_fTime = m_fTime;
                    // A list box cannot change a line's text, so the line is deleted and inserted
                    // anew. Deleting it loses the selection, which is why it is set again.
                    list->DeleteString(line);
                    list->InsertString(line, LinkLine(line));
                    list->SetCurSel(line);
                }
            }
        }
        return true;
    }
    // Clicking Add takes the focus from the edit first, so a bad name disables the button before
    // the click can add it. A good name needs no action here, since typing it already cleared the
    // error.
    if (code == EN_KILLFOCUS && id == kIdLinkFile) {
        std::string error;
        if (m_editFile.CheckFile(error) != 0) {
            SetPendingError(id, error);
            EnableItem(*this, kIdLinkAdd, false);
            GetEngine().SetDefaultButton(0);
        }
    }
    if (code == kListSelChange && id == kIdLinkKind) {
        OnKindChosen();
        return true;
    }
    if (code == kListSelChange && id == kIdLinkList) {
        OnLineChosen();
        return true;
    }
    if (code == BN_CLICKED) {
        switch (id) {
            case kIdLinkAdd:
                OnAdd();
                return true;
            case kIdLinkRemove:
                OnRemove();
                return true;
            case kIdLinkRemoveAll:
                OnRemoveAll();
                return true;
            case kIdSheetBrowse:
                m_editFile.Browse();
                // During Browse the focus is not the user's typing in the edit, so a new name may
                // pass OnCommand unnoticed; the buttons are therefore updated here.
                RefreshControls();
                return true;
            default:
                break;
        }
    }
    return CProblemPropsPage::OnCommand(wParam, lParam);
}

bool CProblemPropsLink::OnKillActive() {
    // The links are edited in place; only a refused time keeps the page.
    return CProblemPropsPage::OnKillActive();
}

// ---------------------------------------------------------------------------
// CProblemPropsTiming.

CProblemPropsTiming::CProblemPropsTiming(CProblemProps& sheet)
    : CProblemPropsPage(sheet, 1096, 1097) {}

bool CProblemPropsTiming::OnSetActive() {
    // The edits are attached at the first activation; later ones find them with a window and skip
    // this.
    if (m_editEnd.m_hWnd == nullptr) {
        m_editEnd.SubclassDlgItem(kIdEndTime, this);
        m_editStep.SubclassDlgItem(kIdTimeStep, this);
        m_editInterval.SubclassDlgItem(kIdOutputInterval, this);
        m_editFirst.SubclassDlgItem(kIdFirstOutput, this);
    }
    const CProblemDoc& p = Scratch();
    m_nAutomatic = p.m_StepTimes.m_fInterval == kAutomatic ? 1 : 0;
    m_fEnd = p.m_StepTimes.m_fEnd;
    // In automatic mode the stored intervals are -1. The members then keep their earlier lengths,
    // so the edits have usable numbers if the user turns automatic off.
    if (m_nAutomatic == 0) {
        m_fStep = p.m_StepTimes.m_fInterval;
        m_fInterval = p.m_OutputTimes.m_fInterval;
    }
    m_fFirst = p.m_OutputTimes.m_fStart;
    UpdateData(false);
    return CProblemPropsPage::OnSetActive();
}

// The check box is exchanged first because the rest depends on it: the step and interval edits and
// their labels are enabled for fixed steps only.
void CProblemPropsTiming::DoDataExchange(CDataExchange* dx) {
    if (Props().IsWizard()) Props().SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    DDX_Check(dx, kIdAutomatic, m_nAutomatic);
    const bool fixed = m_nAutomatic == 0;
    // Relies on the label ids being consecutive from the first to the last.
    for (int id = kIdFirstTimeLabel; id <= kIdLastTimeLabel; ++id) EnableItem(*this, id, fixed);
    EnableItem(*this, kIdTimeStep, fixed);
    EnableItem(*this, kIdOutputInterval, fixed);
    if (!fixed) {
        // Disabling empties the edits; a refused text there no longer counts.
        ClearPendingError(kIdTimeStep);
        ClearPendingError(kIdOutputInterval);
    }
    if (!dx->m_bSaveAndValidate) {
        m_editEnd.UpdateText();
        m_editFirst.UpdateText();
        if (fixed) {
            m_editStep.UpdateText();
            m_editInterval.UpdateText();
        }
    }
}

// Checks one edit after a keystroke: first that the text is a number, then its own range, then its
// relation to the other times. Each failure returns early, so the pending error is cleared only by
// a value that passes the lot.
void CProblemPropsTiming::OnValueChange(int id) {
    CEditFloat* edit = id == kIdEndTime          ? &m_editEnd
                       : id == kIdTimeStep       ? &m_editStep
                       : id == kIdOutputInterval ? &m_editInterval
                                                 : &m_editFirst;
    std::string text;
    if (edit->GetErrorText(&text) != 0) {
        SetPendingError(id, text);
        return;
    }
    const float value = edit->GetValue();
    // The first output may be at time 0; the end, the step and the interval must be greater.
    const bool inRange = id == kIdFirstOutput ? value >= 0.0f : value > 0.0f;
    if (!inRange) {
        SetPendingError(id, LoadResString(kMsgTimeOutOfRange));
        return;
    }
    // A shorter end pulls the first output with it: with a first output at 6, an end of 4 moves it
    // to 4. Its pending error goes too, as the edit now shows a valid value.
    if (id == kIdEndTime && m_fEnd < m_fFirst) {
        m_fFirst = m_fEnd;
        m_editFirst.UpdateText();
        ClearPendingError(kIdFirstOutput);
    }
    // Output cannot come more often than the steps, so a step of 2 raises an interval of 0.5 to 2.
    if (id == kIdTimeStep && m_fStep > m_fInterval) {
        m_fInterval = m_fStep;
        m_editInterval.UpdateText();
    }
    // Here the edited value itself is refused rather than the end being moved.
    if (id == kIdFirstOutput && m_fFirst > m_fEnd) {
        SetPendingError(id, LoadResString(kMsgFirstOutputAfterEnd));
        return;
    }
    ClearPendingError(id);
}

bool CProblemPropsTiming::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == EN_CHANGE) {
        if (id >= kIdEndTime && id <= kIdFirstOutput && IsUserChange(*this, id)) OnValueChange(id);
        return true;
    }
    if (code == BN_CLICKED && id == kIdAutomatic) {
        // The first call fetches the tick and enables or disables the edits; the second writes the
        // texts again, which the step and interval edits lost while disabled.
        UpdateData(true);
        UpdateData(false);
        return true;
    }
    return CProblemPropsPage::OnCommand(wParam, lParam);
}

// Stores both time ranges: the steps run from 0 to the end, the output from the first output time
// to the same end. In automatic mode both intervals get the marker instead of the lengths in the
// edits.
bool CProblemPropsTiming::OnKillActive() {
    if (!CProblemPropsPage::OnKillActive()) return false;
    CProblemDoc& p = Scratch();
    const bool automatic = m_nAutomatic != 0;
    p.m_StepTimes.m_fStart = 0.0f;
    p.m_StepTimes.m_fEnd = m_fEnd;
    p.m_StepTimes.m_fInterval = automatic ? kAutomatic : m_fStep;
    p.m_OutputTimes.m_fStart = m_fFirst;
    p.m_OutputTimes.m_fEnd = m_fEnd;
    p.m_OutputTimes.m_fInterval = automatic ? kAutomatic : m_fInterval;
    return true;
}

// ---------------------------------------------------------------------------
// CProblemProps.

namespace {

// The title is added only for a problem that has a path, that is, one with a file behind it.
std::string SheetCaption(const CProblemDoc& problem) {
    std::string caption = LoadResString(kIdsProblemPropsCaption);
    if (!problem.GetPathName().empty()) caption += " - " + problem.GetTitle();
    return caption;
}

}  // namespace

// The page constructors ask IsWizard() to pick their template, so m_bWizard must be declared, and
// thereby initialized, before the page members.
CProblemProps::CProblemProps(CProblemDoc& problem, bool wizard, CWnd* parent)
    : CCVPropertySheet(SheetCaption(problem), parent),
      m_problem(problem),
      m_bWizard(wizard),
      m_bAutomaticAtStart(problem.m_StepTimes.m_fInterval == kAutomatic),
      m_bTimePage(problem.IsTransient()),
      m_general(*this),
      m_coord(*this),
      m_link(*this),
      m_timing(*this) {
    if (wizard) SetWizardMode();
    m_scratch.MakeScratch();
    m_scratch.CopyFrom(problem);
    // The qualified call runs CDocument's version directly. The pages need the path as the base
    // for relative file names and links.
    if (!problem.GetPathName().empty())
        m_scratch.CDocument::SetPathName(problem.GetPathName(), false);
    // Only the wizard for a problem without a path asks for a name, and it does so before the
    // other pages.
    if (wizard && problem.GetPathName().empty()) {
        m_pName = std::make_unique<CProblemPropsName>(*this);
        AddPage(m_pName.get());
    }
    AddPage(&m_general);
    AddPage(&m_coord);
    if (!wizard) AddPage(&m_link);
    // The Time page is always last in the sheet's list; while the kind is
    // not transient it is left out of the tabs and of the wizard's walk.
    AddPage(&m_timing);
}

CProblemProps::~CProblemProps() = default;

std::intptr_t CProblemProps::DoModal() {
    const std::intptr_t result = CCVPropertySheet::DoModal();
    if (m_bAutomaticAtStart) {
        m_scratch.m_StepTimes.m_fInterval = kAutomatic;
        m_scratch.m_OutputTimes.m_fInterval = kAutomatic;
    }
    // The next run creates new button windows in their original places, so they must be arranged
    // again.
    m_bControlsArranged = false;
    return result;
}

std::vector<CPropertyPage*> CProblemProps::GetShownPages() const {
    std::vector<CPropertyPage*> pages;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = GetPage(i);
        if (page == &m_timing && !m_bTimePage) continue;
        pages.push_back(page);
    }
    return pages;
}

// The page itself stays in the sheet; the flag decides whether GetShownPages lists it. Before the
// window exists the flag alone changes, and the tabs catch up at the first activation.
void CProblemProps::SetTimePage(bool present) {
    if (present == m_bTimePage) return;
    m_bTimePage = present;
    SyncTabs();
}

void CProblemProps::SyncTabs() {
    if (m_hWnd == nullptr) return;
    CWnd* tabs = GetDlgItem(kSheetTabId);
    if (tabs == nullptr) return;
    const std::vector<CPropertyPage*> pages = GetShownPages();
    // Comparing counts is enough: the Time page is the one that comes and goes, so equal counts
    // mean the same tabs.
    if (tabs->SendMessage(TCM_GETITEMCOUNT) == static_cast<LRESULT>(pages.size())) return;
    tabs->SendMessage(TCM_DELETEALLITEMS);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string caption = pages[i]->GetCaption();
        tabs->SendMessage(TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(caption.c_str()));
    }
    // The shown pages keep the sheet's indexes: the Time page is the last.
    if (GetActiveIndex() >= 0)
        tabs->SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(GetActiveIndex()));
}

// Called at each page activation. The buttons are moved once per window; the tabs are checked each
// time.
void CProblemProps::OnPageActivated() {
    if (m_hWnd == nullptr) return;
    if (!m_bControlsArranged) {
        m_bControlsArranged = true;
        CWnd* ok = GetDlgItem(IDOK);
        CWnd* cancel = GetDlgItem(IDCANCEL);
        CWnd* apply = GetDlgItem(ID_APPLY_NOW);
        if (ok != nullptr && cancel != nullptr && apply != nullptr) {
            // No Apply button: OK and Cancel move right into its place.
            CRect okRect, cancelRect, applyRect;
            // The three rectangles are read before anything moves, because OK goes to where Cancel
            // was. With left edges at 100, 180 and 260, Cancel ends at 260 and OK at 180.
            ok->GetWindowRect(&okRect);
            cancel->GetWindowRect(&cancelRect);
            apply->GetWindowRect(&applyRect);
            // GetWindowRect gives screen coordinates, while MoveWindow expects those of the
            // sheet's client area.
            ScreenToClient(&okRect);
            ScreenToClient(&cancelRect);
            ScreenToClient(&applyRect);
            apply->ShowWindow(SW_HIDE);
            cancel->MoveWindow(applyRect);
            ok->MoveWindow(cancelRect);
        }
    }
    SyncTabs();
}

// ---------------------------------------------------------------------------
// The properties command.

ProblemPropertiesHooks& GetProblemPropertiesHooks() {
    // One object for the whole program, created at the first call. It is returned by reference, so
    // a hook set through it is seen by later callers.
    static ProblemPropertiesHooks hooks;
    return hooks;
}

namespace {}  // namespace

// Runs the sheet and applies the result. Any end other than OK leaves the document untouched,
// since the pages changed only the scratch.
int ShowProblemProperties(CProblemDoc& problem, CWnd* parent) {
    CProblemProps sheet(problem, false, parent);
    const int result = static_cast<int>(sheet.DoModal());
    if (result != IDOK) return result;
    CProblemDoc& scratch = sheet.GetScratch();
    // The comparisons must come before CopyFrom; afterwards the two would no longer differ.
    const bool sameSolution = problem.SameAs(scratch);
    const bool sameView = problem.SameSettings(scratch);
    // XOR leaves the bits that differ, and the mask keeps the polar one.
    const bool polarChanged = ((problem.m_nFlags ^ scratch.m_nFlags) & kProblemPolar) != 0;
    const bool unitChanged = problem.m_nLengthUnit != scratch.m_nLengthUnit;
    const bool depthChanged = !NearlyEqual(problem.m_fDepth, scratch.m_fDepth, 5);
    // OK without a change does not mark the document as modified.
    if (sameSolution && sameView) return result;
    problem.CopyFrom(scratch);
    problem.SetModifiedFlag(true);
    // A change of view settings alone marks the document modified but does not renew its time
    // stamp.
    if (!sameSolution) problem.StampTime();
    problem.CheckConsistency();
    problem.UpdateAllViews(nullptr);
    if (!polarChanged && !unitChanged && !depthChanged) return result;
    if (polarChanged || unitChanged) {
        if (ModelSpace::CModelDoc* model = problem.GetModelDocument()) {
            // Read after CopyFrom, so the model gets the new class, unit and coordinate system.
            const CProblemDoc::ModelSettings settings = problem.GetModelSettings();
            model->SetCoordinates(settings.coordinateClass, settings.lengthUnit, settings.polar);
        }
    }
    // Open results learn of each change separately: coordinate system and unit through commands,
    // if the hook is set, and a new depth through a view update, for class 0 only.
    if (CDocument* results = problem.m_pResultDoc) {
        const auto& send = GetProblemPropertiesHooks().sendResultsCommand;
        if (send && polarChanged)
            send(*results, (problem.m_nFlags & kProblemPolar) != 0 ? kCmdCoordinatesPolar
                                                                   : kCmdCoordinatesCartesian);
        if (send && unitChanged)
            send(*results, kCmdLengthUnitBase + static_cast<unsigned>(problem.m_nLengthUnit));
        if (depthChanged && problem.m_nClass == 0) results->UpdateAllViews(nullptr, 2);
    }
    return result;
}
