// The problem properties sheet driven through its pages: the Time page
// follows the kind, refused values keep the page with their message, the
// automatic time step survives the sheet, and only what changed reaches the
// problem.

#include "problem/views/problem_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/win/surface.h"
#include "tests/problem_views/problem_sheet_fixture.h"

namespace {

using test_support::ProblemSheetFixture;

// Where the columns of a list row start: the first inked pixel column, and
// each one after a blank gap wider than a word space. Ink is what stands out
// from the row's background (taken at its right end), on a selected row too.
std::vector<int> ColumnStarts(const CSurface& picture, const CRect& row) {
    const auto level = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
    const int background = level(picture.GetPixel(row.right - 3, (row.top + row.bottom) / 2));
    std::vector<int> starts;
    int blank = 0;
    for (int x = row.left + 2; x < row.right - 2; ++x) {
        bool dark = false;
        for (int y = row.top + 2; y < row.bottom - 2 && !dark; ++y) {
            const COLORREF c = picture.GetPixel(x, y);
            dark = c != CLR_INVALID && std::abs(level(c) - background) > 200;
        }
        if (dark && (starts.empty() || blank > 12)) starts.push_back(x);
        blank = dark ? 0 : blank + 1;
    }
    return starts;
}

class ProblemSheetTest : public ProblemSheetFixture {
  protected:
    // A saved-looking problem of a kind (path set, nothing bound).
    CProblemDoc& MakeProblem(int kind) {
        auto* problem = static_cast<CProblemDoc*>(m_problems->CreateNewDocument());
        problem->CDocument::SetPathName(m_dir.File("coil.pbm"), false);
        problem->m_nKind = kind;
        problem->m_StepTimes = {0.0f, 10.0f, 0.5f, 0.0f};
        problem->m_OutputTimes = {1.0f, 10.0f, 2.0f, 0.0f};
        problem->m_fFrequency = 50.0f;
        problem->m_fDepth = 1.0f;
        problem->SetModifiedFlag(false);
        return *problem;
    }

    // A problem file of a kind on a model file.
    std::string MakeProblemFile(const std::string& name, int kind, const std::string& model) {
        CProblemDoc doc;
        doc.MakeScratch();
        doc.m_nKind = kind;
        doc.SetFileName(kSlotModel, m_dir.File(model));
        const std::string path = m_dir.File(name);
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        doc.WriteProblemFile(file);
        return path;
    }

    // The sheet of the modal run: the window that holds the focus.
    static CProblemProps* RunningSheet() {
        for (CWnd* w = CWnd::GetFocus(); w != nullptr; w = w->GetParent())
            if (auto* sheet = dynamic_cast<CProblemProps*>(w)) return sheet;
        return nullptr;
    }

