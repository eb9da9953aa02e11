// The label-data converter's windows: the main window with a list of
// labels, the file choice, the progress window in the middle of a run and
// the value-error window.

#include "converter/command_line.h"
#include "converter/property_model.h"
#include "converter/provider_excel.h"
#include "converter/string_table.h"
#include "converter/value_checks.h"
#include "converter/windows/converter_windows.h"
#include "converter/windows/frm_map.h"
#include "gallery/gallery_pages.h"
#include "platform/win/win_app.h"

namespace {

// A workbook of electrostatic blocks with a column "Kx" that no property
// knows, into a data side imitated by a sheet of the block properties.
class GalleryMapSides : public Morphadex::AssociationSides {
  public:
    // Builds both workbooks, then the providers that read their sheets, then the links, which need
    // both providers set up. Slot 0 holds the blocks with real content; slots 1 and 2 read the
    // empty sheet on the source side, so that the other two kinds have objects to return as well.
    GalleryMapSides() {
        using Morphadex::LabelKind;
        using Spreadsheet::Cell;
        Spreadsheet::Worksheet& blocks = m_book.Add("Blocks");
        const char* headers[] = {"Kx", "Permittivity, y", "Loading", "Comment"};
        // Row 1 holds the headers from column 2 on, so "Comment" lands in column 5. Column 1 is
        // left for the label names, such as "Glass" in row 2.
        for (int c = 0; c < 4; ++c) blocks.Set(1, 2 + c, Cell::Text(headers[c]));
        blocks.Set(2, 1, Cell::Text("Glass"));
        Spreadsheet::Worksheet& data = m_data.Add("Blocks");
        // The blocks reference is used again after this second Add, so it must survive a sheet
        // being added to the same workbook.
        Spreadsheet::Worksheet& empty = m_book.Add("Edges");
        for (int i = 0; i < 3; ++i) {
            m_source[i] = std::make_unique<Morphadex::ProviderExcel>(m_book, "glass.xlsx", &m_stop);
            m_destination[i] =
                std::make_unique<Morphadex::ProviderExcel>(m_data, "glass.des", &m_stop);
            m_links[i] = std::make_unique<Morphadex::Map>();
            m_source[i]->Init(i == 0 ? blocks : empty, LabelKind::Blocks);
            // All three destinations share one sheet and are set up as Blocks, whatever kind their
            // slot stands for.
            m_destination[i]->Init(data, LabelKind::Blocks);
        }
        // Only slot 0 gets property ids; the other two are linked without them.
        for (const int id : {2021, 2031}) m_destination[0]->GetMaterial().AddId(id, true);
        for (const int id : {2041, 2081}) m_destination[0]->GetMaterial().AddId(id, false);
        for (int i = 0; i < 3; ++i) m_links[i]->Init(*m_source[i], *m_destination[i], false);
    }
    // Slots run against the kind's number: 3 gives slot 0, 2 gives slot 1 and 1 gives slot 2. A
    // kind outside 1 to 3 would index outside the array. The provider stays owned by this object.
    Morphadex::Provider* SourceProvider(Morphadex::LabelKind k) const override {
        return m_source[3 - static_cast<int>(k)].get();
    }
    Morphadex::Provider* DestinationProvider(Morphadex::LabelKind k) const override {
        return m_destination[3 - static_cast<int>(k)].get();
    }
    Morphadex::Map* Links(Morphadex::LabelKind k) const override {
        return m_links[3 - static_cast<int>(k)].get();
    }
    // The old map is destroyed here, so a pointer obtained earlier from Links for this kind is no
    // longer valid.
    void ReplaceLinks(Morphadex::LabelKind k, std::unique_ptr<Morphadex::Map> links) override {
        m_links[3 - static_cast<int>(k)] = std::move(links);
    }
    bool AssociationsDefined() const override { return false; }
    int Direction() const override { return Morphadex::kKindWorkbook * 256 + 1; }
    std::string SourcePath() const override { return "/home/user/glass.xlsx"; }
    std::string DestinationPath() const override { return "/home/user/glass.des"; }

