// The wizard's Input and Output pages: the input list with its cell editors
// and bound rules, the output list with the standard catalogue, and the
// custom output dialog.

#include <algorithm>

#include "platform/forms/help_topic.h"
#include "platform/forms/twips.h"
#include "platform/message_box.h"
#include "platform/win/win_app.h"
#include "study/sondara/input_list.h"
#include "study/sondara/sondara_texts.h"
#include "study/sondara/ui/frm_wizard.h"
#include "study/sondara/ui/wizard_window_texts.h"

namespace sondara {

namespace {

// An editor out of view sits at this left position.
constexpr int kWizardOffPage = -10000;

// GetKeyState sets the high bit while the key is held; the low bit only tells the toggle state, so
// the mask leaves it out.
bool WizardShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

}  // namespace

// ---- The list and the editors ----

bool WizardListView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && lParam != 0) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The wider NMITEMACTIVATE view is read only under the two click codes below, whose
        // notifications carry that structure.
        const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        if (header->code == NM_CLICK) {
            // The press callback runs first and gets x in twips. When it returns false the click
            // ends here and no item callback runs. A press on empty space has iItem -1, so it
            // reaches the press callback alone.
            if (onMouseDown && !onMouseDown(Forms::PixelsToTwipsX(click->ptAction.x))) return true;
            if (click->iItem >= 0 && onItemClick) onItemClick(click->iItem);
            return true;
        }
        if (header->code == NM_DBLCLK) {
            if (click->iItem >= 0 && onDblClick) onDblClick(click->iItem);
            return true;
        }
    }
    return Forms::ListView::OnChildNotify(message, wParam, lParam, result);
}

// Offers a key to onKeyDown before the edit control sees it. True consumes the key; false, as
// EditKey returns for ordinary typing, lets it go on to the base class. A hidden editor does not
// offer its keys.
bool WizardCellEdit::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && IsWindowVisible() && onKeyDown &&
        onKeyDown(static_cast<UINT>(msg->wParam), WizardShiftDown()))
        return true;
    return Forms::TextBox::PreTranslateMessage(msg);
}

bool WizardCellCombo::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && IsWindowVisible() && onKeyDown &&
        onKeyDown(static_cast<UINT>(msg->wParam), WizardShiftDown()))
        return true;
    return Forms::ComboBox::PreTranslateMessage(msg);
}

// ---- Input page ----

void frmWizard::RefreshInputRow(int row) {
    // The list is one row longer than m_inputs because of the row for a new parameter, so a row
    // the list does have can still be out of range here.
    if (row < 0 || row >= static_cast<int>(m_inputs.size())) return;
    const WizardInput& in = m_inputs[static_cast<std::size_t>(row)];
    lvInput.SetText(row, in.description);
    const std::string* cells[] = {&in.type, &in.variable, &in.unit,
                                  &in.min,  &in.max,      &in.defaultValue};
    for (int column = 1; column <= 6; ++column) lvInput.SetSubItem(row, column, *cells[column - 1]);
}

// Adds the closing row that stands for a parameter not yet made. It has no entry in m_inputs, and
// OpenCellEditor recognises it by being last, so it must stay the last row.
void frmWizard::AppendNewRow() { lvInput.Add(SondaraText(kTextNewRow)); }

// Tries a description for row curItem against the list's rules without storing it: the InputList
// works on a copy of m_inputs. errMsg is filled only when a rule refuses; with curItem out of
// range the result is false and errMsg is left as it was.
bool frmWizard::ValidateInputName(const std::string& description, std::string& errMsg) const {
    std::vector<WizardInput> rows = m_inputs;
    if (curItem < 0 || curItem >= static_cast<int>(rows.size())) return false;
    InputList list(rows);
    if (const auto refusal = list.DescriptionRefusal(curItem, description)) {
        errMsg = *refusal;
        return false;
    }
    return true;
}