    // Chooses a kind in the General page's list as the user does.
    static void ChooseKind(CProblemProps& sheet, int kind) {
        CProblemPropsGeneral& general = sheet.GetGeneralPage();
        general.GetDlgItem(1000)->SendMessage(LB_SETCURSEL, KindListPosition(kind));
        Notify(&general, 1000, 1 /* LBN_SELCHANGE */);
    }
};

TEST(ProblemKindOrder, ListPositionsFollowTheGeneralPageOrder) {
    const int positions[kProblemKindCount] = {0, 3, 6, 7, 8, 1, 4, 5, 2};
    for (int kind = 0; kind < kProblemKindCount; ++kind) {
        EXPECT_EQ(KindListPosition(kind), positions[kind]) << kind;
        EXPECT_EQ(kProblemKindOrder[positions[kind]], kind);
    }
    EXPECT_EQ(KindListPosition(9), -1);
    EXPECT_EQ(KindListPosition(-1), -1);
}

// Changing the kind on the General page adds or removes the Time page at
// once; OK then gives the problem the new kind.
TEST_F(ProblemSheetTest, TheTimePageFollowsTheKind) {
    struct Row {
        const char* name;
        int from, to;
        long tabsBefore, tabsAfter;
    } const rows[] = {
        {"transient heat to heat transfer", 3, 2, 4, 3},
        {"heat transfer to transient heat", 2, 3, 3, 4},
        {"transient magnetics to magnetostatics", 7, 1, 4, 3},
        {"electrostatics to current flow", 0, 5, 3, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CProblemDoc& problem = MakeProblem(row.from);
        const std::int32_t stamp = problem.m_tStamp - 100;
        problem.m_tStamp = stamp;
        CProblemProps* shown = nullptr;
        long before = -1, after = -1, back = -1;
        bool timeAfter = true;
        std::vector<std::string> captions;
        Script({
            [&] {
                shown = RunningSheet();
                ASSERT_NE(shown, nullptr);
                before = TabCount(*shown);
                ChooseKind(*shown, row.to);
            },
            [&] {
                after = TabCount(*shown);
                timeAfter = shown->HasTimePage();
                // Back and forth: the page comes back with the kind.
                ChooseKind(*shown, row.from);
                back = TabCount(*shown);
                ChooseKind(*shown, row.to);
                Click(shown, IDOK);
            },
        });
        ASSERT_EQ(ShowProblemProperties(problem), IDOK);
        EXPECT_EQ(before, row.tabsBefore);
        EXPECT_EQ(after, row.tabsAfter);
        EXPECT_EQ(back, row.tabsBefore);
        EXPECT_EQ(timeAfter, IsTransientKind(row.to));
        EXPECT_EQ(problem.m_nKind, row.to);
        EXPECT_TRUE(problem.IsModified());
        // A new kind is a new solution: the results stamp is renewed.
        EXPECT_NE(problem.m_tStamp, stamp);
        problem.OnCloseDocument();
    }
}

// A refused value keeps the page and the focus on its control, and OK
// shows the value's message instead of closing.
TEST_F(ProblemSheetTest, RefusedValuesKeepThePageWithTheirMessage) {
    struct Row {
        const char* name;
        int kind;
        bool timePage;
        int id;
        const char* text;
        unsigned message;  // 0: the value is taken
    } const rows[] = {
        {"negative frequency", 6, false, 1004, "-1", 4000},
        {"zero frequency", 6, false, 1004, "0", 0},
        {"zero depth", 0, false, 1021, "0", 4017},
        {"negative depth", 0, false, 1021, "-2", 4017},
        {"small depth", 0, false, 1021, "0.001", 0},
        {"zero end time", 3, true, 1225, "0", 1025},
        {"negative step", 3, true, 1226, "-0.1", 1025},
        {"negative first output", 3, true, 1228, "-1", 1025},
        {"first output at zero", 3, true, 1228, "0", 0},
        {"first output after the end", 3, true, 1228, "10.5", 1026},
        {"first output at the end", 3, true, 1228, "10", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_boxes.clear();
        CProblemDoc& problem = MakeProblem(row.kind);
        CProblemProps sheet(problem, false);
        CPropertyPage* page = row.timePage ? static_cast<CPropertyPage*>(&sheet.GetTimingPage())
                                           : &sheet.GetGeneralPage();
        bool stillShown = false;
        int focused = 0;
        Script({
            [&] {
                if (row.timePage) {
                    ASSERT_TRUE(sheet.SetActivePage(page));
                }
                TypeInto(page, row.id, row.text);
            },
            [&] { Click(&sheet, IDOK); },
            [&] {
                stillShown = sheet.m_hWnd != nullptr && sheet.IsWindowVisible();
                CWnd* focus = CWnd::GetFocus();
                focused = focus != nullptr ? focus->GetDlgCtrlID() : 0;
                if (stillShown) Click(&sheet, IDCANCEL);
            },
        });
        const auto result = sheet.DoModal();
        // The last step runs even when OK closed the sheet already.
        WinApp::PumpUntilIdle();
        if (row.message != 0) {
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_TRUE(stillShown);
            EXPECT_EQ(focused, row.id);
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0], LoadResString(row.message));
        } else {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
        }
        problem.OnCloseDocument();
    }
}

// What the Time page writes, and the automatic step that outlives a sheet
// on which it was switched off.
TEST_F(ProblemSheetTest, TimeRecordsAndTheAutomaticStep) {
    struct Row {
        const char* name;
        bool automaticAtStart;
        bool clickAutomatic;
        const char* end;
        const char* step;  // typed when not null
        float wantStep, wantInterval, wantEnd, wantFirst;
    } const rows[] = {
        // A step above the interval raises the interval.
        {"fixed values", false, false, "1.5", "3", 3.0f, 3.0f, 1.5f, 1.0f},
        // An end time below the first output time pulls it down.
        {"end before the first output", false, false, "0.5", nullptr, 0.5f, 2.0f, 0.5f, 0.5f},
        {"switched to automatic", false, true, "1.5", nullptr, -1.0f, -1.0f, 1.5f, 1.0f},
        {"automatic kept after switching it off", true, true, "1.5", "0.25", -1.0f, -1.0f, 1.5f,
         1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CProblemDoc& problem = MakeProblem(3);
        if (row.automaticAtStart) {
            problem.m_StepTimes.m_fInterval = -1.0f;
            problem.m_OutputTimes.m_fInterval = -1.0f;
        }
        Script({
            [&] {
                auto* sheet = RunningSheet();
                ASSERT_NE(sheet, nullptr);
                CProblemPropsTiming& timing = sheet->GetTimingPage();
                ASSERT_TRUE(sheet->SetActivePage(&timing));
                EXPECT_EQ(timing.IsDlgButtonChecked(1266), row.automaticAtStart ? 1 : 0);
                EXPECT_EQ(timing.GetDlgItem(1226)->IsWindowEnabled(), !row.automaticAtStart);
                if (row.clickAutomatic) Click(&timing, 1266);
                TypeInto(&timing, 1225, row.end);
                if (row.step != nullptr) TypeInto(&timing, 1226, row.step);
            },
            [&] {
                auto* sheet = RunningSheet();
                ASSERT_NE(sheet, nullptr);
                Click(sheet, IDOK);
            },
        });
        ASSERT_EQ(ShowProblemProperties(problem), IDOK);
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
        EXPECT_FLOAT_EQ(problem.m_StepTimes.m_fInterval, row.wantStep);
        EXPECT_FLOAT_EQ(problem.m_OutputTimes.m_fInterval, row.wantInterval);
        EXPECT_FLOAT_EQ(problem.m_StepTimes.m_fEnd, row.wantEnd);
        EXPECT_FLOAT_EQ(problem.m_OutputTimes.m_fEnd, row.wantEnd);
        EXPECT_FLOAT_EQ(problem.m_StepTimes.m_fStart, 0.0f);
        EXPECT_FLOAT_EQ(problem.m_OutputTimes.m_fStart, row.wantFirst);
        problem.OnCloseDocument();
    }
}

// Cancel leaves the problem as it was; changing only the length unit keeps
// the results valid (same stamp) and tells the results document.
TEST_F(ProblemSheetTest, CancelChangesNothingAndAUnitChangeKeepsTheStamp) {
    CProblemDoc& problem = MakeProblem(0);
    const std::int32_t stamp = problem.m_tStamp - 100;
    problem.m_tStamp = stamp;
    CDocument results;
    problem.m_pResultDoc = &results;
    std::vector<unsigned> commands;
    GetProblemPropertiesHooks().sendResultsCommand = [&](CDocument& doc, unsigned command) {
        EXPECT_EQ(&doc, &results);
        commands.push_back(command);
    };

    Script({
        [&] {
            auto* sheet = RunningSheet();
            ASSERT_NE(sheet, nullptr);
            ChooseKind(*sheet, 4);
            TypeInto(&sheet->GetGeneralPage(), 1021, "3");
            Click(sheet, IDCANCEL);
        },
    });
    EXPECT_EQ(ShowProblemProperties(problem), IDCANCEL);
    EXPECT_EQ(problem.m_nKind, 0);
    EXPECT_FLOAT_EQ(problem.m_fDepth, 1.0f);
    EXPECT_FALSE(problem.IsModified());

    Script({
        [&] {
            auto* sheet = RunningSheet();
            ASSERT_NE(sheet, nullptr);
            ASSERT_TRUE(sheet->SetActivePage(&sheet->GetCoordPage()));
            Click(&sheet->GetCoordPage(), 1092);  // centimetre
            Click(&sheet->GetCoordPage(), 1019);  // polar
        },
        [&] { Click(RunningSheet(), IDOK); },
    });
    EXPECT_EQ(ShowProblemProperties(problem), IDOK);
    GetProblemPropertiesHooks().sendResultsCommand = nullptr;
    problem.m_pResultDoc = nullptr;
    EXPECT_EQ(problem.m_nLengthUnit, 2);
    EXPECT_NE(problem.m_nFlags & kProblemPolar, 0);
    EXPECT_TRUE(problem.IsModified());
    EXPECT_EQ(problem.m_tStamp, stamp);
    EXPECT_EQ(commands, (std::vector<unsigned>{40002, 40013}));
}

// The General page shows the controls of the kind: stress state for plane
// stress problems, frequency for AC kinds, the circuit for kinds 6 and 7,
// the depth for plane geometry only.
TEST_F(ProblemSheetTest, TheGeneralPageShowsTheControlsOfTheKind) {
    struct Row {
        const char* name;
        int kind, coordinateClass;
        bool stress, frequency, circuit, depth;
    } const rows[] = {
        {"plane stress analysis", 4, 0, true, false, false, true},
        {"axisymmetric stress analysis", 4, 1, false, false, false, false},
        {"AC magnetics", 6, 0, false, true, true, true},
        {"AC current flow", 8, 0, false, true, false, true},
        {"transient magnetics", 7, 1, false, false, true, false},
        {"electrostatics", 0, 0, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CProblemDoc& problem = MakeProblem(row.kind);
        problem.m_nClass = row.coordinateClass;
        CProblemProps sheet(problem, false);
        Script({
            [&] {
                CProblemPropsGeneral& page = sheet.GetGeneralPage();
                EXPECT_EQ(page.GetDlgItem(1013)->IsWindowVisible(), row.stress);
                EXPECT_EQ(page.GetDlgItem(1004)->IsWindowVisible(), row.frequency);
                EXPECT_EQ(page.GetDlgItem(1019)->IsWindowEnabled(), row.circuit);
                EXPECT_EQ(page.GetDlgItem(1021)->IsWindowEnabled(), row.depth);
                EXPECT_FALSE(page.GetDlgItem(1316)->IsWindowVisible());
                EXPECT_EQ(static_cast<int>(page.GetDlgItem(1000)->SendMessage(LB_GETCURSEL)),
                          KindListPosition(row.kind));
                Click(&sheet, IDCANCEL);
            },
        });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        problem.OnCloseDocument();
    }
}

// The Links page: the quantities the kind can receive, links added from
// problem files (a refused source keeps its message on the file edit), a
// selected link removed; OK gives the problem the links that are left.
TEST_F(ProblemSheetTest, TheLinksPageAddsAndRemovesLinks) {
    CProblemDoc& problem = MakeProblem(4);
    problem.SetFileName(kSlotModel, m_dir.File("m.mod"));
    MakeProblemFile("ac.pbm", 8, "m.mod");
    MakeProblemFile("tm.pbm", 7, "m.mod");
    MakeProblemFile("other.pbm", 8, "other.mod");
    std::vector<std::string> kinds, lines;
    std::vector<std::string> boxesAfterRefusal;
    int linesAfterRemove = -1;
    Script({
        [&] {
            CProblemProps* sheet = RunningSheet();
            ASSERT_NE(sheet, nullptr);
            CProblemPropsLink& page = sheet->GetLinkPage();
            ASSERT_TRUE(sheet->SetActivePage(&page));
            auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(1083));
            ASSERT_NE(combo, nullptr);
            for (int i = 0; i < combo->GetCount(); ++i)
                kinds.push_back(LoadResString(static_cast<unsigned>(combo->GetItemData(i))));
            auto add = [&](int kindIndex, const char* file) {
                combo->SetCurSel(kindIndex);
                Notify(&page, 1083, 1 /* CBN_SELCHANGE */);
                TypeInto(&page, 1081, file);
                Click(&page, 31910);
            };
            add(0, "ac.pbm");
            add(1, "tm.pbm");
            add(0, "other.pbm");
            boxesAfterRefusal = m_boxes;
            auto* list = dynamic_cast<CListBox*>(page.GetDlgItem(1084));
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->GetCount(); ++i) lines.push_back(page.LinkLine(i));
            // The transient magnetic link is selected: remove it.
            list->SetCurSel(1);
            Notify(&page, 1084, 1 /* LBN_SELCHANGE */);
            Click(&page, 4);
            linesAfterRemove = list->GetCount();
            // Leave the file edit in a state that OK accepts.
            TypeInto(&page, 1081, "ac.pbm");
            Click(sheet, IDOK);
        },
    });
    ASSERT_EQ(ShowProblemProperties(problem), IDOK);
    EXPECT_EQ(kinds, (std::vector<std::string>{LoadResString(1500), LoadResString(1501),
                                               LoadResString(1502)}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Electric forces:\tac.pbm");
    EXPECT_EQ(lines[1], "Magnetic forces:\ttm.pbm:\t0");
    EXPECT_EQ(boxesAfterRefusal, std::vector<std::string>{LoadResString(4004)});
    EXPECT_EQ(linesAfterRemove, 1);
    ASSERT_EQ(problem.m_nLinks, 1);
    EXPECT_EQ(problem.m_Links[0].m_nTag, kLinkTagForces);
    EXPECT_EQ(problem.m_Links[0].m_nSourceKind, 8);
    EXPECT_EQ(problem.m_Links[0].m_szFile.str(), m_dir.File("ac.pbm"));
}

// The links a user sets on the Links page reach the problem file as its
// link records, byte for byte: a transient heat problem takes the heat of a
// transient magnetic problem (its time edit stays off: the heat problem's
// own steps choose the layers) and the temperature of a transient heat
// problem at a time typed into the time edit and confirmed with Replace.
// Each record: size 269, tag, the name relative to the problem (64-byte
// field in a " 300" file), source kind, time.
TEST_F(ProblemSheetTest, TheLinksPageStoresItsLinksInTheProblemFile) {
    CProblemDoc& problem = MakeProblem(3);
    problem.SetFileName(kSlotModel, m_dir.File("m.mod"));
    MakeProblemFile("tm.pbm", 7, "m.mod");
    MakeProblemFile("th.pbm", 3, "m.mod");
    std::vector<std::string> kinds, lines;
    bool heatTimeEnabled = true, temperatureTimeEnabled = false;
    std::string fileOnLoad;
    std::vector<std::vector<int>> columns;
    Script({
        [&] {
            CProblemProps* sheet = RunningSheet();
            ASSERT_NE(sheet, nullptr);
            CProblemPropsLink& page = sheet->GetLinkPage();
            ASSERT_TRUE(sheet->SetActivePage(&page));
            auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(1083));
            auto* list = dynamic_cast<CListBox*>(page.GetDlgItem(1084));
            ASSERT_NE(combo, nullptr);
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < combo->GetCount(); ++i)
                kinds.push_back(LoadResString(static_cast<unsigned>(combo->GetItemData(i))));
            const auto choose = [&](int kindIndex, const char* file) {
                combo->SetCurSel(kindIndex);
                Notify(&page, 1083, 1 /* CBN_SELCHANGE */);
                TypeInto(&page, 1081, file);
                Click(&page, 31910);
            };
            // Temperature field (listed first: heat problems give it), then
            // generated heat.
            choose(0, "th.pbm");
            choose(1, "tm.pbm");
            ASSERT_EQ(list->GetCount(), 2);
            heatTimeEnabled = page.GetDlgItem(1082)->IsWindowEnabled();
            list->SetCurSel(0);
            Notify(&page, 1084, 1 /* LBN_SELCHANGE */);
            temperatureTimeEnabled = page.GetDlgItem(1082)->IsWindowEnabled();
            TypeInto(&page, 1082, "2.5");
            Click(&page, 31910);
            for (int i = 0; i < list->GetCount(); ++i) lines.push_back(page.LinkLine(i));
            // The list's columns: file names and times each start in one
            // column, whatever the captions' widths.
            WinApp::PumpUntilIdle();
            CSurface picture;
            ASSERT_TRUE(list->RenderToSurface(picture));
            for (int i = 0; i < list->GetCount(); ++i) {
                CRect row;
                list->SendMessage(LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&row));
                columns.push_back(ColumnStarts(picture, row));
            }
            // Another page and back: the file edit shows the selected link's.
            CPropertyPage* general = &sheet->GetGeneralPage();
            ASSERT_TRUE(sheet->SetActivePage(general));
            ASSERT_TRUE(sheet->SetActivePage(&page));
            fileOnLoad = page.GetDlgItemText(1081);
            Click(sheet, IDOK);
        },
    });
    ASSERT_EQ(ShowProblemProperties(problem), IDOK);
    EXPECT_EQ(kinds, (std::vector<std::string>{LoadResString(1502), LoadResString(1503)}));
    EXPECT_FALSE(heatTimeEnabled);
    EXPECT_TRUE(temperatureTimeEnabled);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], LoadResString(1502) + ":\tth.pbm:\t2.5");
    EXPECT_EQ(lines[1], LoadResString(1503) + ":\ttm.pbm:\t0");
    EXPECT_NE(fileOnLoad.find("th.pbm"), std::string::npos) << fileOnLoad;
    ASSERT_EQ(columns.size(), 2u);
    ASSERT_EQ(columns[0].size(), 3u);
    ASSERT_EQ(columns[1].size(), 3u);
    for (std::size_t c = 1; c < 3; ++c) EXPECT_NEAR(columns[0][c], columns[1][c], 1) << c;
    ASSERT_EQ(problem.m_nLinks, 2);

    // Saved: the link records follow the 40-byte header and the three name
    // fields, 64 bytes wide in a " 300" file and 261 in a " 400" one (these
    // names, in lower case, need the wide form: a narrow field's reader
    // would capitalise them).
    const std::string path = m_dir.File("coil.pbm");
    ASSERT_TRUE(problem.OnSaveDocument(path));
    std::vector<std::uint8_t> bytes;
    {
        CFile file(path, CFile::modeRead);
        bytes.resize(static_cast<std::size_t>(file.GetLength()));
        ASSERT_EQ(file.Read(bytes.data(), static_cast<unsigned>(bytes.size())), bytes.size());
    }
    ASSERT_GE(bytes.size(), 6u);
    const std::string version(bytes.begin() + 2, bytes.begin() + 6);
    EXPECT_EQ(version, " 400");
    const std::size_t width = version == " 300" ? 64 : 261;
    const auto record = [width](std::int16_t tag, const std::string& name, std::int16_t kind,
                                float time) {
        std::vector<std::uint8_t> r;
        const auto i16 = [&r](std::int16_t v) {
            r.push_back(static_cast<std::uint8_t>(v & 0xFF));
            r.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        };
        i16(269);
        i16(tag);
        std::vector<std::uint8_t> field(width, 0);
        std::copy(name.begin(), name.end(), field.begin());
        r.insert(r.end(), field.begin(), field.end());
        i16(kind);
        std::uint32_t bits;
        std::memcpy(&bits, &time, 4);
        for (int k = 0; k < 4; ++k) r.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        return r;
    };
    const std::vector<std::uint8_t> expected[] = {record(20, "th.pbm", 3, 2.5f),
                                                  record(30, "tm.pbm", 7, 0.0f)};
    std::size_t at = 40 + 3 * width;
    for (const auto& e : expected) {
        SCOPED_TRACE(at);
        // The bytes after a name's terminator carry nothing: compare the
        // name up to it, and everything else whole.
        ASSERT_LE(at + e.size(), bytes.size());
        EXPECT_TRUE(std::equal(e.begin(), e.begin() + 4, bytes.begin() + static_cast<long>(at)));
        const std::string name(reinterpret_cast<const char*>(&bytes[at + 4]));
        EXPECT_EQ(name, std::string(reinterpret_cast<const char*>(&e[4])));
        EXPECT_TRUE(
            std::equal(e.end() - 6, e.end(), bytes.begin() + static_cast<long>(at + e.size() - 6)));
        at += e.size();
    }

    // Read back: the same links.
    CProblemDoc copy;
    copy.MakeScratch();
    {
        CFile file(path, CFile::modeRead);
        copy.ReadProblemFile(file, path);
    }
    ASSERT_EQ(copy.m_nLinks, 2);
    EXPECT_TRUE(copy.SameLinks(problem));
    EXPECT_EQ(copy.m_Links[0].m_fTime, 2.5f);
    EXPECT_EQ(copy.m_Links[1].m_szFile.str(), m_dir.File("tm.pbm"));
}

