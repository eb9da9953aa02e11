// The label-data converter's windows: the main window with a list of
// labels, the file choice, the progress window in the middle of a run and
// the value-error window.

#include "converter/string_table.h"
#include "converter/windows/converter_windows.h"
#include "gallery/gallery_pages.h"
#include "platform/win/win_app.h"

void SaveMorphadexWindows(const SaveWindowPicture& save) {
    using namespace Morphadex;
    frmConvert convert;
    if (convert.Load()) {
        convert.lblConverts.SetCaption(
            FormatResString(103, "/home/user/coaxial/coaxial.des", "/home/user/coaxial/labels.xlsx"));
        for (const char* name : {"Air", "Inner", "Outer"}) {
            const int i = convert.lvMaterials.Add(name, std::string("B") + name);
            convert.lvMaterials.SetChecked(i, true);
        }
        convert.optAll.SetValue(true);
        for (Forms::CheckBox* box : {&convert.chkBlocks, &convert.chkEdges, &convert.chkVertices, &convert.chkCase})
            box->SetValue(1);
        convert.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(convert, "frmConvert");
    }
    convert.Unload();

    frmFiles files;
    if (files.Load()) {
        files.edSource.SetText("/home/user/coaxial/coaxial.des");
        files.edDest.SetText("/home/user/coaxial/labels.xlsx");
        files.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(files, "frmFiles");
    }
    files.Unload();

    frmState state;
    if (state.Load()) {
        state.SetCaption(FormatResString(326, "coaxial.des", "labels.xlsx") + "66%");
        state.Label1.SetCaption(FormatResString(324, "Outer"));
        state.ProgressBar1.SetRange(0, 3);
        state.ProgressBar1.SetValue(2);
        state.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(state, "frmState");
    }
    state.Unload();

    frmSkip skip;
    if (skip.Load()) {
        skip.SetQuestion({1102, FormatResString(1102, "Glass", "4", "0")});
        skip.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(skip, "frmSkip");
    }
    skip.Unload();
}
