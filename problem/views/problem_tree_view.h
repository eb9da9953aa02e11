#pragma once
// CProblemTreeView: the one view of a problem document, a tree of the
// problem, its model file, its two data files with the labels of each data
// document, its links to other problems and, for the kinds that can carry
// one, its circuit file.
//
// The view makes its problem current when it gets the focus, opens the
// documents behind its entries, routes the problem's commands to the
// problem (so its context menu and the frame's menus show the problem's
// command states), tells the problem's label observers which label the user
// picked, and, after a successful interactive solve, asks whether the
// results are to be opened.
//
// A double click (or Enter) on an entry opens its window: the model, the
// data and library files (their data windows, which stay open once shown),
// a linked problem, the circuit; on a label entry, also one the model names
// but no data document holds yet, it opens the label's property sheet. The
// Open commands of the context menu do the same for the model, data and
// circuit entries.
//
// Opening a document needs that document's window. Whether one can be made
// is the application's to say (ProblemTreeHooks::openReferenced); without
// that hook the view opens only documents whose template makes frames and
// otherwise says that the window is not available in this build.
//
// Dragging, renaming and the other label commands belong to the label
// windows of the data documents.
//
// `CProblemTreeView`, the problem's tree (files, links, circuit, labels; a double click or Open
// opens a part's window, the data windows too, and a label's property sheet; the solved question,
// asked only where the results have a window) and `CreateProblemTreeView`; `problem_mail.h`:
// `CMailMessage`, `CSendProblemDialog`, `SendProblemByMail`.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "problem/problem_commands.h"
#include "ui/tree_view_ex.h"

class CProblemDoc;
class CProblemTreeView;

// Resource ids of the tree.
inline constexpr unsigned kIdsLinkElectricForces = 1500;  // 1500 + coupled-quantity index 0/1
inline constexpr unsigned kIdsLinkMagneticForces = 1501;
inline constexpr unsigned kIdsLinkTemperature = 1502;
inline constexpr unsigned kIdsLinkHeat = 1503;
inline constexpr unsigned kIdsLinkMagneticState = 1504;
inline constexpr unsigned kIdsOpenResultsQuestion = 1010;  // "%s" the problem's title
inline constexpr unsigned kIdsNoLinks = 3015;
inline constexpr unsigned kIdsNoFile = 3016;
inline constexpr unsigned kIdsTreeCaptions = 3031;  // lines: model, data 1, data 2, links, circuit
inline constexpr unsigned kIdsLinkUnknown = 3032;   // caption of a link of unknown tag
inline constexpr unsigned kIdsNoWindow = 3033;      // "%s" the file that cannot be shown
inline constexpr unsigned kIdsSolvedNoResultsWindow = 3034;  // "%s" title, "%s" kind name
inline constexpr unsigned kIdsLabelHeads = 3035;             // lines: area, edge, vertex labels
inline constexpr unsigned kIdsNoLabels = 3036;
// The data windows' text for a build without label sheets.
inline constexpr unsigned kIdsNoLabelSheet = 3044;
inline constexpr unsigned kIdmProblemItem = kProblemItemMenu;  // 190
// The tree command that opens the properties of the problem from a problem
// entry, and the property sheet of the label from a label entry.
inline constexpr UINT kCmdItemProperties = 33002;
// The open commands of the data and library files.
inline constexpr UINT kCmdOpenData = kCmdOpenFirst + 2;    // 32705
inline constexpr UINT kCmdOpenLibrary = kCmdOpenFirst + 3; // 32706

// Images of the tree's entries (bitmap 190; the tree control keeps the
// numbers, it draws no icons).
inline constexpr int kImageProblem = 1;
inline constexpr int kImageModel = 11;
inline constexpr int kImageData = 12;
inline constexpr int kImageLink = 13;
inline constexpr int kImageCircuit = 14;
// Label items of kind k show image k*3+1, void labels k*3+3.
inline constexpr int LabelImage(int kind) { return kind * 3 + 1; }
inline constexpr int VoidLabelImage(int kind) { return kind * 3 + 3; }

