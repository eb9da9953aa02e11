// The label varier TGD's windows: each analysis kind's pages over a made-up
// analysis of the parallel plate, the new-analysis dialog, About and the
// progress window, the repetition dialog, the step dialog, the value,
// tolerance and variation dialogs, the result plot and the points dialog.

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gallery/gallery_pages.h"
#include "labeltool/app/analysis_dlg.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/app_strings.h"
#include "labeltool/app/contour_dlg.h"
#include "labeltool/app/points_dlg.h"
#include "labeltool/app/progress_wnd.h"
#include "labeltool/app/repeat_dlg.h"
#include "labeltool/app/step_dlg.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/app/tolerance_dlg.h"
#include "labeltool/app/value_dlg.h"
#include "labeltool/app/view_contours_dlg.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/property_family.h"
#include "platform/com/com_error.h"
#include "platform/message_box.h"
#include "platform/win/dialog.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"

namespace {

void GalleryTgdFill(CTGDDoc& doc, int kind) {
    doc.m_strBaseProblem = std::string(CALVORA_EXAMPLES_DIR) + "/tgd/parallel_plate.pbm";
    const char* names[] = {"Charge on the top plate", "Flux density at P"};
    for (int i = 0; i < 2; ++i) {
        CLValDescr value;
        value.m_strName = names[i];
        // The pictures the value dialog's quantity trees give an integral
        // and a vector.
        value.m_nImage = i == 0 ? 7 : 6;
        value.m_bShowMaxMin = i == 0;
        value.m_strMaxDeviation = i == 0 ? "5" : "";
        value.m_bInPercent = true;
        value.m_nGoalType = i == 0 ? 0 : 3;
        value.m_dNominal = 1.77e-7 * (i + 1);
        value.m_dAverage = 1.78e-7 * (i + 1);
        value.m_dStandardDeviation = 4.1e-9 * (i + 1);
        value.m_dLowerLimit = 1.66e-7 * (i + 1);
        value.m_dUpperLimit = 1.90e-7 * (i + 1);
        value.m_dTolerance = 12.3e-9 * (i + 1);
        value.m_dDefects = 0.05;
        doc.m_values.push_back(value);
    }
    if (kind != kSerialAnalysis) {
        CLVariation variation;
        variation.m_nKind = 1;
        variation.m_nPropertyCode = 4;
        variation.m_dFrom = 1;
        variation.m_dMaxOrTo = kind == kOptimization ? 5 : 10;
        variation.m_bInPercent = kind == kToleranceAnalysis;
        CLLabel dielectric;
        dielectric.m_nOwner = kOwnerDataLabel;
        dielectric.m_strName = "Dielectric";
        dielectric.m_nKind = kBlockLabel;
        variation.m_labels = {dielectric};
        variation.UpdateTexts();
        doc.m_variations.push_back(variation);
    }
    const double ratios[] = {1.0, 1.1, 1.21, 1.331};
    for (int i = 0; i < 4; ++i) {
        CLProblem problem(&doc);
        problem.m_nStep = i;
        problem.m_nSubstep = i == 0 ? 0 : 1;
        if (kind == kSerialAnalysis && i > 0) problem.m_nSubstep = i;
        if (kind == kSerialAnalysis && i > 0) problem.m_nStep = 1;
        problem.m_results = {CLResult{0, 1.7708e-7 * ratios[i], kNoSecondValue},
                             CLResult{0, 1.7708e-5 * ratios[i], kNoSecondValue}};
        if (kind != kSerialAnalysis) {
            problem.CopyVariations(doc.m_variations);
            problem.m_changes[0].m_dPropertyValue = 0.1 * i;
        }
        AddProblem(doc, problem);
    }
    if (auto* serial = dynamic_cast<CSADoc*>(&doc)) {
        CLAction action;
        action.m_nKind = 1;
        action.m_nPropertyCode = 4;
        action.m_nOperation = kIncreaseByPercent;
        action.m_dValue = 10;
        CLLabel dielectric;
        dielectric.m_nOwner = kOwnerDataLabel;
        dielectric.m_strName = "Dielectric";
        dielectric.m_nKind = kBlockLabel;
        action.m_labels = {dielectric};
        action.UpdateText();
        // A second action moves the top plate: an edge label's picture.
        CLAction move;
        move.m_nKind = 0;
        move.m_nGeometricOperation = kMove;
        move.m_dX = 0;
        move.m_dY = 0.01;
        CLLabel plate;
        plate.m_nOwner = kOwnerDataLabel;
        plate.m_strName = "Plate";
        plate.m_nKind = kEdgeLabel;
        move.m_labels = {plate};
        move.UpdateText();
        CLStep step;
        step.m_nRepeat = 3;
        step.m_actions = {action, move};
        serial->m_steps = {step};
    }
}

// One analysis of `kind` in its program, each page in `pages` saved.
void GalleryTgdKind(const SaveWindowPicture& save, const char* kindSwitch, int kind,
                    const std::vector<std::pair<int, std::string>>& pages, bool dialogs) {
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", kindSwitch};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    if (!app.InitInstance(info)) return;
    WinApp::PumpUntilIdle();
    CTGDDoc* doc = app.GetDocument();
    CTGDView* view = app.GetView();
    if (doc != nullptr && view != nullptr) {
        GalleryTgdFill(*doc, kind);
        doc->UpdateView();
        for (const auto& [page, name] : pages) {
            view->SelectPage(page);
            if (page == CTGDView::kResultsPage)
                view->GetResultsList().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
            WinApp::PumpUntilIdle();
            save(*app.GetMainFrame(), name);
        }
        doc->SetModifiedFlag(false);
    }
    if (dialogs) {
        WinApp::PostTask([&save] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                if (auto* dialog = dynamic_cast<CAnalysisDlg*>(wnd)) {
                    WinApp::PumpUntilIdle();
                    save(*dialog, "tgd-new-analysis");
                    dialog->EndDialog(IDCANCEL);
                }
            }
        });
        app.OnFileNew();
        WinApp::PostTask([&save] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                if (auto* about = dynamic_cast<CTgdAboutDlg*>(wnd)) {
                    save(*about, "tgd-about");
                    about->EndDialog(IDOK);
                }
            }
        });
        app.OnAppAbout();
        if (auto* serial = dynamic_cast<CSADoc*>(app.GetDocument());
            serial != nullptr && !serial->m_steps.empty()) {
            CRepeatDlg repeat;
            repeat.m_step = serial->m_steps.front();
            WinApp::PostTask([&save, &repeat] {
                save(repeat, "tgd-repetition");
                repeat.EndDialog(IDCANCEL);
            });
            repeat.DoModal();
        }
        CProgressWnd progress;
        if (progress.GoModal(TgdAppString(556))) {
            progress.SetRange(4);
            progress.SetPos(2);
            progress.SetText("Solving problem 1_2 (3 of 4)");
            save(progress, "tgd-progress");
        }
    }
    if (CTgdMainFrame* frame = app.GetMainFrame()) {
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        // The main window's end asked the loop to quit: take it here.
        WinApp::Run();
    }
    app.ExitInstance();
}

