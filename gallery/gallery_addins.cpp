// Gallery pages of the add-in manager (two add-ins, the first selected),
// the first add-in's general and description pages, its command's dialog
// with a shortcut, the programmable classes, and the sketch import's
// "Select Sketch" on a drawing with two layers and a block.

#include <string>

#include "addins/sketchport/dxf_sketch_source.h"
#include "addins/sketchport/sketch_dialog.h"
#include "app/addin_dialogs.h"
#include "app/addin_manager.h"
#include "gallery/gallery_pages.h"
#include "platform/registry/registry.h"

namespace {

// Builds an enabled add-in with one command. Only the type, server, friendly name, menu text and
// view flags differ between calls; icon index, shortcut and the Model menu are the same for both
// gallery add-ins, so a change here shows on several pages at once.
CAddin GalleryAddin(int type, const std::string& server, const std::string& name,
                    const std::string& menuText, std::int32_t viewFlags) {
    CAddin addin;
    addin.m_nType = type;
    addin.m_strServer = server;
    addin.m_strFriendlyName = name;
    addin.m_bEnabled = true;
    CAddinCommand command = CAddinCommand::MakeNew();
    command.m_strMenuText = menuText;
    command.m_strInMenu = "Model";
    command.m_nViewFlags = viewFlags;
    command.m_bShowInPopup = true;
    command.m_bShowInToolbar = true;
    command.m_nToolbarIconIndex = 4;
    command.m_bUseShortcut = true;
    command.m_nShortcutKey = 'K';
    command.m_nShortcutModifiers = 3;
    // The command is copied into the add-in here, so its fields have to be set before this line.
    addin.m_commands.push_back(command);
    return addin;
}

// DXF text as pairs of lines, a group code and then its value, so a dropped line would shift every
// pair after it. It has a line from (0, 0) to (20, 0), a circle of radius 1 at (5, 5) and one
// insert of the block Bolt.
const char kGalleryDrawing[] =
    "0\nSECTION\n2\nTABLES\n0\nLAYER\n2\nOutline\n70\n0\n62\n7\n0\nLAYER\n2\nHoles\n70\n0\n62\n1\n"
    "0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nBolt\n0\nCIRCLE\n8\nHead\n10\n0\n20\n0\n40\n1\n"
    "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n5\nA1\n8\nOutline\n10\n0\n20\n0\n11\n20\n21\n0\n"
    "0\nCIRCLE\n5\nC1\n8\nHoles\n10\n5\n20\n5\n40\n1\n"
    "0\nINSERT\n8\nOutline\n2\nBolt\n0\nENDSEC\n0\nEOF\n";

}  // namespace

void SaveAddinPages(const SaveWindowPicture& save) {
    CAddinManager manager;
    // Has to be added first: the property sheet and the command dialog below take the add-in at
    // index 0.
    manager.AddAddin(
        GalleryAddin(0, "CVAddin.InsertSolidWorksSketch", "Sketch import", "Insert S&ketch...", 4));
    // This one has no friendly name, and its view flags of -1 have every bit set.
    manager.AddAddin(GalleryAddin(1, "/usr/bin/mesh-report --html", "", "Mesh &report", -1));
    for (const char* progId : {"CVAddin.InsertSolidWorksSketch.1", "Calvora.Application"}) {
        // The first two characters tell the two ids apart: "CVAddin..." takes the first class id,
        // "Calvora..." the second.
        const std::string clsid = progId[0] == 'C' && progId[1] == 'V'
                                      ? "{4E72FFE7-CDE9-44CF-80C3-BC830D3ADF43}"
                                      : "{00000000-0000-0000-0000-0000000000A1}";
        RegistryKey key = RegistryKey::Create(RegistryHive::ClassesRoot, "CLSID\\" + clsid);
        key.CreateSubkey("ProgID").SetString("", progId);
        // Created without a value, the key's presence being the mark; it is written before the
        // classes dialog is created below.
        key.CreateSubkey("Programmable");
    }

    CAddinManagerDlg managerDialog(manager);
    if (managerDialog.Create(1262)) save(managerDialog, "addin-manager");
    managerDialog.DestroyWindow();

    CAddinPropSheet sheet(5019, manager.GetAddin(0), manager, 0, nullptr);
    if (sheet.Create()) {
        save(sheet, "addin-general");
        // Pages count from 0, so 1 is the second page; it is saved only if the switch to it
        // succeeds.
        if (sheet.SetActivePage(1)) save(sheet, "addin-description");
    }
    sheet.DestroyWindow();

    CAddinCommandDlg command(manager.GetAddin(0).m_commands.at(0));
    if (command.Create(1263)) save(command, "addin-command");
    command.DestroyWindow();

    CAddinClassesDlg classes;
    if (classes.Create(1264)) save(classes, "addin-classes");
    classes.DestroyWindow();

    std::string error;
    // The drawing is parsed from the text above, with the path only passed along beside it.
    // Without a drawing the function ends here and the sketch page is left out.
    const std::unique_ptr<Sketchport::DxfDrawing> drawing =
        Sketchport::ReadDxfDrawing(kGalleryDrawing, "/drawings/plate.dxf", &error);
    if (drawing == nullptr) return;
    Sketchport::SketchList list;
    Sketchport::BuildSketchList(*drawing->model, "", list);
    Sketchport::SketchDialog select(list, drawing->model->Title());
    if (select.CreateModeless()) save(select, "select-sketch");
    select.DestroyWindow();
}
