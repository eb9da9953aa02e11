#include "post/views/wizard_sheet.h"

#include <cstdio>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"
#include "post/show_doc.h"
#include "post/views/capacitance_wizard.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/inductance_wizard.h"
#include "post/views/values_wnd.h"

namespace ShowSpace {

std::string TextLine(const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t next = text.find('\n', start);
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string GetDlgItemLabel(CWnd* page, int id) {
    CWnd* control = page != nullptr ? page->GetDlgItem(id) : nullptr;
    if (control == nullptr) return {};
    std::string text = control->GetWindowText();
    while (!text.empty() && (text.back() == ' ' || text.back() == '=')) text.pop_back();
    return text;
}

bool CreateDescribedFont(CFont& font, const std::string& description) {
    const std::string face = TextLine(description, 0);
    int points = 0;
    if (face.empty() || std::sscanf(TextLine(description, 1).c_str(), "%d", &points) != 1 ||
        points <= 0)
        return false;
    const std::string style = TextLine(description, 2);
    const auto has = [&](char c) { return style.find(c) != std::string::npos; };
    LOGFONT lf{};
    lf.lfHeight = points * 10;
    lf.lfWeight = has('b') ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = has('i') ? 1 : 0;
    lf.lfUnderline = has('u') ? 1 : 0;
    lf.lfStrikeOut = has('s') ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH;
    face.copy(lf.lfFaceName, sizeof(lf.lfFaceName) - 1);
    return font.CreatePointFontIndirect(&lf);
}

// ---------------------------------------------------------------------------
// The sheet.

CWizardSheet::CWizardSheet(int rootKey, FieldView* view, CWnd* parent)
    : CCVPropertySheet(static_cast<UINT>(rootKey), parent), m_pView(view), m_nRootKey(rootKey) {
    SetWizardMode();
}

int CWizardSheet::GetStartPage(int itemKey) {
    SetParentFromKey(itemKey);
    return 0;
}

FieldFrame* CWizardSheet::GetFieldFrame() const {
    return m_pView != nullptr ? m_pView->GetFieldFrame() : nullptr;
}

CValuesWnd* CWizardSheet::GetValuesWnd() const {
    FieldFrame* frame = GetFieldFrame();
    return frame != nullptr ? frame->GetValuesPane() : nullptr;
}

ShowDoc* CWizardSheet::GetShowDoc() const {
    return m_pView != nullptr ? m_pView->GetShowDoc() : nullptr;
}

CWizardValuesChapter* CWizardSheet::GetChapter() const {
    CValuesWnd* wnd = GetValuesWnd();
    if (wnd == nullptr) return nullptr;
    for (int i = 0; i < wnd->GetChapterCount(); ++i)
        if (auto* chapter = dynamic_cast<CWizardValuesChapter*>(wnd->GetChapter(i)))
            if (chapter->GetRootKey() == m_nRootKey) return chapter;
    return nullptr;
}

void CWizardSheet::SetParentFromKey(int key) {
    CValuesItem* item = FindItem(key);
    if (item != nullptr && item->GetLevel() > 1 && item->GetTreeItem() != nullptr) {
        CValuesWnd* wnd = GetValuesWnd();
        item = wnd->FindItemByKey(wnd->GetTreeCtrl().GetParentItem(item->GetTreeItem()));
    }
    m_pParentItem = item;
}

CValuesItem* CWizardSheet::FindItem(int key) const {
    CValuesWnd* wnd = GetValuesWnd();
    return wnd != nullptr ? wnd->FindFormattedItem(key) : nullptr;
}

// ---------------------------------------------------------------------------
// The page.

CWizardPage::CWizardPage(UINT templateId, int resultKey)
    : CCVPropertyPage(templateId), m_nResultKey(resultKey) {}

CWizardSheet* CWizardPage::GetWizardSheet() const {
    return dynamic_cast<CWizardSheet*>(GetSheet());
}

bool CWizardPage::HasControl(int id) const {
    return m_hWnd != nullptr && const_cast<CWizardPage*>(this)->GetDlgItem(id) != nullptr;
}

bool CWizardPage::OnInitDialog() {
    if (HasControl(WizardControl::kValue))
        m_editResult.SubclassDlgItem(WizardControl::kValue, this);
    const bool done = CCVPropertyPage::OnInitDialog();
    const struct {
        int control;
        int description;
        CFont* font;
    } titles[] = {{WizardControl::kHeading, WizardKey::kHeadingFont, &m_headingFont},
                  {WizardControl::kSubtitle, WizardKey::kSubtitleFont, &m_subtitleFont}};
    for (const auto& t : titles) {
        CWnd* control = GetDlgItem(t.control);
        const std::string description = LoadResString(static_cast<unsigned>(t.description));
        if (control != nullptr && !description.empty() && CreateDescribedFont(*t.font, description))
            control->SetFont(t.font);
    }
    if (m_editResult.m_hWnd != nullptr) m_editResult.UpdateText();
    return done;
}

unsigned CWizardPage::GetWizardButtons() {
    CPropertySheet* sheet = GetSheet();
    if (sheet == nullptr) return PSWIZB_FINISH;
    int index = -1;
    for (int i = 0; i < sheet->GetPageCount(); ++i)
        if (sheet->GetPage(i) == this) index = i;
    const int last = sheet->GetPageCount() - 1;
    unsigned buttons = 0;
    if (index > 0) buttons |= PSWIZB_BACK;
    if (index < last) buttons |= PSWIZB_NEXT;
    if (index == last) buttons |= PSWIZB_FINISH;
    return buttons;
}

bool CWizardPage::OnSetActive() {
    UpdateValuesItem(true, false);
    if (CPropertySheet* sheet = GetSheet())
        sheet->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(GetWizardButtons()));
    return CCVPropertyPage::OnSetActive();
}

bool CWizardPage::OnKillActive() {
    if (m_validation.invalid == 0 && m_editResult.m_hWnd != nullptr) CheckValueEdit();
    return CCVPropertyPage::OnKillActive();
}

void CWizardPage::SetPendingError(int id, const std::string& text) {
    if (m_validation.invalid == 0 || m_validation.invalidControl != id) m_validation.warned = 0;
    m_validation.invalid = 1;
    m_validation.invalidControl = id;
    m_validation.errorText = text;
}

void CWizardPage::ClearPendingError(int id) {
    if (m_validation.invalidControl != id) return;
    m_validation.invalid = 0;
    m_validation.invalidControl = -1;
    m_validation.errorText.clear();
    m_validation.warned = 0;
}

bool CWizardPage::CheckValueEdit() {
    std::string text;
    if (m_editResult.GetErrorText(&text) != 0) {
        SetPendingError(WizardControl::kValue, text);
        return false;
    }
    ClearPendingError(WizardControl::kValue);
    if (CWizardSheet* sheet = GetWizardSheet();
        sheet != nullptr && sheet->GetValuesWnd() != nullptr)
        UpdateValuesItem(true, true);
    return true;
}

bool CWizardPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (code == EN_CHANGE && id == WizardControl::kValue) {
        // What the user types is checked; a value the page shows is valid.
        if (CWnd* focus = GetFocus(); focus != nullptr && focus->m_hWnd == m_editResult.m_hWnd)
            CheckValueEdit();
        return true;
    }
    return CCVPropertyPage::OnCommand(wParam, lParam);
}

