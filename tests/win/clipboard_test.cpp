// The clipboard over the toolkit's (the offscreen platform's) clipboard, read
// both as the program reads it and as another program sees it; and drag and
// drop between windows driven by the mouse events a user's drag makes.

#include "platform/win/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <string>
#include <vector>

#include "platform/clipboard_format.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

namespace {

// Tests the clipboard from both ends: the Win32-style calls write and read blocks under numbered
// formats, while Qt's QMimeData shows what another program offers or receives under MIME types. A
// block is stored under a type of the program's own that keeps its exact bytes and, for some
// formats, also under a shared type, where text loses its closing zero. Writing goes in the order
// open, empty, set, close. The drag cases queue mouse events that run inside DoDragDrop, and a
// recording target notes the calls it gets.
ClipboardBytes Bytes(const std::string& text) { return ClipboardBytes(text.begin(), text.end()); }

class ClipboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        // The clipboard outlives a single test, so it is cleared to give each one an empty start.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        if (GetOpenClipboardWindow() != nullptr || OpenClipboard(nullptr)) CloseClipboard();
        WinApp::PumpUntilIdle();
    }
    // What another program sees under a MIME type (empty when absent).
    static std::string Seen(const char* type) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        // A missing type gives a marker text, so it cannot pass for a type that is present but
        // holds no bytes.
        if (data == nullptr || !data->hasFormat(type)) return "<absent>";
        return data->data(type).toStdString();
    }
};

TEST_F(ClipboardTest, FormatsTravelUnderTheirTypes) {
    const UINT csv = RegisterClipboardFormat("Csv");
    const UINT copySet = RegisterClipboardFormat("Model Copy Set");
    struct Row {
        const char* name;
        UINT format;
        // Blocks with zero bytes are built with an explicit length, since a string made from the
        // literal alone would stop at the first zero. The text row's 7 bytes are six characters
        // and the closing zero.
        std::string bytes;
        const char* ownType;
        const char* sharedType;  // null: none
        std::string sharedBytes;
    };
    const Row rows[] = {
        {"text", CF_TEXT, std::string("a\tb\r\nc\0", 7), "application/x-calvora-cf_text",
         "text/plain", "a\tb\r\nc"},
        {"comma-separated values", csv, std::string("\"x,y\",1\r\n\0", 11),
         "application/x-calvora-csv", "text/csv", "\"x,y\",1\r\n"},
        {"a bitmap keeps its zero bytes", CF_DIB, std::string("\0BM\0\0\x01", 6),
         "application/x-calvora-cf_dib", nullptr, ""},
        {"a registered name with blanks", copySet, std::string("KM\0", 3),
         "application/x-calvora-model-copy-set", nullptr, ""},
        {"a PNG picture goes byte for byte, a zero byte last included", ClipboardFormatPng(),
         std::string("\x89PNG\r\n\x1a\n\0", 9), "application/x-calvora-png", "image/png",
         std::string("\x89PNG\r\n\x1a\n\0", 9)},
        {"an SVG picture", ClipboardFormatSvg(), "<svg/>", "application/x-calvora-image-svg+xml",
         "image/svg+xml", "<svg/>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(OpenClipboard(nullptr));
        // Emptying removes the former row's formats; without it the availability checks on the
        // other rows below would find them.
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_TRUE(SetClipboardData(row.format, Bytes(row.bytes)));
        ASSERT_TRUE(CloseClipboard());

        EXPECT_EQ(ClipboardMimeType(row.format), row.ownType);
        // The own type carries the block unchanged. For comma-separated values that is 11 bytes, 9
        // of text and two zeros, where text/csv holds only the 9, so the shared type alone could
        // not give the exact block back.
        EXPECT_EQ(Seen(row.ownType), row.bytes);
        if (row.sharedType != nullptr) {
            EXPECT_EQ(Seen(row.sharedType), row.sharedBytes);
        }
        EXPECT_TRUE(IsClipboardFormatAvailable(row.format));
        for (const Row& other : rows) {
            if (other.format != row.format) {
                EXPECT_FALSE(IsClipboardFormatAvailable(other.format));
            }
        }

        ASSERT_TRUE(OpenClipboard(nullptr));
        const auto back = GetClipboardData(row.format);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, Bytes(row.bytes)) << "the program reads back what it wrote";
        CloseClipboard();
    }
}

