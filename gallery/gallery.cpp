// calvora_gallery OUTDIR: opens the window layer's dialogs, sheets and
// pictures one after another and saves each as OUTDIR/<name>.png, for
// people to look at, in the screen's own pixels (on a screen of scale 2,
// QT_SCALE_FACTOR=2, each picture is twice the window's size each way).
// Exit status 0 when every picture was saved.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "app/calvora_app.h"
#include "app/context_bars.h"
#include "app/main_frame.h"
#include "app/solve_progress_wnd.h"
#include "gallery/gallery_pages.h"
#include "model/dxf_export.h"
#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/resources/dialog_template.h"
#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/frame_window.h"
#include "platform/win/image_io.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/splitter.h"
#include "platform/win/status_bar.h"
#include "platform/win/surface.h"
#include "platform/win/tool_bar.h"
#include "platform/win/tree_ctrl.h"
#include "platform/win/win_app.h"
#include "problem/problem_doc.h"
#include "problem/solve_dialog.h"
#include "problem/views/problem_sheet.h"
#include "ui/about_dialog.h"
#include "ui/canvas.h"
#include "ui/cv_dialog.h"
#include "ui/docking_frame.h"
#include "ui/docking_wnd.h"
#include "ui/number_edits.h"
#include "ui/side_dock_bars.h"
#include "ui/tree_view_formatted.h"

