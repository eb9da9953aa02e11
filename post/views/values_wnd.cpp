/*
 * Runs the tree pane that lists computed values: it builds the chapters, passes tree notifications
 * and menu commands on to them, and fits the pane's width to its texts. OnInitialUpdate fills the
 * chapter slots and installs a provider, which answers the tree's questions about texts, images
 * and colours by mapping a tree handle back to a chapter item. Document changes come in through
 * OnUpdate, which refreshes the chapters that have something to show and ends in RedrawNow, which
 * posts a width fit. Label form and width depend on each other: ItemsWidth measures the labels as
 * they stand, so the choice between whole and short labels must be settled before a measured width
 * is used. Items can outlive the tree's window, which is why so many methods test m_hWnd first.
 */
#include "post/views/values_wnd.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "base/text_utils.h"
#include "platform/resources.h"
#include "platform/win/image_list.h"
#include "platform/win/image_list_resource.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/integral_chapter.h"
#include "post/views/local_values_chapter.h"
#include "post/views/time_windows.h"
#include "post/views/values_chapter.h"
#include "post/views/wizard_sheet.h"
#include "problem/problem_doc.h"
#include "ui/addin_context_menu.h"
#include "ui/docking_wnd.h"

namespace ShowSpace {

namespace {

// The size test comes first because std::equal reads as many characters of b as a has. The casts
// matter too: std::tolower is undefined for negative char values. Case is folded byte by byte.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The tree's images: bitmap 192, 16 pixels wide, purple left transparent.
constexpr UINT kImagesBitmap = 192;
constexpr int kImageWidth = 16;
constexpr COLORREF kImageMask = RGB(128, 0, 128);

// Made once and shared by every values window (a tree only draws from its
// list); null when the resources hold no such bitmap.
CImageList* ValuesImageList() {
    // Both statics are initialised on the first call, the list before the flag that loads into it.
    // A failed load is remembered as well, so later calls return null without trying again.
    static CImageList images;
    static const bool loaded = LoadImageListBitmap(images, kImagesBitmap, kImageWidth, kImageMask);
    return loaded ? &images : nullptr;
}

std::string ValuesLineOf(const std::string& text, int line) {
    std::size_t start = 0;
    for (int i = 0; i < line; ++i) {
        const std::size_t next = text.find('\n', start);
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The width a vertical scroll bar takes (the toolkit's are narrower) and a
// little air after the widest label.
constexpr int kScrollBarRoom = 22;

// The lower bound keeps out the negative coordinate keys and the -1000 that the command handlers
// use when nothing is selected.
bool IsLocalQuantityKey(int key) { return key >= 0 && key <= ValuesKey::kLastLocalQuantity; }

}  // namespace

// ---------------------------------------------------------------------------
// The provider.

void CItemInfoProviderChapter::GetItemText(std::string& text, HTREEITEM item, bool strip,
                                           UINT format) {
    if (CValuesItem* values = m_pWnd->FindItemByKey(item)) {
        text = ValuesItemText(*values, strip, format, m_pWnd->GetListSeparator());
        return;
    }
    // A tree item that belongs to no chapter is still answered, through a temporary provider that
    // reads the tree's own data.
    CItemInfoProviderIntrinsic own(&m_pWnd->GetTreeCtrl());
    own.GetItemText(text, item, strip, format);
}

// Differs from GetItemText in asking for the shown text, which may be shortened; copying goes
// through GetItemText and keeps the whole caption.
void CItemInfoProviderChapter::GetLabel(std::string& label, HTREEITEM item) {
    if (CValuesItem* values = m_pWnd->FindItemByKey(item)) {
        values->GetShownText(label);
        return;
    }
    label = m_pWnd->GetTreeCtrl().GetItemText(item);
}

int CItemInfoProviderChapter::GetImage(HTREEITEM item, bool expanded, int* selectedImage) {
    CValuesItem* values = m_pWnd->FindItemByKey(item);
    if (values == nullptr) {
        CItemInfoProviderIntrinsic own(&m_pWnd->GetTreeCtrl());
        return own.GetImage(item, expanded, selectedImage);
    }
    // An item's "selected" image serves here as its expanded one. The same number goes out through
    // both results, so selecting an item does not change its icon.
    const int image = expanded ? values->m_nSelectedImage : values->m_nImage;
    if (selectedImage != nullptr) *selectedImage = image;
    return image;
}

void CItemInfoProviderChapter::GetColors(CItemColors& colours, HTREEITEM item) {
    CTreeCtrl& tree = m_pWnd->GetTreeCtrl();
    CItemInfoProviderIntrinsic own(&tree);
    // The intrinsic colours are the starting point, and below just the text colour is replaced.
    own.GetColors(colours, item);
    const CValuesItem* values = m_pWnd->FindItemByKey(item);
    if (values == nullptr) return;
    const bool selected = (tree.GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) != 0;
    // Selection wins over the colour map mark. During a drag the first test fails even for a
    // selected item, so the item of the mapped quantity can then still get its mark.
    if (selected && !m_pWnd->IsDragging()) {
        colours.m_crText = m_pWnd->GetCurrentColours()[0];
    } else if (values->GetKey() >= 0 && values->GetKey() < ValuesKey::kIntegralBase &&
               values->GetKey() == m_pWnd->GetColourMapQuantity()) {
        colours.m_crText = CValuesWnd::kColourMapItemColour;
    }
}

// ---------------------------------------------------------------------------
// The window.

CValuesWnd::CValuesWnd() : m_cListSeparator(ListSeparator()) {}

CValuesWnd::~CValuesWnd() {
    // The provider looks items up through the chapters, so the tree must let go of it before they
    // are deleted. The chapters are reset here in the body because their items' destructors may
    // still reach this window's tree, which has to be alive then.
    SetProvider(nullptr);
    for (auto& chapter : m_chapters) chapter.reset();
}

bool CValuesWnd::PreCreateWindow(DWORD& style) {
    style = (style & ~TVS_LINESATROOT) | kTreeStyle;
    return CTreeViewFormatted::PreCreateWindow(style);
}

void CValuesWnd::OnDestroy() {
    // The tree items go with the window; the chapters keep their items
    // until the window object goes.
    SetProvider(nullptr);
    CTreeViewFormatted::OnDestroy();
}

// Null when the document is missing or of another type; callers have to test it.
ShowDoc* CValuesWnd::GetShowDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

FieldView* CValuesWnd::GetFieldView() const {
    return FieldFrame::ViewOfPane(const_cast<CValuesWnd*>(this));
}

CContour* CValuesWnd::GetContour() const {
    // The field view's contour takes precedence. m_pContour stands in when the pane has no field
    // view, and may be null itself.
    if (FieldView* view = GetFieldView()) return &view->GetContour();
    return m_pContour;
}

int CValuesWnd::GetColourMapQuantity() const {
    const FieldView* view = GetFieldView();
    int code = 0, levels = 0;
    double minimum = 0.0, maximum = 0.0;
    // The four results of ColourMapOf are discarded; what counts is whether it reports a map at
    // all. The -1 returned without one equals no local quantity code, so comparisons with an
    // item's key fail as wanted.
    if (view == nullptr || !view->ColourMapOf(code, levels, minimum, maximum)) return -1;
    return view->GetShownQuantity();
}

CValuesChapter* CValuesWnd::GetChapter(int index) const {
    // Callers may ask for a slot that is not filled, such as a wizard chapter that this field kind
    // lacks, and get null.
    if (index < 0 || index >= m_nChapters) return nullptr;
    return m_chapters[static_cast<std::size_t>(index)].get();
}

CLocalValuesChapter* CValuesWnd::GetLocalChapter() const {
    // A chapter factory can put another kind of chapter in slot 0, and before initialisation the
    // slot is empty. Both give null, so each caller checks the result.
    return dynamic_cast<CLocalValuesChapter*>(GetChapter(0));
}

CIntegralValuesChapter* CValuesWnd::GetIntegralChapter() const {
    return dynamic_cast<CIntegralValuesChapter*>(GetChapter(1));
}

void CValuesWnd::OnInitialUpdate() {
    CTreeViewFormatted::OnInitialUpdate();
    // The base class part runs on each call, the chapters are built once. Building them again
    // would replace chapters whose items are already in the tree.
    if (m_bInitialised) return;
    m_bInitialised = true;
    if (m_chapterFactory) {
        std::vector<std::unique_ptr<CValuesChapter>> made = m_chapterFactory(*this);
        m_nChapters = 0;
        // Null entries are skipped and the rest closed up: {A, null, B} fills slots 0 and 1.
        // Positions matter, because GetLocalChapter looks in slot 0 and GetIntegralChapter in slot
        // 1. Chapters beyond kMaxChapters are dropped with the vector.
        for (auto& chapter : made)
            if (chapter != nullptr && m_nChapters < kMaxChapters)
                m_chapters[static_cast<std::size_t>(m_nChapters++)] = std::move(chapter);
    } else {
        m_chapters[0] = std::make_unique<CLocalValuesChapter>(this);
        m_chapters[1] = std::make_unique<CIntegralValuesChapter>(this);
        m_nChapters = 2;
    }
    // The wizards' chapters: capacitance for field kind 0, inductance for
    // field kinds 1 and 4 and what other families add (the impedance of AC
    // results).
    if (ShowDoc* doc = GetShowDoc())
        for (auto& chapter : MakeWizardChapters(this, doc->GetFieldKind()))
            if (m_nChapters < kMaxChapters)
                m_chapters[static_cast<std::size_t>(m_nChapters++)] = std::move(chapter);
    if (CImageList* images = ValuesImageList()) GetTreeCtrl().SetImageList(images, TVSIL_NORMAL);
    // InsertItem appends, so the order of these calls is the order of the roots in the tree.
    // OnItemExpanding relies on it when it takes the tree's first root for the local chapter's.
    for (int i = 0; i < m_nChapters; ++i) m_chapters[static_cast<std::size_t>(i)]->Init();
    // The tree gets a plain pointer while m_pProvider owns the object, so the provider must be
    // detached with SetProvider(nullptr) before it goes.
    m_pProvider = std::make_unique<CItemInfoProviderChapter>(this);
    SetProvider(m_pProvider.get());
}

void CValuesWnd::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    // Hints come in passes; the work is left to the later one, so that it is not done twice.
    if (UpdateHintPhase(hint) & Hint::kFirstPass) return;
    if (!m_bInitialised || m_hWnd == nullptr) return;
    // The low byte holds the kind of change; the bits above it must be masked off or no case would
    // match.
    const std::intptr_t kind = hint & 0xFF;
    ShowDoc* doc = GetShowDoc();
    CLocalValuesChapter* local = GetLocalChapter();
    CIntegralValuesChapter* integrals = GetIntegralChapter();
    // Without both standard chapters the hint is dropped altogether, including the redraw at the
    // end.
    if (doc == nullptr || local == nullptr || integrals == nullptr) return;
    switch (kind) {
        case Hint::kCoordinates:
        case Hint::kLengthUnit:
            // A root with a single message makes two items, so more than two means that the
            // chapter lists values worth rebuilding.
            if (local->ItemCount() > 2 && (doc->GetCoordinatesMode() != m_nCoordinates ||
                                           doc->GetLengthUnit() != m_nLengthUnit)) {
                // The state is read before Refresh replaces the items, because the new tree items
                // do not inherit the expansion of the old ones.
                const bool open = local->IsOpen();
                local->Refresh();
                local->Reevaluate();
                local->Expand(nullptr, open);
            }
            // A change of coordinates or length unit also affects the integrals, so they are
            // rebuilt as after a changed picture.
            [[fallthrough]];
        case Hint::kPictureChanged:
            // The threshold is lower than for the local chapter, so a lone message is refreshed
            // too. For the same reason the expansion is read from the tree: IsOpen reports false
            // for a chapter of two items, and an open message would end up collapsed.
            if (integrals->ItemCount() > 1) {
                CValuesItem* root = integrals->GetRootItem();
                const bool expanded = root != nullptr && (GetTreeCtrl().GetItemState(
                                                              root->GetTreeItem(), TVIS_EXPANDED) &
                                                          TVIS_EXPANDED) != 0;
                integrals->Refresh();
                integrals->Expand(nullptr, expanded);
            }
            break;
        case Hint::kTimeLayer:
            if (integrals->ItemCount() > 1) integrals->RecomputeInPlace();
            if (local->ItemCount() > 2) local->Reevaluate();
            // Slots 0 and 1 have been dealt with above; this covers slots 2 and 3. A chapter that
            // holds just its root has no results to renew and is passed over.
            for (int i = 2; i < m_nChapters && i < 4; ++i) {
                CValuesChapter* chapter = GetChapter(i);
                if (chapter != nullptr && chapter->ItemCount() > 1) chapter->OnResultsChanged();
            }
            break;
        default:
            (void)sender;
            (void)object;
            break;
    }
    // Kinds without a case of their own arrive here as well, so they too repaint the pane and
    // request a width fit.
    RedrawNow();
}

void CValuesWnd::ShowLocalValuesAt(double x, double y) {
    CLocalValuesChapter* local = GetLocalChapter();
    if (local == nullptr) return;
    local->SetPoint(x, y);
    local->Expand(nullptr, true);
    FitWidthLater();
}

void CValuesWnd::OnPickPointModeChanged(bool on) {
    CLocalValuesChapter* local = GetLocalChapter();
    if (local == nullptr) return;
    if (on) {
        // The pane takes now the width the values at a point will need, so
        // that the first pick does not widen it (and shrink the picture) a
        // second time: the chapter is laid out with a wide value in every
        // item that shows one and measured before it shows its prompt. The
        // root and the groups named by a caption show none, then or after.
        local->Refresh();
        for (int i = 0; i < local->ItemCount(); ++i)
            if (CValuesItem* item = local->ItemAt(i); item->GetKey() < ValuesKey::kFirstResourceKey)
                item->SetValue(kWideValue);
        // The chapter has to be expanded before it is measured, since ItemsWidth walks just the
        // rows whose parents are open.
        local->Expand(nullptr, true);
        // The fit must happen at once. A posted one would run after RefreshChapter has replaced
        // the wide rows and would measure the prompt instead.
        FitWidth();
        RefreshChapter(0, ValuesKey::kPickPoint, ValuesImage::kValue);
    } else {
        local->Clear();
    }
    RedrawNow();
}

void CValuesWnd::ShowIntegrals() {
    CIntegralValuesChapter* integrals = GetIntegralChapter();
    if (integrals == nullptr) return;
    const CContour* contour = GetContour();
    // A contour without branches counts as none: the chapter then shows the message in place of
    // integrals.
    if (contour == nullptr || contour->BranchCount() == 0) {
        RefreshChapter(1, ValuesKey::kNoContour, ValuesImage::kValue);
        return;
    }
    integrals->Refresh();
    integrals->Expand(nullptr, true);
    FitWidthLater();
}

bool CValuesWnd::IsIntegralChapterOpen() const {
    const CIntegralValuesChapter* integrals = GetIntegralChapter();
    return integrals != nullptr && integrals->IsOpen();
}

void CValuesWnd::OnSetFocus(CWnd* oldWnd) {
    if (ShowDoc* doc = GetShowDoc())
        if (CProblemDoc* problem = doc->GetProblem()) problem->ActivateIfShown();
    CTreeViewFormatted::OnSetFocus(oldWnd);
}

// The width the pane would like, without what the docking window adds; 0 without a window. With an
// indent of 20 and a frame 900 wide, the floor is 40, the share of the frame min(300, 240) = 240,
// and labels needing 350 raise the result to 350 if kMostOfFrame percent of 900 allows that much.
int CValuesWnd::GetPreferredWidth() const {
    if (m_hWnd == nullptr) return 0;
    const int indent = static_cast<int>(const_cast<CValuesWnd*>(this)->GetTreeCtrl().GetIndent());
    int width = 2 * indent;
    // The field frame that hosts the pane; beside another family's field
    // view, the document frame the pane is docked in.
    CWnd* frame = FieldFrame::FromPane(const_cast<CValuesWnd*>(this));
    // Runs when no field frame was found and stops at the nearest enclosing CFloatFrame. If there
    // is none either, the result stays at two indents.
    for (CWnd* w = GetParent(); frame == nullptr && w != nullptr; w = w->GetParent())
        if (dynamic_cast<CFloatFrame*>(w) != nullptr) frame = w;
    if (frame != nullptr) {
        CRect client;
        frame->GetClientRect(&client);
        width = std::max(width, std::min(client.Width() / 3, 12 * indent));
        // Names and values are not cut, as long as the picture keeps the
        // larger part of the window.
        width = std::max(
            width, std::min(ItemsWidth(), static_cast<int>(client.Width()) * kMostOfFrame / 100));
    }
    return width;
}

void CValuesWnd::SetShortLabels(bool on) {
    if (m_bShortLabels == on) return;
    // The flag has to change before the loop, because UpdateText builds the label from the form
    // that is in force. Without a window the flag changes alone.
    m_bShortLabels = on;
    if (m_hWnd == nullptr) return;
    for (int i = 0; i < m_nChapters; ++i) {
        CValuesChapter* chapter = GetChapter(i);
        for (int k = 0; chapter != nullptr && k < chapter->ItemCount(); ++k)
            chapter->ItemAt(k)->UpdateText();
    }
    Invalidate(true);
}

void CValuesWnd::ChooseLabelForm() {
    if (m_hWnd == nullptr || m_bChoosingForm) return;
    // Switching labels can bring or remove a scroll bar and so cause a size change, and OnSize
    // calls this method again. The flag ends that recursion.
    m_bChoosingForm = true;
    CRect client;
    GetTreeCtrl().GetClientRect(&client);
    // The decision rests on the whole texts, so they are restored before measuring; measuring
    // short ones would make the form flip back and forth. In a client area 200 wide, texts needing
    // 260 go short; once it is 300 wide they are whole again.
    SetShortLabels(false);
    if (client.Width() > 0 && ItemsWidth() > client.Width()) SetShortLabels(true);
    m_bChoosingForm = false;
}

void CValuesWnd::OnSize(UINT type, int cx, int cy) {
    CTreeViewFormatted::OnSize(type, cx, cy);
    // The base class has handled the new size by now, so the client width measured here is the
    // current one.
    ChooseLabelForm();
}

int CValuesWnd::ItemsWidth() const {
    if (m_hWnd == nullptr) return 0;
    CTreeCtrl& tree = const_cast<CValuesWnd*>(this)->GetTreeCtrl();
    // Measured from the tree's left edge, whatever it is scrolled to.
    const int scrolled = tree.GetScrollPos(SB_HORZ);
    // Stays 0 for an empty tree, and the scroll bar's room is then not added. Otherwise, a label
    // ending at 180 in a tree scrolled by 30 counts as 210, and the result is 232.
    int right = 0;
    for (HTREEITEM h = tree.GetRootItem(); h != nullptr; h = tree.GetNextVisibleItem(h)) {
        CRect label;
        if (tree.GetItemRect(h, &label, true)) right = std::max<int>(right, label.right + scrolled);
    }
    // Room for the vertical scroll bar a longer tree will show.
    return right > 0 ? right + kScrollBarRoom : 0;
}

void CValuesWnd::FitWidthLater() {
    if (m_hWnd == nullptr || m_bFitPending) return;
    // Requests made before the task runs share one fit: the flag turns further ones away until
    // FitWidth clears it.
    m_bFitPending = true;
    // The task captures the handle, not the object, because the window may be destroyed before it
    // runs. The lookup then finds nothing and the task does nothing.
    const HWND hwnd = m_hWnd;
    WinApp::PostTask([hwnd] {
        if (auto* wnd = dynamic_cast<CValuesWnd*>(CWnd::FromHandlePermanent(hwnd))) wnd->FitWidth();
    });
}

void CValuesWnd::FitWidth() {
    // Cleared ahead of the early returns below; otherwise a fit that gives up would block all
    // later requests.
    m_bFitPending = false;
    if (m_hWnd == nullptr) return;
    CDockingWnd* dock = nullptr;
    for (CWnd* w = GetParent(); w != nullptr && dock == nullptr; w = w->GetParent())
        dock = dynamic_cast<CDockingWnd*>(w);
    if (dock == nullptr) return;
    // The client area is the inside of the pane, while the docked size includes its surroundings.
    // With 260 docked and 240 inside, 20 is added to whatever the content wants, since
    // SetDockedWidth is given the outer width.
    CRect own;
    GetClientRect(&own);
    // What the docking window adds around the pane: borders, its caption's
    // margins, its splitter.
    const int around = std::max(0, static_cast<int>(dock->GetDockedSize().cx - own.Width()));
    // The picture keeps the larger part of the window.
    int most = std::numeric_limits<int>::max();
    // Without a field frame the limit stays at the largest int, so the test below never chooses
    // the short texts; ChooseLabelForm may still do so by the pane's actual width.
    if (FieldFrame* frame = FieldFrame::FromPane(this)) {
        CRect client;
        frame->GetClientRect(&client);
        most = static_cast<int>(client.Width()) * kMostOfFrame / 100;
    }
    // The whole texts when the pane may be as wide as they need, else the
    // short ones.
    SetShortLabels(false);
    // With a limit of 500 and 20 around the pane, texts needing 490 come to 510 and are shortened.
    if (ItemsWidth() + around > most) SetShortLabels(true);
    // Both widths are taken after the label form is settled. The wanted one also includes the
    // minimum share of the frame, the content one just the labels, and it is the content that is
    // compared with the last fit.
    const int wanted = GetPreferredWidth();
    const int content = ItemsWidth();
    // Content no wider than what the pane was fitted to last leaves the
    // width as it is (the user may have chosen it).
    if (m_nFittedWidth > 0 && content <= m_nFittedWidth) {
        ChooseLabelForm();
        return;
    }
    // At least 1, so that even a fit to an empty tree is told apart from no fit at all. It is
    // recorded before the next test, so a pane that is already wide enough counts as fitted too.
    m_nFittedWidth = std::max(content, 1);
    const int width = std::min(wanted + around, most);
    // This method widens the pane and does not narrow it. It stops when the inside is already as
    // wide as wanted or the docked size has reached the limit.
    if (own.Width() >= wanted || dock->GetDockedSize().cx >= width) {
        ChooseLabelForm();
        return;
    }
    dock->SetDockedWidth(width);
    dock->RecalcOwnerLayout();
    // The layout may have granted another width than asked for, so the label form is chosen once
    // more from the real client area.
    ChooseLabelForm();
}

// ---- Chapters and items ----

void CValuesWnd::RefreshChapter(int index, int key, int image) {
    CValuesChapter* chapter = GetChapter(index);
    if (chapter == nullptr) return;
    // Leaves the root, under which the message goes as a level 1 item. The chapter then has two
    // items, which the tests for more than two elsewhere read as having no values to show.
    chapter->Clear();
    CValuesItem* item = chapter->AddItem(1, key, image);
    chapter->Expand(nullptr, true);
    // The item has no tree item when the window does not exist.
    if (item->GetTreeItem() != nullptr) GetTreeCtrl().SelectItem(item->GetTreeItem());
}

void CValuesWnd::ExpandChapter(int index, bool expand) {
    if (CValuesChapter* chapter = GetChapter(index)) chapter->Expand(nullptr, expand);
}

// Despite its name this searches by tree handle, not by key; FindFormattedItem is the one that
// takes a key. The result is null for a tree item that no chapter owns.
CValuesItem* CValuesWnd::FindItemByKey(HTREEITEM item) const {
    for (int i = 0; i < m_nChapters; ++i)
        if (CValuesItem* found = GetChapter(i)->FindByTreeItem(item)) return found;
    return nullptr;
}

CValuesItem* CValuesWnd::FindFormattedItem(int key) const {
    // Chapters are asked in slot order, so a key that occurs in two of them yields the item of the
    // lower slot.
    for (int i = 0; i < m_nChapters; ++i)
        if (CValuesItem* found = GetChapter(i)->FindItem(key)) return found;
    return nullptr;
}

void CValuesWnd::InsertItem(CValuesItem* item, CValuesItem* parent, CValuesChapter* chapter) {
    item->m_pChapter = chapter;
    HTREEITEM under = TVI_ROOT;
    if (parent != nullptr) {
        // An explicit parent decides the level, whatever level the item was made with.
        item->SetLevel(parent->GetLevel() + 1);
        under = parent->GetTreeItem();
    } else {
        // Searches backwards for the nearest item one level up, so items must be added in display
        // order. After root (0), group A (1), a value (2) and group B (1), a new level 2 item goes
        // under B. A level 0 item finds no match and becomes a root.
        for (int i = chapter->ItemCount() - 1; i >= 0; --i) {
            const CValuesItem* candidate = chapter->ItemAt(i);
            if (candidate->GetLevel() == item->GetLevel() - 1) {
                under = candidate->GetTreeItem();
                break;
            }
        }
    }
    // The chapter and level are set by now, so an item made without a window is complete except
    // for its tree handle, which stays null.
    if (m_hWnd == nullptr) return;
    std::string label;
    item->GetText(label, false, 0);
    // Laid out by the plain form of what the label draws (CValuesItem::UpdateText).
    label = MarkupToPlainText(label);
    // The closed image is given for both states; the provider supplies the open one when it draws.
    // TVI_LAST keeps siblings in the order in which they were added.
    item->m_hItem = GetTreeCtrl().InsertItem(
        TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, label, item->m_nImage,
        item->m_nImage, 0, 0, static_cast<LPARAM>(item->GetKey()), under, TVI_LAST);
}

bool CValuesWnd::ActivateItem(HTREEITEM treeItem, UINT hitFlags) {
    CValuesItem* item = FindItemByKey(treeItem);
    if (item == nullptr) return false;
    CTreeCtrl& tree = GetTreeCtrl();
    // Climbs to the top tree item and hands the call to the chapter whose root that is. An item
    // under none of the roots is reported as not handled.
    HTREEITEM top = item->GetTreeItem();
    for (HTREEITEM up = tree.GetParentItem(top); up != nullptr; up = tree.GetParentItem(up))
        top = up;
    for (int i = 0; i < m_nChapters; ++i) {
        CValuesChapter* chapter = GetChapter(i);
        if (chapter->GetRootItem() != nullptr && chapter->GetRootItem()->GetTreeItem() == top)
            return chapter->OnActivate(*item, hitFlags);
    }
    return false;
}

CValuesItem* CValuesWnd::SelectedItem() const {
    return FindItemByKey(const_cast<CValuesWnd*>(this)->GetTreeCtrl().GetSelectedItem());
}

void CValuesWnd::RedrawNow() {
    if (m_hWnd == nullptr) return;
    Invalidate(true);
    // Paints before returning instead of waiting for the message loop to get to it.
    UpdateWindow();
    // New or longer texts: the pane widens when they would be cut.
    FitWidthLater();
}

void CValuesWnd::EditItemLabel(CValuesItem* item, const std::string& text) {
    if (item == nullptr || item->GetTreeItem() == nullptr) return;
    CTreeCtrl& tree = GetTreeCtrl();
    tree.SelectItem(item->GetTreeItem());
    tree.EnsureVisible(item->GetTreeItem());
    // EditLabel sends TVN_BEGINLABELEDIT back to this window, where the chapter may refuse; the
    // result is then null and nothing more is done.
    CWnd* edit = tree.EditLabel(item->GetTreeItem());
    if (edit == nullptr) return;
    if (!text.empty()) edit->SetWindowText(text);
    // Selects the whole text, so that the first key typed replaces it. An empty `text` has left
    // the tree's own label in the edit control.
    edit->SendMessage(EM_SETSEL, 0, -1);
}

void CValuesWnd::ShowContextMenu(CPoint screenPoint) {
    ShowDoc* doc = GetShowDoc();
    // The popup belongs to this menu, which must therefore live until TrackPopupMenu returns.
    CMenu menu;
    const UINT id =
        doc != nullptr && doc->GetFieldKind() == 5 ? kValuesStressContextMenu : kValuesContextMenu;
    if (!menu.LoadMenu(id)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // The entries show what the commands can do for the selected item.
    UpdateMenuCommandUI(popup, this, true);
    OfferAddinContextCommands(popup, "Values");
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screenPoint.x, screenPoint.y, this);
}

// ---- Notifications ----

bool CValuesWnd::OnItemExpanding(const NMTREEVIEW& info) {
    // The local chapter's root stays closed while it stands for a chapter
    // that has nothing to show.
    CTreeCtrl& tree = GetTreeCtrl();
    // Collapsing and the expansion of other items pass freely; just opening the first root is
    // checked.
    if (info.action == TVE_EXPAND && info.itemNew.hItem == tree.GetRootItem()) {
        const CValuesItem* item = FindItemByKey(info.itemNew.hItem);
        const std::string refused = ValuesLineOf(LoadResString(ValuesKey::kRootRefused), 1);
        if (item != nullptr && !refused.empty() && EqualNoCase(item->m_strName, refused))
            return true;
    }
    return false;
}

bool CValuesWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Until OnInitialUpdate has run there are no chapters to ask, so the base class handles
    // everything.
    if (message != WM_NOTIFY || !m_bInitialised)
        return CTreeViewFormatted::OnChildNotify(message, wParam, lParam, result);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    CTreeCtrl& tree = GetTreeCtrl();
    // Each notification structure begins with an NMHDR, so its code can be read before the pointer
    // is cast to the larger type that the code calls for.
    switch (header->code) {
        case TVN_ITEMEXPANDING:
            if (OnItemExpanding(*reinterpret_cast<const NMTREEVIEW*>(lParam))) {
                *result = 1;
                return true;
            }
            return CTreeViewFormatted::OnChildNotify(message, wParam, lParam, result);
        case NM_DBLCLK: {
            // The notification carries no position, so the cursor's is converted to client
            // coordinates for the hit test. A double click on empty space is consumed without
            // effect.
            CPoint point = GetCursorPos();
            ScreenToClient(&point);
            UINT flags = 0;
            const HTREEITEM item = tree.HitTest(point, &flags);
            if (item == nullptr) {
                *result = 0;
                return true;
            }
            // The item is selected first, so that whatever the chapter does on activation finds it
            // as the current selection. A result of 1 keeps the tree from also expanding or
            // collapsing it.
            tree.SelectItem(item);
            *result = ActivateItem(item, flags) ? 1 : 0;
            return true;
        }
        case NM_RETURN:
            *result = ActivateItem(tree.GetSelectedItem(), 0) ? 1 : 0;
            return true;
        case NM_CLICK: {
            CPoint point = GetCursorPos();
            ScreenToClient(&point);
            UINT flags = 0;
            const HTREEITEM item = tree.HitTest(point, &flags);
            *result = 0;
            // Just a click on an item's icon toggles a subtree of the integral chapter. Other
            // clicks leave the result at 0, so the tree selects as usual.
            if (item != nullptr && (flags & TVHT_ONITEMICON)) {
                if (CIntegralValuesChapter* integrals = GetIntegralChapter()) {
                    if (CValuesSubTree* sub = integrals->FindSubTree(item)) {
                        sub->Toggle();
                        *result = 1;
                    }
                }
            }
            return true;
        }
        case NM_RCLICK: {
            CPoint point = GetCursorPos();
            CPoint client = point;
            ScreenToClient(&client);
            // A right click does not move the tree's selection by itself, yet the menu's commands
            // act on the selected item. The hit test needs client coordinates and the menu screen
            // ones, hence the two points.
            if (const HTREEITEM item = tree.HitTest(client)) tree.SelectItem(item);
            ShowContextMenu(point);
            *result = 1;
            return true;
        }
        case TVN_BEGINLABELEDIT: {
            const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
            *result = 1;
            // The result starts as 1, which forbids editing; it becomes 0 when the item's chapter
            // agrees.
            CValuesItem* item = FindItemByKey(info->item.hItem);
            if (item != nullptr && item->GetChapter()->OnBeginLabelEdit(*item)) {
                AttachLabelEdit();
                *result = 0;
            }
            return true;
        }
        case TVN_ENDLABELEDIT: {
            const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
            *result = 0;
            // The edit control is released first, so that this also happens when the edit was
            // cancelled. A cancelled edit arrives with a null text and, like an empty one, does
            // not reach the chapter.
            if (GetLabelEdit().m_hWnd != nullptr) GetLabelEdit().UnsubclassWindow();
            if (info->item.pszText == nullptr || info->item.pszText[0] == '\0') return true;
            if (CValuesItem* item = FindItemByKey(info->item.hItem))
                item->GetChapter()->OnEndLabelEdit(*item, info->item.pszText);
            return true;
        }
        default:
            return CTreeViewFormatted::OnChildNotify(message, wParam, lParam, result);
    }
}

// ---- Commands ----

bool CValuesWnd::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // Add-in commands come first, then the pane's own, and what neither takes goes on to the base
    // class. Returning true ends the routing.
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    if (code == CN_UPDATE_COMMAND_UI && extra != nullptr) {
        if (UpdateCommand(id, static_cast<CCmdUI*>(extra))) return true;
    } else if (code == CN_COMMAND) {
        if (RunCommand(id)) return true;
    }
    return CTreeViewFormatted::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CValuesWnd::UpdateCommand(UINT id, CCmdUI* ui) {
    const CValuesItem* item = SelectedItem();
    const int key = item != nullptr ? item->GetKey() : -1000;
    FieldView* view = GetFieldView();
    switch (id) {
        case ValuesCommand::kColourMap:
            ui->Enable(view != nullptr && IsLocalQuantityKey(key));
            ui->SetCheck(IsLocalQuantityKey(key) && key == GetColourMapQuantity() ? 1 : 0);
            return true;
        case ValuesCommand::kVectors: {
            // Keys 1 to 3 belong to vector kind 0 and keys 4 to 6 to kind 1, so selecting any part
            // of a vector is enough to show it. RunCommand uses the same split.
            const bool vectorKey = key >= 1 && key <= 6;
            ui->Enable(view != nullptr && vectorKey);
            const bool shown = view != nullptr && vectorKey &&
                               (view->GetPictureLayers() & FieldView::kVectors) != 0 &&
                               view->GetVectorKind() == (key <= 3 ? 0 : 1);
            ui->SetCheck(shown ? 1 : 0);
            return true;
        }
        case ValuesCommand::kIsolines:
            ui->Enable(view != nullptr && IsLocalQuantityKey(key));
            ui->SetCheck(
                view != nullptr && (view->GetPictureLayers() & FieldView::kIsolines) != 0 ? 1 : 0);
            return true;
        case ValuesCommand::kSpare1:
        case ValuesCommand::kSpare2:
            ui->Enable(IsLocalQuantityKey(key));
            return true;
        case ValuesCommand::kSpare3:
            return true;
        case ValuesCommand::kEnterPoint:
            ui->Enable(GetLocalChapter() != nullptr);
            return true;
        case ValuesCommand::kTimePlotPoint:
        case ValuesCommand::kTimeTablePoint: {
            // The local chapter shows values at a point.
            const ShowDoc* doc = GetShowDoc();
            const CLocalValuesChapter* local = GetLocalChapter();
            // More than two items means values at a point and not just a prompt under the root.
            ui->Enable(local != nullptr && local->ItemCount() > 2 && doc != nullptr &&
                       doc->HasTimeLayers());
            return true;
        }
        case ValuesCommand::kClosePane:
            ui->Enable(FieldFrame::FromPane(this) != nullptr);
            return true;
        case FieldCommand::kPictureSettings:
        case FieldCommand::kShowLegend:
        case FieldCommand::kHideLegend:
            // The view answers for its own commands; without one they are disabled here but still
            // count as handled.
            if (view != nullptr) return view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, ui, nullptr);
            ui->Enable(false);
            return true;
        default:
            return false;
    }
}

bool CValuesWnd::RunCommand(UINT id) {
    CValuesItem* item = SelectedItem();
    const int key = item != nullptr ? item->GetKey() : -1000;
    FieldView* view = GetFieldView();
    switch (id) {
        case ValuesCommand::kColourMap:
            if (view == nullptr || !IsLocalQuantityKey(key)) return true;
            // Works as a switch: with quantity 3 mapped, choosing 3 again passes -1, while
            // choosing 5 passes 5 and replaces the map. The other layers below use -1 likewise,
            // though in another argument.
            view->SetPictureLayers(FieldView::kColourMap, key == GetColourMapQuantity() ? -1 : key,
                                   nullptr, 0, 0);
            // The item of the mapped quantity has its own text colour, so the tree must be
            // repainted when the map changes.
            RedrawNow();
            return true;
        case ValuesCommand::kVectors: {
            if (view == nullptr || key < 1 || key > 6) return true;
            const int kind = key <= 3 ? 0 : 1;
            // The vectors count as shown only if their kind matches too. With kind 0 in the
            // picture and key 5 selected, the command switches to kind 1 instead of turning the
            // layer off.
            const bool shown = (view->GetPictureLayers() & FieldView::kVectors) != 0 &&
                               view->GetVectorKind() == kind;
            view->SetPictureLayers(FieldView::kVectors, 0, nullptr, shown ? -1 : kind, 0);
            return true;
        }
        case ValuesCommand::kIsolines: {
            if (view == nullptr) return true;
            const bool shown = (view->GetPictureLayers() & FieldView::kIsolines) != 0;
            view->SetPictureLayers(FieldView::kIsolines, 0, nullptr, 0, shown ? -1 : 0);
            return true;
        }
        case ValuesCommand::kEnterPoint: {
            CLocalValuesChapter* local = GetLocalChapter();
            ShowDoc* doc = GetShowDoc();
            if (local == nullptr || doc == nullptr) return true;
            if (view != nullptr && !view->IsLocalValuesMode()) view->OnPickPointMode();
            // Tested after the pick mode is on, because OnPickPointModeChanged leaves the chapter
            // with its prompt alone. Refresh then supplies the coordinate rows that the edit below
            // needs.
            if (local->ItemCount() <= 2) local->Refresh();
            local->Expand(nullptr, true);
            // Any coordinates mode but 0 starts with the radius, mode 0 with x. If the item is not
            // found, EditItemLabel ignores the null.
            const int target = doc->GetCoordinatesMode() != 0 ? ValuesKey::kRadius : ValuesKey::kX;
            EditItemLabel(local->FindItem(target));
            return true;
        }
        case ValuesCommand::kSpare1:
        case ValuesCommand::kSpare2:
        case ValuesCommand::kSpare3:
            return true;
        case ValuesCommand::kTimePlotPoint:
        case ValuesCommand::kTimeTablePoint: {
            CLocalValuesChapter* local = GetLocalChapter();
            ShowDoc* doc = GetShowDoc();
            if (local == nullptr || doc == nullptr || !doc->HasTimeLayers()) return true;
            // The chapter keeps its point in metres.
            const double perMetre = doc->GetUnitsPerMetre();
            // Converts to the document's length unit: 0.02 m at 1000 units per metre becomes 20.
            const float x = static_cast<float>(local->GetPointX() * perMetre);
            const float y = static_cast<float>(local->GetPointY() * perMetre);
            if (id == ValuesCommand::kTimeTablePoint) {
                AddPointToTimeTable(*doc, x, y);
                return true;
            }
            // The quantity of the selected item, else the colour map's.
            int code = key >= 0 && key <= 6 ? key : -1;
            // A selected item with key 12 gives no code here, so the colour map's quantity is used
            // if that layer is on, and code 0 if it is not.
            if (code < 0 && view != nullptr && (view->GetPictureLayers() & FieldView::kColourMap))
                code = view->GetColourQuantity();
            AddPointToTimePlot(*doc, x, y, code < 0 ? 0 : code);
            return true;
        }
        case ValuesCommand::kClosePane: {
            FieldFrame* frame = FieldFrame::FromPane(this);
            if (frame == nullptr) return true;
            // Closing destroys this window: it happens once the command has
            // returned through it.
            const HWND frameWnd = frame->m_hWnd;
            WinApp::PostTask([frameWnd] {
                // Found again by its handle, since the frame itself may have been closed before
                // the task runs.
                auto* owner = dynamic_cast<FieldFrame*>(CWnd::FromHandlePermanent(frameWnd));
                if (owner == nullptr) return;
                owner->ClosePane(FieldFrame::kValuesPane);
                // Points cannot be picked without the pane that shows them.
                FieldView* current = owner->GetCurrentView();
                // OnPickPointMode switches the mode over, so it is called only when the pane is
                // really gone and the mode is still on; otherwise it would turn picking on.
                if (owner->GetValuesPane() == nullptr && current != nullptr &&
                    current->IsLocalValuesMode())
                    current->OnPickPointMode();
            });
            return true;
        }
        case FieldCommand::kPictureSettings:
        case FieldCommand::kShowLegend:
        case FieldCommand::kHideLegend:
            if (view != nullptr) view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
            return true;
        default:
            return false;
    }
}

}  // namespace ShowSpace