// The value dialog of each analysis kind, and the variation dialogs of the
// tolerance analysis and the optimisation, on the shipped parallel plate, their
// trees read from a Calvex registered in the gallery's registry and started
// for them (without one the trees stay empty and the reason goes to stderr).
void GalleryTgdValueDialogs(const SaveWindowPicture& save) {
    std::string calvex = std::string(CALVORA_BUILT_MODULE_DIR) + "/Calvex";
    char regserver[] = "/Regserver";
    char* argv[] = {calvex.data(), regserver, nullptr};
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0)
        ::waitpid(pid, &status, 0);
    // Without Calvex registered, the class would still name this program,
    // which registered itself when it ran the main program's start: TGD
    // would start the gallery again for its trees, and that one again.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "calvora_gallery: %s /Regserver failed; no TGD value dialogs\n",
                     calvex.c_str());
        return;
    }
    const struct {
        const char* kindSwitch;
        const char* name;
    } kinds[] = {{"/TS", "tgd-value-serial"},
                 {"/TT", "tgd-value-tolerance"},
                 {"/TO", "tgd-value-optimization"}};
    for (const auto& kind : kinds) {
        CTGDCommandLineInfo info;
        const char* args[] = {"TGD", kind.kindSwitch};
        ParseCommandLine(2, args, info);
        CTGDApp app;
        if (!app.InitInstance(info)) continue;
        WinApp::PumpUntilIdle();
        CTGDDoc* doc = app.GetDocument();
        CTGDView* view = app.GetView();
        if (doc != nullptr && view != nullptr) {
            doc->m_strBaseProblem = std::string(CALVORA_EXAMPLES_DIR) + "/tgd/parallel_plate.pbm";
            const std::string name = kind.name;
            WinApp::PostTask([&save, name] {
                for (CWnd* wnd : WinApp::RunningModalWindows()) {
                    if (auto* dialog = dynamic_cast<CValueDlg*>(wnd)) {
                        CTreeCtrl& labels = dialog->GetLabelTree();
                        // The first label of the first group, as a user picks it.
                        if (HTREEITEM group = labels.GetRootItem())
                            if (HTREEITEM first = labels.GetChildItem(group))
                                labels.SelectItem(first);
                        WinApp::PumpUntilIdle();
                        save(*dialog, name);
                        dialog->EndDialog(IDCANCEL);
                    }
                }
            });
            view->AddValues();
            // The kind's variation dialog: a property variation of the
            // dielectric, then a geometric one.
            if (kind.kindSwitch != std::string("/TS")) {
                const std::string prefix = kind.kindSwitch == std::string("/TT")
                                               ? "tgd-tolerance-dialog"
                                               : "tgd-variation-dialog";
                WinApp::PostTask([&save, prefix] {
                    for (CWnd* wnd : WinApp::RunningModalWindows()) {
                        auto* dialog = dynamic_cast<CToleranceDlg*>(wnd);
                        if (dialog == nullptr) continue;
                        auto* type =
                            dynamic_cast<CComboBox*>(dialog->GetDlgItem(CToleranceDlg::kIdType));
                        for (int chosen : {1, 0}) {
                            type->SetCurSel(chosen);
                            dialog->SendMessage(WM_COMMAND,
                                                MAKEWPARAM(CToleranceDlg::kIdType, CBN_SELCHANGE),
                                                reinterpret_cast<LPARAM>(type->m_hWnd));
                            CTreeCtrl& labels = dialog->GetLabelTree();
                            for (HTREEITEM group = labels.GetRootItem(); group != nullptr;
                                 group = labels.GetNextSiblingItem(group)) {
                                if (labels.GetItemText(group) != "Block Labels") continue;
                                if (HTREEITEM first = labels.GetChildItem(group))
                                    labels.SelectItem(first);
                            }
                            WinApp::PumpUntilIdle();
                            CTreeCtrl& properties = dialog->GetPropertyTree();
                            if (chosen == 1) {
                                if (HTREEITEM first = properties.GetRootItem())
                                    properties.SelectItem(properties.GetChildItem(first) != nullptr
                                                              ? properties.GetChildItem(first)
                                                              : first);
                                WinApp::PumpUntilIdle();
                            }
                            save(*dialog, prefix + (chosen == 1 ? "-property" : "-geometric"));
                        }
                        dialog->EndDialog(IDCANCEL);
                    }
                });
                if (CWnd* button = view->GetForm().GetDlgItem(CTGDView::kIdKindButton))
                    view->GetForm().SendMessage(WM_COMMAND,
                                                MAKEWPARAM(CTGDView::kIdKindButton, BN_CLICKED),
                                                reinterpret_cast<LPARAM>(button->m_hWnd));
            }
            doc->SetModifiedFlag(false);
        }
        if (CTgdMainFrame* frame = app.GetMainFrame()) {
            frame->SendMessage(WM_CLOSE);
            WinApp::PumpUntilIdle();
            WinApp::Run();
        }
        app.ExitInstance();
    }
    try {
        if (CvObject calvexApp = GetCvApplication()) calvexApp.Call("Quit");
    } catch (const ComError&) {
    }
    DisconnectCvApplication();
}

