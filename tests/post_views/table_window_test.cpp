// The contour table window on the solved coaxial capacitor: opened by the
// field view's command, its rows and cells against the analytic field, the
// hints it follows, its copies and file byte for byte, its dialogs driven
// through their controls, its header's shortened titles, and its closing
// with the contour and with the field window.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clipboard_format.h"
#include "platform/resources.h"
#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "post/views/table_dialogs.h"
#include "tests/post_views/result_windows_fixture.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"

namespace table_window_test {

using namespace ShowSpace;
using result_windows_test::ResultWindows;

class TableWindow : public ResultWindows {
  protected:
    std::string ClipboardText(UINT format) {
        if (!OpenClipboard(nullptr)) return "<closed>";
        const auto data = GetClipboardData(format);
        CloseClipboard();
        if (!data) return "<none>";
        return std::string(data->begin(), data->end());
    }
    std::vector<int> AllRows(TableView& table) {
        std::vector<int> rows(static_cast<std::size_t>(table.GetRowCount()));
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
        return rows;
    }
};

TEST_F(TableWindow, TheCommandOpensOneTableOfTheRadialField) {
    EXPECT_EQ(OpenTable(), nullptr) << "no contour, no table";
    AddRadialContour();
    TableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetOwner(), view);
    // Asked again from the same view: the same window.
    EXPECT_EQ(OpenTable(), table);
    EXPECT_EQ(CountViews(true), 1);
    ASSERT_EQ(table->GetRowCount(), 21);
    EXPECT_EQ(table->List().GetItemCount(), 21);
    // Column positions: l, x, y, the normal, then the potential and the
    // field's magnitude.
    const ColumnReorder& order = table->GetColumnOrder();
    ASSERT_EQ(order.Map(0), 2);
    ASSERT_EQ(order.Map(5), 5);
    ASSERT_EQ(order.Map(6), 6);
    for (int row = 0; row < 21; ++row) {
        SCOPED_TRACE(row);
        const double r = std::stod(table->CellText(row, 1)) / k;
        EXPECT_NEAR(std::stod(table->CellText(row, 0)) / k, r - 0.012, 1e-6);
        EXPECT_NEAR(std::stod(table->CellText(row, 5)), Potential(r), 0.3);
        EXPECT_NEAR(std::stod(table->CellText(row, 6)), Field(r), 0.02 * Field(r));
        // The list asks the view for the same texts.
        EXPECT_EQ(table->List().GetItemText(row, 5), table->CellText(row, 5));
    }
    EXPECT_EQ(table->GetRow(0).kind, kRowBranchStart);
    EXPECT_EQ(table->GetRow(20).kind, kRowBranchEnd);
    LVITEM item;
    item.mask = LVIF_IMAGE;
    item.iItem = 20;
    ASSERT_TRUE(table->List().GetItem(&item));
    EXPECT_EQ(item.iImage, kRowBranchEnd) << "the row's picture is its kind";
}

// The window shows each cell with the digits its value needs: the lengths
// along the radius in steps of 0.3 mm read "0.0003", "0.0006", ... (not
// "0.000300000" beside "0.0120000"), and every cell reads back as its value.
TEST_F(TableWindow, EveryCellShowsTheDigitsItsValueNeeds) {
    AddRadialContour();
    TableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetRowCount(), 21);
    const double step = (0.018 - 0.012) / 20 * k;
    for (int row = 0; row < 21; ++row) {
        SCOPED_TRACE(row);
        const std::string l = table->List().GetItemText(row, 0);
        EXPECT_NEAR(std::stod(l), row * step, 1e-6 * k) << l;
        for (int position = 0; position < 7; ++position) {
            const std::string text = table->List().GetItemText(row, position);
            const std::string mantissa = text.substr(0, text.find_first_of("eE"));
            if (mantissa.find('.') == std::string::npos) continue;
            EXPECT_NE(mantissa.back(), '0') << position << ": " << text;
        }
    }
    EXPECT_EQ(table->List().GetItemText(1, 0), k == 1.0 ? "0.0003" : "0.3");
}

