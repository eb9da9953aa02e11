// Gallery pages of the circuit editor: a circuit with the six kinds of
// device, two of them selected, under the coil example's problem (so a
// block whose label the problem lacks carries its "?"), that block's tool
// tip as the pointer resting on it shows it, the device and block property
// pages, and the schematic's print preview; then the shipped examples'
// circuits as their files hold them, and the coil's circuit as an older
// build wrote it.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "circuit/block_label_check.h"
#include "circuit/circuit_doc.h"
#include "circuit/circuit_file.h"
#include "circuit/device_catalogue.h"
#include "circuit/views/circuit_pages.h"
#include "circuit/views/circuit_view.h"
#include "data/label_kinds.h"
#include "gallery/gallery_pages.h"
#include "platform/file.h"
#include "platform/win/dc.h"
#include "platform/win/frame_window.h"
#include "platform/win/input_sim.h"
#include "platform/win/print_preview.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "problem/circuit_block_check.h"
#include "problem/problem_doc.h"

namespace {

using Element = CircuitFileElement;

class CircuitGalleryFrame : public CFrameWindow {
  public:
    void PostNcDestroy() override {}  // owned here
};

// A window showing a picture put together here: the editor as drawn, with
// the tool tip the pointer would raise over it (a tool tip is a window of
// the system's, not one of the program's).
class TipPicture : public CWnd {
  public:
    CSurface picture;
    void OnPaint() override {
        CPaintDC dc(this);
        dc.StretchDIBits(0, 0, picture.Width(), picture.Height(), picture, SRCCOPY);
    }
};

// The schematic: a voltage source, a resistor, an inductor and the field
// block "Copper" in a loop, a capacitor and a current source across it, and
// a block "Iron" of a label the problem does not have.
std::vector<Element> Schematic() {
    return {Element::Device(4, "V1", "100", {0, 0}, {0, 1}),
            Element::Wire({0, 60}, {0, 120}),
            Element::Device(1, "R1", "0.005", {0, 120}),
            Element::Device(2, "L1", "1e-3", {60, 120}),
            Element::Device(6, "Copper", "", {160, 120}),
            Element::Wire({220, 120}, {220, 0}),
            Element::Wire({220, 0}, {0, 0}),
            Element::Wire({220, 120}, {300, 120}),
            Element::Device(3, "C1", "2e-6", {300, 120}, {0, -1}),
            Element::Wire({300, 80}, {300, 0}),
            Element::Wire({300, 0}, {220, 0}),
            Element::Device(5, "I1", "10", {380, 0}, {0, 1}),
            Element::Wire({380, 60}, {380, 120}),
            Element::Wire({380, 120}, {300, 120}),
            Element::Wire({300, 0}, {380, 0}),
            Element::Device(6, "Iron", "", {240, -80})};
}

// A circuit file in the editor, fitted to the window: the shipped examples'
// circuits, and the coil's as an older build wrote it (values with six
// decimals), which shows its values as short as the shipped one does.
void SaveCircuitFile(const SaveWindowPicture& save, const std::string& path,
                     const std::string& title, const std::string& picture) {
    CCircuitDoc doc;
    doc.m_bAutoDelete = false;
    if (!doc.OnOpenDocument(path)) {
        std::fprintf(stderr, "calvora_gallery: %s: not read\n", path.c_str());
        return;
    }
    doc.SetTitle(title);
    CircuitGalleryFrame frame;
    if (frame.CreateEx(0, kCustomWindowClass, "Circuit: " + title, WS_OVERLAPPED,
                       CRect(0, 0, 480, 360), nullptr, 0)) {
        auto* view = new CCircuitView();
        if (view->CreateView(&frame, &doc)) {
            frame.SetActiveView(view);
            frame.ShowWindow(SW_SHOW);
            frame.RecalcLayout();
            WinApp::PumpUntilIdle();
            view->OnInitialUpdate();
            view->SendMessage(WM_COMMAND, ViewCommand::kZoomFitCircuit);
            view->Invalidate(true);
            save(frame, picture);
        }
        frame.DestroyWindow();
    }
}

void SaveExampleCircuits(const SaveWindowPicture& save) {
    const std::string examples = CALVORA_EXAMPLES_DIR;
    SaveCircuitFile(save, examples + "/coil_circuit/coil_circuit.kcr", "coil_circuit.kcr",
                    "circuit-coil-example");
    SaveCircuitFile(save, examples + "/wire_circuit/wire_circuit.kcr", "wire_circuit.kcr",
                    "circuit-wire-example");
    // The coil's loop with the values an older build wrote.
    std::vector<Element> elements = {
        Element::Device(4, "V1", "100.000000", {0, 0}),
        Element::Device(1, "R1", "0.005000", {60, 0}),
        Element::Device(6, "Copper", "", {120, 0}),
        Element::Wire({180, 0}, {180, 200}),
        Element::Wire({180, 200}, {0, 200}),
        Element::Wire({0, 200}, {0, 0}),
    };
    const std::string dir = GalleryWorkFolder("calvora-gallery-circuit-").string();
    const std::string path = dir + "/coil_circuit.kcr";
    {
        CFile file;
        if (file.Open(path, CFile::modeCreate | CFile::modeWrite))
            WriteCircuitFile(file, 1, elements);
    }
    SaveCircuitFile(save, path, "coil_circuit.kcr (older file)", "circuit-coil-older-file");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

void SaveCircuitPages(const SaveWindowPicture& save) {
    SaveExampleCircuits(save);
    RegisterLabelKinds();
    InstallCircuitBlockCheck();
    std::unique_ptr<CProblemDoc> problem(
        OpenForBatch(std::string(CALVORA_EXAMPLES_DIR) + "/coil_circuit/coil_circuit.pbm"));
    if (problem) problem->m_bAutoDelete = false;
    CCircuitDoc doc;
    doc.m_bAutoDelete = false;
    doc.SetRecords(Schematic());
    doc.SetTitle("coil_circuit.kcr");
    doc.CircuitChanged(nullptr);
    doc.SetModifiedFlag(false);
    if (problem) problem->AttachCircuit(&doc);
    {
        CircuitGalleryFrame frame;
        if (frame.CreateEx(0, kCustomWindowClass, "Circuit: coil_circuit.kcr", WS_OVERLAPPED,
                           CRect(0, 0, 720, 520), nullptr, 0)) {
            auto* view = new CCircuitView();
            if (view->CreateView(&frame, &doc)) {
                frame.SetActiveView(view);
                frame.ShowWindow(SW_SHOW);
                frame.RecalcLayout();
                WinApp::PumpUntilIdle();
                view->OnInitialUpdate();
                // The resistor and the inductor selected.
                for (const auto& e : doc.GetElements())
                    if (e && e->IsDevice()) {
                        const auto& device = static_cast<const CCircDevice&>(*e);
                        if (device.name == "R1" || device.name == "L1")
                            view->AddToSelection(device.index);
                    }
                view->Invalidate(true);
                save(frame, "circuit-editor");

                // The tool tip of the block "Iron".
                const CCircDevice* iron = doc.FindDeviceByName("Iron", -1, true);
                if (iron != nullptr) {
                    const CircuitPoint c = iron->shape.GetCentre();
                    const CPoint at = view->WorldToClient(
                        FloatPoint{static_cast<float>(c.x), static_cast<float>(c.y)});
                    InputSim::MouseMove(view, at);
                    const std::string tip = view->ToolTipAt(at);
                    TipPicture shown;
                    if (!tip.empty() && frame.RenderToSurface(shown.picture)) {
                        CDC dc;
                        dc.AttachSurface(&shown.picture);
                        CPoint corner = at;
                        view->ClientToScreen(&corner);
                        frame.ScreenToClient(&corner);
                        CFont font;
                        font.CreatePointFont(90, "Sans Serif", &dc);
                        CFont* old = dc.SelectObject(&font);
                        const CSize extent = dc.GetTextExtent(tip);
                        const int left =
                            std::min<int>(corner.x + 12, shown.picture.Width() - extent.cx - 12);
                        CRect box(left, corner.y + 20, left + extent.cx + 10,
                                  corner.y + 26 + extent.cy);
                        CBrush fill(RGB(255, 255, 225));
                        CPen edge(PS_SOLID, 1, RGB(118, 118, 118));
                        dc.SelectObject(&fill);
                        dc.SelectObject(&edge);
                        dc.Rectangle(&box);
                        dc.SetBkMode(TRANSPARENT);
                        dc.SetTextColor(RGB(0, 0, 0));
                        dc.TextOut(box.left + 5, box.top + 3, tip);
                        dc.SelectObject(old);
                        if (shown.CreateEx(
                                0, kCustomWindowClass, "Tool tip", WS_OVERLAPPED,
                                CRect(0, 0, shown.picture.Width(), shown.picture.Height()), nullptr,
                                0)) {
                            save(shown, "circuit-editor-block-tip");
                            shown.DestroyWindow();
                        }
                    }
                }

                // The schematic's print preview.
                view->SendMessage(WM_COMMAND, ViewCommand::kPrintPreview);
                if (CPrintPreviewWnd* preview = CPrintPreviewWnd::Current()) {
                    save(*preview, "circuit-print-preview");
                    preview->DestroyWindow();
                }
            }
            frame.DestroyWindow();
        }
    }
    // The device page of the resistor and the block page of "Copper", as
    // the properties command opens them.
    for (const char* name : {"R1", "Copper"}) {
        const bool block = std::string(name) == "Copper";
        CCircDevice* device = doc.FindDeviceByName(name, -1, block);
        if (device == nullptr) continue;
        CCircPropSheet sheet(CircuitPageText::kDeviceSheet);
        CCircRCLGenProppage source(doc, device->index);
        CCircCVBlockProppage blockPage(doc, device->index);
        if (block) {
            blockPage.caption = CircuitKindText(device->code, 0);
            blockPage.label = device->name;
            sheet.AddPage(&blockPage);
        } else {
            source.code = device->code;
            source.caption = CircuitKindText(device->code, 0);
            source.symbol = CircuitKindText(device->code, 1) + " =";
            source.unit = "(" + CircuitKindText(device->code, 2) + ")";
            source.name = device->name;
            source.value = device->value;
            source.phase = device->third;
            sheet.AddPage(&source);
        }
        if (sheet.Create()) save(sheet, block ? "circuit-block-page" : "circuit-device-page");
        sheet.DestroyWindow();
    }
    if (problem) problem->DetachCircuit();
}