// The result plot's histogram: a tolerance analysis of the parallel plate
// with 40 random runs spread about the nominal charge.
void GalleryTgdHistogram(const SaveWindowPicture& save) {
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", "/TT"};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    if (!app.InitInstance(info)) return;
    WinApp::PumpUntilIdle();
    CTGDDoc* doc = app.GetDocument();
    CTGDView* view = app.GetView();
    if (doc != nullptr && view != nullptr) {
        doc->m_strBaseProblem = std::string(CALVORA_EXAMPLES_DIR) + "/tgd/parallel_plate.pbm";
        CLValDescr value;
        value.m_strName = "Charge on the top plate";
        value.m_strMaxDeviation = "5";
        value.m_dMaxDeviation = 5;
        value.m_bInPercent = true;
        const double nominal = 1.7708e-7;
        std::vector<double> runs;
        // A fixed bell-shaped spread (sums of three uniform steps).
        for (int r = 0; r < 40; ++r)
            runs.push_back(nominal *
                           (1 + 0.012 * (((r * 7) % 11 + (r * 5) % 13 + (r * 3) % 9) / 15.5 - 1)));
        double sum = 0, squares = 0;
        for (double v : runs) sum += v;
        const double mean = sum / static_cast<double>(runs.size());
        for (double v : runs) squares += (v - mean) * (v - mean);
        const double sd = std::sqrt(squares / static_cast<double>(runs.size() - 1));
        value.m_dNominal = nominal;
        value.m_dAverage = mean;
        value.m_dStandardDeviation = sd;
        value.m_dTolerance = 3 * sd;
        value.m_dLowerLimit = mean - 3 * sd;
        value.m_dUpperLimit = mean + 3 * sd;
        value.m_dMaximum = *std::max_element(runs.begin(), runs.end());
        value.m_dMinimum = *std::min_element(runs.begin(), runs.end());
        doc->m_values.push_back(value);
        for (std::size_t r = 0; r <= runs.size(); ++r) {
            CLProblem problem(doc);
            problem.m_nStep = static_cast<int>(r);
            problem.m_nSubstep = r == 0 ? 0 : 1;
            problem.m_results = {CLResult{0, r == 0 ? nominal : runs[r - 1], kNoSecondValue}};
            AddProblem(*doc, problem);
        }
        doc->UpdateView();
        view->SelectPage(CTGDView::kPlotsPage);
        WinApp::PumpUntilIdle();
        save(*app.GetMainFrame(), "tgd-tolerance-histogram");
        doc->SetModifiedFlag(false);
    }
    if (CTgdMainFrame* frame = app.GetMainFrame()) {
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        WinApp::Run();
    }
    app.ExitInstance();
}