// Works as ValidateInputName does, on a copy and for row curItem, but asks the rule for variable
// names.
bool frmWizard::ValidateInputVarName(const std::string& variable, std::string& errMsg) const {
    std::vector<WizardInput> rows = m_inputs;
    if (curItem < 0 || curItem >= static_cast<int>(rows.size())) return false;
    InputList list(rows);
    if (const auto refusal = list.VariableRefusal(curItem, variable)) {
        errMsg = *refusal;
        return false;
    }
    return true;
}

// Ends an open edit, then notes in curColumn which column was pressed, x being in twips. The
// commit has to come first, because CommitEdit reads curColumn to know which field the text
// belongs to.
void frmWizard::InputMouseDown(int x) {
    if (isEditing) {
        if (curColumn == 2 && lvCombo.IsWindowVisible()) {
            CommitCombo();
        } else if (lvEdit.IsWindowVisible()) {
            CommitEdit();
        }
        // A refused commit keeps the editor, and the press does nothing more.
        if (isEditing) return;
    }
    // The column under the press: right of the last column counts as the last.
    curColumn = 1;
    // With column widths of 1500, 900 and 900 twips, x = 2000 lies past the edge at 1500 but not
    // the one at 2400, so curColumn becomes 2. Six edges are tested, so the result stays within 1
    // to 7.
    int edge = 0;
    for (int i = 1; i <= 6; ++i) {
        edge += Forms::PixelsToTwipsX(lvInput.GetColumnWidth(i - 1));
        if (x > edge) curColumn = i + 1;
    }
}

// Lays the combo (column 2) or the text editor (other columns) over the cell at row and curColumn.
// It does nothing while an editor is open, so callers commit or close first.
void frmWizard::OpenCellEditor(int row) {
    if (isEditing) return;
    const int last = lvInput.Count() - 1;
    if (row < 0 || row > last) return;
    // The last row is the one for a new parameter. With two parameters the list has rows 0 to 2; a
    // yes on row 2 turns it into the third parameter and adds row 3 as the new closing row. A no
    // moves the edit back to row 1.
    if (row == last) {
        if (ShowMessageBox(WizardWindowText(10067), MB_YESNO | MB_ICONQUESTION, 0,
                           SondaraText(kTextWizardTitle)) == kIdYes) {
            InputList list(m_inputs);
            list.AddParameter();
            AppendNewRow();
            RefreshInputRow(row);
        } else {
            // With fewer than two rows there is no parameter to fall back on, so no editor opens.
            if (lvInput.Count() < 2) return;
            row = last - 1;
        }
    }
    curItem = row;
    // Scrolling comes before measuring, since GetItemRect reports where the row stands at that
    // moment.
    lvInput.EnsureVisible(row);
    // The cell's place on the form, from the measured column edges.
    int edge[8] = {0};
    // edge[i] is the right edge of column i in twips, with edge[0] at 0. For widths 1500 and 900,
    // column 2 starts at 1500 and its editor is 900 + 60 = 960 twips wide.
    for (int i = 1; i <= 7; ++i)
        edge[i] = edge[i - 1] + Forms::PixelsToTwipsX(lvInput.GetColumnWidth(i - 1));
    CRect item;
    lvInput.GetItemRect(row, &item, LVIR_BOUNDS);
    CRect list;
    lvInput.GetWindowRect(&list);
    // The window rectangle is in screen coordinates, while MoveWindow on a child wants the form's
    // client coordinates.
    ScreenToClient(&list);
    const int column = std::clamp(curColumn, 1, 7);
    // item.left follows the list's horizontal scrolling, so adding it keeps the editor over its
    // cell when the list is scrolled sideways.
    const int left = list.left + Forms::TwipsToPixelsX(edge[column - 1]) + item.left;
    const int width = Forms::TwipsToPixelsX(edge[column] - edge[column - 1] + 60);
    const int top = list.top + item.top;
    const int height = std::max<int>(item.Height() + 4, Forms::TwipsToPixelsY(315));
    // The reference is taken only now because AddParameter above may grow m_inputs and move its
    // elements.
    const WizardInput& in = m_inputs[static_cast<std::size_t>(row)];
    if (column == 2) {
        lvCombo.MoveWindow(left, top, width, height);
        lvCombo.SetText(in.type);
        // The matching entry is selected as well as shown, because CommitCombo needs a list index
        // whose entry equals the text.
        for (int i = 0; i < lvCombo.ListCount(); ++i) {
            if (lvCombo.List(i) == in.type) lvCombo.SetCurSel(i);
        }
        lvCombo.ShowWindow(SW_SHOW);
        lvCombo.CWnd::SetFocus();
    } else {
        const std::string* cells[] = {&in.description, &in.type, &in.variable,    &in.unit,
                                      &in.min,         &in.max,  &in.defaultValue};
        lvEdit.MoveWindow(left, top, width, height);
        lvEdit.SetText(*cells[column - 1]);
        // The whole text is selected, so typing replaces the old value.
        lvEdit.SetSel(0, -1);
        lvEdit.ShowWindow(SW_SHOW);
        lvEdit.SetFocus();
    }
    isEditing = true;
}