TEST_F(ClipboardTest, OtherProgramsTextReadsAsTerminatedBlocks) {
    const UINT csv = RegisterClipboardFormat("Csv");
    QGuiApplication::clipboard()->setText("pasted");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(csv));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Six characters come back as 7 bytes: the zero that ends a text block is added on reading.
    EXPECT_EQ(GetClipboardData(CF_TEXT), Bytes(std::string("pasted\0", 7)));
    EXPECT_FALSE(GetClipboardData(csv).has_value());
    CloseClipboard();

    auto* data = new QMimeData;
    data->setData("text/csv", "a,b\r\n");
    // The clipboard takes ownership of the QMimeData, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(IsClipboardFormatAvailable(csv));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Five bytes are offered and six are read: shared CSV is terminated in the same way as text.
    EXPECT_EQ(GetClipboardData(csv), Bytes(std::string("a,b\r\n\0", 6)));
    CloseClipboard();
}

TEST_F(ClipboardTest, OtherProgramsPicturesReadAsTheyAre) {
    auto* data = new QMimeData;
    data->setData("image/png", QByteArray("\x89PNG\0", 5));
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(IsClipboardFormatAvailable(ClipboardFormatPng()));
    EXPECT_FALSE(IsClipboardFormatAvailable(ClipboardFormatSvg()));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Pictures get no added zero: 5 bytes go in and the same 5 come out, the last being a zero of
    // the data itself.
    EXPECT_EQ(GetClipboardData(ClipboardFormatPng()), Bytes(std::string("\x89PNG\0", 5)));
    CloseClipboard();
    const std::vector<std::string> types = ClipboardOfferedTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), "image/png"), types.end());
    // This reads by MIME name after CloseClipboard, so unlike GetClipboardData it needs no open
    // clipboard.
    EXPECT_EQ(GetClipboardType("image/png"), Bytes(std::string("\x89PNG\0", 5)));
    EXPECT_FALSE(GetClipboardType("image/svg+xml").has_value());
}

TEST_F(ClipboardTest, TheClipboardIsOpenedOnceAndOnlyKnownFormatsAreSet) {
    EXPECT_FALSE(SetClipboardData(CF_TEXT, Bytes("x"))) << "not open";
    EXPECT_FALSE(GetClipboardData(CF_TEXT).has_value()) << "not open";
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "already open";
    EXPECT_FALSE(SetClipboardData(2, Bytes("x"))) << "a standard number we do not carry";
    // 0xC000 + 0x3FFF is 0xFFFF, the top of the range Win32 uses for registered formats. Lying in
    // that range is not enough; a name must have been registered for the number.
    EXPECT_FALSE(SetClipboardData(0xC000 + 0x3FFF, Bytes("x"))) << "never registered";
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(SetClipboardData(CF_TEXT, Bytes(std::string("one\0", 4))));
    EXPECT_TRUE(SetClipboardData(CF_TEXT, Bytes(std::string("two\0", 4))));
    EXPECT_EQ(GetClipboardData(CF_TEXT), Bytes(std::string("two\0", 4)))
        << "the opener reads what it set; the later block replaced the first";
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(Seen("text/plain"), "two");

    // Emptying without setting anything leaves an empty clipboard.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    // Closing publishes the empty state, so the text set in the round before is gone as well.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(ClipboardTest, DelayedBlocksAreRenderedOnceWhenFirstRead) {
    int rendered = 0;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_TEXT, ClipboardProvider([&rendered] {
                                     ++rendered;
                                     return Bytes(std::string("late\0", 5));
                                 })));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(rendered, 0) << "nothing read yet";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(rendered, 0) << "asking whether it is there renders nothing";
    // The first real read, made here under the shared type, calls the provider. The read of
    // CF_TEXT that follows gets the kept bytes, so both types share one rendering.
    EXPECT_EQ(Seen("text/plain"), "late");
    EXPECT_EQ(rendered, 1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(GetClipboardData(CF_TEXT), Bytes(std::string("late\0", 5)));
    CloseClipboard();
    EXPECT_EQ(rendered, 1) << "the answer is kept";

    // A data source puts cached and delayed blocks together.
    const UINT csv = RegisterClipboardFormat("Csv");
    COleDataSource source;
    source.CacheGlobalData(CF_TEXT, Bytes(std::string("t\0", 2)));
    source.DelayRenderData(csv, [&rendered] {
        ++rendered;
        return Bytes(std::string("c\0", 2));
    });
    ASSERT_TRUE(source.SetClipboard());
    EXPECT_EQ(Seen("text/plain"), "t");
    // Reading the cached text leaves the delayed CSV alone; the count goes from 1 to 2 only when
    // text/csv itself is read.
    EXPECT_EQ(rendered, 1);
    EXPECT_EQ(Seen("text/csv"), "c");
    EXPECT_EQ(rendered, 2);
    COleDataObject clipboard;
    clipboard.AttachClipboard();
    EXPECT_TRUE(clipboard.IsDataAvailable(csv));
    EXPECT_EQ(clipboard.GetGlobalData(csv), Bytes(std::string("c\0", 2)));
}