TEST_F(TableWindow, HintsThatRefillAndHintsThatDoNot) {
    AddRadialContour();
    TableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    // A row inserted by hand shows whether a hint sampled the rows again.
    ASSERT_TRUE(table->InsertRowAt(0.0031 * k));
    ASSERT_EQ(table->GetRowCount(), 22);
    struct Row {
        const char* name;
        bool fromOwner;
        std::intptr_t hint;
        bool refills;
    };
    const Row rows[] = {
        {"first pass of a time layer", false, Hint::kTimeLayer | Hint::kFirstPass, false},
        {"picture of another view", false, Hint::kPictureChanged | Hint::kSecondPass, false},
        {"first pass of the owner's picture", true, Hint::kPictureChanged | Hint::kFirstPass,
         false},
        {"the owner's picture", true, Hint::kPictureChanged | Hint::kSecondPass, true},
        {"time layer of any view", false, Hint::kTimeLayer | Hint::kSecondPass, true},
        {"length unit of any view", false, Hint::kLengthUnit | Hint::kSecondPass, true},
    };
    // Another view of the document: a second field window.
    FieldFrame* other = CreateFieldWindow(doc, &main);
    ASSERT_NE(other, nullptr);
    other->InitialUpdateFrame(doc, true);
    WinApp::PumpUntilIdle();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (table->GetRowCount() == 21) ASSERT_TRUE(table->InsertRowAt(0.0031 * k));
        CView* sender = row.fromOwner ? static_cast<CView*>(view) : other->GetCurrentView();
        double scale = 1.0;
        table->OnUpdate(sender, row.hint, &scale);
        EXPECT_EQ(table->GetRowCount(), row.refills ? 21 : 22);
    }
    other->DestroyWindow();
    WinApp::PumpUntilIdle();
}

TEST_F(TableWindow, InsertingSelectingDeletingRows) {
    AddRadialContour();
    TableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    // Rows lie 0.3 mm apart: 0.31 mm goes between the second and third.
    ASSERT_TRUE(table->InsertRowAt(0.00031 * k));
    EXPECT_EQ(table->GetRowCount(), 22);
    EXPECT_EQ(table->SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(table->GetRow(2).kind, kRowInserted);
    // At the distance of a row: that row is selected, none is added.
    const double d = DistanceAlongContour(view->GetContour(), table->GetRow(4));
    table->SelectRow(0);
    ASSERT_TRUE(table->InsertRowAt(d));
    EXPECT_EQ(table->GetRowCount(), 22);
    EXPECT_EQ(table->SelectedRows(), std::vector<int>{4});
    // Beyond the contour: said, nothing changes.
    EXPECT_FALSE(table->InsertRowAt(0.007 * k));
    EXPECT_EQ(table->GetRowCount(), 22);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), LoadResString(kIdsNoValueAtDistance));
    // Delete through the command: the rows go, the row after them is
    // selected.
    table->SelectRow(2);
    table->SelectRow(3, false);
    table->SendMessage(WM_COMMAND, TableCommand::kDelete, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(table->GetRowCount(), 20);
    EXPECT_EQ(table->SelectedRows(), std::vector<int>{2});
    // The last rows deleted: the new last row is selected.
    table->SelectRow(19);
    table->SendMessage(WM_COMMAND, TableCommand::kDelete, 0);
    EXPECT_EQ(table->SelectedRows(), std::vector<int>{18});
}