// What the application decides for the tree. Each may be empty; the
// comment says what happens then.
struct ProblemTreeHooks {
    // Opens (or activates) the document of a problem's slot (0 model, 1
    // and 2 data and library, 3 circuit; with `isLink` link record
    // `slot`) in its window. Empty: the problem opens it
    // (CProblemDoc::OpenReferencedDocument) when its window can be made,
    // else message 3033 names the file.
    std::function<void(CProblemDoc& problem, bool isLink, int slot)> openReferenced;
    // Brings the main window to the front before the solve-finished
    // question. Empty: nothing.
    std::function<void()> bringMainWindowToFront;
};
ProblemTreeHooks& GetProblemTreeHooks();

// An entry of the problem's own branches (the root, the file, link and
// circuit entries).
class CProblemItem : public CTreeViewItem {
  public:
    explicit CProblemItem(CProblemTreeView* view, int slot = -1)
        : CTreeViewItem(static_cast<int>(kIdmProblemItem)), m_nSlot(slot), m_pView(view) {}

    // Enables kCmdItemProperties and disables every other command.
    void UpdateCommandUI(CCmdUI* cmdUI) override;
    // kCmdItemProperties runs the problem's properties command (33103).
    void OnCommand(UINT id) override;
    // 0 for an entry without a file (the tree then expands or collapses
    // it); else posts the open command 32703 as an accelerator to the view
    // and answers 1.
    int DefaultAction() override;

    std::int32_t m_nSlot;      // -1 no file; 0-2 file slot; 3 circuit; link record 0-2
    std::int32_t m_nLink = 0;  // 1 for a link entry
    CProblemTreeView* m_pView;
};

class CCircuitItem : public CProblemItem {
  public:
    explicit CCircuitItem(CProblemTreeView* view) : CProblemItem(view, 3) {}
    // Opens the circuit (the open command 32707) when one is named.
    int DefaultAction() override;
};

// A label entry under a data file: the label's name, void when the model
// has the label but no data document holds it.
class CProblemLabelItem : public CTreeViewItem {
  public:
    CProblemLabelItem(CProblemTreeView* view, int group, int kind, std::string name, bool isVoid)
        : m_nGroup(group),
          m_nKind(kind),
          m_strName(std::move(name)),
          m_bVoid(isVoid),
          m_pView(view) {}

    // Enables kCmdItemProperties, which opens the label's property sheet.
    void UpdateCommandUI(CCmdUI* cmdUI) override;
    void OnCommand(UINT id) override;
    // Posts kCmdItemProperties as an accelerator to the view (the sheet
    // opens once the double click is over) and answers 1.
    int DefaultAction() override;

    int m_nGroup;  // 0 first data document, 1 second
    int m_nKind;   // 0 area, 1 edge, 2 vertex
    std::string m_strName;
    bool m_bVoid;
    CProblemTreeView* m_pView;
};

// Where an open command leads: a file slot of the problem or a link record.
struct ProblemOpenTarget {
    bool isLink = false;
    int slot = -1;
};

class CProblemTreeView : public CTreeViewEx {
  public:
    CProblemTreeView();
    ~CProblemTreeView() override;

    CProblemDoc* GetProblem() const;

    // Builds the fixed entries (root, files, links head, circuit), then the
    // base's first update, which runs the first full OnUpdate.
    void OnInitialUpdate() override;
    // Rebuilds the file, link and circuit entries; `object` (a label name,
    // zero-terminated, at most 16 bytes, as a TypedLabel begins) with `hint`
    // its kind 0-2 changes only that label's entries, without one every
    // label branch is rebuilt. Nothing before the first update.
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // The open commands (32703-32707) and the solve-finished command
    // (32710) here; the item commands as CTreeViewEx routes them; every
    // other command of the problem goes to the problem (its state too; the
    // mail command is enabled only while a mail program is installed).
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    // The problem becomes the current problem.
    void OnSetFocus(CWnd* oldWnd) override;