// The points dialog, its list filled as a solved parallel plate fills it
// (no main program runs here: the problem's file is missing on purpose and
// the message that says so is taken away from the picture).
void GalleryTgdPoints(const SaveWindowPicture& save) {
    ScopedMessageBoxPresenter quiet(
        [](const std::string&, unsigned style) { return DefaultMessageBoxAnswer(style); });
    // The programs before have ended and taken their resource module along.
    InstallTgdResources();
    CLAnalysisData analysis;
    analysis.m_strBaseProblem = "/nonexistent/parallel_plate.pbm";
    CPointsDlg points;
    points.m_problem = CLProblem(&analysis);
    points.m_problem.m_nStep = 3;
    points.m_problem.m_nSubstep = 1;
    points.m_value.m_strName = "Flux density at P";
    points.m_value.m_label.m_strName = "P";
    WinApp::PostTask([&save] {
        for (CWnd* wnd : WinApp::RunningModalWindows()) {
            auto* dialog = dynamic_cast<CPointsDlg*>(wnd);
            if (dialog == nullptr) continue;
            CListCtrl& list = dialog->GetPointsList();
            const char* rows[][3] = {{"0.00", "0.01", "2.3569e-7"},
                                     {"0.00", "0.00", "2.3569e-7"},
                                     {"0.05", "0.01", "2.3571e-7"}};
            for (int i = 0; i < 3; ++i) {
                const int item = list.InsertItem(i, rows[i][0]);
                list.SetItemText(item, 1, rows[i][1]);
                list.SetItemText(item, 2, rows[i][2]);
            }
            save(*dialog, "tgd-points");
            dialog->EndDialog(IDCANCEL);
        }
    });
    points.DoModal();
}


}  // namespace

