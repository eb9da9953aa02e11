/*
 * Exercises the document layer end to end: saving, opening, naming, views, frames, templates and
 * the manager that owns them. A small document type, ValuesDoc, writes a known byte layout, so a
 * test can compare files byte by byte and break them on purpose. Each test runs in the fixture,
 * which supplies a fresh folder, hooks that record messages and recent files, and an event log
 * into which documents and frames write their destruction. Documents on the stack switch off
 * m_bAutoDelete, while those on the heap are deleted by closing them or by their template, and the
 * tests then read the log rather than the dead object.
 */
#include "platform/document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/exceptions.h"
#include "tests/platform/doc_test_objects.h"

namespace fs = std::filesystem;
using namespace doctest_objects;

namespace {

// Archived low byte first, the value gives the bytes 43 4F 44 31, which is how the expected file
// contents in the tests below begin.
constexpr std::uint32_t kMagic = 0x31444F43;  // "COD1"

// A small document: a signature, a count, then 32-bit values.
class ValuesDoc : public CDocument {
  public:
    // The log is optional: a document made without one records nothing, so helper documents that
    // only write a file do not disturb the counts of deletions. A log that is given must outlive
    // the document, whose destructor writes to it.
    explicit ValuesDoc(EventLog* log = nullptr, std::string name = "doc")
        : m_log(log), m_name(std::move(name)) {}
    // The event is the tests' proof of deletion, since a document that deleted itself can no
    // longer be asked.
    ~ValuesDoc() override {
        if (m_log) m_log->Add(m_name + ":deleted");
    }

    std::vector<std::int32_t> values;
    // Storing throws after writing this many values (-1: never).
    int failAfter = -1;

    void DeleteContents() override { values.clear(); }
    // The layout is 4 bytes of signature, 4 of count and 4 for each value, so an empty document
    // takes 8 bytes and one value makes 12. The size checks in the link tests rest on this.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << kMagic << static_cast<std::uint32_t>(values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Checked before the value is written, so failAfter = 2 with {1, 2, 3, 4} leaves
                // the header and two values, 16 bytes, behind when it throws. A number not below
                // the count of values never throws, because the loop ends first.
                if (failAfter >= 0 && static_cast<int>(i) == failAfter) {
                    throw CFileException(CFileException::diskFull, 28, "test");
                }
                ar << values[i];
            }
        } else {
            std::uint32_t magic = 0, count = 0;
            ar >> magic;
            // Tested before the count is read, so a foreign file fails on its first four bytes and
            // its next four are never taken for a size.
            if (magic != kMagic) ThrowBadIndex("test", "signature");
            ar >> count;
            // Compares against the bytes left divided by 4, since count * 4 could wrap in 32 bits.
            // A count of 0x7FFFFFFF with nothing after it is refused before resize would ask for
            // gigabytes. One value cut to two bytes gives 1 > 2 / 4 = 0 and is refused as well,
            // with the vector still empty.
            if (count > ar.BytesRemaining() / 4) ThrowBadIndex("test", "count");
            values.resize(count);
            for (auto& v : values) ar >> v;
        }
    }
    // Logged once per call, which lets the closing test see that the call comes before each
    // frame's destruction and not once for the whole document.
    void PreCloseFrame(CFrameWnd*) override {
        if (m_log) m_log->Add(m_name + ":pre-close");
    }

  private:
    // Not owned, and null when the document is not to be logged.
    EventLog* m_log;
    std::string m_name;
};

