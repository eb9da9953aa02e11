// Gallery pages of the exploring-object wizard: its eight pages for the
// coaxial capacitor (input "Relative permittivity" 1 to 3, output
// "Electrical charge" from the catalogue), page 7 without a project
// location, the custom output dialog and the progress window.

#include <filesystem>
#include <fstream>
#include <string>

#include "gallery/gallery_pages.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "study/sondara/ui/frm_wizard.h"

namespace {

namespace fs = std::filesystem;

// Types into the open cell editor and presses Enter.
void GallerySondaraCell(sondara::frmWizard& wizard, int row, int column, const std::string& text) {
    // A row the list does not hold gives no rectangle, and nothing is typed.
    CRect item;
    if (!wizard.lvInput.GetItemRect(row, &item, LVIR_BOUNDS)) return;
    int left = item.left;
    // Columns count from 1, and the loop adds the widths of those before the wanted one: for
    // column 3 it adds widths 0 and 1, and the click lands 6 pixels inside.
    for (int c = 0; c < column - 1; ++c) left += wizard.lvInput.GetColumnWidth(c);
    InputSim::Click(&wizard.lvInput, CPoint(left + 6, item.top + item.Height() / 2));
    WinApp::PumpUntilIdle();
    // The click may open no editor, and then the text must not be sent.
    if (!wizard.isEditing) return;
    // Column 2 is answered from a combo box: its second entry is chosen and `text` is ignored.
    if (column == 2) {
        wizard.lvCombo.SetListIndex(1);
        InputSim::PressKey(&wizard.lvCombo, VK_RETURN);
    } else {
        InputSim::TypeText(&wizard.lvEdit, text);
        InputSim::PressKey(&wizard.lvEdit, VK_RETURN);
    }
    WinApp::PumpUntilIdle();
}

}  // namespace

// One wizard goes through the pages in order and keeps its answers, so a later picture depends on
// what the earlier pages were given.
void SaveSondaraPages(const SaveWindowPicture& save) {
    // The wizard's questions take their answers from here: Yes to a new
    // parameter, OK to notices.
    ScopedMessageBoxPresenter presenter([](const std::string&, unsigned style) {
        // The low four bits hold the button set; the mask drops icon flags, so MB_YESNO |
        // MB_ICONQUESTION (0x24) becomes 4, MB_YESNO.
        const unsigned buttons = style & 0xF;
        return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? kIdYes : kIdOk;
    });
    std::error_code ec;
    const fs::path home = GalleryWorkFolder("calvora-gallery-sondara-");
    fs::create_directories(home / "coaxial", ec);
    // Each temporary stream closes at the end of its statement, so both files exist before the
    // wizard is given their paths.
    std::ofstream(home / "coaxial" / "coaxial.mod") << "model";
    std::ofstream(home / "coaxial" / "coaxial.des") << "data";

    {
        // A separate wizard, because the one below is given a location on its way to the last
        // page.
        sondara::frmWizard bare;
        bare.libraryFolder = home.string();
        bare.PrepareRun();
        bare.GoToPage(sondara::kPageFinished);
        save(bare, "sondara-page7-no-location");
        bare.Unload();
    }

    sondara::frmWizard wizard;
    wizard.libraryFolder = home.string();
    wizard.PrepareRun();
    wizard.Show();
    WinApp::PumpUntilIdle();
    save(wizard, "sondara-page0-introduction");
    wizard.GoToPage(sondara::kPageSaving);
    save(wizard, "sondara-page1-saving");

    wizard.GoToPage(sondara::kPageName);
    wizard.edLocation.SetText((home / "Coax").string());
    wizard.edAuthor.SetFocus();
    wizard.edAuthor.SetText("Norvelle");
    WinApp::PumpUntilIdle();
    save(wizard, "sondara-page2-project");

    wizard.GoToPage(sondara::kPageProblem);
    wizard.cmbUnit.SetListIndex(1);
    save(wizard, "sondara-page3-problem");

    wizard.GoToPage(sondara::kPageData);
    wizard.edModel.SetText((home / "coaxial" / "coaxial.mod").string());
    wizard.edData.SetFocus();
    wizard.edData.SetText((home / "coaxial" / "coaxial.des").string());
    // Moving the focus on makes the data field lose it with its text in place, before the picture
    // is taken.
    wizard.edSketch.SetFocus();
    WinApp::PumpUntilIdle();
    save(wizard, "sondara-page4-basic-files");

    wizard.GoToPage(sondara::kPageInput);
    GallerySondaraCell(wizard, 0, 1, "Relative permittivity");
    GallerySondaraCell(wizard, 0, 2, "");
    GallerySondaraCell(wizard, 0, 3, "eps");
    // Cancels an editor still open after Enter, before the next cell is clicked.
    InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
    GallerySondaraCell(wizard, 0, 5, "1");
    InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
    GallerySondaraCell(wizard, 0, 6, "3");
    InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
    GallerySondaraCell(wizard, 1, 1, "Inner radius");
    // This Escape goes to the combo, the editor of column 2, so the second row is left with its
    // name alone.
    InputSim::PressKey(&wizard.lvCombo, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    save(wizard, "sondara-page5-inputs");

    wizard.GoToPage(sondara::kPageOutput);
    for (const char* key : {"i5", "p0"}) {
        const int at = wizard.lvStandard.Find(key);
        // A key missing from the list is passed over, and the remaining one is still tried.
        if (at < 0) continue;
        wizard.lvStandard.Select(at);
        wizard.btnOutputStandard.Click();
        WinApp::PumpUntilIdle();
    }
    save(wizard, "sondara-page6-outputs");

    wizard.btnOutputCustom.Click();
    WinApp::PumpUntilIdle();
    for (sondara::dlgOutput* dialog : wizard.OpenOutputDialogs()) {
        dialog->edName.SetText("Capacitance");
        dialog->edValue.SetText("Res.GetIntegral(Calvora::cvKGrad_n_ds, Cnt).Abs() / 100");
        save(*dialog, "sondara-dlgOutput");
        dialog->btnCancel.Click();
    }
    WinApp::PumpUntilIdle();

    wizard.GoToPage(sondara::kPageFinished);
    save(wizard, "sondara-page7-finished");

    sondara::frmProgress progress;
    if (progress.Load()) {
        progress.lblState.SetCaption("Copying files...");
        progress.Bar.SetValue(2);
        save(progress, "sondara-frmProgress");
    }
    progress.Unload();
    sondara::frmLaunch launch;
    if (launch.Load()) save(launch, "sondara-frmLaunch");
    launch.Unload();
    // The message presenter was declared before the wizard and outlives it, so questions raised
    // while unloading are answered too.
    wizard.Unload();
    WinApp::PumpUntilIdle();
    fs::remove_all(home, ec);
}