TEST_F(TableWindow, CopiesAndTheFileByteForByte) {
    AddRadialContour();
    TableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    const std::uint32_t flags = table->GetRowSettings().flags;
    // Every row selected: the title line comes first.
    table->SendMessage(WM_COMMAND, TableCommand::kSelectAll, 0);
    table->SendMessage(WM_COMMAND, TableCommand::kCopy, 0);
    const TableTextContent all = table->TextContent(AllRows(*table), flags);
    EXPECT_EQ(ClipboardText(CF_TEXT), TableClipboardText(all, '\t', true) + '\0');
    EXPECT_EQ(ClipboardText(TableView::CsvFormat()), TableClipboardText(all, ';', true) + '\0');
    const std::string text = ClipboardText(CF_TEXT);
    EXPECT_EQ(text.substr(0, text.find('\t')), "l (m)") << "the first title, markup stripped";
    // Every line of the copy holds the analytic potential.
    {
        std::istringstream lines(text);
        std::string line;
        std::getline(lines, line);
        int n = 0;
        while (std::getline(lines, line)) {
            std::vector<double> cells;
            std::istringstream in(line);
            double v;
            while (in >> v) cells.push_back(v);
            ASSERT_GE(cells.size(), 6u);
            EXPECT_NEAR(cells[5], Potential(cells[1] / k), 0.3);
            ++n;
        }
        EXPECT_EQ(n, 21);
    }
    // Two rows: no titles.
    table->SelectRow(4);
    table->SelectRow(5, false);
    table->SendMessage(WM_COMMAND, TableCommand::kCopy, 0);
    EXPECT_EQ(ClipboardText(CF_TEXT),
              TableClipboardText(table->TextContent({4, 5}, flags), '\t', false) + '\0');
    // The titles alone.
    table->SendMessage(WM_COMMAND, TableCommand::kCopyTitles, 0);
    EXPECT_EQ(ClipboardText(TableView::CsvFormat()),
              TableClipboardText(table->TextContent({}, flags), ';', true) + '\0');
    // Cut takes the two rows away.
    table->SendMessage(WM_COMMAND, TableCommand::kCut, 0);
    EXPECT_EQ(table->GetRowCount(), 19);

    // Saved: symbols and units whatever the titles, every row.
    test_support::TempDir dir;
    const std::string path = dir.File("table.txt");
    FileDialogRequest asked;
    const FileDialogPresenter previous = SetFileDialogPresenter([&](FileDialogRequest& request) {
        asked = request;
        return path;
    });
    table->SendMessage(WM_COMMAND, TableCommand::kSaveAs, 0);
    SetFileDialogPresenter(previous);
    EXPECT_TRUE(asked.save);
    EXPECT_TRUE(asked.overwritePrompt);
    EXPECT_EQ(asked.defaultExtension, "txt");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), TableFileText(table->TextContent(
                               AllRows(*table), TableFlag::kTitleSymbol | TableFlag::kTitleUnit)));
    EXPECT_EQ(saved.str().substr(0, 16), "           l (m)");
    EXPECT_TRUE(boxes.empty());
    // A folder that does not exist: said, and nothing is written.
    SetFileDialogPresenter([&](FileDialogRequest&) { return dir.File("missing/table.txt"); });
    table->SendMessage(WM_COMMAND, TableCommand::kSaveAs, 0);
    SetFileDialogPresenter(previous);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("table.txt"), std::string::npos);
}

TEST_F(TableWindow, ColumnsDialogHidesColumnsAndComposesTitles) {
    AddRadialContour();
    TableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    std::vector<std::string> lines;
    test_support::ModalScript::Run({
        [&] {
            auto* dialog = dynamic_cast<ColumnsDialog*>(Dialog());
            ASSERT_NE(dialog, nullptr);
            CCheckListBox& list = dialog->GetList();
            for (int i = 0; i < list.GetCount(); ++i) lines.push_back(list.GetText(i));
            // Every column off, then x; names only and widths by the titles.
            Press(ColumnsDialog::kCheckNoneId);
            InputSim::Click(&list, list.GetCheckBoxRect(1).CenterPoint());
            Press(ColumnsDialog::kNameId);
            Press(ColumnsDialog::kSymbolId);
            Press(ColumnsDialog::kUnitId);
            Press(ColumnsDialog::kFitId + 1);
            Press(IDOK);
        },
    });
    table->SendMessage(WM_COMMAND, TableCommand::kColumns, 0);
    WinApp::PumpUntilIdle();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Distance along the contour l");
    EXPECT_EQ(lines[1], "Coordinate x");
    EXPECT_EQ(table->GetColumnMask(), 1u << 0);
    EXPECT_EQ(table->GetRowSettings().flags & 0x0F,
              TableFlag::kTitleName | TableFlag::kFitToHeader);
    EXPECT_EQ(table->FormatColumnTitle(5), "Potential");
    // Hidden columns are 0 wide, but the first keeps its pictures.
    EXPECT_EQ(table->List().GetColumnWidth(0), 17);
    EXPECT_EQ(table->List().GetColumnWidth(2), 0);
    EXPECT_GT(table->List().GetColumnWidth(1), 0);
    EXPECT_EQ(table->CellText(0, 5), "") << "a hidden column has no text";
}

