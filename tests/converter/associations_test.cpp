// The association file's reader and writer on a name that stands for a FIFO.

#include "converter/associations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "tests/fifo_watchdog.h"
#include "tests/temp_dir.h"

namespace {

// An association file that is a FIFO is never opened for reading: the read
// gives no names and says why in the open's words, the write fails and
// leaves the FIFO. No writer ever comes to these FIFOs.
TEST(Associations, AFifoIsRefusedInWordsAndNeverWaitedOn) {
    Morphadex::AssociationSide side;
    side.dataKind = 1;
    struct Row {
        const char* name;
        std::function<std::string(const std::string& folder)> use;  // answers what was said
        bool namesTheFile;  // the answer is the FIFO's name followed by `expected`
        const char* expected;
    };
    const Row rows[] = {
        {"read",
         [&side](const std::string& folder) {
             std::string refusal;
             Morphadex::ReadAssociations(folder, side, &refusal);
             return refusal;
         },
         true, " is a named pipe (FIFO), not a regular file"},
        {"write",
         [&side](const std::string& folder) {
             return std::string(Morphadex::WriteAssociations(folder, side) ? "written" : "failed");
         },
         false, "failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        const std::string fifo = dir.File("Assoc.ini");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::string answer;
        const bool waited = test_support::ReaderWaitedOnFifo(
            {fifo}, [&] { answer = row.use(dir.Path().string()); });
        EXPECT_FALSE(waited);
        EXPECT_EQ(answer, (row.namesTheFile ? fifo : std::string()) + row.expected);
        struct stat info;
        ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    }
}

}  // namespace