void CWizardPage::ShowResult(double value) {
    m_fResult = static_cast<float>(value);
    if (m_editResult.m_hWnd != nullptr) m_editResult.UpdateText();
}

CValuesItem* CWizardPage::MakeItem(CValuesItem* parent, int key, int image, int selectedImage,
                                   int captionId, int symbolId, int unitId, double value) {
    CWizardSheet* sheet = GetWizardSheet();
    CWizardValuesChapter* chapter = sheet != nullptr ? sheet->GetChapter() : nullptr;
    if (chapter == nullptr) return nullptr;
    auto item = std::make_unique<CValuesItem>(parent != nullptr ? parent->GetLevel() + 1 : 1, key,
                                              image, selectedImage);
    if (key < ValuesKey::kFirstResourceKey) {
        item->m_strName = GetDlgItemLabel(this, captionId);
        item->m_strQualifier = GetDlgItemLabel(this, symbolId);
        item->m_strUnit = GetDlgItemLabel(this, unitId);
        item->m_dValue = value;
    }
    CValuesItem* added = chapter->Adopt(std::move(item), parent);
    added->UpdateText();
    // As the chapters show their groups: a level-1 item without symbol is
    // bold.
    if (added->GetLevel() <= 1 && added->m_strQualifier.empty() &&
        added->GetTreeItem() != nullptr) {
        added->m_nState |= CItemColors::kBold;
        chapter->GetWnd()->GetTreeCtrl().SetItemState(added->GetTreeItem(), TVIS_BOLD, TVIS_BOLD);
    }
    if (parent != nullptr) chapter->Expand(parent, true);
    return added;
}