TEST_F(TableWindow, RowsDialogConvertsCountAndStepAndRefusesBadNumbers) {
    // A contour of 10 mm whose first part is 4 mm long.
    AddPiece(0.011, 0.0, 0.015, 0.0);
    AddPiece(0.015, 0.0, 0.015, 0.006);
    TableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    struct Row {
        const char* name;
        bool perSegment;
        int typedId;
        std::string typed;
        std::string expected;  // the other edit's text
    };
    // In millimetres: per segment N intervals of the first part; over the
    // whole contour N points.
    const Row rows[] = {
        {"per segment, count 4", true, RowsDialog::kCountId, "4", "0.001"},
        {"per segment, step 1", true, RowsDialog::kStepId, "0.001", "4"},
        {"whole contour, step 1", false, RowsDialog::kStepId, "0.001", "11"},
        {"whole contour, count 11", false, RowsDialog::kCountId, "11", "0.001"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string other;
        test_support::ModalScript::Run({
            [&] {
                ASSERT_NE(dynamic_cast<RowsDialog*>(Dialog()), nullptr);
                Press(RowsDialog::kSpacingId + (row.perSegment ? 1 : 0));
                Type(row.typedId, row.typed);
                const int otherId = row.typedId == RowsDialog::kCountId ? RowsDialog::kStepId
                                                                        : RowsDialog::kCountId;
                other = Item(otherId)->GetWindowText();
                Press(IDCANCEL);
            },
        });
        table->SendMessage(WM_COMMAND, TableCommand::kRows, 0);
        WinApp::PumpUntilIdle();
        EXPECT_NEAR(std::stod(other) / (row.expected.find('.') != std::string::npos ? k : 1.0),
                    std::stod(row.expected), 1e-9);
    }

    struct Refusal {
        const char* name;
        int id;
        std::string typed;
        unsigned message;
    };
    const Refusal refusals[] = {
        {"one point", RowsDialog::kCountId, "1", 35412},
        {"no step", RowsDialog::kStepId, "0", 35411},
        {"a negative step", RowsDialog::kStepId, "-2", 35411},
        {"not a number", RowsDialog::kCountId, "abc", kIdsInvalidNumber},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        boxes.clear();
        bool stillOpen = false;
        test_support::ModalScript::Run({
            [&] {
                ASSERT_NE(dynamic_cast<RowsDialog*>(Dialog()), nullptr);
                Type(refusal.id, refusal.typed);
                Press(IDOK);
            },
            [&] {
                stillOpen = dynamic_cast<RowsDialog*>(Dialog()) != nullptr;
                if (stillOpen) Press(IDCANCEL);
            },
        });
        const int before = table->GetRowCount();
        table->SendMessage(WM_COMMAND, TableCommand::kRows, 0);
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(stillOpen);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), LoadResString(refusal.message));
        EXPECT_EQ(table->GetRowCount(), before);
    }

    // OK with 5 intervals per segment: rows 0, 0.8 ... 4 and 4 + 1.2 ... 10.
    test_support::ModalScript::Run({
        [&] {
            ASSERT_NE(dynamic_cast<RowsDialog*>(Dialog()), nullptr);
            Press(RowsDialog::kSpacingId + 1);
            Type(RowsDialog::kCountId, "5");
            Press(IDOK);
        },
    });
    table->SendMessage(WM_COMMAND, TableCommand::kRows, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(table->GetRowCount(), 12);
    EXPECT_EQ(table->GetRow(5).kind, kRowSegmentEnd);
    EXPECT_EQ(table->GetRow(11).kind, kRowBranchEnd);
}

// As the table opens (columns fitted to their values) and fitted to their
// titles, no title is cut: each shown column is at least as wide as its
// title with the header's margins.
TEST_F(TableWindow, FittedColumnsShowTheirWholeTitles) {
    AddRadialContour();
    TableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    CSurface surface(200, 40);
    CDC dc;
    dc.AttachSurface(&surface);
    for (const bool toTitle : {false, true}) {
        SCOPED_TRACE(toTitle ? "fitted to the titles" : "fitted to the values");
        const ColumnReorder& order = table->GetColumnOrder();
        int shown = 0;
        for (int p = 0; p < order.Count(); ++p) {
            const int width = table->List().GetColumnWidth(p);
            const std::string title = table->FormatColumnTitle(order.Map(p));
            if (width == 0 || title.empty()) continue;
            ++shown;
            SCOPED_TRACE(title);
            EXPECT_EQ(CListHeaderCtrl::FitText(dc, title, width, 12), title) << width;
        }
        EXPECT_GE(shown, 5);
        for (int p = 0; p < order.Count(); ++p) table->FitColumn(p, true);
        WinApp::PumpUntilIdle();
    }
}

