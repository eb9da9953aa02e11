// The colour legend pane of a field window on the solved coaxial example:
// the labels and colour boxes it draws (recorded drawing calls and pixel
// probes), a range dragged on the bar with the mouse, the reset, the
// preferred width and the copy.

#include "post/views/legend_wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_utils.h"
#include "platform/win/clipboard.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/field_levels.h"
#include "post/picture_settings.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/win/modal_script.h"
#include "ui/formatted_text.h"
#include "ui/view_palette.h"

namespace {

using namespace ShowSpace;

using post_views_test::MainFrame;

// A context on a surface that keeps the texts drawn right-aligned on their
// baseline (the labels) and the rectangles drawn with the null pen (the
// colour boxes).
class RecordingDC : public CDC {
  public:
    explicit RecordingDC(CSurface& surface) {
        AttachSurface(&surface);
        SetRecording(true);
    }
    std::vector<std::string> labels;
    std::vector<std::string> otherTexts;
    std::vector<int> labelYs;  // baselines of the labels
    int labelHeight = 0;       // a line of the labels' font
    int boxes = 0;

  protected:
    void OnRecord(const GdiRecord& record) override {
        if (record.op == GdiOp::ExtTextOut) {
            if (GetTextAlign() == (TA_RIGHT | TA_BASELINE)) {
                labels.push_back(record.text);
                labelYs.push_back(record.points.empty() ? 0 : record.points.front().y);
                TEXTMETRIC metrics{};
                GetTextMetrics(&metrics);
                labelHeight = metrics.tmHeight;
            } else {
                otherTexts.push_back(record.text);
            }
        }
        if (record.op == GdiOp::Rectangle && GetCurrentPenValue().style == PS_NULL) ++boxes;
    }
};

class LegendTest : public ::testing::Test {
  protected:
    static post_test::SolvedExample& Coax() {
        static post_test::SolvedExample coax("coaxial");
        return coax;
    }

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 900, 700);
        main.ShowWindow(SW_SHOW);
        ASSERT_TRUE(Coax().Ok()) << Coax().Error();
        doc = &Coax().Doc();
        frame = CreateFieldWindow(doc, &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(doc, true);
        frame->MoveWindow(0, 0, 720, 560);
        WinApp::PumpUntilIdle();
        view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // Colour map of quantity `q` over [lo, hi] with n levels, the legend
    // pane open.
    CLegendWnd* ShowColourMap(int q, float lo, float hi, int n) {
        PictureSettings s = view->GetPictureSettings();
        s.levels = n;
        s.range[q][0] = lo;
        s.range[q][1] = hi;
        view->ApplyPictureSettings(FieldView::kColourMap, q, 0, 0, s);
        auto* legend = dynamic_cast<CLegendWnd*>(frame->GetPane(FieldFrame::kLegendPane));
        WinApp::PumpUntilIdle();
        return legend;
    }

    void Drag(CLegendWnd* legend, CPoint from, CPoint to) {
        test_support::ModalScript::Run({
            [=] { InputSim::MouseMove(legend, to, true); },
            [=] { InputSim::MouseUp(legend, to, false); },
        });
        InputSim::MouseDown(legend, from, false);
        WinApp::PumpUntilIdle();
    }

    MainFrame main;
    ShowDoc* doc = nullptr;
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;
};

// Each label stands on the edge between two colour bands of the bar and
// reads that edge's value: in the legend as it shows on screen, the box
// just above a label's tick has the colour of the level above the value,
// the box just below the colour of the level the value closes.
TEST_F(LegendTest, LabelsStandOnTheBordersOfTheColourBands) {
    struct Row {
        const char* name;
        int quantity;
        float lo, hi;
        int levels;
        std::vector<std::string> labels;  // top to bottom
        int power;
    };
    const Row rows[] = {
        {"22 levels over 0 to 20000: bands of 1000, labels every 2000 in 10^4",
         1,
         0.0f,
         20000.0f,
         22,
         {"2.0", "1.8", "1.6", "1.4", "1.2", "1.0", "0.8", "0.6", "0.4", "0.2", "0.0"},
         4},
        {"20 levels: bands of 1111.1, every second border",
         1,
         0.0f,
         20000.0f,
         20,
         {"2.000", "1.778", "1.556", "1.333", "1.111", "0.889", "0.667", "0.444", "0.222", "0.000"},
         4},
        {"12 levels over 0 to 100: every border",
         0,
         0.0f,
         100.0f,
         12,
         {"100", " 90", " 80", " 70", " 60", " 50", " 40", " 30", " 20", " 10", "  0"},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CLegendWnd* legend = ShowColourMap(row.quantity, row.lo, row.hi, row.levels);
        ASSERT_NE(legend, nullptr);
        const CRect client = legend->GetClientRectangle();
        ASSERT_GT(client.Height(), 200);
        CSurface surface(client.Width(), client.Height());
        RecordingDC dc(surface);
        legend->Draw(&dc);
        EXPECT_EQ(dc.labels, row.labels);
        EXPECT_EQ(dc.boxes, row.levels) << "above max, n - 2 inner boxes, below min";
        EXPECT_EQ(legend->GetContent().labels.power, row.power);

        CSurface shown;
        ASSERT_TRUE(legend->RenderToSurface(shown));
        const LegendLayout& layout = legend->GetLayout();
        ASSERT_EQ(layout.rows.size(), row.labels.size());
        const int n = row.levels;
        const double band = (row.hi - row.lo) / (n - 2);
        const int x = (layout.bar.left + layout.bar.right) / 2;
        for (const LegendRow& label : layout.rows) {
            SCOPED_TRACE(label.text);
            const double value = label.value * std::pow(10.0, row.power);
            const double k = (value - row.lo) / band;
            ASSERT_NEAR(k, std::round(k), 1e-6) << "the value is a band border's";
            const int level = static_cast<int>(std::lround(k));  // the level it closes
            const auto colour = [&](int l) {
                return LevelColor(n, l, ColourScale::Colour()) & 0xFFFFFF;
            };
            EXPECT_EQ(shown.GetPixel(x, label.y - 1) & 0xFFFFFF, colour(level + 1));
            EXPECT_EQ(shown.GetPixel(x, label.y + 1) & 0xFFFFFF, colour(level));
        }
        // The top box shows the highest level, the bottom box the lowest.
        EXPECT_EQ(layout.boxes.front().level, n - 1);
        EXPECT_EQ(layout.boxes.back().level, 0);
    }
    // The power of ten in the title: 10 with a raised 4.
    CLegendWnd* legend = ShowColourMap(1, 0.0f, 20000.0f, 22);
    ASSERT_NE(legend, nullptr);
    CSurface surface(legend->GetClientRectangle().Width(), legend->GetClientRectangle().Height());
    RecordingDC dc(surface);
    legend->Draw(&dc);
    EXPECT_EQ(legend->GetContent().title.first, doc->GetQuantityName(1));
    EXPECT_NE(legend->GetContent().title.second.find("10{+4}"), std::string::npos);
    bool superscript = false;
    for (const std::string& t : dc.otherTexts) superscript = superscript || t == "4";
    EXPECT_TRUE(superscript);
}

// A legend in a small tiled window: its labels never overlap, however
// many borders it has, and the top one still reads the range's maximum.
TEST_F(LegendTest, ShortLegendsWriteNoLabelOverAnother) {
    struct Row {
        const char* name;
        int height;  // of the field window
    };
    const Row rows[] = {{"tall", 560}, {"tiled in four", 280}, {"tiled in six", 190}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame->MoveWindow(0, 0, 360, row.height);
        WinApp::PumpUntilIdle();
        CLegendWnd* legend = ShowColourMap(0, 0.0f, 100.0f, 12);
        ASSERT_NE(legend, nullptr);
        const CRect client = legend->GetClientRectangle();
        CSurface surface(std::max(1, client.Width()), std::max(1, client.Height()));
        RecordingDC dc(surface);
        legend->Draw(&dc);
        ASSERT_FALSE(dc.labels.empty());
        EXPECT_EQ(dc.labels.front(), "100");
        for (std::size_t i = 1; i < dc.labelYs.size(); ++i) {
            SCOPED_TRACE(dc.labels[i]);
            EXPECT_GE(std::abs(dc.labelYs[i] - dc.labelYs[i - 1]), dc.labelHeight);
        }
    }
}

TEST_F(LegendTest, ThreeLevelsLabelOnlyTheRangeLimits) {
    CLegendWnd* legend = ShowColourMap(0, 0.0f, 100.0f, 3);
    ASSERT_NE(legend, nullptr);
    const CRect client = legend->GetClientRectangle();
    CSurface surface(client.Width(), client.Height());
    RecordingDC dc(surface);
    legend->Draw(&dc);
    // Printed in one width ("%3.0f"), right-aligned.
    EXPECT_EQ(dc.labels, (std::vector<std::string>{"100", "  0"}));
    EXPECT_EQ(dc.boxes, 3);  // above, one class between the limits, below
}

TEST_F(LegendTest, ADragOnTheBarSetsTheColourRange) {
    CLegendWnd* legend = ShowColourMap(0, 0.0f, 100.0f, 12);
    ASSERT_NE(legend, nullptr);
    legend->UpdateWindow();
    WinApp::PumpUntilIdle();
    const IntRect bar = legend->GetLayout().bar;
    ASSERT_GT(bar.bottom - bar.top, 100);
    // The values under two rows of the bar, computed from the bar's
    // pixels: (bottom - y) / p + min with p = (bottom - top - 1) / (max -
    // min).
    const int y0 = bar.top + 20, y1 = bar.bottom - 30;
    const double p = (bar.bottom - bar.top - 1) / 100.0;
    const double hi = (bar.bottom - y0) / p, lo = (bar.bottom - y1) / p;
    const int x = (bar.left + bar.right) / 2;
    Drag(legend, CPoint(x, y1), CPoint(x, y0));
    const PictureSettings& s = view->GetPictureSettings();
    EXPECT_NEAR(s.range[0][0], lo, 1e-4);
    EXPECT_NEAR(s.range[0][1], hi, 1e-4);
    EXPECT_TRUE((view->GetPictureLayers() & FieldView::kColourMap) != 0);
    // The legend follows.
    EXPECT_NEAR(legend->GetContent().min, lo, 1e-4);
    EXPECT_NEAR(legend->GetContent().max, hi, 1e-4);

    // A band of 3 pixels changes nothing.
    const PictureSettings before = view->GetPictureSettings();
    const IntRect bar2 = legend->GetLayout().bar;
    Drag(legend, CPoint(x, bar2.top + 40), CPoint(x, bar2.top + 43));
    EXPECT_EQ(view->GetPictureSettings(), before);

    // A double click (here on the title, where a press starts no band)
    // gives the range of the region shown back.
    const PictureSettings reset =
        GetPictureRange(*doc, view->GetPictureSettings(), view->GetVisibleWorldRect());
    InputSim::DoubleClick(legend, CPoint(x, 3));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(view->GetPictureSettings().range[0][0], reset.range[0][0]);
    EXPECT_EQ(view->GetPictureSettings().range[0][1], reset.range[0][1]);
    EXPECT_EQ(view->GetPictureSettings().levels, 12);
}

TEST_F(LegendTest, PreferredWidthFollowsTheWidestLabel) {
    CLegendWnd* legend = ShowColourMap(1, 0.0f, 20000.0f, 20);
    ASSERT_NE(legend, nullptr);
    CClientDC dc(legend);
    const int w = dc.GetTextExtent("W").cx;
    CFont font;
    font.CreatePointFont(CLegendWnd::kLabelPoints, CLegendWnd::kLabelFace, &dc);
    dc.SelectObject(&font);
    const int label = dc.GetTextExtent("2.0").cx;
    CRect r;
    frame->GetClientRect(&r);
    const int fromLabels =
        std::max(3 * w, std::min(static_cast<int>(r.Width()) / 6, label + 4 * w));
    int title = 0;
    for (const std::string& text :
         {legend->GetContent().title.first, legend->GetContent().title.second}) {
        CBitmapControl measure;
        title = std::max(title, static_cast<int>(measure.Render(text, &dc).Width()));
    }
    EXPECT_EQ(legend->GetPreferredWidth(), std::max(fromLabels, title + 3 * w));
    // The legend pane takes that width: the titles are not cut.
    EXPECT_GE(legend->GetClientRectangle().Width(), title + w);
}

// The titles change with the quantity and the range (the power of ten), and
// the preferred width follows them each time, also back to a title shown
// before and when one window's width is asked for again unchanged.
TEST_F(LegendTest, PreferredWidthFollowsTheTitlesAsTheyChange) {
    struct Row {
        const char* name;
        int quantity;
        float lo, hi;
    };
    const Row rows[] = {
        {"flux density, tens of thousands", 1, 0.0f, 20000.0f},
        {"potential, no power of ten", 0, 0.0f, 100.0f},
        {"flux density, hundreds", 1, 0.0f, 200.0f},
        {"flux density again, tens of thousands", 1, 0.0f, 20000.0f},
        {"flux density, millions", 1, 0.0f, 3.0e6f},
        {"the same again", 1, 0.0f, 3.0e6f},
    };
    std::vector<std::string> seconds;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CLegendWnd* legend = ShowColourMap(row.quantity, row.lo, row.hi, 10);
        ASSERT_NE(legend, nullptr);
        const LegendContent& content = legend->GetContent();
        seconds.push_back(content.title.second);
        CClientDC dc(legend);
        const int w = dc.GetTextExtent("W").cx;
        CFont font;
        font.CreatePointFont(CLegendWnd::kLabelPoints, CLegendWnd::kLabelFace, &dc);
        CFont* old = dc.SelectObject(&font);
        const int label = dc.GetTextExtent(content.labels.WidestText()).cx;
        dc.SelectObject(old);
        CRect r;
        frame->GetClientRect(&r);
        const int fromLabels =
            std::max(3 * w, std::min(static_cast<int>(r.Width()) / 6, label + 4 * w));
        int title = 0;
        for (const std::string& text : {content.title.first, content.title.second}) {
            CBitmapControl measure;
            title = std::max(title, static_cast<int>(measure.Render(text, &dc).Width()));
        }
        ASSERT_GT(title, 0);
        EXPECT_EQ(legend->GetPreferredWidth(), std::max(fromLabels, title + 3 * w));
        EXPECT_GE(legend->GetClientRectangle().Width(), title + w);
    }
    // The rows did change the titles.
    EXPECT_NE(seconds[0], seconds[1]);
    EXPECT_NE(seconds[0], seconds[2]);
    EXPECT_EQ(seconds[0], seconds[3]);
    EXPECT_NE(seconds[3], seconds[4]);
}

// A pane narrower than its titles (a small tiled window, where the pane
// cannot grow) shortens them with "...": the unit line keeps its unit and
// nothing is written past the pane's edge.
TEST_F(LegendTest, TitlesWiderThanThePaneEndInDotsAndKeepTheUnit) {
    CLegendWnd* legend = ShowColourMap(1, 0.0f, 20000.0f, 10);
    ASSERT_NE(legend, nullptr);
    const LegendContent& content = legend->GetContent();
    ASSERT_NE(content.title.second.find(" ("), std::string::npos) << content.title.second;
    const std::string unit = content.title.second.substr(content.title.second.find(" ("));
    legend->MoveWindow(0, 0, 40, 400);  // drawn before any layout widens it again
    const CRect client = legend->GetClientRectangle();
    ASSERT_LT(client.Width(), 60);
    CSurface surface(std::max(1, client.Width()), std::max(1, client.Height()));
    RecordingDC dc(surface);
    legend->Draw(&dc);
    std::string drawn;
    for (const std::string& text : dc.otherTexts) drawn += text + "|";
    EXPECT_NE(drawn.find("..."), std::string::npos) << drawn;
    std::string plainUnit = unit;
    StripFormatting(plainUnit);
    std::string plainDrawn = drawn;
    StripFormatting(plainDrawn);
    EXPECT_NE(plainDrawn.find(")"), std::string::npos) << drawn;
    EXPECT_EQ(plainDrawn.find(content.title.first), std::string::npos)
        << "the first title is not drawn whole: " << drawn;
}

TEST_F(LegendTest, CopyPutsTheLegendOnTheClipboardAsAMetafile) {
    CLegendWnd* legend = ShowColourMap(0, 0.0f, 100.0f, 12);
    ASSERT_NE(legend, nullptr);
    legend->SendMessage(WM_COMMAND, CLegendWnd::kCmdCopy, 0);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(OpenClipboard(nullptr));
    const std::optional<ClipboardBytes> emf = GetClipboardData(CF_ENHMETAFILE);
    const bool hasPicture = GetClipboardData(CF_METAFILEPICT).has_value();
    CloseClipboard();
    ASSERT_TRUE(emf.has_value());
    const auto picture = CMetaFile::FromEmf(emf->data(), emf->size());
    ASSERT_TRUE(picture.has_value());
    std::vector<std::string> texts;
    for (const GdiRecord& r : picture->Records())
        if (r.op == GdiOp::ExtTextOut) texts.push_back(r.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "100"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), " 10"), texts.end());
    EXPECT_TRUE(hasPicture);
}