namespace {

// A dialog with one control of every kind the layer offers.
constexpr std::uint32_t kEditStyle = WS_TABSTOP | ES_AUTOHSCROLL;
const Resources::DialogControl kControls[] = {
    {"Button", "Material", -1, 7, 5, 150, 86, BS_GROUPBOX, 0},
    {"Static", "Relative permeability:", -1, 14, 20, 80, 8, 0, 0},
    {"Edit", "", 1001, 96, 18, 54, 13, kEditStyle | WS_GROUP, 0},
    {"Static", "Conductivity (S/m):", -1, 14, 37, 80, 8, 0, 0},
    {"Edit", "", 1002, 96, 35, 54, 13, kEditStyle, 0},
    {"Button", "&Nonlinear (B-H curve)", 1003, 14, 54, 136, 10, WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {"Button", "&Isotropic", 1004, 14, 68, 60, 10, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0},
    {"Button", "&Orthotropic", 1005, 78, 68, 70, 10, BS_AUTORADIOBUTTON, 0},
    {"Button", "Source", -1, 164, 5, 130, 86, BS_GROUPBOX, 0},
    {"Static", "Kind:", -1, 171, 20, 30, 8, 0, 0},
    {"ComboBox", "", 1006, 204, 18, 84, 60, WS_TABSTOP | CBS_DROPDOWNLIST, 0},
    {"ListBox", "", 1007, 171, 36, 117, 48, WS_TABSTOP | WS_BORDER | LBS_NOTIFY, 0},
    {"msctls_progress32", "", 1008, 7, 98, 287, 10, 0, 0},
    {"Button", "OK", IDOK, 134, 114, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 0},
    {"Button", "Cancel", IDCANCEL, 189, 114, 50, 14, WS_TABSTOP, 0},
    {"Button", "&Help", 1256, 244, 114, 50, 14, WS_TABSTOP, 0},
};
const Resources::DialogTemplate kControlsTemplate{9001,      "Block Label Properties", 301, 134, 0,
                                                  kControls, std::size(kControls)};

class ControlsDialog : public CCVDialog {
  public:
    ControlsDialog() : CCVDialog(kControlsTemplate.id), m_mu(&m_fMu), m_sigma(&m_fSigma) {}
    bool OnInitDialog() override {
        m_mu.SubclassDlgItem(1001, this);
        m_sigma.SubclassDlgItem(1002, this);
        CCVDialog::OnInitDialog();
        m_kind.SubclassDlgItem(1006, this);
        for (const char* text : {"Current density", "Total current", "Coil in series"})
            m_kind.AddString(text);
        m_kind.SetCurSel(1);
        m_list.SubclassDlgItem(1007, this);
        for (const char* text : {"Copper", "Iron (M-19)", "Air", "Neodymium magnet"})
            m_list.AddString(text);
        m_list.SetCurSel(1);
        CheckDlgButton(1003, 1);
        CheckDlgButton(1004, 1);
        GetDlgItem(1008)->SendMessage(PBM_SETRANGE32, 0, 100);
        GetDlgItem(1008)->SendMessage(PBM_SETPOS, 60);
        return true;
    }

  private:
    float m_fMu = 4000;
    float m_fSigma = 1.03e7f;
    CEditFloat m_mu;
    CEditFloat m_sigma;
    CComboBox m_kind;
    CListBox m_list;
};

COLORREF Hue(int degrees) {
    const double h = ((degrees % 360) + 360) % 360 / 60.0;
    const double x = 1 - std::fabs(std::fmod(h, 2.0) - 1);
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
        case 0:
            r = 1, g = x;
            break;
        case 1:
            r = x, g = 1;
            break;
        case 2:
            g = 1, b = x;
            break;
        case 3:
            g = x, b = 1;
            break;
        case 4:
            r = x, b = 1;
            break;
        default:
            r = 1, b = x;
            break;
    }
    return RGB(static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(b * 255));
}

// A colour-band picture with isolines and a title, as the field windows
// will draw.
void DrawField(CDC& dc, const CRect& client) {
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    const int cx = client.Width() / 2, cy = client.Height() / 2;
    for (int y = 0; y < client.Height(); ++y) {
        for (int x = 0; x < client.Width(); ++x) {
            const double r = std::hypot(x - cx, y - cy) / (0.45 * client.Height());
            if (r < 0.3 || r > 1.0) continue;
            const double level = std::log(r / 0.3) / std::log(1.0 / 0.3);
            const int band = static_cast<int>(level * 10);
            const int hue = 280 - band * 28;
            dc.SetPixel(x, y, Hue(hue));
        }
    }
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* old = dc.SelectObject(&pen);
    dc.SelectStockObject(NULL_BRUSH);
    for (double r : {0.3, 1.0}) {
        const int rr = static_cast<int>(r * 0.45 * client.Height());
        dc.Ellipse(cx - rr, cy - rr, cx + rr, cy + rr);
    }
    dc.SelectObject(old);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(8, 8, "Coaxial capacitor: potential, 0-100 V");
}

void PaintField(CWnd& wnd) {
    CPaintDC dc(&wnd);
    CRect client;
    wnd.GetClientRect(&client);
    DrawField(dc, client);
}

class PictureWnd : public CWnd {
  public:
    void OnPaint() override { PaintField(*this); }
};

// Captions with subscripts, superscripts and Greek letters.
const Resources::DialogControl kFormatted[] = {
    {"Button", "Flux density B (T)", -1, 7, 5, 160, 64, BS_GROUPBOX, 0},
    {"Static", "B{-x}:", 2001, 14, 20, 30, 9, 0, 0},
    {"Edit", "", 2002, 48, 18, 60, 13, kEditStyle | WS_GROUP, 0},
    {"Static", "B{-y}:", 2003, 14, 38, 30, 9, 0, 0},
    {"Edit", "", 2004, 48, 36, 60, 13, kEditStyle, 0},
    {"Static", "{gm}{-r} = 1000", 2005, 112, 20, 50, 9, 0, 0},
    {"Button", "Use {gs} = 5.8 x 10{+7} S/m", 2006, 14, 54, 140, 10, WS_TABSTOP | BS_AUTOCHECKBOX,
     0},
    {"Button", "Polar axes ({gr}, {gj})", 2007, 7, 74, 120, 10,
     WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0},
    {"Button", "Cartesian (x, y)", 2008, 7, 86, 120, 10, BS_AUTORADIOBUTTON, 0},
    {"Button", "Integrate {gy}{-1}", 2009, 7, 104, 80, 14, WS_TABSTOP | BS_PUSHBUTTON, 0},
    {"Button", "OK", IDOK, 112, 104, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_GROUP, 0},
};
const Resources::DialogTemplate kFormattedTemplate{9002,       "Formatted Captions", 170, 124, 0,
                                                   kFormatted, std::size(kFormatted)};

class FormattedDialog : public CCVDialog {
  public:
    FormattedDialog() : CCVDialog(kFormattedTemplate.id) {}
    bool OnInitDialog() override {
        CCVDialog::OnInitDialog();
        SetDlgItemText(2002, "0.8125");
        SetDlgItemText(2004, "-0.0371");
        CheckDlgButton(2006, 1);
        CheckDlgButton(2007, 1);
        return true;
    }
};

// A frame with a values tree docked at its right side and a picture in
// its pane.
class ValuesView : public CTreeViewFormatted, public CPreferredWidthView {
  public:
    int GetPreferredWidth() const override { return 240; }
    void OnInitialUpdate() override {
        CTreeViewFormatted::OnInitialUpdate();
        CTreeCtrl& tree = GetTreeCtrl();
        HTREEITEM point = tree.InsertItem("Point (0.0150, 0.0000) m");
        for (const char* text :
             {"U = 58.496 V", "E = 8364.2 V/m", "E{-x} = 8364.2 V/m", "E{-y} = 0 V/m",
              "D = 7.406 x 10{+-8} C/m{+2}", "{ge} = 8.854 x 10{+-12} F/m"})
            tree.InsertItem(text, point);
        HTREEITEM integral = tree.InsertItem("Integrals over the contour");
        for (const char* text : {"Q = 1.7021 x 10{+-9} C/m", "W = 8.510 x 10{+-8} J/m"})
            tree.InsertItem(text, integral);
        tree.Expand(point, TVE_EXPAND);
        tree.Expand(integral, TVE_EXPAND);
        tree.SelectItem(tree.GetChildItem(point));
    }
    void PostNcDestroy() override { delete this; }
};

class PictureView : public CViewWindow {
  public:
    void OnPaint() override { PaintField(*this); }
    void PostNcDestroy() override { delete this; }
};

// A field picture that scrolls: the world is three windows wide and two
// high, and the bars (the splitter's shared ones, in a split window) show
// which part is in view.
class ScrolledPicture : public CViewWindow {
  public:
    void OnPaint() override { PaintField(*this); }
    void OnInitialUpdate() override {
        CRect client;
        GetClientRect(&client);
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = 3 * std::max(1, static_cast<int>(client.Width()));
        info.nPage = static_cast<UINT>(client.Width());
        info.nPos = info.nMax / 3;
        SetScrollInfo(SB_HORZ, info);
        info.nMax = 2 * std::max(1, static_cast<int>(client.Height()));
        info.nPage = static_cast<UINT>(client.Height());
        info.nPos = info.nMax / 4;
        SetScrollInfo(SB_VERT, info);
    }
    void PostNcDestroy() override { delete this; }
};

// A document window split into two panes side by side.
class FieldChild : public CMDIChildWindow {
  public:
    CSplitterWnd splitter;
};

class Gallery {
  public:
    explicit Gallery(std::string folder) : m_folder(std::move(folder)) {}