void SaveTgdStepDialog(const SaveWindowPicture& save);
void GalleryTgdRecordingDialog(const SaveWindowPicture& save);
// The label tree (gallery_tgd_trees.cpp).
void SaveTgdLabelTrees(const SaveWindowPicture& save);
void SaveTgdContourDialogs(const SaveWindowPicture& save);
void SaveTgdResultColours(const SaveWindowPicture& save);

// The note TGD gives when the chosen base problem (an installed example)
// is worked on in the user's copy.
void GalleryTgdBaseProblemCopy(const SaveWindowPicture& save) {
    WinApp::PostTask([&save] {
        for (HWND handle : TopLevelWindows()) {
            auto* box = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(handle));
            if (box != nullptr && box->IsModal()) {
                save(*box, "tgd-base-problem-copy");
                box->EndDialog(IDOK);
            }
        }
    });
    RunMessageBoxDialog(FormatText(TgdAppString(kTgdIdsBaseProblemCopy),
                                   "/usr/share/calvora/examples/tgd/parallel_plate.pbm",
                                   "/home/user/Calvora/tgd/parallel_plate.pbm"),
                        MB_OK | MB_ICONEXCLAMATION, TgdAppString(57344));
}

void SaveTgdWindows(const SaveWindowPicture& save) {
    GalleryTgdKind(save, "/TS", kSerialAnalysis,
                   {{CTGDView::kStartPage, "tgd-serial-start"},
                    {CTGDView::kValuesPage, "tgd-serial-values"},
                    {CTGDView::kKindPage, "tgd-serial-steps"},
                    {CTGDView::kResultsPage, "tgd-serial-results"},
                    {CTGDView::kPlotsPage, "tgd-serial-plots"}},
                   true);
    GalleryTgdKind(save, "/TT", kToleranceAnalysis,
                   {{CTGDView::kStartPage, "tgd-tolerance-start"},
                    {CTGDView::kValuesPage, "tgd-tolerance-values"},
                    {CTGDView::kKindPage, "tgd-tolerance-variations"},
                    {CTGDView::kResultsPage, "tgd-tolerance-results"},
                    {CTGDView::kStatisticsPage, "tgd-tolerance-statistics"}},
                   false);
    GalleryTgdKind(save, "/TO", kOptimization,
                   {{CTGDView::kValuesPage, "tgd-optimization-values"},
                    {CTGDView::kKindPage, "tgd-optimization-variations"},
                    {CTGDView::kResultsPage, "tgd-optimization-results"}},
                   false);
    // The value dialogs.
    GalleryTgdValueDialogs(save);
    // The step dialog.
    SaveTgdStepDialog(save);
    // The result plot (CPlotButton): an optimisation's X-Y plot and a
    // tolerance analysis's histogram.
    GalleryTgdKind(save, "/TO", kOptimization, {{CTGDView::kPlotsPage, "tgd-optimization-plots"}},
                   false);
    GalleryTgdHistogram(save);
    // The points dialog (CPointsDlg).
    GalleryTgdPoints(save);
    // The step dialog recording steps (CStepDlg in record mode).
    GalleryTgdRecordingDialog(save);
    // The label tree (CLabelTree): several labels chosen, circuit elements, a band.
    SaveTgdLabelTrees(save);
    // The compound-contour, contour-choice and view-contours dialogs.
    SaveTgdContourDialogs(save);
    // The results list's colours (CMyListCtrl, the kinds' custom draw).
    SaveTgdResultColours(save);
    GalleryTgdBaseProblemCopy(save);
}

