#pragma once
// The circuit window and the circuit template.
//
// CCircuitFrame is the document window of a circuit (a CFloatFrame of the
// plain document window kind) holding one CCircuitView; its menu bar and
// shortcuts are those of resource 145, and Window > New Window opens
// another view of the same circuit.
//
// The circuit template (resource 145, documents CCircuitDoc, extension
// kcr) is registered with the program's document manager at start-up;
// once the main frame exists its documents open in circuit windows.
// OpenCircuitDocument is how a problem opens its circuit: visible, in its
// window (an open one is brought to the front); hidden, a document of its
// own that no template lists, for the solve and the result windows.

#include <memory>
#include <string>

#include "views/float_view.h"

class CCircuitDoc;
class CCircuitView;
class CDocManager;
class CDocTemplate;
class CDocument;
class CMDIFrameWindow;

class CCircuitFrame : public CFloatFrame {
  public:
    static constexpr UINT kResourceId = 145;
    static constexpr UINT kCmdNewWindow = 57648;

    CCircuitFrame();
    ~CCircuitFrame() override;

    bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context = nullptr) override;
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    // The caption is the circuit's title; a further window on it adds its
    // number (":2").
    void InitialUpdateFrame(CDocument* doc, bool makeVisible) override;

    CCircuitView* GetCircuitView() const;
};

// A circuit window on `doc` inside the main frame `main`; null when it
// cannot be made. The circuit template's frame factory.
CCircuitFrame* CreateCircuitWindow(CDocument* doc, CMDIFrameWindow* main);

// The circuit template, added to `manager` (which owns it).
CDocTemplate* RegisterCircuitTemplate(CDocManager& manager);
// Its documents open in circuit windows inside `main` from now on.
void InstallCircuitWindows(CDocTemplate& circuits, CMDIFrameWindow* main);

// Opens the circuit file at `path`. Visible: through the template (an open
// document of that path is brought to the front and answered; a file the
// disk lacks asks message 1008 first). Hidden: a new hidden document read
// from the file, which the caller owns and deletes (null when the file
// cannot be read).
CCircuitDoc* OpenCircuitDocument(CDocTemplate* circuits, const std::string& path, bool visible);