// Puts both editors away without storing anything. isEditing is cleared first, so a commit reached
// while the editors are being hidden returns at its first test; Escape relies on this to drop the
// text.
void frmWizard::CloseCellEditor() {
    isEditing = false;
    lvEdit.ShowWindow(SW_HIDE);
    lvCombo.ShowWindow(SW_HIDE);
    lvEdit.MoveWindow(kWizardOffPage, 0, 60, 20);
    lvCombo.MoveWindow(kWizardOffPage, 0, 60, 20);
    if (lvInput.m_hWnd != nullptr) lvInput.CWnd::SetFocus();
}

// Stores the editor's text through the InputList rules, which work on m_inputs itself. Callers
// learn the outcome from isEditing: still true means the text was refused and the editor stays
// open. m_inCommit makes a second call during the message box return at once, so one refusal shows
// one box.
void frmWizard::CommitEdit() {
    if (!isEditing || !lvEdit.IsWindowVisible() || m_inCommit) return;
    // Without a parameter behind curItem there is nowhere to store the text, so the editor just
    // closes.
    if (curItem < 0 || curItem >= static_cast<int>(m_inputs.size())) {
        CloseCellEditor();
        return;
    }
    // curColumn counts from 1, and the cast relies on InputColumn using the same numbers for the
    // seven columns.
    const InputColumn column = static_cast<InputColumn>(std::clamp(curColumn, 1, 7));
    InputList list(m_inputs);
    if (const auto refusal = list.Commit(curItem, column, lvEdit.Text())) {
        // The message box takes the focus for a moment: the editor keeps
        // the user's text and stays open.
        m_inCommit = true;
        const bool named = column == InputColumn::kDescription || column == InputColumn::kVariable;
        if (named) {
            ShowMessageBox(*refusal, MB_OK | MB_ICONEXCLAMATION, 0, SondaraText(kTextWizardTitle));
        } else {
            ShowMessageBox(*refusal, MB_OK);
        }
        m_inCommit = false;
        return;
    }
    RefreshInputRow(curItem);
    CloseCellEditor();
}

// Stores the chosen type straight into m_inputs, without InputList. As with CommitEdit, isEditing
// still being true afterwards tells the caller that the combo stayed open.
void frmWizard::CommitCombo() {
    if (!isEditing || !lvCombo.IsWindowVisible()) return;
    const int chosen = lvCombo.ListIndex();
    // A typed text that is no entry leaves the combo open.
    if (chosen < 0 || lvCombo.Text() != lvCombo.List(chosen)) return;
    if (curItem >= 0 && curItem < static_cast<int>(m_inputs.size())) {
        m_inputs[static_cast<std::size_t>(curItem)].type = lvCombo.List(chosen);
        RefreshInputRow(curItem);
    }
    CloseCellEditor();
}

