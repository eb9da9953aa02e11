#pragma once
// CDataTreeView: the window of a data document. Its root names the
// document and its problem kind; under the three kind nodes stand the
// document's labels and, as missing labels, the names that the models of
// the problems using the document need but that no data document of
// theirs defines (DataTreeHooks::collectMissingNames). Editing a missing
// label defines it.
//
// CDataFrame is the document window that holds it, with the data window's
// menu bar and shortcuts (resource of the document's template, 131-137);
// CreateDataTreeWindow is the data templates' frame factory.

#include <cstdint>
#include <string>

#include "data/views/label_view.h"
#include "platform/win/menu.h"
#include "ui/child_frame.h"

class CDataDoc;
class CDocument;
class CFrameWnd;
class CMDIFrameWindow;

class CDataTreeView : public CLabelView {
  public:
    CDataTreeView();
    ~CDataTreeView() override;

    CDataDoc* GetDataDocument() const;
    // Both answer the view's own document.
    CDataDoc* GetDataDocForItem(HTREEITEM item) override;
    CDataDoc* GetDataDoc(int block) override;

    // Builds the root and the three kind nodes (collapsed, closed folders),
    // registers the drop target and runs the first full update. Run again
    // (a problem taking the document up) it builds the tree anew.
    void OnInitialUpdate() override;
    // The root's text follows the title. With `object` a label name
    // (zero-terminated, at most 16 bytes) and `hint` its kind 0-2 only that
    // label's entry changes, and is selected; otherwise every kind is
    // rebuilt from the document and the missing names.
    void OnUpdate(CView* sender, std::intptr_t hint, void* object) override;

    HTREEITEM GetRootItem() const { return m_hRoot; }

  private:
    void UpdateOneLabel(CDataDoc& doc, int kind, const std::string& name,
                        const std::vector<std::string>& missing);
    void RebuildKind(CDataDoc& doc, int kind, const std::vector<std::string>& missing);

    CTreeViewItem m_rootHandler{0};  // no menu, nothing enabled
    HTREEITEM m_hRoot = nullptr;
    bool m_bInitialised = false;
};

// The document window of a data document.
class CDataFrame : public CChildFrame {
  public:
    // The resource of the data windows when the document names none.
    static constexpr UINT kDefaultResourceId = 131;

    CDataFrame();
    ~CDataFrame() override;

    // The menu bar comes from the resource `resourceId`; the shortcuts are
    // the document window's own (CChildFrame).
    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;

    CDataTreeView* GetTreeView() const;
};

// Makes the data tree the pane of `frame` for `doc`; the frame's first
// update builds the tree. The view belongs to its window. Null when the
// window cannot be made.
CDataTreeView* CreateDataTreeView(CFrameWindow& frame, CDataDoc& doc);

// The data templates' frame factory: a data window on `doc` (a CDataDoc)
// inside the main frame `main`, holding its tree; null when it cannot be
// made. The template gives the frame its first update.
CFrameWnd* CreateDataTreeWindow(CDocument* doc, CMDIFrameWindow* main);

// Fills the data documents' window services: resource texts, message boxes
// (through ShowMessageBox), the clipboard and frame visibility.
void InstallDataTreeServices();
