/*
 * Shows the labels of one data document as a tree: a root carrying the document's title, three
 * kind nodes below it, and the label items under those. OnInitialUpdate builds the fixed nodes and
 * has to run first, because OnUpdate does nothing until m_bInitialised is set. After that OnUpdate
 * either adjusts a single named label or rebuilds all three kinds, combining the document's lists
 * with the names reported by the collectMissingNames hook. CreateDataTreeWindow puts the view into
 * a hidden MDI child frame, and InstallDataTreeServices fills the hooks through which document
 * code reaches strings, message boxes, the clipboard and window visibility.
 */
#include "data/views/data_tree_view.h"

#include <algorithm>
#include <cstring>

#include "base/text_utils.h"
#include "data/data_doc.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/clipboard.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"

namespace {

constexpr UINT kTextImageState = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;

bool Contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// ---------------------------------------------------------------------------
// The view

CDataTreeView::CDataTreeView() : CLabelView(1) {}

CDataTreeView::~CDataTreeView() = default;

CDataDoc* CDataTreeView::GetDataDocument() const { return dynamic_cast<CDataDoc*>(GetDocument()); }

// The item is ignored because the whole tree belongs to one document.
CDataDoc* CDataTreeView::GetDataDocForItem(HTREEITEM) { return GetDataDocument(); }

CDataDoc* CDataTreeView::GetDataDoc(int block) { return block == 0 ? GetDataDocument() : nullptr; }

void CDataTreeView::OnInitialUpdate() {
    ModifyStyle(0, TVS_EDITLABELS | TVS_SHOWSELALWAYS);
    CTreeCtrl& tree = GetTreeCtrl();
    tree.DeleteAllItems();
    LabelBlock& block = GetBlock(0);
    // DeleteAllItems has made the old item handles stale, so they are dropped before new nodes are
    // stored.
    block.heads = {};
    block.placeholders = {};
    // The root starts without text; OnUpdate writes the title into it.
    m_hRoot =
        InsertItemWithData(&m_rootHandler, kTextImageState, "", kImageOpenFolder, kImageOpenFolder,
                           TVIS_EXPANDED, TVIS_EXPANDED, TVI_ROOT, TVI_LAST);
    const std::string kinds = LoadResString(kIdsLabelKindNodes);
    for (int kind = 0; kind < 3; ++kind) {
        block.heads[static_cast<std::size_t>(kind)] =
            InsertItemWithData(&block.headHandlers[static_cast<std::size_t>(kind)], kTextImageState,
                               GetTextLine(kinds, kind), kImageClosedFolder, kImageClosedFolder, 0,
                               0, m_hRoot, TVI_LAST);
    }
    // Set before the base call, since the update that call leads to would otherwise return at once
    // and leave the kind nodes empty.
    m_bInitialised = true;
    // The drop target, the font, then the first full update.
    CLabelView::OnInitialUpdate();
}

// A non-null object with a hint of 0 to 2 means that one label of that kind changed, and object is
// then its name as characters. Any other combination rebuilds everything.
void CDataTreeView::OnUpdate(CView*, std::intptr_t hint, void* object) {
    if (!m_bInitialised || m_hWnd == nullptr) return;
    CDataDoc* doc = GetDataDocument();
    if (doc == nullptr) return;
    GetTreeCtrl().SetItemText(
        m_hRoot, doc->GetTitle() + LoadResString(kIdsDataKindName +
                                                 static_cast<unsigned>(doc->GetProblemKind())));
    // Without the hook these lists stay empty and only the document's own labels are shown.
    std::vector<std::string> missing[3];
    if (const auto& collect = GetDataTreeHooks().collectMissingNames)
        for (int kind = 0; kind < 3; ++kind) missing[kind] = collect(*doc, kind);
    if (object != nullptr && hint >= 0 && hint <= 2) {
        const char* text = static_cast<const char*>(object);
        // The length is capped, so a name that fills the limit needs no terminating zero.
        const std::string name(text, strnlen(text, kLabelNameLimit));
        const int kind = static_cast<int>(hint);
        UpdateOneLabel(*doc, kind, name, missing[kind]);
        return;
    }
    for (int kind = 0; kind < 3; ++kind) RebuildKind(*doc, kind, missing[kind]);
}

// A label found in the document takes precedence over the same name in `missing`; a name in
// neither loses its item. An item that changes state is altered in place, and the placeholder is
// refreshed only when an item is added or removed. The label shown is also selected.
void CDataTreeView::UpdateOneLabel(CDataDoc& doc, int kind, const std::string& name,
                                   const std::vector<std::string>& missing) {
    CTreeCtrl& tree = GetTreeCtrl();
    HTREEITEM item = FindItemByName(name, kind);
    if (const DataEditor::Item* record = doc.FindLabel(name, kind)) {
        if (item != nullptr) {
            SetLabelItem(item, record->body.empty(), kind);
        } else {
            item = InsertLabelItem(name, record->body.empty(), kind);
            UpdatePlaceholder(kind);
        }
        tree.SelectItem(item);
    } else if (Contains(missing, name)) {
        if (item != nullptr) {
            SetMissingItem(item, kind);
        } else {
            item = InsertMissingItem(name, kind);
            UpdatePlaceholder(kind);
        }
        tree.SelectItem(item);
    } else if (item != nullptr) {
        tree.DeleteItem(item);
        UpdatePlaceholder(kind);
    }
}

void CDataTreeView::RebuildKind(CDataDoc& doc, int kind, const std::vector<std::string>& missing) {
    LabelBlock& block = GetBlock(0);
    DeleteChildren(block.heads[static_cast<std::size_t>(kind)]);
    // The placeholder was among the deleted children, so its handle must not outlive them.
    block.placeholders[static_cast<std::size_t>(kind)] = nullptr;
    if (const DataEditor::ItemList* list = doc.GetLabelList(kind))
        for (const DataEditor::Item& label : *list)
            InsertLabelItem(label.name, label.body.empty(), kind);
    std::vector<std::string> shown;
    for (const std::string& name : missing) {
        // Skips names the document has and repeats: with "b" in the document, missing names "a",
        // "b", "a" add a single "a".
        if (doc.FindLabel(name, kind) != nullptr || Contains(shown, name)) continue;
        InsertMissingItem(name, kind);
        shown.push_back(name);
    }
    UpdatePlaceholder(kind);
}

// ---------------------------------------------------------------------------
// The frame

CDataFrame::CDataFrame() = default;

// LoadFrame detached the menu from its CMenu, so the frame has to destroy it.
CDataFrame::~CDataFrame() {
    if (HMENU menu = GetSharedMenu()) ::DestroyMenu(menu);
}

bool CDataFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
    if (GetSharedMenu() == nullptr) {
        CMenu menu;
        // Detach keeps the handle alive past the local CMenu, whose destructor would destroy it. A
        // failed load leaves the shared menu null and the frame is still created.
        if (menu.LoadMenu(resourceId)) SetSharedMenu(menu.Detach());
    }
    return CChildFrame::LoadFrame(resourceId, style, parent, context);
}