// ---------------------------------------------------------------------------
// The step dialog, in insert mode over a property step and in edit mode over
// a rotation. The gallery has no main program to read labels from: the trees
// are given the items the dialog shows for the parallel plate.

namespace {

void GalleryTgdStepTrees(CStepDlg& dialog, bool properties) {
    CLabelTree& labels = dialog.GetLabelTree();
    // The tree takes its pictures when it is given a problem; without a main
    // program it is given none, as it was.
    labels.SetProblem(CvObject());
    labels.DeleteAllItems();
    HTREEITEM dielectric = nullptr;
    if (properties) {
        HTREEITEM general = labels.InsertItem("General", 0, 0, TVI_ROOT, TVI_LAST);
        labels.SetItemData(labels.InsertItem("Problem Properties", 12, 12, general, TVI_LAST), 10);
        labels.Expand(general, TVE_EXPAND);
    }
    const struct {
        const char* group;
        int kind;
        std::vector<const char*> names;
    } groups[] = {{"Block Labels", 3, {"Air", "Dielectric"}},
                  {"Edge Labels", 2, {"Ground", "Plate"}},
                  {"Vertex Labels", 1, {"P"}}};
    for (const auto& group : groups) {
        HTREEITEM root = labels.InsertItem(group.group, 0, 0, TVI_ROOT, TVI_LAST);
        // The label tree's pictures of defined labels: block 2, edge 5,
        // vertex 8.
        const int image = group.kind == 3 ? 2 : group.kind == 2 ? 5 : 8;
        for (const char* name : group.names) {
            HTREEITEM item = labels.InsertItem(name, image, image, root, TVI_LAST);
            labels.SetItemData(item, static_cast<std::uintptr_t>(group.kind * 200 + 20));
            if (std::string(name) == "Dielectric") dielectric = item;
        }
        labels.Expand(root, TVE_EXPAND);
    }
    if (dielectric != nullptr) labels.SelectItem(dielectric);
    if (!properties) return;
    CTreeCtrl& tree = dialog.GetPropertyTree();
    tree.DeleteAllItems();
    const std::pair<const char*, std::uintptr_t> rows[] = {
        {"Permittivity", 4}, {"Charge density", 5}};
    HTREEITEM first = nullptr;
    for (const auto& [text, data] : rows) {
        const int image = CreateProperty(static_cast<int>(data))->GetImage(0);
        HTREEITEM item = tree.InsertItem(text, image, image, TVI_ROOT, TVI_LAST);
        tree.SetItemData(item, data);
        if (first == nullptr) first = item;
    }
    tree.SelectItem(first);
}

}  // namespace