TEST_F(LegendTest, SwitchingTheColourMapOffClosesTheLegend) {
    CLegendWnd* legend = ShowColourMap(0, 0.0f, 100.0f, 12);
    ASSERT_NE(legend, nullptr);
    view->SetPictureLayers(1, -1, nullptr, 0, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame->GetLegendPane(), nullptr);
}

}  // namespace

namespace {

TEST_F(LegendTest, PrintDrawsIntoThePageRectangleAndKeepsTheWindows) {
    CLegendWnd* legend = ShowColourMap(0, 0.0f, 100.0f, 12);
    ASSERT_NE(legend, nullptr);
    const CRect client = legend->GetClientRectangle();
    CSurface surface(400, 900);
    RecordingDC dc(surface);
    dc.SetPrinting(true);
    const CRect page(0, 0, 400, 900);
    legend->Print(&dc, page);
    ASSERT_EQ(dc.labels.size(), 11u);
    EXPECT_EQ(dc.labels.front(), "100");
    // Laid out in the page, not in the window.
    EXPECT_GT(legend->GetLayout().bar.bottom, client.bottom);
    EXPECT_LE(legend->GetLayout().bar.bottom, page.bottom);
    EXPECT_EQ(legend->GetClientRectangle(), client);
}

}  // namespace