    // Shows the window, lets it settle and saves what it shows, in the
    // screen's own pixels (twice the window's size each way on a screen of
    // scale 2).
    void Save(CWnd& wnd, const std::string& name) {
        wnd.ShowWindow(SW_SHOW);
        for (int i = 0; i < 5; ++i) WinApp::PumpUntilIdle();
        CSurface picture;
        std::string error;
        const std::string path = m_folder + "/" + name + ".png";
        if (!wnd.RenderAtScreenRatio(picture) ||
            !SavePicture(picture.DevicePixels(), path, PictureFormat::Png, PictureOptions{},
                         &error)) {
            std::fprintf(stderr, "calvora_gallery: %s: %s\n", path.c_str(), error.c_str());
            ++m_failures;
            return;
        }
        std::printf("%s\n", path.c_str());
    }
    int Failures() const { return m_failures; }

  private:
    std::string m_folder;
    int m_failures = 0;
};

}  // namespace

namespace {

// The program's main window as a user meets it: menu bar, tool bar, status
// bar and two document windows, one of them split.
void SaveMainFrame(Gallery& gallery) {
    auto* main = new CMDIFrameWindow();
    if (!main->LoadFrame(0, WS_OVERLAPPED, nullptr)) return;
    main->SetWindowText("Calvex - coaxial.pbm");
    main->MoveWindow(0, 0, 960, 640);

    CMenu bar;
    bar.CreateMenu();
    HMENU windowMenu = nullptr;
    for (const char* title : {"&File", "&Edit", "&View", "&Problem", "&Window", "&Help"}) {
        CMenu popup;
        popup.CreatePopupMenu();
        if (std::string(title) == "&Window") {
            popup.AppendMenu(MF_STRING, ID_WINDOW_CASCADE, "&Cascade");
            popup.AppendMenu(MF_STRING, ID_WINDOW_TILE_HORZ, "&Tile");
            windowMenu = popup.m_hMenu;
        } else {
            popup.AppendMenu(MF_STRING, 100, "&Open...\tCtrl+O");
        }
        bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(popup.Detach()), title);
    }
    const HMENU barMenu = bar.Detach();
    main->MDISetMenu(barMenu, windowMenu);
    main->m_hMenuDefault = barMenu;