void SaveTgdStepDialog(const SaveWindowPicture& save) {
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", "/TS"};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    if (!app.InitInstance(info)) return;
    WinApp::PumpUntilIdle();
    auto* view = dynamic_cast<CSAView*>(app.GetView());
    auto* doc = view != nullptr ? view->GetSerialDocument() : nullptr;
    if (doc != nullptr) {
        doc->m_nStepType = 1;
        doc->m_nPropertyChangeMethod = kIncreaseByPercent;
        CStepDlg insert(view, nullptr, CStepDlg::kInsertMode);
        WinApp::PostTask([&save, &insert] {
            GalleryTgdStepTrees(insert, true);
            insert.SetDlgItemText(CStepDlg::kIdValue, "10");
            WinApp::PumpUntilIdle();
            save(insert, "tgd-step-insert");
            insert.EndDialog(IDCANCEL);
        });
        insert.DoModal();
        CStepDlg edit(view, nullptr, CStepDlg::kEditMode);
        edit.m_action.m_nKind = 0;
        edit.m_action.m_nGeometricOperation = kRotate;
        edit.m_action.m_dX = 0.005;
        edit.m_action.m_dY = 0;
        edit.m_action.m_dAngleOrFactor = 15;
        WinApp::PostTask([&save, &edit] {
            GalleryTgdStepTrees(edit, false);
            WinApp::PumpUntilIdle();
            save(edit, "tgd-step-edit");
            edit.EndDialog(IDCANCEL);
        });
        edit.DoModal();
        doc->SetModifiedFlag(false);
    }
    if (CTgdMainFrame* frame = app.GetMainFrame()) {
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        WinApp::Run();
    }
    app.ExitInstance();
}

// ---------------------------------------------------------------------------
// The step dialog recording steps (CStepDlg in record mode): a property step
// with the permittivity's current value in the "Now" field. Without a main
// program the trees and the value are given as the parallel plate shows them.

void GalleryTgdRecordingDialog(const SaveWindowPicture& save) {
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", "/TS"};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    if (!app.InitInstance(info)) return;
    WinApp::PumpUntilIdle();
    auto* view = dynamic_cast<CSAView*>(app.GetView());
    auto* doc = view != nullptr ? view->GetSerialDocument() : nullptr;
    if (doc != nullptr) {
        doc->m_nStepType = 1;
        doc->m_nPropertyChangeMethod = kIncreaseByPercent;
        CStepDlg record(view, nullptr, CStepDlg::kRecordMode);
        WinApp::PostTask([&save, &record] {
            GalleryTgdStepTrees(record, true);
            record.SetDlgItemText(CStepDlg::kIdValue, "10");
            record.SetDlgItemText(CStepDlg::kIdNow, "2.5");
            WinApp::PumpUntilIdle();
            save(record, "tgd-step-record");
            record.EndDialog(IDCANCEL);
        });
        record.DoModal();
        doc->SetModifiedFlag(false);
    }
    if (CTgdMainFrame* frame = app.GetMainFrame()) {
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        WinApp::Run();
    }
    app.ExitInstance();
}

// ---------------------------------------------------------------------------
// The compound-contour dialog building a closed edge path, the contour
// choice and the view-contours dialog over a document holding that path,
// their trees read from a Calvex started for them (the value dialogs above
// registered it).

namespace {

HTREEITEM GalleryTgdContourItem(CTreeCtrl& tree, HTREEITEM item, const std::string& text) {
    for (; item != nullptr; item = tree.GetNextSiblingItem(item)) {
        if (tree.GetItemText(item) == text) return item;
        if (HTREEITEM child = GalleryTgdContourItem(tree, tree.GetChildItem(item), text))
            return child;
    }
    return nullptr;
}

void GalleryTgdContourSelect(CTreeCtrl& tree, const std::string& text) {
    if (HTREEITEM item = GalleryTgdContourItem(tree, tree.GetRootItem(), text))
        tree.SelectItem(item);
    WinApp::PumpUntilIdle();
}

}  // namespace