// Stream buffer iterators take the bytes raw, with no skipping of whitespace. A file that cannot
// be opened reads as empty, so a comparison with non-empty bytes also shows that the file exists.
std::vector<unsigned char> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// An empty vector still creates the file, with length zero; the table of opens needs that to tell
// an empty file from an absent one.
void WriteBytes(const fs::path& p, const std::vector<unsigned char>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class DocumentTest : public ::testing::Test {
  protected:
    // The process id and the test's name keep test processes running at the same time out of each
    // other's folders. Removing the folder first clears what an interrupted run with the same id
    // may have left, which would upset FileCount.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("calvora-doc-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Counts the direct entries of the folder, links and subfolders included, so a temporary file
    // left by a save shows up as one too many.
    std::size_t FileCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
    // Installed when the fixture is built and undone when it is destroyed, so hooks a test sets
    // for itself, such as askToSave, do not reach the next test. No save prompt is set at the
    // start.
    HookScope hooks;
    // A fixture member, so it outlives the templates, managers and documents local to a test body,
    // whose destructors still write to it.
    EventLog log;
};

TEST_F(DocumentTest, SaveAndOpenRoundTrip) {
    ValuesDoc doc;
    // The document is on the stack, so the layer must not delete it when it closes or loses its
    // last view. The same line recurs wherever a document is a local variable.
    doc.m_bAutoDelete = false;
    // Each value tests something: -2 must come out as FE FF FF FF, and 0x01020304 as 04 03 02 01,
    // which would show a wrong byte order.
    doc.values = {1, -2, 0x01020304};
    doc.SetModifiedFlag();
    const fs::path path = dir / "a.tdoc";
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    EXPECT_FALSE(doc.IsModified());
    // Independent check of the layout: little-endian fields one by one.
    const std::vector<unsigned char> expected = {0x43, 0x4F, 0x44, 0x31, 3,    0,    0,
                                                 0,    1,    0,    0,    0,    0xFE, 0xFF,
                                                 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(FileCount(), 1u);  // no temporary file left

    ValuesDoc back;
    back.m_bAutoDelete = false;
    // A leftover value that the open must drop; if loading added to the old contents, the
    // comparison below would fail.
    back.values = {99};
    ASSERT_TRUE(back.OnOpenDocument(path.string()));
    EXPECT_EQ(back.values, doc.values);
    EXPECT_FALSE(back.IsModified());
    EXPECT_TRUE(hooks.messages.empty());
}

TEST_F(DocumentTest, FailedSaveKeepsOldFile) {
    ValuesDoc doc;
    doc.m_bAutoDelete = false;
    doc.values = {7, 8};
    const fs::path path = dir / "keep.tdoc";
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    // Taken after a good save, so the failed one is measured against the file's real bytes and not
    // against the layout worked out by hand.
    const auto before = ReadBytes(path);
    // Owner read and write only, a mode that usually differs from what a new file gets, so the
    // last check can tell a kept mode from a default one.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);

    doc.values = {1, 2, 3, 4};
    // The save breaks off after two of four values, with part of the new contents already written
    // to the archive. The old file must still read the same, no second file may remain, and the
    // document must still count as modified so the user can try again.
    doc.failAfter = 2;
    doc.SetModifiedFlag();
    EXPECT_FALSE(doc.OnSaveDocument(path.string()));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FileCount(), 1u);
    EXPECT_TRUE(doc.IsModified());
    // One failure gives one message; an ASSERT, because the next line reads the first element.
    ASSERT_EQ(hooks.messages.size(), 1u);
    EXPECT_EQ(hooks.messages[0], AFX_IDP_FAILED_TO_SAVE_DOC);

    // A successful save keeps the old file's permissions.
    doc.failAfter = -1;
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DocumentTest, SaveIntoMissingFolderFailsCleanly) {
    ValuesDoc doc;
    doc.m_bAutoDelete = false;
    // The parent folder does not exist, so no file can be created there. The empty name on the
    // next line is a different failure and must report a different message, in the order of the
    // calls.
    EXPECT_FALSE(doc.OnSaveDocument((dir / "no" / "such.tdoc").string()));
    EXPECT_FALSE(doc.OnSaveDocument(""));
    ASSERT_EQ(hooks.messages.size(), 2u);
    EXPECT_EQ(hooks.messages[0], AFX_IDP_FAILED_TO_SAVE_DOC);
    EXPECT_EQ(hooks.messages[1], AFX_IDP_INVALID_FILENAME);
}

// A link under the document's name may have been placed by someone else
// to lead to a file of the user's: the save replaces the link with the
// document's file and leaves the file it led to as it was.
TEST_F(DocumentTest, SaveOverALinkReplacesTheLinkNeverItsTarget) {
    ValuesDoc doc;
    doc.m_bAutoDelete = false;
    const fs::path target = dir / "target.tdoc", link = dir / "link.tdoc";
    // Saved while the document is still empty, so the target has 8 bytes. The later save through
    // the link has one value and 12 bytes, and the two sizes tell which file was written.
    ASSERT_TRUE(doc.OnSaveDocument(target.string()));
    fs::create_symlink(target, link);
    doc.values = {5};
    ASSERT_TRUE(doc.OnSaveDocument(link.string()));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(link).size(), 12u);
    EXPECT_EQ(ReadBytes(target).size(), 8u) << "the file the link led to is untouched";
}