// Handles the text editor's keys; true means the key is used up. Moves commit first and stop if
// the commit was refused, so the refused text is not left behind.
bool frmWizard::EditKey(UINT key, bool shift) {
    switch (key) {
        case VK_RETURN:
            CommitEdit();
            if (isEditing) return true;
            // The clamp keeps Enter in column 7 and Shift+Enter in column 1 on the same cell,
            // which then opens again. Reaching column 2 opens the combo instead of the text
            // editor.
            curColumn = std::clamp(curColumn + (shift ? -1 : 1), 1, 7);
            OpenCellEditor(curItem);
            return true;
        case VK_ESCAPE:
            CloseCellEditor();
            return true;
        case VK_UP:
            CommitEdit();
            if (isEditing) return true;
            if (curItem > 0) {
                lvInput.Select(curItem - 1);
                OpenCellEditor(curItem - 1);
            } else {
                // The commit closed the editor, so on row 0 it is opened again in place.
                OpenCellEditor(curItem);
            }
            return true;
        case VK_DOWN:
            CommitEdit();
            if (isEditing) return true;
            // Going down from the last parameter reaches the row for a new one, where
            // OpenCellEditor asks whether to add it; a no brings the editor back to the parameter
            // just left.
            if (curItem < lvInput.Count() - 1) {
                lvInput.Select(curItem + 1);
                OpenCellEditor(curItem + 1);
            }
            return true;
        default:
            return false;
    }
}

bool frmWizard::ComboKey(UINT key, bool shift) {
    switch (key) {
        case VK_RETURN:
            CommitCombo();
            if (isEditing) return true;
            // The combo serves column 2 only, so its neighbours are 1 and 3. Up and Down are not
            // taken here and stay with the combo for choosing an entry.
            curColumn = shift ? 1 : 3;
            OpenCellEditor(curItem);
            return true;
        case VK_ESCAPE:
            CloseCellEditor();
            return true;
        default:
            return false;
    }
}

void frmWizard::RemoveInput() {
    const std::string title = SondaraText(kTextWizardTitle);
    const int row = lvInput.SelectedIndex();
    if (row < 0) {
        ShowMessageBox(WizardWindowText(10626), MB_OK | MB_ICONEXCLAMATION, 0, title);
        return;
    }
    // The row for a new parameter can be selected but has nothing to remove.
    if (row >= static_cast<int>(m_inputs.size())) return;
    const std::string question = WizardWindowText(10068) +
                                 m_inputs[static_cast<std::size_t>(row)].description +
                                 WizardWindowText(10069);
    if (ShowMessageBox(question, MB_YESNO, 0, title) != kIdYes) return;
    // An editor open on the removed row must not store into another row.
    if (isEditing) CloseCellEditor();
    // The entry and its list row go together, since both are addressed by the same index.
    m_inputs.erase(m_inputs.begin() + row);
    lvInput.Remove(row);
    curItem = std::min(curItem, lvInput.Count() - 1);
}

// ---- Output page ----

void frmWizard::FillStandardOutputs() {
    // Before the combo exists the kind counts as -1, for which the catalogue gives the geometric
    // outputs alone.
    m_standard = WizardCatalogue(cmbType.m_hWnd != nullptr ? cmbType.ListIndex() : -1);
    lvStandard.Clear();
    // Catalogue images count from 1 and the list's images from 0, hence the minus one.
    for (const WizardCatalogueEntry& output : m_standard)
        lvStandard.Add(output.name, output.key, output.image - 1);
}

