// Sending a problem by mail: the message's slots and how a send ends, the
// dialog's choice of files, and the whole command on the shipped coaxial
// example (files attached as they are on disk, modified or unsaved
// documents as temporary copies that go after the send), through a
// recording mail sender.

#include "problem/views/problem_mail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "data/data_docs.h"
#include "platform/doc_template.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"
#include "problem/problem_doc.h"
#include "tests/problem_views/recording_sender.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;
using test_support::RecordingSender;

// The path climbs two folders up from the fixtures directory. SendProblemTest copies the example
// out of here, because its tests delete and rewrite files.
const std::string kExampleDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

// State shared by the mail tests: a temporary folder, the sender that records what it is given,
// and the texts of the message boxes. The presenter is declared after `boxes`, since its lambda
// writes there: members are built in order and destroyed in reverse.
class MailTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }

    std::string Make(const std::string& name, const std::string& bytes = "bytes") {
        return dir.Make(name, bytes);
    }

    test_support::TempDir dir;
    RecordingSender sender;
    std::vector<std::string> boxes;
    // Message boxes are recorded and answered with kIdOk at once, so no test waits for a user.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

TEST_F(MailTest, TheMessageHasASlotForEachOfTheSixFiles) {
    CMailMessage message(&sender);
    ASSERT_TRUE(message.Prepare());
    // The loop fills the slots by the constant, and the count of 6 is then checked as a literal,
    // so a changed constant fails the test.
    for (int i = 0; i < kMailAttachmentSlots; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(message.AttachFile(Make("f" + std::to_string(i) + ".dat")));
    }
    EXPECT_EQ(message.GetAttachmentCount(), 6);
    // The file is created first, so the refusal comes from the full slots and not from a missing
    // file. Both ways of attaching must refuse and leave the count at 6.
    EXPECT_FALSE(message.AttachFile(Make("seventh.dat"))) << "only six slots";
    EXPECT_FALSE(message.AddAttachment(Make("eighth.dat"), "eighth.dat"));
    EXPECT_EQ(message.GetAttachmentCount(), 6);
    message.Send();
    ASSERT_EQ(sender.sends.size(), 1u);
    ASSERT_EQ(sender.sends[0].size(), 6u);
    EXPECT_EQ(sender.sends[0][5].name, "f5.dat");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MailTest, AttachingTakesFilesThatExistUnderTheirNames) {
    struct Row {
        const char* name;
        std::string path;
        // An empty name means the attachment takes the name of the file itself.
        std::string given;
        bool attached;
        std::string shown;
    };
    // 300 characters, so the limit of 256 cuts off 44 of them.
    const std::string longName(300, 'n');
    const Row rows[] = {
        {"the file's own name", Make("coil.pbm"), "", true, "coil.pbm"},
        {"a name given", Make("afx1234"), "coil.res", true, "coil.res"},
        {"a name cut to 256 bytes", Make("long.dat"), longName, true, std::string(256, 'n')},
        {"a missing file is left out", dir.File("missing.mod"), "", false, ""},
        {"a folder is no file", dir.Path().string(), "", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new message for each row starts with no attachments, so index 0 below is this row's
        // file.
        CMailMessage message(&sender);
        ASSERT_TRUE(message.Prepare());
        EXPECT_EQ(message.AttachFile(row.path, row.given), row.attached);
        ASSERT_EQ(message.GetAttachmentCount(), row.attached ? 1 : 0);
        if (row.attached) {
            EXPECT_EQ(message.GetMessage().attachments[0].name, row.shown);
            EXPECT_EQ(message.GetMessage().attachments[0].path, row.path);
        }
    }
}

TEST_F(MailTest, WithoutAMailProgramNothingIsPrepared) {
    // This must be set before Prepare, which is the call that finds no mail program, shows one box
    // and returns false.
    sender.installed = false;
    CMailMessage message(&sender);
    EXPECT_FALSE(message.Prepare());
    EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(kIdsMailNotInstalled)});
}

