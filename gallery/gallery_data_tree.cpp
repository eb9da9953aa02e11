// Gallery pages of the data windows: the label tree of the coaxial
// example's electrostatic data, every kind node open, one label being
// renamed, and a label that the problem's model needs shown as missing.

#include <memory>
#include <string>
#include <vector>

#include "data/data_docs.h"
#include "data/views/data_tree_view.h"
#include "gallery/gallery_pages.h"
#include "platform/win/frame_window.h"
#include "platform/win/win_app.h"

namespace {

class TreeFrame : public CFrameWindow {
  public:
    void PostNcDestroy() override {}  // owned here
};

}  // namespace

void SaveDataTreePages(const SaveWindowPicture& save) {
    auto doc = CreateDataDocument(0);
    if (!doc) return;
    doc->m_bAutoDelete = false;
    const std::string path = std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial.des";
    if (!doc->OnOpenDocument(path)) return;
    doc->SetPathName(path, false);
    // As a problem whose model also names a Shield block would show it.
    DataTreeHooks saved = GetDataTreeHooks();
    GetDataTreeHooks().collectMissingNames = [](CDataDoc&, int kind) {
        return kind == 0 ? std::vector<std::string>{"Shield"} : std::vector<std::string>{};
    };
    {
        TreeFrame frame;
        if (frame.CreateEx(0, kCustomWindowClass, "coaxial.des", WS_OVERLAPPED,
                           CRect(0, 0, 300, 360), nullptr, 0)) {
            CDataTreeView* view = CreateDataTreeView(frame, *doc);
            if (view != nullptr) {
                frame.InitialUpdateFrame(doc.get(), true);
                CTreeCtrl& tree = view->GetTreeCtrl();
                for (int kind = 0; kind < 3; ++kind)
                    tree.Expand(view->GetKindNode(kind), TVE_EXPAND);
                HTREEITEM first = tree.GetChildItem(view->GetKindNode(0));
                if (first != nullptr) tree.SelectItem(first);
                WinApp::PumpUntilIdle();
                save(frame, "data-tree");
                if (first != nullptr && tree.EditLabel(first) != nullptr) {
                    WinApp::PumpUntilIdle();
                    save(frame, "data-tree-rename");
                    tree.EndEditLabelNow(true);
                }
            }
            frame.DestroyWindow();
        }
    }
    WinApp::PumpUntilIdle();
    GetDataTreeHooks() = saved;
}
