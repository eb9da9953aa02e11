/*
 * Lets a test drive a real Calvex and the converter side by side. A test first constructs
 * ConverterCalvexSession, which points the environment at a temporary folder and registers the
 * server; E2eApplication can then activate it, and E2eAddLabel and E2eContent build and read
 * documents. E2eConvert takes two paths through check, setup, run and close, with an asker such as
 * the one from E2eAnswerAll. E2eWithoutStamp and E2eOpenpyxlCells turn results into strings that
 * can be compared. The session is declared first in a test, so that its destructor disconnects the
 * clients last.
 */
#pragma once
// What the converter's end-to-end suites share: a real Calvex started
// offscreen with a private registry and runtime folder, one conversion run
// in this process with a scripted asker, and the data file's bytes without
// its time stamp.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "converter/automation_link.h"
#include "converter/conversion.h"
#include "platform/com/client/activation.h"
#include "platform/message_box.h"
#include "tests/temp_dir.h"

// POSIX leaves this declaration to the program. Run hands it to the child, which so receives the
// variables changed by Set.
extern char** environ;

namespace Morphadex {
namespace {

using Automation::Call;
using Automation::GetObject;
using Automation::Put;
using Automation::PutIndexed;

class ConverterCalvexSession {
  public:
    ConverterCalvexSession() {
        // The variables are set before the server is started below, because a child gets the
        // environment as it stands at the spawn.
        Set("CALVORA_REGISTRY_ROOT", m_dir.File("registry"));
        Set("XDG_RUNTIME_DIR", m_dir.Path().string());
        Set("XDG_CONFIG_HOME", m_dir.File("config"));
        // Qt's offscreen platform needs no display server.
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // The subreaper flag makes orphaned descendants children of this process instead of init.
        // A failed registration is recorded but does not end the test, since fatal assertions
        // cannot be used in a constructor.
        EXPECT_EQ(Run({CALVORA_CALVEX, "/Regserver"}), 0);
    }
    ~ConverterCalvexSession() {
        // Disconnecting comes first, while the environment still names the private folders; m_dir
        // itself is destroyed after this body.
        ComClient::DisconnectAll();
        for (auto& [name, value] : m_saved) {
            if (value.second)
                ::setenv(name.c_str(), value.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // Starts a program, waits for it and returns its exit code, or -1 if it could not be started
    // or was ended by a signal. The first word must be a path, as posix_spawn does not search
    // PATH.
    static int Run(std::vector<std::string> words) {
        std::vector<char*> argv;
        // argv points into the strings of words, which therefore stay unchanged until the call is
        // over.
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }

  private:
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(
            name, std::make_pair(old ? std::string(old) : std::string(), old != nullptr));
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    test_support::TempDir m_dir;
    // Name, then the old text and whether the variable was set at all; the flag decides between
    // setenv and unsetenv on restoring.
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> m_saved;
};

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string.
inline std::string E2eBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The data file without its time stamp (the four bytes after the signature).
inline std::string E2eWithoutStamp(const std::string& path) {
    std::string bytes = E2eBytes(path);
    // Bytes 6 to 9 become zero and the length stays the same, so later offsets still match. A file
    // under 10 bytes has no complete stamp and is returned unchanged.
    if (bytes.size() >= 10) bytes.replace(6, 4, 4, '\0');
    return bytes;
}

inline ComPtr<IDispatch> E2eApplication() {
    ComPtr<IDispatch> app;
    std::string error;
    EXPECT_EQ(ComClient::CreateObject("Calvora.Application", app.Receive(), &error), S_OK) << error;
    return app;
}

// Adds a label of the given kind (1 vertex, 2 edge, 3 block in these suites) and hands out its
// content. The callers fill that content and then put it back on the label.
inline ComPtr<IDispatch> E2eAddLabel(IDispatch* doc, int kind, const std::string& name,
                                     ComPtr<IDispatch>* content) {
    const ComPtr<IDispatch> labels = GetObject(doc, "Labels", {Variant(std::int32_t{kind})});
    ComPtr<IDispatch> label = GetObject(labels.Get(), "Add");
    Put(label.Get(), "Name", Variant(name));
    *content = GetObject(label.Get(), "Content");
    return label;
}

// Runs one conversion in this process; every question fails the test.
inline RunResult E2eConvert(const ConverterCalvexSession& session, const std::string& from,
                            const std::string& to, const ValueAsker& asker = {},
                            std::vector<std::string>* captions = nullptr, RunOptions options = {}) {
    FileCheck files;
    files.sourcePath = from;
    files.destinationPath = to;
    EXPECT_TRUE(CheckFiles(&files, true));
    // An empty asker tests as false and is replaced by one that records a failure and returns a
    // default reply.
    Conversion conversion(options, asker ? asker : [](const ValueQuestion& q) {
        ADD_FAILURE() << "asked: " << q.text;
        return ValueReply{};
    }, session.File("config/calvora/morphadex"));
    RunResult result;
    std::vector<std::string> shown;
    bool setUp = false;
    {
        // Messages are caught during Setup alone, so that the first one can explain a failed setup
        // below.
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
            shown.push_back(text);
            return 1;
        });
        setUp = conversion.Setup(files);
    }
    EXPECT_TRUE(setUp) << (shown.empty() ? std::string("no message") : shown.front());
    // A stopped conversion returns the default result, with nothing run.
    if (conversion.StopFlag()) return result;
    EXPECT_TRUE(conversion.AssociationsDefined());
    result = conversion.Run(conversion.ListLabels(),
                            [&](int, int, const std::string& caption) {
                                if (captions) captions->push_back(caption);
                            },
                            {});
    conversion.CloseAll(result.stopped);
    return result;
}

struct E2eMessages {
    std::vector<std::string> shown;
    // The lambda captures this, so the object must stay where it was constructed. Being declared
    // after shown, the presenter is destroyed before the list it writes to.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        shown.push_back(text);
        return 1;
    }};
};

// Scripted answers: every question is recorded and answered `answer`.
inline ValueAsker E2eAnswerAll(std::vector<int>* asked, int answer = kAnswerCorrect) {
    return [asked, answer](const ValueQuestion& q) {
        // Ids are recorded in the order asked, which the correction tests compare exactly. The
        // vector belongs to the caller and must outlive the asker.
        asked->push_back(q.messageId);
        ValueReply r;
        r.answer = answer;
        return r;
    };
}

// Every cell of a workbook as another program reads it (openpyxl): one line
// per cell, "sheet!A1=value", formulas as their text.
inline std::string E2eOpenpyxlCells(const ConverterCalvexSession& session,
                                    const std::string& path) {
    const std::string out = session.File("openpyxl_cells.txt");
    // The script stands in double quotes for the shell and the path in single quotes for Python,
    // so the path must hold no character special to either. repr keeps the number 5 apart from the
    // text '5'.
    const std::string command = std::string(CALVORA_SYSTEM_PYTHON) +
                                " -c \"import openpyxl\n"
                                "book = openpyxl.load_workbook('" +
                                path +
                                "')\n"
                                "for ws in book.worksheets:\n"
                                "    for row in ws.iter_rows():\n"
                                "        for c in row:\n"
                                "            if c.value is not None: print(ws.title + '!' + "
                                "c.coordinate + '=' + repr(c.value))\"" +
                                " > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return E2eBytes(out);
}

// The content of a label of an open data document.
inline ComPtr<IDispatch> E2eContent(IDispatch* doc, int kind, const std::string& name) {
    const ComPtr<IDispatch> labels = GetObject(doc, "Labels", {Variant(std::int32_t{kind})});
    const ComPtr<IDispatch> label = GetObject(labels.Get(), "Item", {Variant(name)});
    // A missing label fails the test and gives a null content.
    EXPECT_TRUE(label) << name;
    return label ? GetObject(label.Get(), "Content") : ComPtr<IDispatch>();
}

}  // namespace
}  // namespace Morphadex