void SaveTgdContourDialogs(const SaveWindowPicture& save) {
    CTGDCommandLineInfo info;
    const char* args[] = {"TGD", "/TS"};
    ParseCommandLine(2, args, info);
    CTGDApp app;
    if (!app.InitInstance(info)) return;
    WinApp::PumpUntilIdle();
    CTGDDoc* doc = app.GetDocument();
    CTGDView* view = app.GetView();
    if (doc != nullptr && view != nullptr) {
        doc->m_strBaseProblem = std::string(CALVORA_EXAMPLES_DIR) + "/tgd/parallel_plate.pbm";
        CLProblem base(doc);
        CContourDlg contour(&base);
        WinApp::PostTask([&save, &contour] {
            CTreeCtrl& labels = contour.GetLabelTree();
            for (const char* name : {"Plate", "Ground"}) {
                GalleryTgdContourSelect(labels, name);
                contour.SendMessage(WM_COMMAND, MAKEWPARAM(CContourDlg::kIdAdd, BN_CLICKED));
            }
            contour.SendMessage(WM_COMMAND, MAKEWPARAM(CContourDlg::kIdClose, BN_CLICKED));
            WinApp::PumpUntilIdle();
            save(contour, "tgd-contour");
            contour.EndDialog(IDOK);
        });
        if (contour.DoModal() == IDOK) doc->m_contours.push_back(contour.m_contour);

        CChooseContourDlg choose(view, &base);
        choose.m_strChosen = doc->m_contours.empty() ? "Plate" : doc->m_contours[0].GetText();
        WinApp::PostTask([&save, &choose] {
            WinApp::PumpUntilIdle();
            save(choose, "tgd-choose-contour");
            choose.EndDialog(IDCANCEL);
        });
        choose.DoModal();

        CLProblem generated(doc);
        AddProblem(*doc, generated);
        doc->UpdateView();
        view->SelectPage(CTGDView::kResultsPage);
        view->GetResultsList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        view->ViewContours();
        if (CViewContoursDlg* dialog = view->GetViewContoursDialog()) {
            GalleryTgdContourSelect(dialog->GetContourTree(), "Ground");
            save(*dialog, "tgd-view-contours");
        }
        doc->SetModifiedFlag(false);
    }
    if (CTgdMainFrame* frame = app.GetMainFrame()) {
        frame->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        WinApp::Run();
    }
    app.ExitInstance();
    try {
        if (CvObject calvexApp = GetCvApplication()) calvexApp.Call("Quit");
    } catch (const ComError&) {
    }
    DisconnectCvApplication();
}

// ---------------------------------------------------------------------------
// The results list's colours (CMyListCtrl and the kinds' custom draw), with
// no row selected so that every colour shows: the serial extremes of the
// charge (smallest blue, largest red), the tolerance runs beyond 5 % of the
// nominal charge in red on the shaded variation column, and the
// optimisation's best run.

void SaveTgdResultColours(const SaveWindowPicture& save) {
    const struct {
        const char* kindSwitch;
        int kind;
        const char* name;
    } kinds[] = {{"/TS", kSerialAnalysis, "tgd-serial-results-colours"},
                 {"/TT", kToleranceAnalysis, "tgd-tolerance-results-colours"},
                 {"/TO", kOptimization, "tgd-optimization-best-run"}};
    for (const auto& kind : kinds) {
        CTGDCommandLineInfo info;
        const char* args[] = {"TGD", kind.kindSwitch};
        ParseCommandLine(2, args, info);
        CTGDApp app;
        if (!app.InitInstance(info)) continue;
        WinApp::PumpUntilIdle();
        CTGDDoc* doc = app.GetDocument();
        CTGDView* view = app.GetView();
        if (doc != nullptr && view != nullptr) {
            GalleryTgdFill(*doc, kind.kind);
            if (kind.kind == kToleranceAnalysis) doc->m_values[0].m_dMaxDeviation = 5;
            if (kind.kind == kOptimization) {
                const CLProblem& last = doc->m_problems.back();
                doc->m_dBestObjective = doc->m_values[0].GoalObjective(last.GetValue(0));
            }
            doc->UpdateView();
            view->SelectPage(CTGDView::kResultsPage);
            WinApp::PumpUntilIdle();
            save(*app.GetMainFrame(), kind.name);
            doc->SetModifiedFlag(false);
        }
        if (CTgdMainFrame* frame = app.GetMainFrame()) {
            frame->SendMessage(WM_CLOSE);
            WinApp::PumpUntilIdle();
            WinApp::Run();
        }
        app.ExitInstance();
    }
}
