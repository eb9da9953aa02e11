// The toolkit's file dialog as the program sets it up: a caption that names
// the task, and a detail list whose columns show their whole headers.

#include "platform/win/file_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/win/win_app.h"
#include "tests/temp_dir.h"

namespace {

TEST(FileDialog, ItsCaptionNamesTheTaskAndItsColumnsShowTheirHeaders) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    test_support::TempDir dir;
    { std::ofstream(dir.File("a model with a rather long name of its own.mod")) << "KM"; }
    struct Row {
        const char* name;
        bool save;
        const char* title;
        const char* caption;
    };
    const Row rows[] = {{"open without a title", false, "", "Open"},
                        {"save without a title", true, "", "Save As"},
                        {"a title of its own", false, "Import DXF", "Import DXF"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileDialogRequest request;
        request.save = row.save;
        request.title = row.title;
        request.filter = "Calvora models (*.mod)|*.mod|All files (*.*)|*.*||";
        request.initialFolder = dir.Path().string();
        EXPECT_EQ(FileDialogTitle(request), row.caption);
        FileDialogLook look;
        ASSERT_TRUE(LookAtFileDialog(request, look));
        EXPECT_EQ(look.caption, row.caption);
        ASSERT_GE(look.columns.size(), 2u) << "the detail list shows";
        for (const FileDialogLook::Column& column : look.columns) {
            SCOPED_TRACE(column.header);
            EXPECT_GE(column.width, column.headerTextWidth) << "the whole header shows";
        }
        // The name column takes the room the others leave.
        EXPECT_GE(look.columns.front().width, look.listWidth / 3);
    }
}

}  // namespace