TEST_F(MailTest, HowASendEndedIsShownAndTheCopiesGo) {
    struct Row {
        const char* name;
        Mail::SendResult answer;
        bool readsLater;
        unsigned message;  // 0: none
        // A copy outlives the send in one case: the send succeeded and the program reads the file
        // later. With readsLater and a failure, nobody will read it, so it goes too.
        bool copyKept;
    };
    const Row rows[] = {
        {"success", Mail::SendResult::Success, false, 0, false},
        {"the user cancelled", Mail::SendResult::UserAbort, false, 0, false},
        {"a logon failure is shown", Mail::SendResult::LogonFailure, false, kIdsMailLogonFailed,
         false},
        {"a program that does not start", Mail::SendResult::CannotStart, false, kIdsMailCannotStart,
         false},
        {"a failure", Mail::SendResult::Failure, false, kIdsMailSendFailed, false},
        {"a program that reads later keeps the copy", Mail::SendResult::Success, true, 0, true},
        {"but not after a failure", Mail::SendResult::Failure, true, kIdsMailSendFailed, false},
    };
    CProblemDoc problem;
    // The document lives on the stack, so it must not delete itself.
    problem.m_bAutoDelete = false;
    problem.SetTitle("coil");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture is shared by all rows. Without clearing, the second row would find two sends
        // where it expects one.
        boxes.clear();
        sender.sends.clear();
        sender.answer = row.answer;
        sender.readsLater = row.readsLater;
        sender.detail = "status 4";
        CMailMessage message(&sender);
        ASSERT_TRUE(message.Prepare());
        ASSERT_TRUE(message.AttachDocumentCopy(problem));
        ASSERT_EQ(message.GetTemporaryFolders().size(), 1u);
        // The folder's name is copied before Send, because the folder is looked up on disk
        // afterwards.
        const std::string folder = message.GetTemporaryFolders()[0];
        EXPECT_EQ(message.Send(), row.answer);
        ASSERT_EQ(sender.sends.size(), 1u);
        ASSERT_EQ(sender.sends[0].size(), 1u);
        // The sender noted this during the send. By now the copy is gone, except in the row that
        // keeps it.
        EXPECT_TRUE(sender.sends[0][0].existed);
        EXPECT_EQ(sender.sends[0][0].bytes.substr(0, 2), "KP");
        if (row.message == 0) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            const std::string expected = LoadResString(row.message);
            // The text is compared up to the first '%', where a placeholder would be filled in. If
            // the resource has none, find returns npos and the whole texts are compared.
            EXPECT_EQ(boxes[0].substr(0, expected.find('%')),
                      expected.substr(0, expected.find('%')));
            // Apart from the logon message, a failure's box must also carry the detail text that
            // the sender supplied.
            if (row.message != kIdsMailLogonFailed) {
                EXPECT_NE(boxes[0].find("status 4"), std::string::npos) << boxes[0];
            }
        }
        // The message object is still alive here, so this proves that Send itself removes the
        // folder, not the destructor.
        EXPECT_EQ(fs::exists(folder), row.copyKept);
        // Clears away the copy that one row keeps; for a folder already gone this does nothing.
        fs::remove_all(folder);
    }
}

