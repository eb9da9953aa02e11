// Gallery pages of the settings and file dialogs around the model and the
// solve: the print setup, the undo settings, the adaptive refinement settings (results
// current, and not current), the export's scope box, the question a
// modified model asks when it closes, and the box that refuses a mesh too
// large for the computer.

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/print_setup.h"
#include "gallery/gallery_pages.h"
#include "mesh/mesh_driver.h"
#include "model/dxf_export.h"
#include "model/views/model_file_dialogs.h"
#include "model/views/undo_settings_dialog.h"
#include "platform/message_box.h"
#include "platform/win/dialog.h"
#include "platform/win/message_box_dialog.h"
#include "platform/win/win_app.h"
#include "problem/views/refine_settings_dialog.h"

void SaveSettingsAndFileDialogPages(const SaveWindowPicture& save) {
    {
        PrintSetupChoice choice;
        CPrintSetupDlg setup(choice, nullptr);
        if (setup.Create(CPrintSetupDlg::kIdd)) save(setup, "print-setup");
        setup.DestroyWindow();
    }
    {
        ModelSpace::UndoSettings undo(25, 100, 0);
        if (undo.Create(ModelSpace::UndoSettings::kTemplateId)) save(undo, "undo-settings");
        undo.DestroyWindow();
    }
    {
        ProblemSpace::RefineSettings settings;
        settings.minPasses = 2;
        settings.maxPasses = 5;
        settings.refine = true;
        ProblemSpace::CRefineDialog current(settings, {"coaxial.pbm", 1234, true});
        if (current.Create(ProblemSpace::CRefineDialog::kTemplateId))
            save(current, "refine-settings");
        current.DestroyWindow();
        ProblemSpace::CRefineDialog stale(settings, {"coaxial.pbm", 1234, false});
        if (stale.Create(ProblemSpace::CRefineDialog::kTemplateId))
            save(stale, "refine-settings-not-current");
        stale.DestroyWindow();
    }
    {
        // Part of the model is selected: both scopes are offered.
        ModelSpace::CExportFileDialog state(true);
        state.OnInitDialog();
        ModelSpace::CExportScopeDialog scope(state, "/home/user/models/coaxial.dxf");
        if (scope.Create(ModelSpace::CExportScopeDialog::kTemplateId)) save(scope, "export-scope");
        scope.DestroyWindow();
    }
    // The save question as a real message box, pictured while it waits.
    WinApp::PostTask([&save] {
        for (HWND handle : TopLevelWindows()) {
            auto* box = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(handle));
            if (box != nullptr && box->IsModal()) {
                save(*box, "save-question");
                box->EndDialog(kIdCancel);
            }
        }
    });
    RunMessageBoxDialog("Save changes to coaxial.mod?", MB_YESNOCANCEL | MB_ICONEXCLAMATION,
                        "Calvex");

    // The refusal of a mesh at 1 mm over a ring of 20 m, on a computer of
    // 25.3 GB (fixed figures, so the picture does not depend on the machine
    // that takes it).
    MeshSpace::MeshNodeLimit limit;
    limit.memoryBytes = 25'300'000'000;
    limit.memoryNodes = static_cast<int64_t>(limit.memoryBytes / 2 / MeshSpace::kMeshBytesPerNode);
    limit.nodes = std::min(limit.memoryNodes, limit.ceiling);
    WinApp::PostTask([&save] {
        for (HWND handle : TopLevelWindows()) {
            auto* box = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(handle));
            if (box != nullptr && box->IsModal()) {
                save(*box, "mesh-too-large");
                box->EndDialog(kIdOk);
            }
        }
    });
    RunMessageBoxDialog(MeshSpace::MeshRefusedText(1.6336e9, 0.001, 1, limit),
                        MB_OK | MB_ICONEXCLAMATION, "Calvex");
}