CDataTreeView* CDataFrame::GetTreeView() const {
    return dynamic_cast<CDataTreeView*>(GetActiveViewWindow());
}

// Returns null when the window cannot be made; the view object is then already deleted.
CDataTreeView* CreateDataTreeView(CFrameWindow& frame, CDataDoc& doc) {
    auto* view = new CDataTreeView;
    if (!view->CreateView(&frame, &doc, AFX_IDW_PANE_FIRST)) {
        delete view;
        return nullptr;
    }
    return view;
}

CFrameWnd* CreateDataTreeWindow(CDocument* doc, CMDIFrameWindow* main) {
    auto* data = dynamic_cast<CDataDoc*>(doc);
    if (data == nullptr || main == nullptr) return nullptr;
    const CDocTemplate* docTemplate = data->GetDocTemplate();
    const UINT resourceId =
        docTemplate != nullptr ? docTemplate->GetResourceId() : CDataFrame::kDefaultResourceId;
    auto* frame = new CDataFrame();
    // Made hidden: the template's first update shows and activates it when
    // the document is opened for the user; a problem's own data document
    // stays out of sight (and out of the window list) until it is asked for.
    if (!frame->LoadFrame(resourceId, WS_CHILD, main)) {
        // The frame owns itself only once its window exists.
        delete frame;
        return nullptr;
    }
    CDataTreeView* view = CreateDataTreeView(*frame, *data);
    if (view == nullptr) {
        // The frame has its window by now, so it is destroyed through that window and not deleted
        // here.
        frame->DestroyWindow();
        return nullptr;
    }
    frame->SetActiveView(view);
    return frame;
}

// ---------------------------------------------------------------------------

void InstallDataTreeServices() {
    DataDocHooks& hooks = GetDataDocHooks();
    hooks.loadString = [](unsigned id) { return LoadResString(id); };
    // The documents' styles and answers are the message box's own.
    hooks.messageBox = [](unsigned id, const std::string& text, unsigned style) {
        // The hook receives the id first, while ShowMessageBox takes it last.
        return ShowMessageBox(text, style, id);
    };
    hooks.readClipboard = [](std::uint16_t format) -> std::optional<std::vector<std::uint8_t>> {
        COleDataObject clipboard;
        clipboard.AttachClipboard();
        return clipboard.GetGlobalData(format);
    };
    hooks.isFrameVisible = [](CFrameWnd* frame) {
        // A null frame, or one whose window does not exist, counts as not visible.
        auto* window = dynamic_cast<CWnd*>(frame);
        return window != nullptr && window->m_hWnd != nullptr && window->IsWindowVisible();
    };
}