TEST_F(MailTest, ACopyKeepsTheDocumentsPathAndModifiedFlagAndIsNamedAfterIt) {
    // The documents come from a template because its string supplies the extension for unsaved
    // ones: the fifth part, ".pbm", turns "Coil1" into "Coil1.pbm". "coil.v2" already has a dot
    // and stays as it is.
    CMultiDocTemplate problems(
        129, [] { return std::make_unique<CProblemDoc>(); }, {},
        "\nProblem\nProblem\nProblem files\n.pbm\nCalvora.Problem\nProblem");
    struct Row {
        const char* name;
        std::string path;   // empty: never saved
        std::string title;  // for a document never saved
        bool modified;
        std::string shown;
    };
    const Row rows[] = {
        {"never saved: the title and the extension", "", "Coil1", true, "Coil1.pbm"},
        {"never saved, a title with a dot", "", "coil.v2", false, "coil.v2"},
        {"saved: its file's name", dir.File("plate.pbm"), "", true, "plate.pbm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* problem = static_cast<CProblemDoc*>(problems.CreateNewDocument());
        ASSERT_NE(problem, nullptr);
        // The test deletes the document itself at the end of the row, so it must not do so on its
        // own.
        problem->m_bAutoDelete = false;
        // The qualified calls here and below run the base class versions directly, bypassing any
        // override in CProblemDoc.
        if (!row.path.empty()) problem->CDocument::SetPathName(row.path, false);
        if (!row.title.empty()) problem->SetTitle(row.title);
        problem->CDocument::SetModifiedFlag(row.modified);
        CMailMessage message(&sender);
        ASSERT_TRUE(message.Prepare());
        ASSERT_TRUE(message.AttachDocumentCopy(*problem));
        const Mail::Attachment& attachment = message.GetMessage().attachments.at(0);
        EXPECT_EQ(attachment.name, row.shown);
        EXPECT_EQ(fs::path(attachment.path).filename().string(), row.shown)
            << "the recipient sees the file's own name";
        // The unique part of the path is in the folder's name, which leaves the file name free to
        // be exactly what the recipient should see.
        EXPECT_EQ(fs::path(attachment.path).parent_path().filename().string().substr(0, 3), "afx");
        EXPECT_EQ(problem->GetPathName(), row.path);
        EXPECT_EQ(problem->CDocument::IsModified(), row.modified);
        // This matters for the saved row, whose plate.pbm was named but not created. For the other
        // rows the path is empty and no such file can exist.
        EXPECT_FALSE(fs::exists(row.path)) << "the original is not written";
        // The template must let go of the document before the delete, or it would keep a dangling
        // pointer.
        problems.RemoveDocument(problem);
        delete problem;
    }
}

// ---------------------------------------------------------------------------
// The dialog and the command, on a copy of the coaxial example.

class SendProblemTest : public MailTest {
  protected:
    void SetUp() override {
        MailTest::SetUp();
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kExampleDir + "/" + name, dir.File(name));
        // The copy is solved here, so its results are current whether or
        // not the shipped example was solved.
        {
            std::ostringstream err;
            CCalvoraApp app;
            app.SetErrorStream(err);
            ASSERT_EQ(app.SolveListedProblems({dir.File("coaxial.pbm")}), 0) << err.str();
        }
        problem = std::make_unique<CProblemDoc>();
        problem->m_bAutoDelete = false;
        ASSERT_TRUE(problem->OnOpenDocument(dir.File("coaxial.pbm")));
        // OnOpenDocument is called directly, without a template, so the path is set by hand.
        problem->SetPathName(dir.File("coaxial.pbm"), false);
        ASSERT_NE(problem->GetDataDoc1(), nullptr);
    }
    // The document goes while the base fixture's folder and message box presenter still exist.
    void TearDown() override { problem.reset(); }

    struct Box {
        bool checked;
        bool enabled;
        bool operator==(const Box&) const = default;
    };
    // Runs the command; `inside` sees the dialog, `button` closes it.
    void RunCommand(std::function<void(CSendProblemDialog&)> inside, int button) {
        // The step is queued before the command starts, because the dialog is modal and
        // SendProblemByMail returns only after it closes. The step then runs inside the dialog's
        // own loop.
        test_support::ModalScript::Run({[this, inside, button] {
            CWnd* focus = CWnd::GetFocus();
            auto* dialog = focus != nullptr
                               ? dynamic_cast<CSendProblemDialog*>(focus->GetTopLevelParent())
                               : nullptr;
            ASSERT_NE(dialog, nullptr);
            shown.clear();
            // The check boxes must have consecutive ids, from problem to circuit. Their state is
            // recorded before `inside` can change it.
            for (int id = kIdcSendProblemFile; id <= kIdcSendCircuitFile; ++id)
                shown.push_back({dialog->IsDlgButtonChecked(id) != 0,
                                 dialog->GetDlgItem(id)->IsWindowEnabled()});
            if (inside) inside(*dialog);
            dialog->GetDlgItem(button)->SendMessage(BM_CLICK);
        }});
        SendProblemByMail(*problem, nullptr, &sender);
        WinApp::PumpUntilIdle();
    }
    std::vector<std::string> SentNames() {
        std::vector<std::string> names;
        if (!sender.sends.empty())
            for (const auto& file : sender.sends.back()) names.push_back(file.name);
        return names;
    }

    std::unique_ptr<CProblemDoc> problem;
    std::vector<Box> shown;
};