    CToolBar tools;
    tools.Create(main);
    const UINT buttons[] = {57600, 57601, 57603, ID_SEPARATOR, 32771, 32772, ID_SEPARATOR, 32773};
    tools.SetButtons(buttons, static_cast<int>(std::size(buttons)));
    const char* texts[] = {"New", "Open", "Save", "", "Mesh", "Solve", "", "Field"};
    for (int i = 0; i < static_cast<int>(std::size(texts)); ++i)
        if (*texts[i] != '\0') tools.SetButtonText(i, texts[i]);
    CStatusBar status;
    status.Create(main);
    const UINT panes[] = {ID_SEPARATOR, ID_SEPARATOR};
    status.SetIndicators(panes, 2);
    status.SetPaneInfo(1, ID_SEPARATOR, SBPS_NORMAL, 200);
    status.SetPaneText(0, "Ready");
    status.SetPaneText(1, "x = 0.0150 m, y = 0.0000 m");
    main->RecalcLayout();

    auto* model = new CMDIChildWindow();
    if (model->LoadFrame(0, WS_CHILD | WS_VISIBLE, main)) {
        model->SetWindowText("coaxial.mod");
        (new PictureView())->CreateView(model, nullptr);
        model->InitialUpdateFrame(nullptr, true);
    }
    auto* field = new FieldChild();
    if (field->LoadFrame(0, WS_CHILD | WS_VISIBLE, main)) {
        field->SetWindowText("coaxial.pbm: Field");
        if (field->splitter.CreateStatic(field, 1, 2,
                                         WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL)) {
            for (int col = 0; col < 2; ++col)
                field->splitter.CreateView(
                    0, col, [] { return new ScrolledPicture(); }, CSize(300, 0), nullptr);
        }
        field->InitialUpdateFrame(nullptr, true);
    }
    main->MDICascade();
    main->ShowWindow(SW_SHOW);
    WinApp::PumpUntilIdle();
    // The windows take their places in the cascade once shown.
    if (CWnd* client = main->GetMDIClient()) {
        CRect area;
        client->GetClientRect(&area);
        if (model->m_hWnd != nullptr)
            model->MoveWindow(10, 10, area.Width() / 2, area.Height() - 60);
        if (field->m_hWnd != nullptr)
            field->MoveWindow(area.Width() / 3, 40, area.Width() * 2 / 3 - 10, area.Height() - 50);
        field->MDIActivate();
    }
    gallery.Save(*main, "main-frame");
    main->DestroyWindow();
}

}  // namespace