// A save writes a new file beside the target and renames it over: links
// someone placed beforehand under the names such files once had (the
// process id and a counter) lead to a file of the user's, which must not
// be written through. A new document's file takes the mode new files get.
TEST_F(DocumentTest, SaveNeverWritesThroughLinksPlacedBesideIt) {
    const fs::path victim = dir / "victim.txt";
    WriteBytes(victim, {'k', 'e', 'e', 'p'});
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    // Sixteen links take up counters 0 to 15 for this process, so a save that used such names
    // would meet one on its first tries and write into the victim.
    for (int n = 0; n < 16; ++n)
        fs::create_symlink(victim, dir / (".new.tdoc.saving-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(n)));
    ValuesDoc doc;
    doc.m_bAutoDelete = false;
    doc.values = {3};
    const fs::path path = dir / "new.tdoc";
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    // Saved twice on purpose: the first save creates the file, the second replaces one that
    // exists.
    ASSERT_TRUE(doc.OnSaveDocument(path.string()));
    EXPECT_EQ(ReadBytes(victim), (std::vector<unsigned char>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(ReadBytes(path).size(), 12u);
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the file must have mode 0644, which is 0666 with the masked bits removed.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(fs::status(path).permissions() & fs::perms::all),
              0666u & ~static_cast<unsigned>(mask));
    // The victim, the saved document and the sixteen links, 18 entries in all; the links
    // themselves must survive too.
    EXPECT_EQ(FileCount(), 1u + 1u + 16u) << "no temporary file left";
}

struct OpenRow {
    const char* name;
    std::vector<unsigned char> bytes;  // empty with `missing`: no file
    bool missing;
    bool ok;
    // Number of values in the document after the open, whether it succeeded or not.
    std::size_t count;
};

// Each document starts with two values, so the count tells how far the open got. An absent file
// fails before the contents are dropped and leaves 2, while a damaged one fails after that and
// leaves 0. A file of length zero must succeed although Serialize would ask it for a signature.
TEST_F(DocumentTest, OpenTable) {
    const OpenRow rows[] = {
        {"missing file leaves the contents", {}, true, false, 2},
        {"empty file is an empty document", {}, false, true, 0},
        {"one value", {0x43, 0x4F, 0x44, 0x31, 1, 0, 0, 0, 9, 0, 0, 0}, false, true, 1},
        {"value cut short", {0x43, 0x4F, 0x44, 0x31, 1, 0, 0, 0, 9, 0}, false, false, 0},
        {"count beyond file", {0x43, 0x4F, 0x44, 0x31, 0xFF, 0xFF, 0xFF, 0x7F}, false, false, 0},
        {"wrong signature", {0x43, 0x4F, 0x44, 0x32, 0, 0, 0, 0}, false, false, 0},
        {"signature cut short", {0x43, 0x4F}, false, false, 0},
    };
    for (const OpenRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The hooks belong to the fixture and live through the loop, so messages of the row before
        // must go or the count of one would be wrong.
        hooks.messages.clear();
        const fs::path path = dir / "open.tdoc";
        // Every row uses the same path; without this the row for an absent file would depend on
        // its place in the table.
        fs::remove(path);
        if (!row.missing) WriteBytes(path, row.bytes);
        ValuesDoc doc;
        doc.m_bAutoDelete = false;
        doc.values = {42, 43};
        EXPECT_EQ(doc.OnOpenDocument(path.string()), row.ok);
        EXPECT_EQ(doc.values.size(), row.count);
        if (row.ok) {
            EXPECT_FALSE(doc.IsModified());
            EXPECT_TRUE(hooks.messages.empty());
        } else {
            ASSERT_EQ(hooks.messages.size(), 1u);
            EXPECT_EQ(hooks.messages[0], AFX_IDP_FAILED_TO_OPEN_DOC);
        }
    }
}

TEST_F(DocumentTest, ModifiedFlagAndNewDocument) {
    ValuesDoc doc;
    doc.m_bAutoDelete = false;
    EXPECT_FALSE(doc.IsModified());
    doc.SetModifiedFlag();
    EXPECT_TRUE(doc.IsModified());
    doc.values = {1};
    // The false keeps the name out of the recent files. The title becomes the last part of the
    // path, and OnNewDocument must then clear the path along with the contents and the modified
    // flag.
    doc.SetPathName((dir / "x.tdoc").string(), false);
    EXPECT_EQ(doc.GetTitle(), "x.tdoc");
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.values.empty());
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_TRUE(hooks.recentFiles.empty());
}

// A file enters the recent files when it is opened or saved, never when a
// document is only given its name (a new problem's files, named before
// anything is written).
TEST_F(DocumentTest, ANameEntersTheRecentFilesOnlyOnceItsFileIsThere) {
    const fs::path path = dir / "named-first.tdoc";
    ValuesDoc doc;
    doc.m_bAutoDelete = false;
    doc.values = {7};
    // The second argument is left at its default here, unlike in the tests that pass false, so it
    // is the absence of the file that keeps the list empty.
    doc.SetPathName(path.string());
    EXPECT_EQ(doc.GetTitle(), "named-first.tdoc") << "the name is the document's all the same";
    EXPECT_TRUE(hooks.recentFiles.empty()) << "nothing written yet";
    // The document already has a path, so the save needs no one to ask for a name; the list grows
    // only now that the file is written.
    ASSERT_TRUE(doc.DoFileSave());
    ASSERT_TRUE(fs::is_regular_file(path));
    ASSERT_EQ(hooks.recentFiles.size(), 1u) << "listed once written";
    EXPECT_TRUE(SameDocumentPath(hooks.recentFiles[0], path.string()));
    // A folder by the name is no file either.
    ValuesDoc other;
    other.m_bAutoDelete = false;
    other.SetPathName(dir.string());
    EXPECT_EQ(hooks.recentFiles.size(), 1u);
}

TEST_F(DocumentTest, SaveModifiedAnswers) {
    struct Row {
        const char* name;
        int answer;
        bool result;
        bool saved;
    };
    const Row rows[] = {{"yes saves", IDYES, true, true},
                        {"no goes on unsaved", IDNO, true, false},
                        {"cancel stops", IDCANCEL, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = dir / "ask.tdoc";
        // Removes what the row before saved, so that the file's existence answers for this row
        // alone.
        fs::remove(path);
        ValuesDoc doc;
        doc.m_bAutoDelete = false;
        // With a path set, the answer "yes" can save directly; an untitled document would first
        // need the askSavePath hook.
        doc.SetPathName(path.string(), false);
        doc.SetModifiedFlag();
        int asked = 0;
        // Captures the row and the counter by reference, so it is installed anew in each pass,
        // before SaveModified can call it. The counter shows that the user is asked exactly once.
        DocumentHooks().askToSave = [&](const CDocument&) {
            ++asked;
            return row.answer;
        };
        EXPECT_EQ(doc.SaveModified(), row.result);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(fs::exists(path), row.saved);
    }
    // An untitled document with no one to name it is not saved.
    ValuesDoc untitled;
    untitled.m_bAutoDelete = false;
    // HookScope has set askSavePath to null, so nobody can supply a name and the save must fail.
    // Once the hook below answers with a path, the same call succeeds and the document keeps that
    // path.
    EXPECT_FALSE(untitled.DoFileSave());
    DocumentHooks().askSavePath = [&](const CDocument&) { return (dir / "named.tdoc").string(); };
    EXPECT_TRUE(untitled.DoFileSave());
    EXPECT_TRUE(SameDocumentPath(untitled.GetPathName(), (dir / "named.tdoc").string()));
}

TEST_F(DocumentTest, UpdateAllViewsSkipsSenderAndRemovedViews) {
    ValuesDoc doc;
    doc.m_bAutoDelete = false;
    // Declared after the document, so the views are destroyed first and can still take themselves
    // off its list.
    RecordingView a("a"), b("b"), c("c");
    doc.AddView(&a);
    doc.AddView(&b);
    doc.AddView(&c);
    int object = 0;
    // The sender already knows of its change, so b is passed over, while a and c receive the
    // sender, hint and object unaltered.
    doc.UpdateAllViews(&b, 5, &object);
    ASSERT_EQ(a.updates.size(), 1u);
    EXPECT_TRUE(b.updates.empty());
    ASSERT_EQ(c.updates.size(), 1u);
    EXPECT_EQ(c.updates[0].sender, &b);
    EXPECT_EQ(c.updates[0].hint, 5);
    EXPECT_EQ(c.updates[0].object, &object);

    // a removes c during its update: c is not called.
    a.onUpdate = [&] { doc.RemoveView(&c); };
    // A null sender leaves out nobody, so b gets its first update. The count for c stays at 1
    // because the walk over the views must notice that c left while a was being told; following a
    // list copied beforehand would call it.
    doc.UpdateAllViews(nullptr);
    EXPECT_EQ(c.updates.size(), 1u);
    EXPECT_EQ(b.updates.size(), 1u);
    EXPECT_EQ(c.GetDocument(), nullptr);
    EXPECT_EQ(doc.GetViews().size(), 2u);
}

TEST_F(DocumentTest, ViewMovesBetweenDocumentsAndLeavesOnDestruction) {
    ValuesDoc d1, d2;
    d1.m_bAutoDelete = d2.m_bAutoDelete = false;
    {
        RecordingView v("v");
        d1.AddView(&v);
        // Adding the view to d2 must take it off d1 first, as a view points to one document and d1
        // would otherwise keep a pointer to it.
        d2.AddView(&v);
        EXPECT_FALSE(d1.HasView(&v));
        EXPECT_EQ(v.GetDocument(), &d2);
    }
    // The view went out of scope while still attached, so its destruction must have removed it, or
    // d2 would hold a dangling pointer.
    EXPECT_TRUE(d2.GetViews().empty());
}

TEST_F(DocumentTest, LastViewRemovedClosesAutoDeleteDocument) {
    // On the heap with m_bAutoDelete left at its default, so RemoveView deletes it. The pointer is
    // dead after that call, and the checks use the log and the view instead.
    auto* doc = new ValuesDoc(&log, "doc");
    RecordingView v("v");
    doc->AddView(&v);
    doc->RemoveView(&v);
    EXPECT_EQ(log.Count("doc:deleted"), 1);
    EXPECT_EQ(v.GetDocument(), nullptr);
}

TEST_F(DocumentTest, CloseDestroysFramesThenDeletes) {
    auto* doc = new ValuesDoc(&log, "doc");
    // Frames are made with plain new and never deleted here, because FakeFrame deletes itself in
    // DestroyWindow.
    auto* f1 = new FakeFrame("f1", &log);
    f1->AddView(doc, "v1");
    f1->AddView(doc, "v2");
    auto* f2 = new FakeFrame("f2", &log);
    f2->AddView(doc, "v3");
    // Has no frame, so closing cannot destroy it through one. It lives on the stack past the
    // document's end, and the close must therefore detach it, or it would keep a pointer to a
    // deleted document.
    RecordingView frameless("loose");
    doc->AddView(&frameless);
    doc->OnCloseDocument();
    // PreCloseFrame comes once per frame, two views in f1 notwithstanding, and right before that
    // frame goes. The document is deleted once and last, although its frames' views left it on the
    // way.
    EXPECT_EQ(log.events, (std::vector<std::string>{"doc:pre-close", "f1:destroy", "f1:deleted",
                                                    "doc:pre-close", "f2:destroy", "f2:deleted",
                                                    "doc:deleted"}));
    EXPECT_EQ(frameless.GetDocument(), nullptr);
}

// --- templates and the manager ---------------------------------------------

std::unique_ptr<CMultiDocTemplate> MakeTemplate(EventLog* log, const char* strings,
                                                CDocTemplate::FrameFactory frames = {}) {
    // Documents made here log as "tdoc", which tells them from documents made directly by a test.
    // With no frame factory given, the template opens its documents without frames.
    return std::make_unique<CMultiDocTemplate>(
        100, [log] { return std::make_unique<ValuesDoc>(log, "tdoc"); }, std::move(frames),
        strings);
}

TEST_F(DocumentTest, DocStrings) {
    // The fields are separated by newlines and taken by position. The leading newline makes the
    // first, the window title, empty, which counts as not there; ".tdoc" is the fifth and the type
    // id the sixth.
    auto t = MakeTemplate(&log, "\nValues\nValues doc\nValue files\n.tdoc\nCalvora.Values");
    std::string s;
    EXPECT_FALSE(t->GetDocString(s, CDocTemplate::windowTitle));
    EXPECT_TRUE(t->GetDocString(s, CDocTemplate::docName));
    EXPECT_EQ(s, "Values");
    EXPECT_TRUE(t->GetDocString(s, CDocTemplate::filterExt));
    EXPECT_EQ(s, ".tdoc");
    EXPECT_TRUE(t->GetDocString(s, CDocTemplate::regFileTypeId));
    EXPECT_EQ(s, "Calvora.Values");
    // The string ends after six fields, so the seventh is absent. The output must then be emptied
    // too, and not keep the value of the call before.
    EXPECT_FALSE(t->GetDocString(s, CDocTemplate::regFileTypeName));
    EXPECT_EQ(s, "");
}

TEST_F(DocumentTest, TemplateOpensHeadlessAndNewDocuments) {
    auto t = MakeTemplate(&log, "\nValues\n\n\n.tdoc");
    const fs::path path = dir / "t.tdoc";
    {
        ValuesDoc src;
        src.m_bAutoDelete = false;
        src.values = {3};
        ASSERT_TRUE(src.OnSaveDocument(path.string()));
    }
    CDocument* doc = t->OpenDocumentFile(path.string());
    ASSERT_NE(doc, nullptr);
    // The cast holds because this template's factory makes nothing but ValuesDoc.
    EXPECT_EQ(static_cast<ValuesDoc*>(doc)->values, std::vector<std::int32_t>{3});
    EXPECT_EQ(doc->GetDocTemplate(), t.get());
    EXPECT_EQ(doc->GetTitle(), "t.tdoc");
    ASSERT_EQ(hooks.recentFiles.size(), 1u);
    EXPECT_TRUE(SameDocumentPath(hooks.recentFiles[0], path.string()));

    // With makeVisible false the new document is marked as embedded. Both new documents take their
    // title from the template's document name and a running number, so the hidden one uses up a
    // number as well.
    CDocument* n1 = t->OpenDocumentFile("", false);
    CDocument* n2 = t->OpenDocumentFile("");
    ASSERT_TRUE(n1 && n2);
    EXPECT_EQ(n1->GetTitle(), "Values1");
    EXPECT_EQ(n2->GetTitle(), "Values2");
    EXPECT_TRUE(n1->m_bEmbedded);
    EXPECT_FALSE(n2->m_bEmbedded);
    EXPECT_EQ(t->GetDocumentCount(), 3u);

    // A file that fails to load leaves nothing behind.
    EXPECT_EQ(t->OpenDocumentFile((dir / "absent.tdoc").string()), nullptr);
    EXPECT_EQ(t->GetDocumentCount(), 3u);
    // This is the document made for the absent file; the source document above had no log and does
    // not count. Closing the three open ones later brings the total to 4.
    EXPECT_EQ(log.Count("tdoc:deleted"), 1);
    EXPECT_EQ(hooks.messages, std::vector<unsigned>{AFX_IDP_FAILED_TO_OPEN_DOC});

    t->CloseAllDocuments(false);
    EXPECT_EQ(t->GetDocumentCount(), 0u);
    EXPECT_EQ(log.Count("tdoc:deleted"), 4);
}

TEST_F(DocumentTest, TemplateFailuresReport61700) {
    // The factory fails.
    CMultiDocTemplate noDocs(100, [] { return std::unique_ptr<CDocument>(); });
    EXPECT_EQ(noDocs.OpenDocumentFile(""), nullptr);
    // The frame cannot be made: the document is deleted again.
    auto t = MakeTemplate(&log, "", [](CDocument*, CFrameWnd*) -> CFrameWnd* { return nullptr; });
    EXPECT_EQ(t->OpenDocumentFile(""), nullptr);
    EXPECT_EQ(t->GetDocumentCount(), 0u);
    EXPECT_EQ(log.Count("tdoc:deleted"), 1);
    // One message for each of the two failures, with the same id whether the document or its frame
    // could not be made.
    EXPECT_EQ(hooks.messages,
              (std::vector<unsigned>{AFX_IDP_FAILED_TO_CREATE_DOC, AFX_IDP_FAILED_TO_CREATE_DOC}));
    EXPECT_EQ(AFX_IDP_FAILED_TO_CREATE_DOC, 61700u);
}

TEST_F(DocumentTest, TemplateWithFramesDestroysFrameOnFailedLoad) {
    auto t = MakeTemplate(&log, "", [this](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
        auto* frame = new FakeFrame("frame", &log);
        frame->AddView(doc, "view");
        return frame;
    });
    CDocument* ok = t->OpenDocumentFile("", true);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(log.Count("frame:initial-update:visible"), 1);
    // The frame is made before the load fails, so the template must destroy it again and delete
    // the document once, even though the frame takes the document's only view with it. The first
    // document and its frame stay open.
    EXPECT_EQ(t->OpenDocumentFile((dir / "absent.tdoc").string()), nullptr);
    EXPECT_EQ(log.Count("frame:destroy"), 1);
    EXPECT_EQ(log.Count("tdoc:deleted"), 1);
    EXPECT_EQ(t->GetDocumentCount(), 1u);
    ok->OnCloseDocument();
    EXPECT_EQ(log.Count("tdoc:deleted"), 2);
    EXPECT_EQ(log.Count("frame:deleted"), 2);
}

// Frames that wait: a document opened while its template defers frames holds
// a stand-in view, which keeps it alive and open as a frame's view would,
// until its frame is asked for; then the frame gets the first update the
// open would have given it. How each waiting document ends, by row.
TEST_F(DocumentTest, DeferredFramesAreMadeWhenAskedForInTheOrderOpened) {
    enum class End { MadeOne, MadeAll, Closed, FailedLoad, FrameRefused };
    struct Row {
        const char* name;
        End end;
        bool makeVisible;
        std::vector<std::string> events;  // after the opens
        // Includes the framed document opened first in each row, so 1 means that no waiting
        // document is left.
        std::size_t documentsLeft;
    };
    const Row rows[] = {
        {"its frame asked for", End::MadeOne, true, {"frame1:initial-update:visible"}, 2},
        {"its frame asked for, opened out of sight",
         End::MadeOne,
         false,
         {"frame1:initial-update:hidden"},
         2},
        {"every frame asked for",
         End::MadeAll,
         false,
         {"frame1:initial-update:hidden", "frame2:initial-update:hidden"},
         2},
        {"closed while waiting", End::Closed, true, {"tdoc:deleted"}, 1},
        {"its file fails to load", End::FailedLoad, true, {}, 1},
        {"its frame cannot be made yet", End::FrameRefused, true, {}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.events.clear();
        bool refuse = false;
        int made = 0;
        auto t = MakeTemplate(&log, "\nValues\n\n\n.tdoc",
                              [this, &refuse, &made](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
                                  // Leaves before the counter moves, so a refused frame uses up no
                                  // number and the events name the frames actually made.
                                  if (refuse) return nullptr;
                                  auto* frame = new FakeFrame(
                                      "frame" + std::to_string(++made), &log);
                                  frame->AddView(doc, "view");
                                  return frame;
                              });
        bool defer = true;
        // The predicate reads the variable by reference, so the test turns deferral on and off
        // without setting it again.
        t->SetFrameDeferral([&defer](const CDocument&, bool) { return defer; });
        // A document opened before deferral began keeps its frame as made.
        defer = false;
        CDocument* framed = t->OpenDocumentFile("", true);
        ASSERT_NE(framed, nullptr);
        EXPECT_EQ(made, 1);
        // Starts the numbering over after the framed document, so the first waiting document to
        // get its frame has "frame1".
        made = 0;
        log.events.clear();
        defer = true;

        CDocument* first = nullptr;
        if (row.end == End::FailedLoad) {
            EXPECT_EQ(t->OpenDocumentFile((dir / "absent.tdoc").string(), row.makeVisible),
                      nullptr);
        } else {
            first = t->OpenDocumentFile("", row.makeVisible);
            ASSERT_NE(first, nullptr);
            CDocument* second = t->OpenDocumentFile("", row.makeVisible);
            ASSERT_NE(second, nullptr);
            // No frame yet: one stand-in view each, which counts as a view.
            for (CDocument* doc : {first, second}) {
                ASSERT_EQ(doc->GetViews().size(), 1u);
                EXPECT_TRUE(doc->GetViews().front()->IsStandIn());
                EXPECT_EQ(doc->GetViews().front()->GetParentFrame(), nullptr);
                EXPECT_TRUE(CDocTemplate::HasPendingFrame(*doc));
            }
            EXPECT_FALSE(CDocTemplate::HasPendingFrame(*framed));
            EXPECT_EQ(made, 0);
            // Updates reach nobody and close nothing; a close deletes the
            // document with its stand-in.
            first->UpdateAllViews(nullptr, 7, nullptr);
            // Closing the second document logs one deletion, the same single event as the failed
            // load in the other branch, so one check below serves both. It also leaves just the
            // first document waiting.
            second->OnCloseDocument();
        }
        // The document closed, or the one whose file failed, is deleted with
        // its stand-in; nothing else happened.
        EXPECT_EQ(log.events, std::vector<std::string>{"tdoc:deleted"});
        log.events.clear();
        switch (row.end) {
            case End::MadeOne: {
                // The events later must show the first update with the visibility given at the
                // open, not one chosen when the frame is asked for.
                CFrameWnd* frame = CDocTemplate::MakePendingFrame(*first);
                ASSERT_NE(frame, nullptr);
                ASSERT_EQ(first->GetViews().size(), 1u);
                EXPECT_FALSE(first->GetViews().front()->IsStandIn());
                EXPECT_EQ(first->GetViews().front()->GetParentFrame(), frame);
                EXPECT_FALSE(CDocTemplate::HasPendingFrame(*first));
                // Asked again: nothing more is made.
                EXPECT_EQ(CDocTemplate::MakePendingFrame(*first), nullptr);
                break;
            }
            case End::MadeAll: {
                // The second document was closed above; a third waits too.
                CDocument* third = t->OpenDocumentFile("", row.makeVisible);
                ASSERT_NE(third, nullptr);
                log.events.clear();
                // Makes the frames of the first and the third document, in the order they were
                // opened, which gives frame1 and then frame2 in the log.
                CDocTemplate::MakePendingFrames();
                EXPECT_NE(first->GetViews().front()->GetParentFrame(), nullptr);
                EXPECT_FALSE(CDocTemplate::HasPendingFrame(*third));
                third->OnCloseDocument();
                // Closing the third document added its own events after the two first updates, and
                // these are cut off to fit the row. The min keeps resize from padding a log that
                // is too short with empty strings, though the comparison would still fail.
                log.events.resize(std::min<std::size_t>(log.events.size(), 2));
                break;
            }
            case End::Closed:
                first->OnCloseDocument();
                break;
            case End::FailedLoad:
                break;
            case End::FrameRefused:
                refuse = true;
                EXPECT_EQ(CDocTemplate::MakePendingFrame(*first), nullptr);
                CDocTemplate::MakePendingFrames();
                EXPECT_TRUE(CDocTemplate::HasPendingFrame(*first));
                ASSERT_EQ(first->GetViews().size(), 1u);
                EXPECT_TRUE(first->GetViews().front()->IsStandIn());
                refuse = false;
                // Asked for once more, it is made.
                EXPECT_NE(CDocTemplate::MakePendingFrame(*first), nullptr);
                // The frame made at last logs its first update, but this row is about the refusals
                // and expects no events.
                log.events.clear();
                break;
        }
        EXPECT_EQ(log.events, row.events);
        EXPECT_EQ(t->GetDocumentCount(), row.documentsLeft);
        t->CloseAllDocuments(false);
        EXPECT_EQ(t->GetDocumentCount(), 0u);
    }
}

// What a waiting document's views are told is noted and told to the views
// of its frame, in order, after their first update; a document told more
// than the notes hold gets its frame at once. By row: how many updates.
TEST_F(DocumentTest, UpdatesToAWaitingDocumentReachTheViewsOfItsFrame) {
    struct Row {
        const char* name;
        std::size_t updates;
        bool frameMadeByUpdates;
    };
    const std::size_t cap = CDocTemplate::kMaxNotedUpdates;
    // The rows at cap and cap + 1 fix the limit exactly: a full set of notes still waits, and one
    // more update makes the frame at once.
    const Row rows[] = {
        {"none", 0, false},
        {"a few", 3, false},
        {"as many as the notes hold", cap, false},
        {"one more than the notes hold", cap + 1, true},
        {"many more", cap + 40, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set by the frame factory, so null means that no frame has been made yet.
        RecordingView* shown = nullptr;
        std::vector<int> values;  // what each update's object held when told
        auto t = MakeTemplate(&log, "\nValues\n\n\n.tdoc",
                              [this, &shown, &values](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
                                  auto* frame = new FakeFrame("frame", &log);
                                  shown = frame->AddView(doc, "view");
                                  // Reads the object during the update, because its address
                                  // belongs to a local variable that is gone soon after. FakeFrame
                                  // logs its first update without calling OnUpdate, so the lists
                                  // hold only what the document told.
                                  shown->onUpdate = [&shown, &values] {
                                      values.push_back(
                                          *static_cast<int*>(shown->updates.back().object));
                                  };
                                  return frame;
                              });
        // The note keeps the hint; the object is the address of a value
        // that is gone when the note runs, so the note copies it.
        t->SetFrameDeferral([](const CDocument&, bool) { return true; },
                            [](std::intptr_t hint, void* object) -> CDocTemplate::UpdateNote {
                                // Copied while the caller's variable still exists. Storing the
                                // pointer would make the replay read a dead local of the loop
                                // below.
                                const int value = *static_cast<int*>(object);
                                return [hint, value](CDocument& doc) {
                                    int copy = value;
                                    doc.UpdateAllViews(nullptr, hint, &copy);
                                };
                            });
        CDocument* doc = t->OpenDocumentFile("", true);
        ASSERT_NE(doc, nullptr);
        for (std::size_t i = 0; i < row.updates; ++i) {
            // Differs from the hint for every i above 0, as with hint 2 and value 14, so a mix-up
            // of hint and object would show.
            int value = static_cast<int>(i) * 7;
            doc->UpdateAllViews(nullptr, static_cast<std::intptr_t>(i), &value);
        }
        EXPECT_EQ(shown != nullptr, row.frameMadeByUpdates);
        // Up to the limit the document still waits, so its frame is asked for here; past it the
        // updates themselves have made the frame, and asking again would give null.
        if (shown == nullptr) {
            ASSERT_NE(CDocTemplate::MakePendingFrame(*doc), nullptr);
            ASSERT_NE(shown, nullptr);
        }
        // Every update arrived, in order, with its hint and what its object
        // held.
        ASSERT_EQ(shown->updates.size(), row.updates);
        ASSERT_EQ(values.size(), row.updates);
        for (std::size_t i = 0; i < row.updates; ++i) {
            EXPECT_EQ(shown->updates[i].hint, static_cast<std::intptr_t>(i)) << i;
            EXPECT_EQ(values[i], static_cast<int>(i) * 7) << i;
        }
        EXPECT_EQ(log.Count("frame:initial-update:visible"), 1);
        EXPECT_FALSE(CDocTemplate::HasPendingFrame(*doc));
        // Told now, the view hears it at once.
        int last = -1;
        // The view's onUpdate reads the object as an int, so even this update needs a real one.
        doc->UpdateAllViews(nullptr, 99, &last);
        EXPECT_EQ(shown->updates.back().hint, 99);
        t->CloseAllDocuments(false);
        // The next row counts its first updates from zero in the same log.
        log.events.clear();
    }
}

TEST_F(DocumentTest, MatchDocType) {
    // The extension field lists two patterns in different case, so the table can check the split
    // at the semicolon as well as matching without regard to case.
    auto t = MakeTemplate(&log, "\nValues\n\n\n*.tdoc;*.TVAL");
    struct Row {
        const char* name;
        std::string path;
        CDocTemplate::Confidence expected;
    };
    const Row rows[] = {
        {"own extension", "/x/a.tdoc", CDocTemplate::yesAttemptNative},
        {"own extension, other case", "/x/A.TDOC", CDocTemplate::yesAttemptNative},
        {"second extension", "/x/a.tval", CDocTemplate::yesAttemptNative},
        {"foreign extension", "/x/a.txt", CDocTemplate::yesAttemptForeign},
        {"extension only inside", "/x/a.tdoc.bak", CDocTemplate::yesAttemptForeign},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A made-up pointer that is never followed: the call must set it to null when no open
        // document matches, and a null start could not show that.
        CDocument* match = reinterpret_cast<CDocument*>(1);
        EXPECT_EQ(t->MatchDocType(row.path, match), row.expected);
        EXPECT_EQ(match, nullptr);
    }
}

TEST_F(DocumentTest, ManagerFindsOpenDocumentsWithoutRegardToCase) {
    CDocManager manager;
    // The manager takes over the template and hands back a plain pointer, which is valid as long
    // as the manager lives.
    CDocTemplate* values = manager.AddDocTemplate(MakeTemplate(&log, "\nValues\n\n\n.tdoc"));
    CDocTemplate* others = manager.AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        101, [this] { return std::make_unique<ValuesDoc>(&log, "other"); }, nullptr,
        "\nOther\n\n\n.oth"));
    // The extension's case differs from the ".oth" of the second template, which must still be the
    // one chosen.
    const fs::path path = dir / "Mixed.OTH";
    {
        ValuesDoc src;
        src.m_bAutoDelete = false;
        ASSERT_TRUE(src.OnSaveDocument(path.string()));
    }
    CDocument* doc = manager.OpenDocumentFile(path.string());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDocTemplate(), others);
    EXPECT_EQ(values->GetDocumentCount(), 0u);

    std::string upper = path.string();
    // The conversion takes unsigned char because toupper is undefined for negative char values,
    // which a path may contain.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The upper-case path need not exist on disk; it is compared with the paths of the open
    // documents. The dot segment is dealt with in the same comparison, and one more letter in the
    // extension must not match.
    EXPECT_EQ(manager.FindOpenDocument(upper), doc);
    EXPECT_EQ(manager.FindOpenDocument((dir / "." / "mixed.oth").string()), doc);
    EXPECT_EQ(manager.FindOpenDocument((dir / "mixed.oth2").string()), nullptr);
    EXPECT_EQ(manager.FindOpenDocument(""), nullptr);
    // Opening it again answers the open document.
    EXPECT_EQ(manager.OpenDocumentFile(upper), doc);
    EXPECT_EQ(manager.GetOpenDocumentCount(), 1u);

    // Unknown extension: the first template tries it (and fails: no file).
    EXPECT_EQ(manager.OpenDocumentFile((dir / "nothing.xyz").string()), nullptr);
    // The first template's documents log as "tdoc", so this deletion shows both that it was the
    // one to try and that it cleaned up after the failed load.
    EXPECT_EQ(log.Count("tdoc:deleted"), 1);

    manager.CloseAllDocuments(false);
    EXPECT_EQ(manager.GetOpenDocumentCount(), 0u);
    EXPECT_EQ(log.Count("other:deleted"), 1);
}

// A document opened without its frame (a client's, out of sight) gets it
// when the user opens its file again: the frame is made, with the view.
TEST_F(DocumentTest, ManagerOpeningAWaitingDocumentAgainMakesItsFrame) {
    CDocManager manager;
    int made = 0;
    CDocTemplate* t = manager.AddDocTemplate(
        MakeTemplate(&log, "\nValues\n\n\n.tdoc", [this, &made](CDocument* doc, CFrameWnd*) {
            auto* frame = new FakeFrame("frame" + std::to_string(++made), &log);
            frame->AddView(doc, "view");
            return static_cast<CFrameWnd*>(frame);
        }));
    t->SetFrameDeferral([](const CDocument&, bool) { return true; });
    const fs::path path = dir / "waiting.tdoc";
    {
        ValuesDoc src;
        src.m_bAutoDelete = false;
        ASSERT_TRUE(src.OnSaveDocument(path.string()));
    }
    // Opened as visible and still left without a frame, since the template defers every document
    // here.
    CDocument* doc = t->OpenDocumentFile(path.string(), true);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(CDocTemplate::HasPendingFrame(*doc));
    EXPECT_EQ(made, 0);
    EXPECT_EQ(manager.OpenDocumentFile(path.string()), doc);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(CDocTemplate::HasPendingFrame(*doc));
    ASSERT_EQ(doc->GetViews().size(), 1u);
    EXPECT_NE(doc->GetViews().front()->GetParentFrame(), nullptr);
    manager.CloseAllDocuments(false);
}

TEST_F(DocumentTest, ManagerDestructionClosesDocuments) {
    {
        CDocManager manager;
        CDocTemplate* t = manager.AddDocTemplate(MakeTemplate(&log, ""));
        ASSERT_NE(t->OpenDocumentFile(""), nullptr);
        ASSERT_NE(t->OpenDocumentFile(""), nullptr);
    }
    // Nobody closed the two documents; the manager's destructor did, before the inner scope ended.
    EXPECT_EQ(log.Count("tdoc:deleted"), 2);
}

TEST_F(DocumentTest, SameDocumentPathRules) {
    struct Row {
        const char* name;
        std::string a, b;
        bool same;
    };
    // The rows settle what is easily changed by accident: a path ending in a separator, or in a
    // dot name, names a folder and differs from the same path without it, and names such as "..."
    // or "a.." are ordinary. Relative paths are taken from the current folder, so the last row
    // matches only when that is the root.
    const Row rows[] = {
        {"identical", "/d/a.mod", "/d/a.mod", true},
        {"case differs", "/D/A.mod", "/d/a.MOD", true},
        {"dot segments", "/d/x/../a.mod", "/d/./a.mod", true},
        {"different names", "/d/a.mod", "/d/b.mod", false},
        {"prefix only", "/d/a.mod", "/d/a.mod2", false},
        {"empty never matches", "", "", false},
        {"one empty", "/d/a.mod", "", false},
        {"doubled separator", "/d//a.mod", "/d/a.mod", true},
        {"doubled separator at the root", "//d/a.mod", "/D/a.mod", true},
        {"dot name last", "/d/a/.", "/d/a/", true},
        {"dot name last names a folder", "/d/a/.", "/d/a", false},
        {"dot-dot name last", "/d/a/b/..", "/D/A/", true},
        {"dot-dot at the root", "/../d/a.mod", "/d/a.mod", true},
        {"trailing separator names a folder", "/d/a/", "/d/a", false},
        {"both with trailing separators", "/d/a/", "/d//a/", true},
        {"names of dots that are names", "/d/.../.a/a..", "/d/.../.A/A..", true},
        {"hidden name is no dot", "/d/.a.mod", "/d/a.mod", false},
        {"the root", "/", "/.", true},
        {"relative against absolute", "rel/a.mod", (fs::current_path() / "rel" / "a.mod").string(),
         true},
        {"relative with dot-dot", "rel/x/../A.MOD", (fs::current_path() / "rel/a.mod").string(),
         true},
        {"relative differs", "rel/a.mod", "/rel/a.mod", fs::current_path() == "/"},
    };
    // Either path made absolute and lexically normal by the library, then
    // compared without regard to ASCII case: the rule the rows spell out.
    const auto reference = [](const std::string& a, const std::string& b) {
        // Needed on its own, as two empty paths would otherwise compare equal, and a document
        // without a name must not match another.
        if (a.empty() || b.empty()) return false;
        std::string na = fs::absolute(a).lexically_normal().string();
        std::string nb = fs::absolute(b).lexically_normal().string();
        const auto fold = [](std::string& text) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        };
        fold(na);
        fold(nb);
        return na == nb;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The table is checked against the library's rule first, so a mistaken row shows up here
        // and not as a fault of SameDocumentPath. The comparison then runs both ways round, as the
        // order of the paths must not matter.
        EXPECT_EQ(reference(row.a, row.b), row.same);
        EXPECT_EQ(SameDocumentPath(row.a, row.b), row.same);
        EXPECT_EQ(SameDocumentPath(row.b, row.a), row.same);
    }
}

// A document keeps its path absolute and lexically normal, whatever form it
// was given in; a path in that form already is kept as it was spelt.
TEST_F(DocumentTest, PathNameIsKeptAbsoluteAndNormal) {
    const std::string here = fs::current_path().string();
    const std::string rows[] = {
        "/d/a.mod",
        "/D/Mixed Case/a.MOD",
        "/",
        "/d//a.mod",
        "//d/a.mod",
        "/d/./a.mod",
        "/d/x/../a.mod",
        "/d/a/",
        "/d/a/.",
        "/d/a/..",
        "/../a.mod",
        "/d/.../a..",
        "/d/.hidden",
        "a.mod",
        "./a.mod",
        "sub/../a.mod",
        "../a.mod",
        "sub/",
        here + "/a.mod",
        "/d/a b/c\\d",
    };
    for (const std::string& path : rows) {
        SCOPED_TRACE(path);
        ValuesDoc doc;
        doc.SetPathName(path, false);
        // The expected value is worked out by the library for each row, so the relative rows hold
        // in whatever folder the tests run.
        EXPECT_EQ(doc.GetPathName(), fs::absolute(path).lexically_normal().string());
    }
    ValuesDoc untitled;
    // An empty name must stay empty and not turn into the current folder, because an empty path
    // marks an untitled document.
    untitled.SetPathName("", false);
    EXPECT_EQ(untitled.GetPathName(), "");
}

}  // namespace
