#pragma once
// The surroundings of the problem properties sheet for one test: the
// templates of problems, models and data documents registered with the
// problem's application services, a temporary folder, recorded message
// boxes with scripted answers and a scripted file dialog.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/data_docs.h"
#include "data/label_body.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"

namespace test_support {

// The data-file extension of each problem kind's template; kinds 2/3 and
// 1/7 share one template, as they share their data.
inline const char* const kSheetDataExt[kProblemKindCount] = {".des", ".dms", ".dht", ".dht", ".dsa",
                                                             ".dcf", ".dhe", ".dms", ".dec"};

class ProblemSheetFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1);
        auto& services = ProblemSpace::AppServices::Instance();
        m_problems = std::make_unique<CMultiDocTemplate>(
            1, [] { return std::make_unique<CProblemDoc>(); }, CDocTemplate::FrameFactory{},
            "\nProblem\nProblem\nProblem files\n.pbm\n");
        m_models = std::make_unique<CMultiDocTemplate>(
            2, [] { return std::unique_ptr<CDocument>(); }, CDocTemplate::FrameFactory{},
            "\nModel\nModel\nModel files\n.mod\n");
        services.m_pProblemTemplate = m_problems.get();
        services.m_pModelTemplate = m_models.get();
        for (int kind = 0; kind < kProblemKindCount; ++kind) {
            const int owner = kind == 3 ? 2 : (kind == 7 ? 1 : kind);
            if (!m_data[owner])
                m_data[owner] = std::make_unique<CMultiDocTemplate>(
                    10 + owner, [owner] { return CreateDataDocument(owner); },
                    CDocTemplate::FrameFactory{},
                    std::string("\nData\nData\nData files\n") + kSheetDataExt[kind] + "\n");
            services.SetDataTemplate(kind, m_data[owner].get());
        }
        m_savedFileDialog = SetFileDialogPresenter([this](FileDialogRequest& request) {
            m_fileRequests.push_back(request);
            return m_fileAnswer;
        });
    }

    void TearDown() override {
        WinApp::PumpUntilIdle();
        auto& services = ProblemSpace::AppServices::Instance();
        m_problems->CloseAllDocuments(true);
        for (auto& t : m_data)
            if (t) t->CloseAllDocuments(true);
        m_models->CloseAllDocuments(true);
        services.m_pProblemTemplate = nullptr;
        services.m_pModelTemplate = nullptr;
        for (int kind = 0; kind < kProblemKindCount; ++kind)
            services.SetDataTemplate(kind, nullptr);
        services.SetLoadingDocument(nullptr);
        SetFileDialogPresenter(m_savedFileDialog);
    }

    static void Script(std::vector<std::function<void()>> steps) {
        ModalScript::Run(std::move(steps));
    }

    // A data file of a kind holding one area label.
    std::string MakeDataFile(const std::string& name, int kind, const std::string& label) {
        std::unique_ptr<CDataDoc> doc = CreateDataDocument(kind, true);
        LabelBody body;
        const float value = 2.0f;
        AppendItem(body, &value, sizeof value, 0x0001);
        doc->GetLabelList(CDataDoc::kAreaList)->Add(label, body);
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(doc->OnSaveDocument(path));
        return path;
    }

    // Replaces the text of an edit as the user does: focus, select all, type.
    static void TypeInto(CWnd* page, int id, const std::string& text) {
        CWnd* edit = page->GetDlgItem(id);
        ASSERT_NE(edit, nullptr) << id;
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        if (text.empty())
            InputSim::PressKey(edit, VK_DELETE);
        else
            InputSim::TypeText(edit, text);
    }

    // The notification a control sends its page when the user changed it.
    static void Notify(CWnd* page, int id, WORD code) {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(id, code),
                          reinterpret_cast<LPARAM>(page->GetDlgItemHandle(id)));
    }

    static void Click(CWnd* window, int id) {
        CWnd* button = window->GetDlgItem(id);
        ASSERT_NE(button, nullptr) << id;
        button->SendMessage(BM_CLICK);
    }

    static long TabCount(CWnd& sheet) {
        return static_cast<long>(sheet.GetDlgItem(0x3020)->SendMessage(TCM_GETITEMCOUNT));
    }

    TempDir m_dir;
    TempDir m_registry;
    std::unique_ptr<CMultiDocTemplate> m_problems;
    std::unique_ptr<CMultiDocTemplate> m_models;
    std::unique_ptr<CMultiDocTemplate> m_data[kProblemKindCount];

    // Message boxes: every text, answered from the queue (then kIdOk).
    std::vector<std::string> m_boxes;
    std::deque<int> m_answers;
    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        if (m_answers.empty()) return kIdOk;
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }};

    // The file dialog: the requests it got and the path it answers.
    std::vector<FileDialogRequest> m_fileRequests;
    std::string m_fileAnswer;
    FileDialogPresenter m_savedFileDialog;
};

}  // namespace test_support