namespace {

// The program itself as a user starts it: `Calvex` with one of the shipped
// problems. Its settings go to a scratch registry.
void SaveProgram(Gallery& gallery, const std::string& folder) {
    const std::string registry = folder + "/registry";
    std::filesystem::create_directories(registry);
    setenv("CALVORA_REGISTRY_ROOT", registry.c_str(), 1);
    // The program's modules as the build made them.
    setenv("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR, 0);
    // The help topics of the source tree (the gallery is not installed).
    setenv("CALVORA_HELP_DIR", (std::string(CALVORA_EXAMPLES_DIR) + "/../help").c_str(), 0);
    const std::string problem = std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial.pbm";
    const char* argv[] = {"Calvex", problem.c_str()};
    CCalvoraApp app;
    if (app.InitInstance(2, argv) && app.GetMainFrame() != nullptr) {
        CMainFrame* frame = app.GetMainFrame();
        frame->MoveWindow(0, 0, 1024, 700);
        // A fresh profile opens the start page in the help pane; the main
        // window's own picture is taken without it.
        if (frame->GetHelpPane() != nullptr) frame->ToggleHelpPane();
        WinApp::PumpUntilIdle();
        gallery.Save(*frame, "calvex-main");
        // The embedded help pane beside the problem, on its start page.
        frame->ToggleHelpPane();
        WinApp::PumpUntilIdle();
        gallery.Save(*frame, "calvex-help-pane");
        frame->ToggleHelpPane();
        WinApp::PumpUntilIdle();
        // The problem's model in its window among the document windows, with
        // the model menu and the model bar.
        for (CDocument* doc : app.GetDocManager()->GetOpenDocuments()) {
            if (auto* open = dynamic_cast<CProblemDoc*>(doc)) {
                if (auto* tree = dynamic_cast<CWnd*>(open->GetFirstView()))
                    tree->SendMessage(WM_COMMAND, kCmdOpenModel);
                break;
            }
        }
        WinApp::PumpUntilIdle();
        gallery.Save(*frame, "calvex-model-window");
        // The same with the help pane, large and at 900x600: the side docks
        // give way to the document area, which scrolls to what lies past it.
        frame->ToggleHelpPane();
        for (const auto& [width, height, name] :
             {std::tuple{1600, 1000, "calvex-docks-1600x1000"},
              std::tuple{900, 600, "calvex-docks-900x600"}}) {
            frame->MoveWindow(0, 0, width, height);
            WinApp::PumpUntilIdle();
            gallery.Save(*frame, name);
        }
        frame->ToggleHelpPane();
        frame->MoveWindow(0, 0, 1024, 700);
        WinApp::PumpUntilIdle();

        // Every bar of the program with its pictures, one at a time, as the
        // frame lays it out; then the frame narrowed so that the bars'
        // last buttons go into their chevron menus.
        const struct {
            UINT id;
            const char* name;
        } bars[] = {{CMainFrame::kIdToolBar, "calvex-bar-standard"},
                    {CMainFrame::kIdModelBar, "calvex-bar-model"},
                    {CMainFrame::kIdShowBar, "calvex-bar-show"},
                    {CMainFrame::kIdCircuitBar, "calvex-bar-circuit"}};
        for (const auto& entry : bars) {
            CControlBar* bar = frame->GetBarOfCommand(entry.id);
            if (bar == nullptr) continue;
            const bool wasShown = bar->IsWindowVisible();
            if (auto* context = dynamic_cast<CContextBar*>(bar))
                CContextBarSet::ShowBar(context, true);
            frame->RecalcLayout();
            WinApp::PumpUntilIdle();
            gallery.Save(*bar, entry.name);
            if (!wasShown) {
                if (auto* context = dynamic_cast<CContextBar*>(bar))
                    CContextBarSet::ShowBar(context, false);
            }
        }
        {
            CControlBar* circuit = frame->GetBarOfCommand(CMainFrame::kIdCircuitBar);
            auto* context = dynamic_cast<CContextBar*>(circuit);
            if (context != nullptr) CContextBarSet::ShowBar(context, true);
            frame->MoveWindow(0, 0, 300, 700);
            frame->RecalcLayout();
            WinApp::PumpUntilIdle();
            gallery.Save(*frame, "calvex-bars-overflow");
            if (context != nullptr) CContextBarSet::ShowBar(context, false);
            frame->MoveWindow(0, 0, 1024, 700);
            frame->RecalcLayout();
            WinApp::PumpUntilIdle();
        }

        // A solve in progress: the progress window over the program, in the
        // iteration-lines layout a conjugate-gradient solve shows.
        {
            SolveDialog progress("Solving coaxial.pbm");
            progress.ShowIterationLines();
            progress.SetLine(SolveDialog::kFirstIterationLine, "Pass 1: solving the equations");
            progress.SetLine(SolveDialog::kSecondIterationLine,
                             "Iteration 48 of about 120, residual 3.2e-07");
            progress.SetProgressPercent(100, SolveDialog::kFirstIterationBar);
            progress.SetProgressPercent(40, SolveDialog::kSecondIterationBar);
            progress.RefreshElapsed();
            WinApp::PumpUntilIdle();
            if (CWnd* window = FindSolveProgressWindow(progress))
                gallery.Save(*window, "solve-progress");
        }
        WinApp::PumpUntilIdle();

        // The question a finished solve asks, as a real message box.
        WinApp::PostTask([&gallery] {
            for (HWND handle : TopLevelWindows()) {
                auto* box = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(handle));
                if (box != nullptr && box->IsModal()) {
                    gallery.Save(*box, "message-box");
                    box->EndDialog(kIdNo);
                }
            }
        });
        RunMessageBoxDialog(
            "The problem coaxial.pbm has been solved. Do you want to open its results?",
            MB_YESNO | MB_ICONWARNING, "Calvex");
        // The problem's properties, page by page, as the sheet shows them
        // over the program; then the new-problem wizard.
        CProblemDoc* problem = nullptr;
        for (CDocument* doc : app.GetDocManager()->GetOpenDocuments())
            if ((problem = dynamic_cast<CProblemDoc*>(doc)) != nullptr) break;
        if (problem != nullptr) {
            const char* names[] = {"problem-general", "problem-coordinates", "problem-links"};
            for (int page = 0; page < 3; ++page) {
                CProblemProps sheet(*problem, false, frame);
                WinApp::PostTask([&sheet, &gallery, page, &names] {
                    sheet.SetActivePage(page);
                    gallery.Save(sheet, names[page]);
                    sheet.EndDialog(IDCANCEL);
                });
                sheet.DoModal();
            }
        }
        CProblemDoc scratch;
        scratch.MakeScratch();
        CProblemProps wizard(scratch, true, frame);
        WinApp::PostTask([&wizard, &gallery] {
            gallery.Save(wizard, "new-problem-wizard");
            wizard.EndDialog(IDCANCEL);
        });
        wizard.DoModal();
        frame->DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    app.ExitInstance();
}

}  // namespace

int main(int argc, char** argv) {
    // --forms: only the forms pages (the screenshots take them once more
    // at another screen dpi).
    const bool formsOnly = argc == 3 && std::string(argv[2]) == "--forms";
    if (argc != 2 && !formsOnly) {
        std::fprintf(stderr, "Usage: calvora_gallery OUTDIR [--forms]\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (!WinApp::EnsureStarted()) {
        std::fprintf(stderr, "calvora_gallery: no window system\n");
        return 1;
    }
    Gallery gallery(argv[1]);
    if (formsOnly) {
        SaveFormsPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
        // The label-data converter's windows.
        SaveMorphadexWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
        // The study program Atelion.
        SaveAtelionPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
        // The exploring-object wizard.
        SaveSondaraPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
        // The label varier TGD.
        SaveTgdWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
        WinApp::PumpUntilIdle();
        return gallery.Failures() == 0 ? 0 : 1;
    }

    ControlsDialog controls;
    if (controls.CreateIndirect(kControlsTemplate, nullptr))
        gallery.Save(controls, "dialog-controls");
    controls.DestroyWindow();

    CAboutLinkedDlg about("Calvex", "Two-dimensional finite-element analysis of physical fields");
    SetProgramVersionText("Version 5.5 (build of the window layer)");
    if (about.Create(kAboutTemplate)) gallery.Save(about, "about");
    about.DestroyWindow();

    // The sheet brings its own OK, Cancel and Apply: its pages are page
    // templates, which have no buttons of their own (a dialog's template
    // here would show a second row of buttons on the page).
    CPropertySheet sheet("Problem Properties");
    CPropertyPage coordinates(1006, "Coordinates");
    CPropertyPage time(1096, "Time");
    sheet.AddPage(&coordinates);
    sheet.AddPage(&time);
    if (sheet.Create()) gallery.Save(sheet, "property-sheet");
    sheet.DestroyWindow();

    FormattedDialog formatted;
    if (formatted.CreateIndirect(kFormattedTemplate, nullptr))
        gallery.Save(formatted, "formatted-controls");
    formatted.DestroyWindow();

    auto* frame = new CFrameWindow();
    if (frame->CreateEx(0, kCustomWindowClass, "Field: coaxial.pbm", WS_OVERLAPPED,
                        CRect(0, 0, 720, 420), nullptr, 0)) {
        auto* view = new PictureView();
        view->CreateView(frame, nullptr);
        {
            CSideDockBars bars(frame);
            bars.AddPane(
                0, true, [] { return new ValuesView(); }, true);
            frame->RecalcLayout();
            gallery.Save(*frame, "docked-tree");
        }
        frame->DestroyWindow();
    }

    SaveMainFrame(gallery);
    SaveViewPages([&gallery](CWnd& wnd, const std::string& name) { gallery.Save(wnd, name); });
    SaveModelPropsPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveSettingsAndFileDialogPages(
        [&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    {
        // The model window's Import DXF asks for the file in the toolkit's
        // open dialog.
        FileDialogRequest request;
        request.title = ModelSpace::DxfResourceText(ModelSpace::DxfText::kImportName);
        request.filter = "DXF files (*.dxf)|*.dxf|All files (*.*)|*.*||";
        request.defaultExtension = "dxf";
        const std::string path = std::string(argv[1]) + "/dxf-import-dialog.png";
        if (SaveFileDialogPicture(request, path)) {
            std::printf("%s\n", path.c_str());
        } else {
            std::fprintf(stderr, "calvora_gallery: %s: not written\n", path.c_str());
        }
    }
    SaveCurveEditorPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveLabelPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveDataTreePages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveMagneticLabelPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveHeatLabelPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveStressLabelPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveAcLabelPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveFieldWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveLegendWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveValuesWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveBeamWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveWizardPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveTimeWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveResultTableWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveCircuitPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    // The forms layer and the Random iterator's editor.
    SaveFormsPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); }),
    // The circuit windows of results and the impedance wizard.
    SaveCircuitResultWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); }),
    // The AC field windows.
    SaveAcFieldWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); }),
    // The stress results' windows.
    SaveStressWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    // The label-data converter's windows.
    SaveMorphadexWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    // The study program Atelion.
    SaveAtelionPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    // The add-in manager's dialogs and the sketch import's dialog.
    SaveAddinPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    // The exploring-object wizard.
    SaveSondaraPages([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });
    SaveProgram(gallery, argv[1]);
    // The label varier TGD.
    SaveTgdWindows([&gallery](CWnd& w, const std::string& n) { gallery.Save(w, n); });

    PictureWnd picture;
    if (picture.CreateEx(0, kCustomWindowClass, "Field", WS_OVERLAPPED, CRect(0, 0, 420, 320),
                         nullptr, 0))
        gallery.Save(picture, "picture");
    picture.DestroyWindow();

    // The field picture exported through the picture canvas as a user's
    // File > Export would (a PNG of 480 x 360 pixels, y pointing up).
    CCanvas canvas;
    canvas.SetFileName(std::string(argv[1]) + "/exported-picture.png");
    int exportFailures = 0;
    if (canvas.Begin(CSize(480, 360), 24, 6)) {
        if (CDC* dc = canvas.GetDC()) {
            // The canvas maps y up; the picture is drawn in a y-down frame.
            dc->SetMapMode(MM_TEXT);
            dc->SetViewportOrg(0, 0);
            DrawField(*dc, CRect(0, 0, 480, 360));
            canvas.ReleaseDC();
        }
        if (canvas.SaveToFile()) {
            std::printf("%s/exported-picture.png\n", argv[1]);
        } else {
            std::fprintf(stderr, "calvora_gallery: the picture export failed\n");
            ++exportFailures;
        }
        canvas.End();
    } else {
        ++exportFailures;
    }

    WinApp::PumpUntilIdle();
    return gallery.Failures() + exportFailures == 0 ? 0 : 1;
}

std::filesystem::path GalleryWorkFolder(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "calvora_gallery: cannot make a work folder for %s\n", stem.c_str());
        std::exit(1);
    }
    return pattern;
}