  private:
    // Members are destroyed from the last up, so the maps go before the providers, the providers
    // before the workbooks, and this flag, whose address the providers were given, goes last. Keep
    // the order.
    bool m_stop = false;
    Spreadsheet::Workbook m_book, m_data;
    std::unique_ptr<Morphadex::ProviderExcel> m_source[3], m_destination[3];
    std::unique_ptr<Morphadex::Map> m_links[3];
};

}  // namespace

// Each window follows the same steps: load, fill the controls, show, let pending messages run so
// that it is painted, save, unload. A window that fails to load gets no picture but is still
// unloaded.
void SaveMorphadexWindows(const SaveWindowPicture& save) {
    using namespace Morphadex;
    frmConvert convert;
    if (convert.Load()) {
        convert.lblConverts.SetCaption(FormatResString(103, "/home/user/coaxial/coaxial.des",
                                                       "/home/user/coaxial/labels.xlsx"));
        for (const char* name : {"Air", "Inner", "Outer"}) {
            const int i = convert.lvMaterials.Add(name, std::string("B") + name);
            convert.lvMaterials.SetChecked(i, true);
        }
        convert.optAll.SetValue(true);
        for (Forms::CheckBox* box :
             {&convert.chkBlocks, &convert.chkEdges, &convert.chkVertices, &convert.chkCase})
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
        // The caption and the bar below must agree: 2 of 3 is 66.7, shown cut to 66%.
        state.SetCaption(FormatResString(326, "coaxial.des", "labels.xlsx") + "66%");
        state.Label1.SetCaption(FormatResString(324, "Outer"));
        state.ProgressBar1.SetRange(0, 3);
        state.ProgressBar1.SetValue(2);
        state.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(state, "frmState");
    }
    state.Unload();

    // The end of a run whose workbook could not be written.
    frmState failed;
    if (failed.Load()) {
        failed.SetCaption(FormatResString(326, "coaxial.des", "labels.xlsx") + "100%");
        failed.Label1.SetCaption(FormatResString(1033, "/home/user/coaxial/labels.xlsx"));
        failed.btnCancel.SetWindowText(LoadConverterString(304));
        failed.ProgressBar1.SetRange(0, 3);
        failed.ProgressBar1.SetValue(3);
        failed.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(failed, "frmState_failed");
    }
    failed.Unload();

    frmSkip skip;
    if (skip.Load()) {
        // The number 1102 appears twice, once as the question's own code and once to pick its
        // text, so both must change together.
        skip.SetQuestion(
            {1102, FormatValueCheck(1102, LabelKindPhrase(LabelKind::Blocks), "Glass", "4", "0")});
        skip.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(skip, "frmSkip");
    }
    skip.Unload();

    // A curve whose cubics no longer meet its points.
    frmSkip cubics;
    if (cubics.Load()) {
        cubics.SetQuestion({1208, FormatValueCheck(1208, LabelKindPhrase(LabelKind::Blocks), "Iron",
                                                   "Permeability, x")});
        cubics.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(cubics, "frmSkip_cubics");
    }
    cubics.Unload();

    // A date where a number belongs, with the cell it came from.
    frmSkip cell;
    if (cell.Load()) {
        cell.SetQuestion(
            {1209, FormatValueCheck(1209, LabelKindPhrase(LabelKind::Edges), "Inner", "Voltage",
                                    "2024-03-01", "sheet \"Edges\", row 2, column C")});
        cell.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(cell, "frmSkip_cell");
    }
    cell.Unload();

    // A text where a number or a formula belongs, the longest first line
    // of the kind.
    frmSkip text;
    if (text.Load()) {
        text.SetQuestion(
            {1165, FormatValueCheck(1165, LabelKindPhrase(LabelKind::Edges), "Inner", "Voltage",
                                    "12 V", "sheet \"Edges\", row 2, column C")});
        text.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(text, "frmSkip_text");
    }
    text.Unload();

    // The editor works on the sides and the window on the editor, so they are declared in this
    // order and destroyed in the reverse one.
    GalleryMapSides sides;
    AssociationEditor editor(sides);
    frmMap map(editor);
    editor.Open();
    if (map.Load()) {
        map.FillLists();
        map.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
        save(map, "frmMap");
    }
    // Removes the handler so that Unload does not call it and closing cannot turn on its answer.
    // This also runs when Load failed.
    map.onQueryUnload = nullptr;
    map.Unload();
}
