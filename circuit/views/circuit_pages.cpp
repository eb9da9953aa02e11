/*
 * Runs the property sheets for one device or block and for the selection.
 * EditCircuitDeviceProperties copies the device's texts into a page, shows the sheet and copies
 * them back after OK, so the pages never write to the device themselves. While a sheet is open, a
 * page checks typed values as they change and checks the name or label when it is left. What
 * depends on the problem that uses the circuit comes through the document hooks, each of which may
 * be unset.
 */
#include "circuit/views/circuit_pages.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "circuit/block_label_check.h"
#include "circuit/circuit_doc.h"
#include "circuit/device_catalogue.h"
#include "circuit/views/common_circuit_view.h"
#include "platform/message_box.h"
#include "platform/resources.h"

namespace {

using namespace CircuitPageIds;

// Blanks inside the text stay; a text of nothing but blanks becomes empty, which the pages then
// refuse as a missing name or label.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A text that is one finite number, read in the C locale.
bool ReadNumber(const std::string& text, float* value) {
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    // strtod sets errno on overflow but does not clear it, so an old error would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The whole text must be used up: "12" is a number, "12 V" is not. On failure the target keeps
    // its value, and the caller treats the text as a formula.
    if (end == nullptr || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
    *value = static_cast<float>(v);
    return true;
}

// The kind of the problem that uses the circuit, or nothing.
std::optional<int> UsingProblemKind(const CCircuitDoc& doc) {
    const auto& kindOf = GetCircuitDocHooks().problemKind;
    // No hook and no problem look the same to the callers.
    return kindOf ? kindOf(doc) : std::nullopt;
}

// The pages take effect on OK only: the sheet shows no Apply.
void HideApply(CPropertyPage& page) {
    if (auto* sheet = dynamic_cast<CCVPropertySheet*>(page.GetSheet())) sheet->HideApplyButton();
}

std::string ControlText(const CWnd& page, int id) {
    const CWnd* control = page.GetDlgItem(id);
    // A control the template lacks reads as an empty text.
    return control != nullptr ? control->GetWindowText() : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// CCircPropSheet

CCircPropSheet::CCircPropSheet(UINT captionId, CWnd* parent, UINT startPage)
    : CCVPropertySheet(captionId, parent, startPage) {}

// ---------------------------------------------------------------------------
// CCircSelectionProppage

CCircSelectionProppage::CCircSelectionProppage(const CCommonCircuitView& view)
    : CCVPropertyPage(kSelectionTemplate), m_view(view) {}

bool CCircSelectionProppage::OnInitDialog() {
    const bool result = CCVPropertyPage::OnInitDialog();
    SetDlgItemText(kSelectionText,
                   FormatResString(CircuitPageText::kSelectedCount, {m_view.CountSelected()}));
    return result;
}

bool CCircSelectionProppage::OnSetActive() {
    HideApply(*this);
    const bool result = CCVPropertyPage::OnSetActive();
    // The page has nothing to type into: Enter and Escape belong to the
    // sheet's buttons from the start.
    if (CPropertySheet* sheet = GetSheet())
        if (CWnd* ok = sheet->GetDlgItem(IDOK)) ok->SetFocus();
    return result;
}

// ---------------------------------------------------------------------------
// CCircRCLGenProppage

CCircRCLGenProppage::CCircRCLGenProppage(CCircuitDoc& doc, std::int32_t deviceIndex)
    : CCVPropertyPage(kDeviceTemplate),
      m_doc(doc),
      m_index(deviceIndex),
      m_valueEdit(&m_valueFormula, &m_valueNumber),
      m_phaseEdit(&m_phaseFormula, &m_phaseNumber) {}

bool CCircRCLGenProppage::OnInitDialog() {
    // The edits are attached before the base class runs the first data exchange, which writes into
    // the controls.
    m_valueEdit.SubclassDlgItem(kValue, this);
    m_phaseEdit.SubclassDlgItem(kPhase, this);
    m_nameEdit.SubclassDlgItem(kName, this);
    const bool result = CCVPropertyPage::OnInitDialog();
    m_nameEdit.SetLimitText(kMaxName);
    // The edits show the texts as the device holds them; what a typed
    // text means is read as the user types.
    if (!ReadNumber(value, &m_valueNumber)) m_valueFormula = value;
    // Each edit has a number and a formula behind it, and only one is filled: "0" sets the phase
    // number, while a text that is not a number becomes the formula.
    if (!ReadNumber(phase, &m_phaseNumber)) m_phaseFormula = phase;
    // Value and phase are not part of DoDataExchange, so they are put in by hand. m_ready is still
    // false, which keeps these changes from being checked as typing.
    m_valueEdit.SetWindowText(value);
    m_phaseEdit.SetWindowText(phase);
    // Sources of AC problems have a phase; a circuit that no problem uses
    // may become one's.
    const std::optional<int> kind = UsingProblemKind(m_doc);
    // The phase shows only for the two source kinds, and then when no problem uses the circuit or
    // its kind is 6 or 8. A resistor never shows it.
    m_showPhase = (code == CircuitCode::kVoltageSource || code == CircuitCode::kCurrentSource) &&
                  (!kind || *kind == 6 || *kind == 8);
    for (int id : {kPhaseLabel, kPhase, kPhaseUnit})
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(m_showPhase ? SW_SHOW : SW_HIDE);
    m_ready = true;
    return result;
}

bool CCircRCLGenProppage::OnSetActive() {
    HideApply(*this);
    return CCVPropertyPage::OnSetActive();
}

// Value and phase are left out on purpose of the exchange: OnInitDialog sets them and OnKillActive
// reads them.
void CCircRCLGenProppage::DoDataExchange(CDataExchange* dx) {
    CCVPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, kCaption, caption);
    DDX_Text(dx, kName, name);
    DDX_Text(dx, kSymbol, symbol);
    DDX_Text(dx, kUnit, unit);
}

void CCircRCLGenProppage::CheckValue(int id) {
    CEditFormula& edit = id == kValue ? m_valueEdit : m_phaseEdit;
    std::string error;
    const bool invalid = edit.GetErrorText(&error) != 0;
    // A value is a number above 0, or a formula (whose value the solve
    // checks when it takes it).
    const bool notPositive =
        !invalid && id == kValue && edit.GetFormulaText().empty() && !(m_valueNumber > 0.0f);
    if (invalid || notPositive) {
        // The warned mark is cleared only when the trouble is new, that is, when nothing was
        // invalid before or the other edit was. Further bad typing in the same edit leaves it as
        // it was.
        if (m_validation.invalid == 0 || m_validation.invalidControl != id) m_validation.warned = 0;
        m_validation.invalid = 1;
        m_validation.invalidControl = id;
        m_validation.errorText = invalid ? error : LoadResString(CircuitPageText::kValuePositive);
        return;
    }
    m_validation = CCVValidationState{};
}

bool CCircRCLGenProppage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // lParam holds the control's window for a notification and is 0 for a menu or shortcut
    // command.
    if (lParam != 0 && HIWORD(wParam) == EN_CHANGE && (id == kValue || id == kPhase)) {
        // Only what the user types is checked: texts the page sets are the
        // device's own.
        CWnd* focus = CWnd::GetFocus();
        if (m_ready && focus != nullptr && focus->m_hWnd == reinterpret_cast<HWND>(lParam))
            CheckValue(id);
        // Handled even when nothing was checked, so the base class does not see change notices
        // from these two edits.
        return true;
    }
    return CCVPropertyPage::OnCommand(wParam, lParam);
}

std::string CCircRCLGenProppage::GetToolTipText(int id) {
    if (id == kValue || id == kPhase) return LoadResString(CircuitPageText::kFormulaTip);
    return CCVPropertyPage::GetToolTipText(id);
}

void CCircRCLGenProppage::RefuseName(unsigned messageId, const std::string& argument) {
    ShowMessageBox(FormatResString(messageId, {argument}), MB_OK | MB_ICONEXCLAMATION);
    // Focus is set after the message box has closed, and the whole name is selected so that typing
    // replaces it.
    m_nameEdit.SetFocus();
    m_nameEdit.SendMessage(EM_SETSEL, 0, -1);
    m_nameEdit.SendMessage(EM_SCROLLCARET);
}

bool CCircRCLGenProppage::OnKillActive() {
    // The base class goes first and may already refuse. Answering false keeps the page in front
    // and stops OK from closing the sheet.
    if (!CCVPropertyPage::OnKillActive()) return false;
    name = Trimmed(ControlText(*this, kName));
    value = Trimmed(ControlText(*this, kValue));
    // A hidden phase is stored as "0", so a phase the source had before is replaced when the sheet
    // is accepted.
    phase = m_showPhase ? Trimmed(ControlText(*this, kPhase)) : std::string("0");
    if (name.empty()) {
        RefuseName(CircuitPageText::kEnterName, name);
        return false;
    }
    // The device still has its old name in the document while the sheet is open, so its own index
    // goes with the search for another device of that name.
    if (m_doc.FindDeviceByName(name, m_index, false) != nullptr) {
        RefuseName(CircuitPageText::kNameTaken, name);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CCircCVBlockProppage

CCircCVBlockProppage::CCircCVBlockProppage(CCircuitDoc& doc, std::int32_t deviceIndex)
    : CCVPropertyPage(kBlockTemplate), m_doc(doc), m_index(deviceIndex) {}

bool CCircCVBlockProppage::OnInitDialog() {
    m_combo.SubclassDlgItem(kLabel, this);
    const bool result = CCVPropertyPage::OnInitDialog();
    // The limit applies to the text typed into the combo box, not to the names added to its list.
    m_combo.SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(kMaxName));
    // The list is an offer, not a restriction: OnKillActive accepts a typed label that is not in
    // it. Without a problem the list stays empty and the note says why.
    if (UsingProblemKind(m_doc)) {
        // The labels a block may stand for: in the data with properties a
        // circuit's current can flow in (the model is not asked).
        const CircuitDocHooks& hooks = GetCircuitDocHooks();
        const std::vector<std::string> names =
            hooks.problemAreaLabelNames ? hooks.problemAreaLabelNames(m_doc)
                                        : std::vector<std::string>{};
        // A check result of 0 lets the label into the list. If either hook is unset nothing is
        // added, and the user sees the same note as when no label fits.
        for (const std::string& candidate : names)
            if (hooks.checkBlockLabel && hooks.checkBlockLabel(m_doc, candidate, false) == 0)
                m_combo.AddString(candidate);
        if (m_combo.GetCount() == 0)
            SetDlgItemText(kNote, LoadResString(CircuitPageText::kNoLabels));
    } else {
        SetDlgItemText(kNote, LoadResString(CircuitPageText::kNoProblem));
    }
    // The list was filled after the first exchange: the label shows again.
    m_combo.SetWindowText(label);
    return result;
}

bool CCircCVBlockProppage::OnSetActive() {
    HideApply(*this);
    return CCVPropertyPage::OnSetActive();
}

void CCircCVBlockProppage::DoDataExchange(CDataExchange* dx) {
    CCVPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, kCaption, caption);
    DDX_Text(dx, kLabel, label);
}

void CCircCVBlockProppage::Refuse(const std::string& text) {
    ShowMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    m_combo.SetFocus();
    // The start of the selection is in the low word and the end in the high word; 0 and -1 select
    // the whole text.
    m_combo.SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

bool CCircCVBlockProppage::OnKillActive() {
    if (!CCVPropertyPage::OnKillActive()) return false;
    // Read from the control again although the exchange has filled the label, so that the trimmed
    // text is what gets checked and stored.
    label = Trimmed(m_combo.GetWindowText());
    if (label.empty()) {
        Refuse(LoadResString(CircuitPageText::kEnterLabel));
        return false;
    }
    // The last argument is true here and false on the device page: blocks and other devices are
    // looked up separately, each page within its own group.
    if (m_doc.FindDeviceByName(label, m_index, true) != nullptr) {
        Refuse(FormatResString(CircuitPageText::kBlockExists, {label}));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The sheets

bool EditCircuitDeviceProperties(CCircuitDoc& doc, CCircDevice& device) {
    CCircPropSheet sheet(CircuitPageText::kDeviceSheet);
    // Both pages are built but only the fitting one is added. The sheet works with their
    // addresses, so they must live until DoModal returns.
    CCircRCLGenProppage source(doc, device.index);
    CCircCVBlockProppage block(doc, device.index);
    if (device.IsBlock()) {
        block.caption = CircuitKindText(device.code, 0);
        block.label = device.name;
        sheet.AddPage(&block);
    } else {
        source.code = device.code;
        source.caption = CircuitKindText(device.code, 0);
        // The texts are dressed for display: a value symbol R shows as "R =", and the unit stands
        // in brackets.
        source.symbol = CircuitKindText(device.code, 1) + " =";
        source.unit = "(" + CircuitKindText(device.code, 2) + ")";
        source.name = device.name;
        source.value = device.value;
        source.phase = device.third;
        sheet.AddPage(&source);
    }
    // Any answer but OK leaves the device untouched. True means the sheet was accepted, even if no
    // text was changed.
    if (sheet.DoModal() != IDOK) return false;
    if (device.IsBlock()) {
        // A block takes only its name from the page; its value and third text stay as they were.
        device.name = block.label;
    } else {
        device.name = source.name;
        device.value = source.value;
        device.third = source.phase;
    }
    return true;
}

void ShowCircuitSelectionSheet(const CCommonCircuitView& view) {
    CCircPropSheet sheet(CircuitPageText::kSelectionSheet);
    CCircSelectionProppage page(view);
    sheet.AddPage(&page);
    // The answer is ignored because the page only shows a count and has nothing to store.
    sheet.DoModal();
}