TEST_F(SendProblemTest, TheDialogOffersTheFilesThatCanBeSent) {
    struct Row {
        const char* name;
        std::function<void()> setUp;
        std::vector<Box> boxes;  // problem, model, data, library, results, circuit
    };
    const Box on{true, true}, off{false, false};
    // The rows build on each other, since setUp changes are not undone: results stay off from the
    // second row on, and the model from the third. Reordering the rows would change the expected
    // boxes.
    const Row rows[] = {
        {"the solved example", [] {}, {on, on, on, off, on, off}},
        {"no results",
         [this] { fs::remove(dir.File("coaxial.res")); },
         {on, on, on, off, off, off}},
        {"a model file that is gone",
         [this] { fs::remove(dir.File("coaxial.mod")); },
         {on, off, on, off, off, off}},
        {"a library named but not open",
         [this] { problem->SetFileName(kSlotData2, dir.File("lib.des")); },
         {on, off, on, off, off, off}},
        {"a circuit named for a kind without circuits",
         [this] {
             // The unnamed stream closes at the end of the statement, so the circuit file is
             // complete on disk. The box is still off, which shows that the problem's kind
             // decides.
             std::ofstream(dir.File("drive.kcr")) << "circuit";
             problem->SetFileName(kSlotCircuit, dir.File("drive.kcr"));
         },
         {on, off, on, off, off, off}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.setUp();
        sender.sends.clear();
        RunCommand(nullptr, IDCANCEL);
        EXPECT_EQ(shown, row.boxes);
        EXPECT_TRUE(sender.sends.empty()) << "Cancel sends nothing";
    }
}

TEST_F(SendProblemTest, TheChosenFilesGoAsTheyAreOnDisk) {
    // With the model unchecked the others move up, so index 1 below is the data file and index 2
    // the results.
    RunCommand([](CSendProblemDialog& dialog) { dialog.CheckDlgButton(kIdcSendModelFile, 0); },
               IDOK);
    EXPECT_EQ(SentNames(), (std::vector<std::string>{"coaxial.pbm", "coaxial.des", "coaxial.res"}));
    ASSERT_EQ(sender.sends.size(), 1u);
    EXPECT_EQ(sender.sends[0][1].path, dir.File("coaxial.des"))
        << "an open data document without changes goes from its file";
    std::ifstream results(dir.File("coaxial.res"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(results)), {});
    EXPECT_EQ(sender.sends[0][2].bytes, bytes);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SendProblemTest, ModifiedDocumentsGoAsCopiesThatAreRemovedAfterwards) {
    CDataDoc* data = problem->GetDataDoc1();
    data->GetLabelList(0)->Add("Added", LabelBody{});
    // The label went straight into the list, so the flag that makes the command send a copy is set
    // by hand.
    data->CDocument::SetModifiedFlag(true);
    // The next unit, wrapping from the last to 0, so the value differs from the one on disk.
    const std::int32_t unit = (problem->m_nLengthUnit + 1) % kLengthUnitCount;
    problem->m_nLengthUnit = unit;
    problem->CDocument::SetModifiedFlag(true);
    // The file's bytes are taken before the command, to prove later that the original was not
    // written.
    std::ifstream before(dir.File("coaxial.des"), std::ios::binary);
    const std::string dataOnDisk((std::istreambuf_iterator<char>(before)), {});
    sender.answer = Mail::SendResult::UserAbort;

    RunCommand(nullptr, IDOK);
    ASSERT_EQ(sender.sends.size(), 1u);
    const auto& sent = sender.sends[0];
    ASSERT_EQ(SentNames(), (std::vector<std::string>{"coaxial.pbm", "coaxial.mod", "coaxial.des",
                                                     "coaxial.res"}));
    // Indices 0 and 2 are the modified problem and data documents. The model at index 1 is checked
    // below to go from its own path.
    for (int i : {0, 2}) {
        SCOPED_TRACE(sent[i].name);
        EXPECT_NE(fs::path(sent[i].path).parent_path(), dir.Path()) << "a temporary copy";
        EXPECT_EQ(fs::path(sent[i].path).filename(), sent[i].name);
        EXPECT_TRUE(sent[i].existed);
        EXPECT_FALSE(fs::exists(sent[i].path)) << "removed after the send, even a cancelled one";
    }
    EXPECT_NE(sent[2].bytes, dataOnDisk) << "the copy holds the change";
    EXPECT_NE(sent[2].bytes.find("Added"), std::string::npos);
    EXPECT_EQ(sent[1].path, dir.File("coaxial.mod"));
    // The documents keep their state; the originals are untouched.
    EXPECT_TRUE(data->CDocument::IsModified());
    EXPECT_TRUE(problem->CDocument::IsModified());
    EXPECT_EQ(problem->GetPathName(), dir.File("coaxial.pbm"));
    // The flag set while a copy is written must be off again, or later saves could be taken for
    // copies.
    EXPECT_FALSE(problem->m_bSavingCopy);
    std::ifstream after(dir.File("coaxial.des"), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), dataOnDisk);
    EXPECT_TRUE(boxes.empty()) << "a cancel in the mail program shows nothing";

    // The problem's copy names its files relative to its own folder, so it
    // reads back beside them.
    CProblemDoc readBack;
    readBack.m_bAutoDelete = false;
    // The temporary copy is already gone, so the recorded bytes are written out again, in the
    // folder of the original files where the relative names lead to them.
    const std::string copyPath = dir.File("sent.pbm");
    std::ofstream(copyPath, std::ios::binary) << sent[0].bytes;
    CFile file(copyPath, CFile::modeRead);
    readBack.ReadProblemFile(file);
    // The changed unit was not saved to the original, so finding it here shows that the copy came
    // from the document in memory.
    EXPECT_EQ(readBack.m_nLengthUnit, unit);
    EXPECT_EQ(fs::path(readBack.GetFileName(kSlotModel).str()), fs::path(dir.File("coaxial.mod")));
}

}  // namespace