TEST_F(TableWindow, HeaderTitlesAreShortenedWithoutCuttingMarkup) {
    CSurface surface(200, 40);
    CDC dc;
    dc.AttachSurface(&surface);
    const int full = CListHeaderCtrl::MeasureFormattedText(dc, "Normal E{-n} (V/m)").cx;
    const int ellipsis = CListHeaderCtrl::MeasureFormattedText(dc, "...").cx;
    struct Row {
        const char* name;
        std::string text;
        int width;
        std::string expected;
    };
    const Row rows[] = {
        {"fits", "Normal E{-n} (V/m)", full + 12, "Normal E{-n} (V/m)"},
        {"unit cut", "Normal E{-n} (V/m)", full + 11, ""},  // filled below
        {"not even the dots", "Normal E{-n} (V/m)", ellipsis + 11, ""},
        {"empty", "", 5, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string fitted = CListHeaderCtrl::FitText(dc, row.text, row.width, 12);
        if (std::string(row.name) == "unit cut") {
            ASSERT_GE(fitted.size(), 3u);
            EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
            EXPECT_LE(CListHeaderCtrl::MeasureFormattedText(dc, fitted).cx + 12, row.width);
        } else {
            EXPECT_EQ(fitted, row.expected);
        }
    }
    // Narrowing a column a pixel at a time never leaves a piece of a
    // markup group: the group goes whole with the letter before it.
    for (int width = full + 12; width > ellipsis + 12; --width) {
        SCOPED_TRACE(width);
        const std::string fitted = CListHeaderCtrl::FitText(dc, "Normal E{-n} (V/m)", width, 12);
        const std::size_t open = fitted.find('{');
        if (open != std::string::npos) {
            EXPECT_NE(fitted.find('}', open), std::string::npos);
        } else {
            EXPECT_EQ(fitted.find('}'), std::string::npos);
            EXPECT_EQ(fitted.find("E..."), std::string::npos) << "the symbol without its index";
        }
    }
}

TEST_F(TableWindow, TheHeadersRightClickChoosesTheColumnOfTheMenu) {
    AddRadialContour();
    TableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    CListHeaderCtrl& header = table->Header();
    ASSERT_NE(header.m_hWnd, nullptr);
    CRect second;
    ASSERT_TRUE(header.GetItemRect(1, &second));
    std::vector<MenuInput::OpenItem> items;
    WinApp::PostTask([&] {
        items = MenuInput::Items();
        MenuInput::ClickItem(TableCommand::kHideColumn);
    });
    InputSim::Click(&header, second.CenterPoint(), true);
    WinApp::PumpUntilIdle();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].id, TableCommand::kHideColumn);
    EXPECT_EQ(table->GetContextColumn(), 1);
    EXPECT_EQ(table->GetColumnMask() & 1u, 0u) << "x (position 1) hidden";
    EXPECT_EQ(table->List().GetColumnWidth(1), 0);
}

TEST_F(TableWindow, TheTableClosesWithItsContourAndItsFieldWindow) {
    AddRadialContour();
    ASSERT_NE(OpenTable(), nullptr);
    view->DeleteContour();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(FindTable(), nullptr);

    AddRadialContour();
    ASSERT_NE(OpenTable(), nullptr);
    // A new window of the table copies its owner and settings.
    TableView* first = FindTable();
    RowSettings settings = first->GetRowSettings();
    settings.count = 11;
    first->SetRowSettings(settings);
    first->Rebuild();
    first->GetTableFrame()->SendMessage(WM_COMMAND, CTableFrame::kCmdNewWindow, 0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(CountViews(true), 2);
    for (CView* v : doc->GetViews())
        if (auto* table = dynamic_cast<TableView*>(v); table != nullptr && table != first) {
            EXPECT_EQ(table->GetOwner(), view);
            EXPECT_EQ(table->GetRowCount(), 11);
            EXPECT_NE(table->GetTableFrame()->GetWindowText().find(":2"), std::string::npos);
        }
    frame->DestroyWindow();
    frame = nullptr;
    WinApp::PumpUntilIdle();
    EXPECT_EQ(CountViews(true), 0) << "both tables closed with their field window";
}

}  // namespace table_window_test
