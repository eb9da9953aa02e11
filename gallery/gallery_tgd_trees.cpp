// TGD's label tree (CLabelTree on the multi-selection tree): the value
// dialog over the shipped wire in a circuit, two labels chosen with a Ctrl
// click, the circuit's elements listed with their pictures, and a rubber
// band being dragged over the labels. The trees are read from a Calvex
// registered in the gallery's registry (GalleryTgdValueDialogs registers it).

#include <string>

#include "gallery/gallery_pages.h"
#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/label_tree.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/app/value_dlg.h"
#include "labeltool/engine/cv_connection.h"
#include "platform/com/com_error.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

namespace {

// Drives the running application through one modal value dialog and hands two pictures of its
// label tree to the save callback. The mouse work is posted as a task before the view opens the
// dialog, because that call returns only once the dialog has ended. The task finds items by their
// text, turns them into points and feeds those to simulated input, pumping messages before each
// picture. Afterwards the frame is closed and the Calvex connection dropped. The search goes depth
// first, each item before its children, and gives null when nothing matches.
HTREEITEM GalleryLabelTreeFind(CLabelTree& tree, HTREEITEM item, const std::string& text) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemText(item) == text) return item;
        if (HTREEITEM child = GalleryLabelTreeFind(tree, tree.GetChildItem(item), text))
            return child;
    }
    return nullptr;
}

// Passing true limits the rectangle to the item's text, so a click at the centre lands on the
// label itself and not on the empty part of its row.
CPoint GalleryLabelTreeCentre(CLabelTree& tree, HTREEITEM item) {
    CRect rect;
    tree.GetItemRect(item, &rect, true);
    return rect.CenterPoint();
}

}  // namespace

void SaveTgdLabelTrees(const SaveWindowPicture& save) {
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", "/TS"};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    if (!app.InitInstance(info)) return;
    WinApp::PumpUntilIdle();
    CTGDDoc* doc = app.GetDocument();
    CTGDView* view = app.GetView();
    if (doc != nullptr && view != nullptr) {
        doc->m_strBaseProblem =
            std::string(CALVORA_EXAMPLES_DIR) + "/wire_circuit/wire_circuit.pbm";
        // Capturing save by reference is enough, since the task runs inside AddValues below, while
        // this function is still active.
        WinApp::PostTask([&save] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                auto* dialog = dynamic_cast<CValueDlg*>(wnd);
                if (dialog == nullptr) continue;
                WinApp::PumpUntilIdle();
                CLabelTree& labels = dialog->GetLabelTree();
                HTREEITEM first = nullptr, second = nullptr;
                // Both items stay null when the group is missing or empty, and the clicks that
                // depend on them are then skipped.
                if (HTREEITEM group =
                        GalleryLabelTreeFind(labels, labels.GetRootItem(), "Block Labels")) {
                    first = labels.GetChildItem(group);
                    if (first != nullptr) second = labels.GetNextSiblingItem(first);
                }
                if (first != nullptr)
                    InputSim::Click(&labels, GalleryLabelTreeCentre(labels, first));
                // Ctrl adds to the selection; a plain click here would drop the first label.
                if (second != nullptr)
                    InputSim::Click(&labels, GalleryLabelTreeCentre(labels, second), false,
                                    InputSim::kControl);
                if (HTREEITEM element = GalleryLabelTreeFind(labels, labels.GetRootItem(), "R1"))
                    InputSim::Click(&labels, GalleryLabelTreeCentre(labels, element), false,
                                    InputSim::kControl);
                WinApp::PumpUntilIdle();
                save(*dialog, "tgd-label-tree-chosen");
                // A band dragged from right of the first edge label up over
                // the block labels, caught while the button is held.
                if (HTREEITEM edges =
                        GalleryLabelTreeFind(labels, labels.GetRootItem(), "Edge Labels")) {
                    if (HTREEITEM edge = labels.GetChildItem(edges)) {
                        CRect from;
                        labels.GetItemRect(edge, &from, true);
                        // The press starts beside the text, since a drag begun on a label would
                        // not start a band. With edge text from x 40 to 100 and y 200 to 216,
                        // start is (130, 208); block text at left 40, top 60 gives end (46, 63).
                        const CPoint start(from.right + 30, from.CenterPoint().y);
                        CPoint end = start;
                        // Without a block label, end stays equal to start and the picture is still
                        // taken.
                        if (first != nullptr) {
                            CRect to;
                            labels.GetItemRect(first, &to, true);
                            end = CPoint(to.left + 6, to.top + 3);
                        }
                        InputSim::MouseDown(&labels, start);
                        InputSim::MouseMove(&labels, end, true);
                        WinApp::PumpUntilIdle();
                        save(*dialog, "tgd-label-tree-band");
                        // The button goes up only after the picture, because the band exists just
                        // while it is held.
                        InputSim::MouseUp(&labels, end);
                        WinApp::PumpUntilIdle();
                    }
                }
                // Ending the dialog lets AddValues return; IDCANCEL closes it as Cancel would.
                dialog->EndDialog(IDCANCEL);
            }
        });
        view->AddValues();
        // Cleared before WM_CLOSE, so closing finds no changes to ask about.
        doc->SetModifiedFlag(false);
    }
    if (CTgdMainFrame* frame = app.GetMainFrame()) {
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        WinApp::Run();
    }
    app.ExitInstance();
    // Quit can fail with a ComError; catching it here makes sure the disconnect below is still
    // reached.
    try {
        if (CvObject calvexApp = GetCvApplication()) calvexApp.Call("Quit");
    } catch (const ComError&) {
    }
    DisconnectCvApplication();
}