// A kind that receives nothing (electrostatics): the page's controls are
// all off, and the scratch problem keeps no link.
TEST_F(ProblemSheetTest, TheLinksPageOfAKindThatReceivesNothing) {
    CProblemDoc& problem = MakeProblem(0);
    problem.m_nLinks = 1;
    problem.m_Links[0] = {kLinkTagHeat, PathBuffer(m_dir.File("cf.pbm")), 5, -1.0f};
    std::vector<int> enabled;
    int comboCount = -1, listCount = -1, scratchLinks = -1;
    Script({
        [&] {
            CProblemProps* sheet = RunningSheet();
            ASSERT_NE(sheet, nullptr);
            CProblemPropsLink& page = sheet->GetLinkPage();
            ASSERT_TRUE(sheet->SetActivePage(&page));
            for (const int id : {1085, 1083, 1081, 1011, 1082, 31910, 1084, 4, 1078})
                if (page.GetDlgItem(id)->IsWindowEnabled()) enabled.push_back(id);
            comboCount = static_cast<int>(page.GetDlgItem(1083)->SendMessage(CB_GETCOUNT));
            listCount = static_cast<int>(page.GetDlgItem(1084)->SendMessage(LB_GETCOUNT));
            scratchLinks = sheet->GetScratch().m_nLinks;
            Click(sheet, IDCANCEL);
        },
    });
    EXPECT_EQ(ShowProblemProperties(problem), IDCANCEL);
    EXPECT_TRUE(enabled.empty()) << enabled.front();
    EXPECT_EQ(comboCount, 0);
    EXPECT_EQ(listCount, 0);
    EXPECT_EQ(scratchLinks, 0);
    // Cancelled: the problem keeps what it had.
    EXPECT_EQ(problem.m_nLinks, 1);
}

}  // namespace