CValuesItem* CWizardPage::EnsureGroup(CValuesItem* parent, int key) {
    CWizardSheet* sheet = GetWizardSheet();
    if (sheet == nullptr) return nullptr;
    if (CValuesItem* found = sheet->FindItem(key)) return found;
    return MakeItem(parent, key, WizardImage::kGroupClosed, WizardImage::kGroupOpen, 0, 0, 0, 0.0);
}

CValuesItem* CWizardPage::UpdateValuesItem(bool select, bool store) {
    CWizardSheet* sheet = GetWizardSheet();
    CValuesWnd* wnd = sheet != nullptr ? sheet->GetValuesWnd() : nullptr;
    if (wnd == nullptr) return nullptr;
    const bool hasValue = HasControl(WizardControl::kValue);
    CValuesItem* item = sheet->FindItem(m_nResultKey);
    if (item == nullptr) {
        CValuesItem* parent = sheet->GetParentItem();
        // A result shows the value picture wherever it stands; a group (a
        // caption key) the folder pictures.
        const bool result = m_nResultKey < ValuesKey::kFirstResourceKey;
        const int image = result ? WizardImage::kResult : WizardImage::kGroupClosed;
        const int selected = result ? WizardImage::kResult : WizardImage::kGroupOpen;
        item = MakeItem(parent, m_nResultKey, image, selected, WizardControl::kCaption,
                        WizardControl::kSymbol, WizardControl::kUnit,
                        hasValue ? static_cast<double>(m_fResult) : CValuesItem::kNoValue);
        if (item == nullptr) return nullptr;
    } else if (m_nResultKey < ValuesKey::kFirstResourceKey && hasValue) {
        if (store) {
            item->SetValue(m_fResult);
        } else if (item->HasValue()) {
            ShowResult(item->m_dValue);
        }
    }
    if (select && item->GetTreeItem() != nullptr)
        wnd->GetTreeCtrl().SelectItem(item->GetTreeItem());
    return item;
}

// ---------------------------------------------------------------------------
// The chapter.

void CWizardValuesChapter::Init() { AddItem(0, m_nRootKey, m_nRootImage, m_nRootImage); }

bool CWizardValuesChapter::OnActivate(CValuesItem& item, UINT) {
    CValuesItem* root = GetRootItem();
    FieldView* view = m_pWnd != nullptr ? m_pWnd->GetFieldView() : nullptr;
    const int key = &item == root ? 0 : item.GetKey();
    // The sheet runs modally: it starts once the double click is done.
    const HWND viewWnd = view != nullptr ? view->m_hWnd : nullptr;
    const int rootKey = m_nRootKey;
    WinApp::PostTask([viewWnd, rootKey, key] {
        if (auto* v = dynamic_cast<FieldView*>(CWnd::FromHandlePermanent(viewWnd)))
            RunCalculatorWizard(v, WizardCommand::kCalculator, rootKey, key);
    });
    return true;
}