// ---------------------------------------------------------------------------
// Drag and drop.

// A target that records what it is told and answers with `answer`.
class RecordingTarget : public COleDropTarget {
  public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keys, CPoint point) override {
        calls.push_back("enter");
        sawText = data->IsDataAvailable(CF_TEXT);
        keyState = keys;
        last = point;
        return answer;
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint point) override {
        // Over calls in a row are stored once, so the expected lists do not depend on how many
        // mouse moves a drag makes.
        if (calls.empty() || calls.back() != "over") calls.push_back("over");
        last = point;
        return answer;
    }
    void OnDragLeave(CWnd*) override { calls.push_back("leave"); }
    bool OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point) override {
        calls.push_back("drop");
        dropped = effect;
        last = point;
        // The bytes are copied with their closing zero, so the text compared later is 8 characters
        // long.
        if (auto bytes = data->GetGlobalData(CF_TEXT)) text.assign(bytes->begin(), bytes->end());
        return true;
    }

    DROPEFFECT answer = DROPEFFECT_COPY;
    std::vector<std::string> calls;
    bool sawText = false;
    DWORD keyState = 0;
    CPoint last;
    DROPEFFECT dropped = DROPEFFECT_NONE;
    std::string text;
};

class DragTest : public ClipboardTest {
  protected:
    void SetUp() override {
        // The base set-up starts the platform, which has to be running before the windows are
        // created.
        ClipboardTest::SetUp();
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Drag", WS_OVERLAPPED,
                                   CRect(0, 0, 400, 300), nullptr, 0));
        ASSERT_TRUE(source.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                                  CRect(0, 0, 100, 100), &frame, 1));
        ASSERT_TRUE(target.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                                  CRect(150, 0, 350, 200), &frame, 2));
        // The inner window sits at (100, 100) inside the target; the row that drops on the child
        // relies on that offset.
        ASSERT_TRUE(inner.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE,
                                 CRect(100, 100, 150, 150), &target, 3));
        frame.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
    }
    // Runs the drag with `moves` made by the user while it runs.
    DROPEFFECT Drag(DROPEFFECT allowed, std::vector<std::function<void()>> moves) {
        // The moves are queued before DoDragDrop is called, because that call returns only when
        // the drag has ended, and they run while it waits.
        for (auto& move : moves) WinApp::PostTask(move);
        COleDataSource data;
        data.CacheGlobalData(CF_TEXT, Bytes(std::string("dragged\0", 8)));
        return data.DoDragDrop(allowed);
    }
    CWnd frame, source, target, inner;
};