    // The target of an open command for the current selection; none for a
    // command that opens nothing.
    std::optional<ProblemOpenTarget> MapOpenCommand(UINT id);
    void OnOpenCommand(UINT id);
    void OnUpdateOpen(CCmdUI* cmdUI);
    // Command 32710: unless unattended, asks message 1010 (a question);
    // Yes analyses the results. A problem whose results have no window in
    // this build is only reported solved (message 3034), so that nothing
    // is offered that would then fail.
    void OnSolveFinished();
    // The property sheet of a label of data group 0 or 1 (a void label is
    // made in the first data document when the sheet ends with OK); the
    // tree follows the change.
    void OpenLabelSheet(int group, int kind, const std::string& name);

    // Selects the label entry of that kind and name, first in the first
    // data document's group, then in the second's; false when neither has
    // it. No label selection is announced.
    bool SelectLabel(int kind, std::string_view name);

    // The entries, for the frame and for tests.
    HTREEITEM GetRootItem() const { return m_root.m_hItem; }
    HTREEITEM GetFileItem(int i) const { return m_files[i].m_hItem; }
    HTREEITEM GetLinksItem() const { return m_links.m_hItem; }
    HTREEITEM GetCircuitItem() const { return m_circuit.m_hItem; }
    CProblemItem& GetFileObject(int i) { return m_files[i]; }
    CProblemItem& GetLinkObject(int i) { return m_linkItems[i]; }
    CCircuitItem& GetCircuitObject() { return m_circuit; }
    // The head entry of label kind k (0-2) of data group j (0-1), or null.
    HTREEITEM GetLabelHead(int group, int kind) const { return m_heads[group][kind]; }
    // The label entry of that name under the head, or null.
    HTREEITEM FindItemByName(int group, int kind, std::string_view name);

  protected:
    bool PreCreateWindow(DWORD& style) override;

  private:
    void UpdateFileItems();
    void UpdateLinks();
    void UpdateCircuit();
    void RebuildLabels(const std::vector<std::string> (&modelNames)[3]);
    void UpdateOneLabel(int kind, std::string_view name,
                        const std::vector<std::string> (&modelNames)[3]);
    HTREEITEM InsertLabelItem(int group, int kind, const std::string& name, bool isVoid);
    void DeleteLabelItem(HTREEITEM item);
    void RefreshPlaceholder(int group, int kind);
    void DropLabelObjects(int group);
    // The label kind whose head is the parent of `item`, or -1.
    int LabelKindOf(HTREEITEM item) const;
    void AnnounceLabel(HTREEITEM item);
    // Opens the target through the hook, or shows why it cannot be shown.
    void OpenTarget(const ProblemOpenTarget& target);

    CProblemItem m_root{this};
    CProblemItem m_links{this};
    CProblemItem m_linkCaption{this};
    std::array<CProblemItem, 3> m_files{CProblemItem{this}, CProblemItem{this}, CProblemItem{this}};
    std::array<CProblemItem, 3> m_linkItems{CProblemItem{this}, CProblemItem{this},
                                            CProblemItem{this}};
    CCircuitItem m_circuit{this};
    bool m_bInitialised = false;

    // Label branches: head items and their objects per group and kind, the
    // placeholder shown under a head without labels, and the label objects
    // (owned here while their entries exist).
    HTREEITEM m_heads[2][3] = {};
    HTREEITEM m_placeholders[2][3] = {};
    CTreeViewItem m_headObjects[2][3];
    std::vector<std::unique_ptr<CProblemLabelItem>> m_labelObjects;
};

// Makes the problem tree the pane of `frame` (window id `id`) for
// `problem`; the frame's first update (InitialUpdateFrame) builds the tree.
// The view belongs to its window (deleted when the window goes). Null when
// the window cannot be made.
CProblemTreeView* CreateProblemTreeView(CFrameWindow& frame, CProblemDoc& problem,
                                        UINT id = AFX_IDW_PANE_FIRST);

// Selects the label in every problem tree of the problem (what the problem
// does for a label event of the model). Installed as the problem's
// AppServices::selectLabelInViews by InstallProblemTreeServices.
void SelectLabelInProblemViews(CProblemDoc& problem, int kind, std::string_view name);

// Fills the application services the tree answers: the problem's
// selectLabelInViews and, when empty, the solve driver's postCommand (the
// completion command posted to the problem's first view).
void InstallProblemTreeServices();