namespace {

// The legend's black-and-white command is the view's: the boxes turn grey.
TEST_F(LegendTest, BlackAndWhiteTurnsTheBoxesGrey) {
    CLegendWnd* legend = ShowColourMap(0, 0.0f, 100.0f, 12);
    ASSERT_NE(legend, nullptr);
    ASSERT_FALSE(view->IsMonochrome());
    legend->SendMessage(WM_COMMAND, CLegendWnd::kCmdMonochrome, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(view->IsMonochrome());
    const CRect client = legend->GetClientRectangle();
    CSurface surface(client.Width(), client.Height());
    RecordingDC dc(surface);
    legend->Draw(&dc);
    for (const LegendBox& box : legend->GetLayout().boxes) {
        SCOPED_TRACE(box.level);
        const COLORREF c = surface.GetPixel((box.rect.left + box.rect.right) / 2,
                                            (box.rect.top + box.rect.bottom) / 2);
        EXPECT_EQ(c & 0xFFFFFF, LevelColor(12, box.level, ColourScale::BlackAndWhite()) & 0xFFFFFF);
        EXPECT_EQ(GetRValue(c), GetBValue(c));
    }
    legend->SendMessage(WM_COMMAND, CLegendWnd::kCmdMonochrome, 0);
    EXPECT_FALSE(view->IsMonochrome());
}

}  // namespace

namespace {

// The right button's menu: copy, reset, black and white, close; choosing
// reset gives the range of the region shown back, choosing close closes
// the pane.
TEST_F(LegendTest, TheContextMenuOffersTheLegendsCommands) {
    CLegendWnd* legend = ShowColourMap(0, 20.0f, 30.0f, 12);
    ASSERT_NE(legend, nullptr);
    std::vector<MenuInput::OpenItem> items;
    WinApp::PostTask([&] {
        items = MenuInput::Items();
        MenuInput::ClickItem(CLegendWnd::kCmdResetRange);
    });
    InputSim::Click(legend, CPoint(10, 10), true);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].id, CLegendWnd::kCmdCopy);
    EXPECT_EQ(items[1].id, CLegendWnd::kCmdResetRange);
    EXPECT_EQ(items[2].id, CLegendWnd::kCmdMonochrome);
    EXPECT_FALSE(items[2].checked);
    EXPECT_EQ(items[3].id, CLegendWnd::kCmdClose);
    const PictureSettings reset =
        GetPictureRange(*doc, view->GetPictureSettings(), view->GetVisibleWorldRect());
    EXPECT_EQ(view->GetPictureSettings().range[0][0], reset.range[0][0]);
    EXPECT_EQ(view->GetPictureSettings().range[0][1], reset.range[0][1]);

    WinApp::PostTask([] { MenuInput::ClickItem(CLegendWnd::kCmdClose); });
    InputSim::Click(legend, CPoint(10, 10), true);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame->GetLegendPane(), nullptr);
}

}  // namespace