TEST_F(DragTest, TheTargetUnderTheDropDecides) {
    struct Row {
        const char* name;
        DROPEFFECT answer;
        DROPEFFECT allowed;
        bool overInner;
        bool escape;
        DROPEFFECT result;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"a copy is dropped",
         DROPEFFECT_COPY,
         DROPEFFECT_COPY | DROPEFFECT_MOVE,
         false,
         false,
         DROPEFFECT_COPY,
         {"enter", "over", "drop"}},
        {"a refusing target is left",
         DROPEFFECT_NONE,
         DROPEFFECT_COPY,
         false,
         false,
         DROPEFFECT_NONE,
         {"enter", "over", "leave"}},
        {"an effect the source does not allow is none",
         DROPEFFECT_MOVE,
         DROPEFFECT_COPY,
         false,
         false,
         DROPEFFECT_NONE,
         {"enter", "over", "leave"}},
        {"a child window drops on its parent's target",
         DROPEFFECT_COPY,
         DROPEFFECT_COPY,
         true,
         false,
         DROPEFFECT_COPY,
         {"enter", "over", "drop"}},
        {"Escape cancels",
         DROPEFFECT_COPY,
         DROPEFFECT_COPY,
         false,
         true,
         DROPEFFECT_NONE,
         {"enter", "over", "leave"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new target, so recorded calls and effects do not carry over from the row
        // before.
        RecordingTarget drop;
        ASSERT_TRUE(drop.Register(&target));
        EXPECT_EQ(GetDropTarget(target.m_hWnd), &drop);
        EXPECT_EQ(GetDropTarget(inner.m_hWnd), nullptr) << "registered on the window only";
        drop.answer = row.answer;
        CWnd* over = row.overInner ? &inner : &target;
        const CPoint at(20, 30);
        // Where the point lies in the target's own client area.
        const CPoint expected = row.overInner ? CPoint(120, 130) : at;
        // The drag starts over the source, enters the other window, then shifts by one pixel and
        // back. The extra moves give the target an over call after the enter, and the last one
        // returns to the point that is checked.
        std::vector<std::function<void()>> moves = {
            [this] { InputSim::MouseMove(&source, CPoint(50, 50), true); },
            [over, at] { InputSim::MouseMove(over, at, true); },
            [over, at] { InputSim::MouseMove(over, CPoint(at.x + 1, at.y), true); },
            [over, at] { InputSim::MouseMove(over, at, true); },
        };
        if (row.escape) {
            moves.push_back([over] { InputSim::PressKey(over, VK_ESCAPE); });
        } else {
            moves.push_back([over, at] { InputSim::MouseUp(over, at); });
        }
        // The result is the target's answer limited to what the source allows: a target that
        // answers move to a source allowing only copy yields none, and it is sent a leave instead
        // of a drop.
        EXPECT_EQ(Drag(row.allowed, moves), row.result);
        EXPECT_EQ(drop.calls, row.calls);
        EXPECT_TRUE(drop.sawText);
        EXPECT_EQ(drop.keyState & MK_LBUTTON, MK_LBUTTON);
        EXPECT_EQ(drop.last, expected);
        // Without a drop these two fields keep their starting values, so they are compared only
        // when an effect came back.
        if (row.result != DROPEFFECT_NONE) {
            EXPECT_EQ(drop.dropped, row.result);
            EXPECT_EQ(drop.text, std::string("dragged\0", 8));
        }
    }
}

TEST_F(DragTest, ATargetLeavesItsWindow) {
    RecordingTarget first, second;
    ASSERT_TRUE(first.Register(&target));
    ASSERT_TRUE(second.Register(&target));
    EXPECT_EQ(GetDropTarget(target.m_hWnd), &second) << "the later registration replaces";
    // A window has one target at a time, so the replaced one must forget its window too; otherwise
    // it would still claim a window that no longer calls it.
    EXPECT_EQ(first.GetRegisteredWindow(), nullptr);
    second.Revoke();
    EXPECT_EQ(GetDropTarget(target.m_hWnd), nullptr);
    // Nothing is registered on the target window at this point, so the release over it ends the
    // drag without a call to either recorder.
    const DROPEFFECT result =
        Drag(DROPEFFECT_COPY, {[this] { InputSim::MouseMove(&target, CPoint(5, 5), true); },
                               [this] { InputSim::MouseUp(&target, CPoint(5, 5)); }});
    EXPECT_EQ(result, DROPEFFECT_NONE) << "no target, no drop";
    EXPECT_TRUE(second.calls.empty());

    // A revoked target can be registered again, here on another window. Destroying that window
    // ends the registration with no call to Revoke by the test.
    ASSERT_TRUE(second.Register(&inner));
    inner.DestroyWindow();
    EXPECT_EQ(second.GetRegisteredWindow(), nullptr) << "the window is gone";
}

}  // namespace