// Brings the chosen standard outputs into line with the current problem kind. m_standard must
// already hold that kind's catalogue, so FillStandardOutputs has to run first. A chosen "p0" goes
// from "Voltage" to "Temperature" on a change from electrostatics to heat transfer.
void frmWizard::SyncOutputList() {
    const int kind = cmbType.ListIndex();
    for (int row = 0; row < static_cast<int>(m_outputs.size());) {
        WizardOutput& output = m_outputs[static_cast<std::size_t>(row)];
        // Custom outputs, icon 3, belong to no catalogue entry and keep their name and value.
        if (output.icon != 1 && output.icon != 2) {
            ++row;
            continue;
        }
        const auto offered =
            std::find_if(m_standard.begin(), m_standard.end(),
                         [&](const WizardCatalogueEntry& s) { return s.key == output.key; });
        // An output the kind does not offer is dropped. The row is not advanced, because the next
        // output has moved into its place.
        if (output.key.empty() || offered == m_standard.end()) {
            m_outputs.erase(m_outputs.begin() + row);
            lvOutput.Remove(row);
            continue;
        }
        output.name = offered->name;
        output.value = WizardCatalogueCode(kind, output.key);
        lvOutput.SetText(row, output.name);
        lvOutput.SetSubItem(row, 1, output.value);
        ++row;
    }
}

int frmWizard::AppendOutput(const std::string& name, const std::string& key, int image,
                            const std::string& value) {
    // Images 1 to 3 become list images 0 to 2; another number gives -1. A negative result means
    // the list did not take the row, and m_outputs is then left alone.
    const int at = lvOutput.Add(name, key, image >= 1 && image <= 3 ? image - 1 : -1);
    if (at < 0) return -1;
    lvOutput.SetSubItem(at, 1, value);
    // The entry goes in at the position the list reported, which keeps m_outputs and the list rows
    // in step.
    m_outputs.insert(m_outputs.begin() + at, WizardOutput{name, key, image, value});
    return at;
}

void frmWizard::AddStandardOutputs() {
    const int kind = cmbType.ListIndex();
    int counted = 0;
    for (int i = 0; i < lvStandard.Count() && i < static_cast<int>(m_standard.size()); ++i) {
        // Several rows may be selected at once, so each row's state is tested instead of asking
        // for a single selected index.
        if ((lvStandard.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) == 0) continue;
        const WizardCatalogueEntry& entry = m_standard[static_cast<std::size_t>(i)];
        const std::string code = WizardCatalogueCode(kind, entry.key);
        // A key already chosen comes in again as a custom entry.
        if (AppendOutput(entry.name, entry.key, entry.image, code) < 0)
            AppendOutput(entry.name, "", 3, code);
        ++counted;
    }
    if (counted == 0)
        ShowMessageBox(WizardWindowText(10627), MB_OK | MB_ICONEXCLAMATION, 0,
                       SondaraText(kTextWizardTitle));
}

// Opens a dialog for the output at index, or for a new one when index is negative. The page stays
// usable meanwhile, and several dialogs can be open.
void frmWizard::OpenOutputDialog(int index) {
    auto dialog = std::make_unique<dlgOutput>();
    dialog->WZ = this;
    dialog->editIndex = index;
    if (!dialog->Load()) return;
    if (index >= 0) {
        const WizardOutput& output = m_outputs[static_cast<std::size_t>(index)];
        // The entry is remembered as it was on opening, so that OKOutputParam can tell whether
        // that index still holds the same output.
        dialog->editedName = output.name;
        dialog->editedValue = output.value;
        dialog->editedKey = output.key;
        dialog->edName.SetText(output.name);
        dialog->edValue.SetText(output.value);
    } else {
        dialog->edValue.SetText("0");
        dialog->edName.SetText(WizardWindowText(10070));
    }
    dialog->Show(this);
    dialog->edName.SetFocus();
    dialog->edName.SetSel(0, -1);
    m_outputDialogs.push_back(std::move(dialog));
}

// With nothing selected, the message appears only when the call came from the button; otherwise
// the call ends silently.
void frmWizard::EditOutput(bool fromButton) {
    const int index = lvOutput.SelectedIndex();
    if (index < 0 || index >= static_cast<int>(m_outputs.size())) {
        if (fromButton)
            ShowMessageBox(WizardWindowText(10628), MB_OK | MB_ICONEXCLAMATION, 0,
                           SondaraText(kTextWizardTitle));
        return;
    }
    OpenOutputDialog(index);
}

