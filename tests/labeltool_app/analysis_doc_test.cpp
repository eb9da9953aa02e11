/*
 * Checks how analysis documents are stored, copied from one another and guarded against bad input.
 * Most file tests build a document, save it into a folder of their own and compare raw bytes,
 * either with bytes laid out by hand or with a second save after reading the first. Stored paths
 * are tested apart from the documents, as plain text conversions. The remaining tests cover
 * settings copied between the serial, tolerance and optimisation kinds, the folder that may be
 * cleaned, the run counts and the remembered choices. Loading leaves the format version in a
 * global, which a test that reads an older file must put back.
 */
#include "labeltool/app/analysis_doc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/value_descr.h"
#include "platform/archive.h"
#include "platform/file.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder that lives as long as the object. Process id and counter make the name, so
// test processes running side by side, or two folders in one test, don't collide.
class TgdDocFolder {
  public:
    TgdDocFolder() {
        path = fs::temp_directory_path() /
               ("tgd_doc_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count));
        // Clears what an earlier process with the same id may have left, so that each test starts
        // with an empty folder.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TgdDocFolder() { fs::remove_all(path); }
    std::string Native(const std::string& name) const { return (path / name).string(); }
    fs::path path;
    static inline int s_count = 0;
};

// Reads the raw bytes without newline translation. A file that can't be opened gives an empty
// vector, so callers assert the save before they compare.
std::vector<unsigned char> TgdDocReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds expected bytes field by field, independently of the archive.
struct TgdBytes {
    // The casts to unsigned keep the bit pattern and stop the sign from spreading into the wider
    // type: -1 becomes the four bytes FF FF FF FF.
    TgdBytes& I32(std::int32_t v) { return Raw(static_cast<std::uint32_t>(v), 4); }
    TgdBytes& U16(std::uint16_t v) { return Raw(v, 2); }
    TgdBytes& I64(std::int64_t v) { return Raw(static_cast<std::uint64_t>(v), 8); }
    // One length byte and then the characters, with no closing zero: "b.pbm" is 05 and five bytes.
    // The single byte limits this to texts of at most 255 bytes.
    TgdBytes& Text(const std::string& s) {
        bytes.push_back(static_cast<unsigned char>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // Lowest byte first, whatever the order of the machine: 2001 is 0x7D1 and becomes D1 07 00 00.
    // n may be at most 8, the size of v.
    TgdBytes& Raw(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    std::vector<unsigned char> bytes;
};

// Documents live on the stack here: nothing closes them.
template <class Doc>
std::unique_ptr<Doc> NewTgdDoc() {
    auto doc = std::make_unique<Doc>();
    // A document with auto-delete on deletes itself when it closes, and the unique_ptr would then
    // free it a second time.
    doc->m_bAutoDelete = false;
    // This also loads the choices remembered in the profile, so a test sets each field whose
    // stored value it compares.
    EXPECT_TRUE(doc->OnNewDocument());
    return doc;
}

// Takes the place of the engine's user interface while it lives and collects the messages. The
// previous one comes back in the destructor, so catchers must end in the reverse order of their
// creation, as scopes do.
class TgdMessageCatcher : public EngineUi {
  public:
    TgdMessageCatcher() { m_previous = SetEngineUi(this); }
    ~TgdMessageCatcher() override { SetEngineUi(m_previous); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;

  private:
    EngineUi* m_previous = nullptr;
};

}  // namespace

// The whole file of an empty serial analysis, laid out field by field: the
// header with the base problem relative to the document, the four empty
// arrays, the common tail, and the serial analysis's own 106 bytes.
TEST(AnalysisDocFile, EmptySerialAnalysisHasTheDocumentedLayout) {
    TgdDocFolder folder;
    fs::create_directories(folder.path / "p");
    auto doc = NewTgdDoc<CSADoc>();
    // Makes the stored count of problems 0 whatever a new document starts with.
    doc->m_problems.clear();
    doc->m_strBaseProblem = folder.Native("p/b.pbm");
    doc->m_strWorkingFolder = folder.Native("p/b_TGD_Files");
    // Lies outside the document's folder, so it is expected whole, with its slashes turned:
    // \elsewhere\g.
    doc->m_strGeneratedFolder = "/elsewhere/g";
    doc->m_nProblemType = 3;
    // Needs more than 32 bits, so a time cut to four bytes on the way would show in the
    // comparison.
    doc->m_tSettings = 0x123456789;
    doc->m_tGenerated = 7;
    doc->m_strRecordedModel = "/m/a.mod";
    doc->m_nPage = 2;
    doc->m_nStepType = 1;
    doc->m_nPropertyChangeMethod = 2;
    doc->m_nPlotX = -1;
    doc->m_nPlotY = 4;
    doc->m_nReserved = {9, 8, 7, 6};
    std::string path = folder.Native("x.tgd");
    ASSERT_TRUE(doc->OnSaveDocument(path));

    TgdBytes expected;
    // The format version comes first. The base problem follows as a path relative to the folder
    // the document is saved in, and then the problem type.
    expected.I32(2001).I32(1).Text(".\\p\\b.pbm").I32(3);
    expected.U16(0).U16(0).U16(0).U16(0);  // steps, values, problems, contours
    expected.Text(".\\p\\b_TGD_Files").Text("\\elsewhere\\g");
    // 0x8000000A announces that an eight-byte time follows. It stands before both times, the
    // settings' and the generated files'.
    expected.Raw(0x8000000A, 4).I64(0x123456789).Raw(0x8000000A, 4).I64(7);
    expected.Text("").Text("\\m\\a.mod").Text("").Text("");
    // The last number of the common part is the page, 2. What comes after it belongs to the serial
    // analysis alone.
    expected.I32(1).I32(0).Text("<Select contour>").I32(2);
    std::size_t beforeTail = expected.bytes.size();
    expected.I32(1).I32(2).I32(-1).I32(4);
    // The four reserved numbers are written four times over, 64 bytes in all.
    for (int group = 0; group < 4; ++group) expected.I32(9).I32(8).I32(7).I32(6);
    expected.Text("Reserved").Text("Reserved").I32(56).I32(56);
    // Checks the hand-made layout itself: 4 numbers are 16 bytes, the reserved groups 64, two
    // texts of 1 + 8 bytes 18, and two more numbers 8, which makes 106.
    EXPECT_EQ(expected.bytes.size() - beforeTail, 106u);
    EXPECT_EQ(TgdDocReadAll(path), expected.bytes);
}

// Each kind's file read back and written again gives the same bytes, and
// the part after the common tail has each kind's length.
TEST(AnalysisDocFile, EveryKindRoundTripsByteForByte) {
    // The factories hand out the base type, so one loop body serves all three kinds. Where the
    // kinds differ, dynamic_cast finds out which one it has.
    struct Row {
        const char* name;
        std::function<std::unique_ptr<CTGDDoc>()> make;
        const char* file;
        std::size_t tailBytes;
    } rows[] = {
        {"serial", [] { return std::unique_ptr<CTGDDoc>(NewTgdDoc<CSADoc>()); }, "a.tgd", 106},
        {"tolerance", [] { return std::unique_ptr<CTGDDoc>(NewTgdDoc<CTADoc>()); }, "a.kta", 118},
        {"optimisation", [] { return std::unique_ptr<CTGDDoc>(NewTgdDoc<COPDoc>()); }, "a.kva",
         130},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TgdDocFolder folder;
        auto doc = row.make();
        doc->m_strBaseProblem = folder.Native("b.pbm");
        doc->m_strWorkingFolder = folder.Native("b_TGD_Files");
        CLValDescr value;
        value.m_strName = "Charge";
        value.m_dNominal = 1.5;
        doc->m_values.push_back(value);
        CLContour contour;
        contour.m_bFlag = true;
        contour.m_actions.push_back(CLContourAction{});
        contour.m_actions.back().m_label.m_strName = "E1";
        doc->m_contours.push_back(contour);
        // A serial analysis keeps its changes as steps with actions, the other two kinds as
        // variations. One entry is enough to bring the element layout into the file.
        if (auto* serial = dynamic_cast<CSADoc*>(doc.get())) {
            CLStep step;
            CLAction action;
            action.m_nKind = 1;
            action.m_nPropertyCode = 2;
            action.m_dValue = 10;
            action.m_nOperation = kIncreaseByPercent;
            // Called after the fields are set, so that the stored text belongs to the values it
            // goes with.
            action.UpdateText();
            step.m_actions.push_back(action);
            serial->m_steps.push_back(step);
        } else {
            CLVariation variation;
            variation.m_nPropertyCode = 4;
            variation.m_dMaxOrTo = 5;
            variation.UpdateTexts();
            doc->m_variations.push_back(variation);
        }
        // These fields exist in the optimisation only and are part of its longer tail, so they are
        // set to values of their own and checked after loading.
        if (auto* optimisation = dynamic_cast<COPDoc*>(doc.get())) {
            optimisation->m_dBestValue = 2.25;
            optimisation->m_dBestObjective = -0.5;
            optimisation->m_nMaxRuns = 37;
        }
        std::string first = folder.Native(row.file);
        ASSERT_TRUE(doc->OnSaveDocument(first));

        auto loaded = row.make();
        ASSERT_TRUE(loaded->OnOpenDocument(first));
        EXPECT_EQ(loaded->m_strBaseProblem, doc->m_strBaseProblem);
        ASSERT_EQ(loaded->m_contours.size(), 1u);
        EXPECT_TRUE(loaded->m_contours[0].m_bFlag);
        EXPECT_EQ(loaded->m_contours[0].m_actions, contour.m_actions);
        ASSERT_EQ(loaded->m_values.size(), 1u);
        EXPECT_EQ(loaded->m_values[0].m_strName, "Charge");
        if (auto* optimisation = dynamic_cast<COPDoc*>(loaded.get())) {
            EXPECT_EQ(optimisation->m_dBestValue, 2.25);
            EXPECT_EQ(optimisation->m_dBestObjective, -0.5);
            EXPECT_EQ(optimisation->m_nMaxRuns, 37);
        }
        // Saved beside the first file: in another folder the relative paths could come out
        // different and the bytes would not match.
        std::string second = folder.Native(std::string("again_") + row.file);
        ASSERT_TRUE(loaded->OnSaveDocument(second));
        EXPECT_EQ(TgdDocReadAll(first), TgdDocReadAll(second));

        // The tail: what follows the common part, written the same way.
        {
            CFile file(folder.Native("head"), CFile::modeCreate | CFile::modeWrite);
            CArchive ar(&file, CArchive::store);
            // The qualified call writes the base class's header only. The parts after it have to
            // follow in the order of the real file, which is steps or variations, values,
            // problems, contours and the common part, for the difference in size to be the tail.
            doc->CTGDDoc::Serialize(ar);
            if (auto* serial = dynamic_cast<CSADoc*>(doc.get())) {
                SerializeSteps(serial->m_steps, ar);
            } else {
                SerializeVariations(doc->m_variations, ar);
            }
            SerializeValues(doc->m_values, ar);
            SerializeWithOwner(doc.get(), doc->m_problems, ar);
            doc->SerializeContourList(ar);
            doc->SerializeCommon(ar);
            // The archive buffers its output, so it is closed here, and the file at the end of the
            // block, before the size is taken.
            ar.Close();
        }
        EXPECT_EQ(TgdDocReadAll(first).size() - fs::file_size(folder.Native("head")),
                  row.tailBytes);
    }
}

// A base problem below the document's folder is stored relative to it, so
// it follows the folder when it moves; one elsewhere is stored whole.
TEST(AnalysisDocFile, BaseProblemFollowsAMovedFolder) {
    TgdDocFolder from;
    TgdDocFolder to;
    // Only the name of this folder is wanted: the rename below needs a free target.
    fs::remove_all(to.path);
    fs::create_directories(from.path / "p");
    auto doc = NewTgdDoc<CTADoc>();
    doc->m_strBaseProblem = from.Native("p/b.pbm");
    doc->m_strWorkingFolder = WorkingFolderFor(doc->m_strBaseProblem);
    ASSERT_TRUE(doc->OnSaveDocument(from.Native("x.kta")));
    fs::rename(from.path, to.path);
    // The old folder exists again but is empty, so paths that still led there would differ from
    // the ones expected below.
    fs::create_directories(from.path);

    // Made without OnNewDocument, so what it holds after opening comes from the file.
    auto moved = std::make_unique<CTADoc>();
    moved->m_bAutoDelete = false;
    ASSERT_TRUE(moved->OnOpenDocument(to.Native("x.kta")));
    // The problem file itself is never created: base problem and working folder are compared as
    // names.
    EXPECT_EQ(moved->m_strBaseProblem, to.Native("p/b.pbm"));
    EXPECT_EQ(moved->m_strWorkingFolder, to.Native("p/b_TGD_Files"));
}

TEST(AnalysisDocFile, RelativePathsTable) {
    struct Row {
        const char* name;
        const char* folder;
        const char* path;
        const char* stored;
    } rows[] = {
        {"below the folder", "/w/", "/w/p/b.pbm", ".\\p\\b.pbm"},
        {"other capitals", "/w/", "/W/P/B.PBM", ".\\P\\B.PBM"},
        {"elsewhere", "/w/", "/v/b.pbm", "\\v\\b.pbm"},
        {"the folder itself", "/w/", "/w/", "\\w\\"},
        {"no document folder", "", "/w/b.pbm", "\\w\\b.pbm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A path below the folder loses the folder's part and gets ".\" in front, whatever the
        // capitals. Any other path keeps its full length and only has its slashes turned, the
        // folder itself included.
        std::string stored = StoreDocumentRelativePath(row.folder, row.path);
        EXPECT_EQ(stored, row.stored);
        std::string back = ResolveDocumentRelativePath(row.folder, stored);
        // The one row that doesn't come back as it was. The folder's part was cut off when
        // storing, so resolving puts in the document's own spelling, /w/ for /W/, while the rest
        // keeps its capitals.
        if (std::string(row.name) == "other capitals") {
            EXPECT_EQ(back, "/w/P/B.PBM");
        } else {
            EXPECT_EQ(back, row.path);
        }
    }
    // The same stored text read from another folder leads into that folder.
    EXPECT_EQ(ResolveDocumentRelativePath("/n/", ".\\p\\b.pbm"), "/n/p/b.pbm");
    // Just ".\\" is too short to name anything below the folder.
    EXPECT_EQ(ResolveDocumentRelativePath("/n/", ".\\"), "./");
}

// Stored paths as damaged or foreign files hold them: resolved and stored
// again they reach a form that reads and stores as itself.
TEST(AnalysisDocFile, StoredPathsReachAFixedPoint) {
    // Runs of slashes shrink to one, and a drive at the very start is dropped, while "C:" after
    // the dot stays as an ordinary folder name. A path that climbs isn't joined to the folder.
    struct Row {
        const char* name;
        const char* stored;
        const char* resolved;  // in the folder "/w/"
    } rows[] = {
        {"below the folder", ".\\p\\b.pbm", "/w/p/b.pbm"},
        {"forward slashes after the dot", ".////p.pbm", "/w/p.pbm"},
        {"backslashes after the dot", ".\\\\\\p.pbm", "/w/p.pbm"},
        {"a drive after the dot", ".\\C:\\p.pbm", "/w/C:/p.pbm"},
        {"a network name", "\\\\srv\\share\\p.pbm", "/srv/share/p.pbm"},
        {"three backslashes", "\\\\\\p.pbm", "/p.pbm"},
        {"a drive", "C:\\data\\p.pbm", "/data/p.pbm"},
        {"climbing", "..\\p.pbm", "../p.pbm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string resolved = ResolveDocumentRelativePath("/w/", row.stored);
        EXPECT_EQ(resolved, row.resolved);
        // Need not equal the text of the row: ".////p.pbm" resolves to /w/p.pbm, which is stored
        // as ".\p.pbm". From there on, reading and storing change nothing more.
        const std::string stored = StoreDocumentRelativePath("/w/", resolved);
        EXPECT_EQ(ResolveDocumentRelativePath("/w/", stored), resolved);
        EXPECT_EQ(StoreDocumentRelativePath("/w/", ResolveDocumentRelativePath("/w/", stored)),
                  stored);
    }
}

// An older (2000) tolerance analysis reads, its variation in the older
// layout; and a damaged page number is brought back to the first page.
TEST(AnalysisDocFile, OlderTolerancefileReadsAndDamagedPageIsClamped) {
    TgdDocFolder folder;
    TgdBytes file;
    file.I32(2000).I32(1).Text("b.pbm").I32(0);
    file.U16(1);  // one variation, older layout
    // The variation's kind and its property code, followed by the limit, 3.
    file.I32(1).I32(4);
    double max = 3;
    std::uint64_t bits = 0;
    // Copies the bits of the double into an integer, so that Raw can write them byte by byte like
    // any other number.
    std::memcpy(&bits, &max, 8);
    file.Raw(bits, 8).I32(0).I64(0).I64(0).I64(0);
    file.Text("d").Text("s").I32(0).I32(0).U16(0);
    file.U16(0).U16(0).U16(0);  // values, problems, contours
    // Both forms of a time in one file: the first has the marker and eight bytes, the second is
    // four bytes holding the time itself. The reader has to tell them apart by the first four
    // bytes.
    file.Text("w_TGD_Files").Text("").Raw(0x8000000A, 4).I64(1).I32(77);  // 32-bit time
    // The last number is the damaged page, -4, expected as 0 after loading.
    file.Text("").Text("").Text("").Text("").I32(1).I32(0).Text("c").I32(-4);
    // Start of the tolerance tail, with 25 runs of which 2 failed. These 28 bytes, the 64 below
    // and the closing 26 give the 118 bytes expected of this kind in the round trip test.
    file.I32(1).I32(25).I32(2).I32(1).I32(-1).I32(0).I32(0);
    for (int i = 0; i < 16; ++i) file.I32(0);
    file.Text("Reserved").Text("Reserved").I32(56).I32(56);
    {
        // Kept in a block of its own so that the stream is closed, and the bytes are on disk,
        // before the document opens the file.
        std::ofstream out(folder.Native("old.kta"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes.data()),
                  static_cast<std::streamsize>(file.bytes.size()));
    }
    auto doc = std::make_unique<CTADoc>();
    doc->m_bAutoDelete = false;
    ASSERT_TRUE(doc->OnOpenDocument(folder.Native("old.kta")));
    // The version is left in the global after loading, so it can be checked here.
    EXPECT_EQ(g_nLoadingVersion, 2000);
    ASSERT_EQ(doc->m_variations.size(), 1u);
    EXPECT_TRUE(doc->m_variations[0].m_bFromNominal);
    EXPECT_EQ(doc->m_variations[0].m_dMaxOrTo, 3);
    EXPECT_EQ(doc->m_tSettings, 1);
    EXPECT_EQ(doc->m_tGenerated, 77);
    EXPECT_EQ(doc->m_nPage, 0);
    EXPECT_EQ(doc->m_nRuns, 25);
    EXPECT_EQ(doc->m_nFailedRuns, 2);
    // Without this, tests that run later in the same process would start with version 2000 instead
    // of the current one.
    g_nLoadingVersion = kAnalysisFormatVersion;
}

// Truncated files are refused and the documents stay usable.
TEST(AnalysisDocFile, TruncatedFilesAreRefused) {
    TgdDocFolder folder;
    auto doc = NewTgdDoc<COPDoc>();
    doc->m_strBaseProblem = folder.Native("b.pbm");
    std::string path = folder.Native("a.kva");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    auto bytes = TgdDocReadAll(path);
    // Three cuts: inside the first four-byte number, in the middle, and one byte before the end,
    // where nearly all has been read already. The sum with size_t{0} gives the 3 the type of the
    // others, as the list needs a single type.
    for (std::size_t keep : {std::size_t{0} + 3, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(keep);
        // The stream is a temporary and closes at the end of the statement, so the cut file is
        // complete when it is opened. Each round overwrites the one before.
        std::ofstream(folder.Native("cut.kva"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(keep));
        auto cut = std::make_unique<COPDoc>();
        cut->m_bAutoDelete = false;
        EXPECT_FALSE(cut->OnOpenDocument(folder.Native("cut.kva")));
    }
}

// Copying settings between kinds: tolerance limits become optimisation
// ranges, variations become one-action steps, steps without actions are
// skipped, and a serial analysis gives no steps to another serial one.
TEST(AnalysisDocCopy, SettingsConvertBetweenKinds) {
    // A limit of 4 percent on a property, used for the first two conversions.
    CLVariation tolerance;
    tolerance.m_nKind = 1;
    tolerance.m_nPropertyCode = 3;
    tolerance.m_dMaxOrTo = 4;
    tolerance.m_bInPercent = true;
    {
        SCOPED_TRACE("tolerance into optimisation");
        auto old = NewTgdDoc<CTADoc>();
        old->m_variations.push_back(tolerance);
        old->m_values.emplace_back();
        // A result of the old analysis. The copy must not take it over: the value arrives with
        // -123456 in its place.
        old->m_values.back().m_dAverage = 5;
        CLContour deleted;
        // The flag must be gone in the copy, though the contour itself is carried over.
        deleted.m_bFlag = true;
        old->m_contours.push_back(deleted);
        auto fresh = NewTgdDoc<COPDoc>();
        fresh->CopySettingsFrom(*old);
        ASSERT_EQ(fresh->m_variations.size(), 1u);
        // A tolerance has one limit for both directions, so 4 turns into the range from -4 to 4,
        // still measured from the nominal value.
        EXPECT_EQ(fresh->m_variations[0].m_dFrom, -4);
        EXPECT_EQ(fresh->m_variations[0].m_dMaxOrTo, 4);
        EXPECT_TRUE(fresh->m_variations[0].m_bFromNominal);
        ASSERT_EQ(fresh->m_contours.size(), 1u);
        EXPECT_FALSE(fresh->m_contours[0].m_bFlag);
        ASSERT_EQ(fresh->m_values.size(), 1u);
        EXPECT_EQ(fresh->m_values[0].m_dAverage, -123456.0);
        EXPECT_TRUE(fresh->IsModified());
    }
    {
        SCOPED_TRACE("optimisation into serial");
        auto old = NewTgdDoc<COPDoc>();
        old->m_variations.push_back(tolerance);
        // Kind 0 is a move. It has no property to raise by an amount, so its step gets kSetTo and
        // carries the displacement in m_dX and m_dY.
        CLVariation move;
        move.m_nKind = 0;
        move.m_dX = 1;
        move.m_dY = 2;
        old->m_variations.push_back(move);
        auto fresh = NewTgdDoc<CSADoc>();
        fresh->CopySettingsFrom(*old);
        ASSERT_EQ(fresh->m_steps.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            // Steps are numbered from 1, one ahead of their index.
            EXPECT_EQ(fresh->m_steps[i].m_nStep, static_cast<int>(i) + 1);
            EXPECT_EQ(fresh->m_steps[i].m_actions.size(), 1u);
        }
        // The percent flag of the variation selects the operation, while the limit 4 becomes the
        // value unchanged.
        EXPECT_EQ(fresh->m_steps[0].m_actions[0].m_nOperation, kIncreaseByPercent);
        EXPECT_EQ(fresh->m_steps[0].m_actions[0].m_dValue, 4);
        EXPECT_EQ(fresh->m_steps[1].m_actions[0].m_nOperation, kSetTo);
        EXPECT_EQ(fresh->m_steps[1].m_actions[0].m_dY, 2);
    }
    {
        SCOPED_TRACE("serial into tolerance, and serial into serial");
        auto old = NewTgdDoc<CSADoc>();
        CLStep empty;
        CLStep full;
        full.m_nStep = 2;
        CLAction action;
        action.m_nKind = 1;
        action.m_nOperation = kIncreaseBy;
        action.m_dValue = 7;
        full.m_actions.push_back(action);
        // Only the second step has an action, so just one variation may come out, with the
        // action's 7 as its limit. The operation kIncreaseBy makes it relative to the nominal
        // value and not in percent.
        old->m_steps = {empty, full};
        auto tolerance = NewTgdDoc<CTADoc>();
        tolerance->CopySettingsFrom(*old);
        ASSERT_EQ(tolerance->m_variations.size(), 1u);
        EXPECT_EQ(tolerance->m_variations[0].m_dMaxOrTo, 7);
        EXPECT_TRUE(tolerance->m_variations[0].m_bFromNominal);
        EXPECT_FALSE(tolerance->m_variations[0].m_bInPercent);
        auto serial = NewTgdDoc<CSADoc>();
        serial->CopySettingsFrom(*old);
        EXPECT_TRUE(serial->m_steps.empty());
        // With no steps taken over and nothing else to copy, the document must not ask to be
        // saved.
        EXPECT_FALSE(serial->IsModified());
    }
}

// The folder cleaned is the base problem's working folder, never a folder
// the file names, and never one reached by climbing.
TEST(AnalysisDocClean, FolderToCleanComesFromTheBaseProblem) {
    struct Row {
        const char* name;
        const char* base;
        const char* fileFolder;
        const char* expected;
    } rows[] = {
        {"ordinary", "/w/b.pbm", "/w/b_TGD_Files", "/w/b_TGD_Files"},
        {"edited folder in the file", "/w/b.pbm", "/home", "/w/b_TGD_Files"},
        {"climbing base path", "/w/../etc/b.pbm", "/w/b_TGD_Files", ""},
        {"no base problem", "", "/w/b_TGD_Files", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CSADoc doc;
        doc.m_bAutoDelete = false;
        doc.m_strBaseProblem = row.base;
        doc.m_strWorkingFolder = row.fileFolder;
        // The name is built from the base problem, /w/b.pbm giving /w/b_TGD_Files. The folder in
        // the file has no say, even where it is /home.
        EXPECT_EQ(doc.FolderToClean(), row.expected);
        // An empty name means there is nothing to clean, and the deletion must report failure. It
        // is called for these rows only, so the test doesn't try to delete the folders named in
        // the others.
        if (std::string(row.expected).empty()) EXPECT_FALSE(doc.DeleteGeneratedFiles());
    }
}

TEST(AnalysisDocOptimization, MaxRunsTextTable) {
    struct Row {
        const char* text;
        bool ok;
        int runs;
    } rows[] = {
        {"Unlim", true, kUnlimitedRuns}, {"a/ia?.", true, kUnlimitedRuns}, {"12", true, 12},
        {"1", true, 1},  {"0", false, 50}, {"abc", false, 50}, {"", false, 50},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // A new catcher for each row, so that the count of messages starts at zero.
        TgdMessageCatcher catcher;
        COPDoc doc;
        doc.m_bAutoDelete = false;
        // Differs from each accepted number in the table, so a refused text shows by leaving 50 in
        // place.
        doc.m_nMaxRuns = 50;
        EXPECT_EQ(doc.ReadMaxRuns(row.text), row.ok);
        EXPECT_EQ(doc.m_nMaxRuns, row.runs);
        if (row.ok) {
            EXPECT_TRUE(catcher.messages.empty());
        } else {
            // An ASSERT, because the next line reads the first message and needs it to be there.
            ASSERT_EQ(catcher.messages.size(), 1u);
            EXPECT_EQ(catcher.messages[0], "Number of runs should be a positive integer.");
        }
    }
}

// A new document takes its choices from the profile the last one wrote.
TEST(AnalysisDocProfile, ClosingRemembersTheDialogChoices) {
    auto first = NewTgdDoc<CSADoc>();
    first->m_nStepType = 1;
    first->m_nPropertyChangeMethod = 2;
    // The choices are written to the profile on closing. The object remains valid afterwards
    // because auto-delete is off.
    first->CSADoc::OnCloseDocument();
    // OnNewDocument inside the helper reads the profile, so the choices of the first document
    // should show up here.
    auto second = NewTgdDoc<CSADoc>();
    EXPECT_EQ(second->m_nStepType, 1);
    EXPECT_EQ(second->m_nPropertyChangeMethod, 2);
}

// The failed share counts the random runs only, never divides by zero and
// never passes 100 %.
TEST(AnalysisDocTolerance, FailedRunShareTable) {
    // The first problem is the nominal one, so the share is failed / (problems - 1): 2 of 5
    // problems give 2 / 4 = 50 %. A single problem leaves no random run and gives 0, and 7
    // failures in 2 runs are held at 100.
    struct Row {
        const char* name;
        int problems;
        int failed;
        double percent;
    } rows[] = {
        {"nothing run", 0, 0, 0},  {"nominal only", 1, 1, 0}, {"half", 5, 2, 50},
        {"all random", 5, 4, 100}, {"more than run", 3, 7, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CTADoc doc;
        doc.m_bAutoDelete = false;
        doc.m_problems.resize(static_cast<std::size_t>(row.problems));
        doc.m_nFailedRuns = row.failed;
        EXPECT_EQ(doc.FailedRunPercent(), row.percent);
    }
}

// A refused text must leave the run count at 7 and the document unmodified, with exactly one
// message shown. The variation gives the simulation something to vary, so the number is what it
// complains about.
TEST(AnalysisDocTolerance, RunsTextIsCheckedBeforeAnythingChanges) {
    for (const char* text : {"0", "-3", "abc", ""}) {
        SCOPED_TRACE(text);
        TgdMessageCatcher catcher;
        CTADoc doc;
        doc.m_bAutoDelete = false;
        doc.m_variations.emplace_back();
        doc.m_nRuns = 7;
        EXPECT_FALSE(doc.RunSimulation(text));
        EXPECT_EQ(doc.m_nRuns, 7);
        EXPECT_FALSE(doc.IsModified());
        ASSERT_EQ(catcher.messages.size(), 1u);
        EXPECT_EQ(catcher.messages[0], "Number of runs should be a positive integer.");
    }
}

// Files of every kind as they reach the program: what opens is saved,
// opened and saved again to the same bytes, in the folder it came from.
TEST(AnalysisDocFile, OpenedFilesSaveToAFixedPoint) {
    struct Row {
        const char* name;
        std::function<std::unique_ptr<CTGDDoc>()> make;
        std::string source;
        bool opens;
    } rows[] = {
        {"the shipped optimisation",
         [] { return std::unique_ptr<CTGDDoc>(std::make_unique<COPDoc>()); },
         std::string(CALVORA_EXAMPLES_DIR) + "/tgd/plate_permittivity.kva", true},
        {"a tolerance analysis with odd relative paths",
         [] { return std::unique_ptr<CTGDDoc>(std::make_unique<CTADoc>()); },
         std::string(CALVORA_FIXTURES_DIR) + "/roundtrip/tolerance_relative_paths.kta", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TgdDocFolder folder;
        // The document works on a copy, so the source file stays untouched. The extension is kept,
        // as each kind has its own.
        const std::string input = folder.Native("input" + fs::path(row.source).extension().string());
        fs::copy_file(row.source, input);
        auto doc = row.make();
        doc->m_bAutoDelete = false;
        ASSERT_EQ(doc->OnOpenDocument(input), row.opens);
        if (!row.opens) continue;
        const std::string first = folder.Native("first" + fs::path(input).extension().string());
        const std::string second = folder.Native("second" + fs::path(input).extension().string());
        // The comparison below is between the first and second save, not with the input: odd
        // relative paths may be rewritten once, but after that the bytes must stay the same.
        ASSERT_TRUE(doc->OnSaveDocument(first));
        auto again = row.make();
        again->m_bAutoDelete = false;
        ASSERT_TRUE(again->OnOpenDocument(first));
        EXPECT_EQ(again->m_strBaseProblem, doc->m_strBaseProblem);
        EXPECT_EQ(again->m_strWorkingFolder, doc->m_strWorkingFolder);
        ASSERT_TRUE(again->OnSaveDocument(second));
        EXPECT_EQ(TgdDocReadAll(second), TgdDocReadAll(first));
    }
}

// The shipped optimisation has a goal, so Do Optimization runs on it as it
// is: |D| at P close to its value at eps_r = 3, which for the parallel plate
// (U / d = 10 kV/m) is eps0 * 3 * 1e4 C/m^2. The file is the writer's own
// output: read and written again beside itself it gives the same bytes.
TEST(AnalysisDocFile, TheShippedOptimizationHasAGoalWithinItsVariationsReach) {
    TgdDocFolder folder;
    const fs::path shipped = fs::path(CALVORA_EXAMPLES_DIR) / "tgd" / "plate_permittivity.kva";
    fs::copy_file(shipped, folder.path / "plate_permittivity.kva");
    auto doc = std::make_unique<COPDoc>();
    doc->m_bAutoDelete = false;
    ASSERT_TRUE(doc->OnOpenDocument(folder.Native("plate_permittivity.kva")));
    // The stored path is relative, so it leads into the folder of the copy. The problem file isn't
    // copied along, only its name counts here.
    EXPECT_EQ(doc->m_strBaseProblem, folder.Native("parallel_plate.pbm"));
    ASSERT_EQ(doc->m_values.size(), 1u);
    // The result is the index of the value that has the goal, here the first and only one.
    EXPECT_EQ(FindGoalValue(doc->m_values), 0);
    EXPECT_EQ(doc->m_values[0].m_nGoalType, kCloseTo);
    const double eps0 = 8.8541878128e-12;
    // The target is 8.854e-12 * 3 * 1e4, about 2.656e-7 C/m^2. The tolerance is one part in ten
    // thousand of it, since an absolute bound would mean little for so small a number.
    EXPECT_NEAR(doc->m_values[0].m_dGoalTarget, eps0 * 3 * 1e4, 1e-4 * eps0 * 3 * 1e4);
    ASSERT_EQ(doc->m_variations.size(), 1u);
    // The target lies inside what the variation reaches (eps_r 1 to 5).
    EXPECT_LT(doc->m_variations[0].m_dFrom, 3.0);
    EXPECT_GT(doc->m_variations[0].m_dMaxOrTo, 3.0);
    ASSERT_TRUE(doc->OnSaveDocument(folder.Native("again.kva")));
    // Compared with the shipped original, not with the copy, so the file in the examples has to be
    // exactly what the writer produces now.
    EXPECT_EQ(TgdDocReadAll(folder.Native("again.kva")), TgdDocReadAll(shipped.string()));
}