std::unique_ptr<CWizardValuesChapter> MakeWizardChapter(CValuesWnd* wnd, int fieldKind) {
    if (fieldKind == 0) return std::make_unique<CWizardChapterCapacitance>(wnd);
    if (fieldKind == 1 || fieldKind == 4) return std::make_unique<CWizardChapterInductance>(wnd);
    return nullptr;
}

namespace {

std::vector<WizardFamily>& WizardFamilies() {
    static std::vector<WizardFamily> families;
    return families;
}

}  // namespace

void RegisterWizardFamily(WizardFamily family) { WizardFamilies().push_back(std::move(family)); }

std::vector<std::unique_ptr<CWizardValuesChapter>> MakeWizardChapters(CValuesWnd* wnd,
                                                                      int fieldKind) {
    std::vector<std::unique_ptr<CWizardValuesChapter>> chapters;
    if (auto first = MakeWizardChapter(wnd, fieldKind)) chapters.push_back(std::move(first));
    for (const WizardFamily& family : WizardFamilies())
        if (family.chapters)
            for (auto& more : family.chapters(wnd, fieldKind)) chapters.push_back(std::move(more));
    return chapters;
}

// ---------------------------------------------------------------------------
// The commands.

std::intptr_t RunCalculatorWizard(FieldView* view, UINT command, int rootKey, int itemKey) {
    ShowDoc* doc = view != nullptr ? view->GetShowDoc() : nullptr;
    if (doc == nullptr) return 0;
    const int kind = doc->GetFieldKind();
    if (rootKey <= 0) {
        if (command == WizardCommand::kCalculator && kind == 0)
            rootKey = WizardKey::kCapacitance;
        else if (command == WizardCommand::kCalculator && (kind == 1 || kind == 4))
            rootKey = WizardKey::kInductance;
        else if (command == WizardCommand::kImpedance && kind == 4)
            rootKey = WizardKey::kImpedance;
        else
            return 0;
    }
    CWnd* parent = view->GetFieldFrame() != nullptr ? static_cast<CWnd*>(view->GetFieldFrame())
                                                    : static_cast<CWnd*>(view);
    std::unique_ptr<CWizardSheet> sheet;
    if (rootKey == WizardKey::kCapacitance)
        sheet = std::make_unique<CWizardSheetCapacitance>(view, parent);
    else if (rootKey == WizardKey::kInductance)
        sheet = std::make_unique<CWizardSheetInductance>(view, parent);
    for (const WizardFamily& family : WizardFamilies())
        if (sheet == nullptr && family.sheet) sheet = family.sheet(rootKey, view, parent);
    if (sheet == nullptr) {
        // A wizard of a family that this build does not register.
        ShowMessageBox(LoadResString(WizardKey::kNotAvailable), MB_ICONINFORMATION);
        return 0;
    }
    if (itemKey > 0) sheet->SetActivePage(sheet->GetStartPage(itemKey));
    return sheet->DoModal();
}

void UpdateCalculatorWizard(const ShowDoc* doc, CCmdUI* ui) {
    const int kind = doc != nullptr ? doc->GetFieldKind() : -1;
    int text = 0;
    if (ui->m_nID == WizardCommand::kCalculator) {
        if (kind == 0) text = WizardKey::kCapacitance;
        if (kind == 1 || kind == 4) text = WizardKey::kInductance;
    } else if (ui->m_nID == WizardCommand::kImpedance && kind == 4) {
        text = WizardKey::kImpedance;
    }
    if (text == 0) {
        ui->Enable(false);
        return;
    }
    ui->Enable(true);
    ui->SetText(LoadResString(static_cast<unsigned>(text)) + "...");
}

}  // namespace ShowSpace