void frmWizard::RemoveOutput() {
    const std::string title = SondaraText(kTextWizardTitle);
    const int index = lvOutput.SelectedIndex();
    if (index < 0 || index >= static_cast<int>(m_outputs.size())) {
        ShowMessageBox(WizardWindowText(10629), MB_OK | MB_ICONEXCLAMATION, 0, title);
        return;
    }
    const std::string question = WizardWindowText(10094) +
                                 m_outputs[static_cast<std::size_t>(index)].name +
                                 WizardWindowText(10095);
    if (ShowMessageBox(question, MB_YESNO, 0, title) != kIdYes) return;
    // As on the input page, the entry and its row are removed at the same index to keep both lists
    // parallel.
    m_outputs.erase(m_outputs.begin() + index);
    lvOutput.Remove(index);
}

// Takes over the dialog's fields. A changed output is removed and appended again as a custom one
// with no key, so it stops following the problem kind. If the remembered entry is no longer at its
// index, nothing is removed and the fields are added as a new output.
void frmWizard::OKOutputParam(dlgOutput& od) {
    if (od.edValue.Text().empty()) od.edValue.SetText("0");
    const std::string name = od.edName.Text();
    const std::string value = od.edValue.Text();
    if (od.editIndex >= 0) {
        const int at = od.editIndex;
        // The entry the dialog was opened on, if it is still where it was.
        const bool same = at < static_cast<int>(m_outputs.size()) &&
                          m_outputs[static_cast<std::size_t>(at)].name == od.editedName &&
                          m_outputs[static_cast<std::size_t>(at)].value == od.editedValue &&
                          m_outputs[static_cast<std::size_t>(at)].key == od.editedKey;
        if (same) {
            // Confirming without a change leaves the entry alone, so a standard output keeps its
            // key and its place.
            if (name == od.editedName && value == od.editedValue) {
                od.Unload();
                return;
            }
            m_outputs.erase(m_outputs.begin() + at);
            lvOutput.Remove(at);
        }
    }
    AppendOutput(name, "", 3, value);
    od.Unload();
}

void frmWizard::CancelOutputParam(dlgOutput& od) { od.Unload(); }

// Dialogs already unloaded can still be in m_outputDialogs, so the loaded state decides which ones
// count as open.
std::vector<dlgOutput*> frmWizard::OpenOutputDialogs() const {
    std::vector<dlgOutput*> open;
    for (const auto& dialog : m_outputDialogs)
        if (dialog->IsLoaded()) open.push_back(dialog.get());
    return open;
}

// ---- dlgOutput ----

dlgOutput::dlgOutput() : Form(WizardWindowText(10012), 5580, 2310) {}

void dlgOutput::CreateControls() {
    lblName.Create(*this, WizardWindowText(10013), 180, 240, 780, 255);
    edName.Create(*this, "", 1020, 180, 4260, 315);
    lblValue.Create(*this, WizardWindowText(10014), 180, 720, 780, 255);
    edValue.Create(*this, "", 1020, 660, 4260, 315);
    btnOK.Create(*this, WizardWindowText(10010), 1200, 1320, 1215, 375);
    btnCancel.Create(*this, WizardWindowText(10011), 2535, 1320, 1215, 375);
    btnHelp.Create(*this, WizardWindowText(10009), 4065, 1320, 1215, 375);
    btnOK.SetDefault(true);
    btnOK.onClick = [this] {
        // The wizard does the storing and the unloading; a dialog with no wizard set just closes.
        if (WZ != nullptr) {
            WZ->OKOutputParam(*this);
        } else {
            Unload();
        }
    };
    btnCancel.onClick = [this] {
        if (WZ != nullptr) {
            WZ->CancelOutputParam(*this);
        } else {
            Unload();
        }
    };
    btnHelp.onClick = [this] {
        Forms::ShowHelpTopic("Atelion.chm::/HTML/WizardOutputs.htm#Custom", this);
    };
}

}  // namespace sondara
