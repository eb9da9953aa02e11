#include "platform/win/message_box_dialog.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources/dialog_template.h"
#include "platform/win/dialog.h"
#include "platform/win/win_app.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd.h"

namespace {

// Dialog units of the layout: a line of text is 8 high, an average
// character 4 wide; texts wrap at 70 characters so a box never outgrows a
// small screen.
constexpr int kMargin = 10;
constexpr int kLineHeight = 9;
constexpr int kCharWidth = 4;
constexpr std::size_t kWrapColumn = 70;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 6;
constexpr int kMinTextWidth = 120;

// The icon of a style (its MB_ICON bits), or null for none; its room in
// dialog units.
constexpr int kIconWidth = 21;
constexpr int kIconHeight = 20;
constexpr int kIconGap = 8;
const char* IconOf(unsigned style) {
    switch (style & 0xF0) {
        case MB_ICONERROR:
            return "IDI_ERROR";
        case MB_ICONQUESTION:
            return "IDI_QUESTION";
        case MB_ICONWARNING:
            return "IDI_WARNING";
        case MB_ICONINFORMATION:
            return "IDI_INFORMATION";
        default:
            return nullptr;
    }
}

struct BoxButton {
    int id;
    const char* text;
};

// The buttons of a style, in order; answers equal the button ids.
std::vector<BoxButton> ButtonsOf(unsigned style) {
    switch (style & 0xF) {
        case MB_OKCANCEL:
            return {{kIdOk, "OK"}, {kIdCancel, "Cancel"}};
        case MB_ABORTRETRYIGNORE:
            return {{kIdAbort, "&Abort"}, {kIdRetry, "&Retry"}, {kIdIgnore, "&Ignore"}};
        case MB_YESNOCANCEL:
            return {{kIdYes, "&Yes"}, {kIdNo, "&No"}, {kIdCancel, "Cancel"}};
        case MB_YESNO:
            return {{kIdYes, "&Yes"}, {kIdNo, "&No"}};
        case MB_RETRYCANCEL:
            return {{kIdRetry, "&Retry"}, {kIdCancel, "Cancel"}};
        default:
            return {{kIdOk, "OK"}};
    }
}

// Splits a paragraph into lines of at most kWrapColumn bytes, at blanks
// where there are any (a longer word stands on a line of its own).
void WrapParagraph(const std::string& paragraph, std::vector<std::string>& lines) {
    std::string line;
    std::size_t pos = 0;
    while (pos <= paragraph.size()) {
        std::size_t end = paragraph.find(' ', pos);
        if (end == std::string::npos) end = paragraph.size();
        const std::string word = paragraph.substr(pos, end - pos);
        if (!line.empty() && line.size() + 1 + word.size() > kWrapColumn) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        pos = end + 1;
    }
    lines.push_back(line);
}

// The box: its buttons end it with their own id as the answer.
class MessageBoxDialog : public CDialog {
  public:
    explicit MessageBoxDialog(unsigned style) : m_style(style) {}

    // Set for a box that waits beside the user's work: the rectangle it
    // stands clear of.
    const CRect* keepClear = nullptr;

    // Runs the box beside the user's work: a modeless window, shown without
    // taking the keyboard, whose own loop waits for the answer while every
    // other window keeps its input. Answers as DoModalIndirect does.
    std::intptr_t RunBeside(const Resources::DialogTemplate& box) {
        m_beside = true;
        WinApp::ForgetModalState(this);
        if (!CreateIndirect(box, m_pParentWnd != nullptr ? m_pParentWnd : GetSafeOwner()))
            return -1;
        ShowWindow(SW_SHOWNA);
        const int result = WinApp::RunModalLoop(this);
        CWnd* owner = GetOwner();
        const HWND work =
            owner != nullptr ? owner->GetTopLevelParent()->m_hWnd : WinApp::MainWindow();
        DestroyWindow();
        // A box the user turned to leaves the keyboard with nobody: it goes
        // back to where the user last worked in the owner's window.
        if (CWnd::GetFocus() == nullptr && work != nullptr) {
            HWND__* r = WindowLayer::Live(work);
            QWidget* last =
                r != nullptr && r->widget != nullptr ? r->widget->window()->focusWidget() : nullptr;
            CWnd* target =
                last != nullptr ? CWnd::FromHandle(WindowLayer::HandleOfWidget(last)) : nullptr;
            if (target == nullptr) target = CWnd::FromHandle(work);
            if (target != nullptr && target->IsWindowVisible() && target->IsWindowEnabled())
                target->SetFocus();
        }
        return result;
    }
    // Gives the box the keyboard: activated, the focus on its default
    // button.
    void TakeKeyboard() {
        // Shown again with activation: a window shown without it keeps
        // leaving the keyboard elsewhere.
        ShowWindow(SW_SHOW);
        CWnd* target = GetDefID() != 0 ? GetDlgItem(GetDefID()) : GetFirstField();
        if (target != nullptr)
            target->SetFocus();
        else
            SetFocus();
    }

    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = LOWORD(wParam);
        if (id >= kIdAbort && id <= kIdNo) {
            Answer(id);
            return true;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnOK() override { Answer(kIdOk); }
    // Escape and the close button: Cancel where the box has it, OK in a
    // box with only OK; a question without Cancel must be answered.
    void OnCancel() override {
        const unsigned set = m_style & 0xF;
        if (set == MB_OK) {
            Answer(kIdOk);
        } else if (set == MB_OKCANCEL || set == MB_YESNOCANCEL || set == MB_RETRYCANCEL) {
            Answer(kIdCancel);
        }
    }
    // Beside the user's work the box takes the keyboard only when the user
    // turns to it.
    bool OnInitDialog() override {
        if (keepClear != nullptr)
            PlaceClearOf(*keepClear);
        else
            CenterWindow();
        return !m_beside;
    }
    // A box has no text field, so a plain letter is never typed anywhere:
    // the button whose mnemonic it is answers, as Alt with the letter does.
    bool PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN && !IsKeyDown(VK_CONTROL) && !IsKeyDown(VK_MENU) &&
            (msg->hwnd == m_hWnd || IsChild(CWnd::FromHandle(msg->hwnd)))) {
            if (const int id = MnemonicButton(static_cast<UINT>(msg->wParam)); id != 0) {
                Answer(id);
                return true;
            }
        }
        return CDialog::PreTranslateMessage(msg);
    }

  private:
    void Answer(int id) {
        if (m_beside)
            WinApp::EndModalLoop(this, id);
        else
            EndDialog(id);
    }

    // The id of the button whose label marks `key` ('A'-'Z') with "&", or 0.
    int MnemonicButton(UINT key) const {
        if (key < 'A' || key > 'Z') return 0;
        for (const BoxButton& button : ButtonsOf(m_style)) {
            const char* mark = std::strchr(button.text, '&');
            if (mark != nullptr &&
                std::toupper(static_cast<unsigned char>(mark[1])) == static_cast<int>(key))
                return button.id;
        }
        return 0;
    }

    // Above `clear`, centred over it, when the screen has room for the
    // frame there (a title bar's height allowed for above the window),
    // else below it; kept on the screen sideways.
    void PlaceClearOf(const CRect& clear) {
        CRect own;
        GetWindowRect(&own);
        const int width = own.Width(), height = own.Height();
        constexpr int kGap = 8;
        constexpr int kTitleRoom = 32;
        const std::vector<CRect> screens = GetScreenRects();
        const CRect screen = screens.empty() ? CRect(0, 0, 1024, 768) : screens.front();
        int x = (clear.left + clear.right - width) / 2;
        x = std::max(static_cast<int>(screen.left),
                     std::min(x, static_cast<int>(screen.right) - width));
        int y = clear.top - kGap - height;
        if (y - kTitleRoom < screen.top) y = clear.bottom + kGap + kTitleRoom;
        MoveWindow(x, y, width, height);
    }

    unsigned m_style;
    bool m_beside = false;
};

// Boxes asked on other threads, answered on the GUI thread in order.
struct PendingBox {
    std::string text;
    unsigned style = 0;
    std::string caption;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int answer = 0;
};

std::mutex g_pendingMutex;
std::deque<std::shared_ptr<PendingBox>> g_pending;
std::string g_caption = "Calvex";
// Set by the first install: the program's own, made as it starts, before
// any module it loads (an add-in) runs.
bool g_captionSet = false;

const ScopedBoxesBeside* g_beside = nullptr;
// The box waiting beside the user's work now.
MessageBoxDialog* g_besideBox = nullptr;

bool OnGuiThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void ServePendingBoxes() {
    if (!OnGuiThread()) return;
    for (;;) {
        std::shared_ptr<PendingBox> box;
        {
            std::lock_guard<std::mutex> lock(g_pendingMutex);
            if (g_pending.empty()) return;
            box = g_pending.front();
            g_pending.pop_front();
        }
        const int answer = RunMessageBoxDialog(box->text, box->style, box->caption);
        {
            std::lock_guard<std::mutex> lock(box->mutex);
            box->answer = answer;
            box->done = true;
        }
        box->answered.notify_all();
    }
}

int PresentBox(const std::string& text, unsigned style) {
    // A program started for clients that nobody sees could not have its
    // box answered: every call would wait behind it. The box declines, so
    // that nothing is made or changed that nobody agreed to, and its text
    // goes where a quiet box's goes.
    if (WindowsUnseen()) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        return DecliningMessageBoxAnswer(style);
    }
    // The asking thread's caption: an add-in's title, else the program's.
    const std::string caption =
        CurrentMessageBoxCaption().empty() ? g_caption : CurrentMessageBoxCaption();
    if (OnGuiThread()) return RunMessageBoxDialog(text, style, caption);
    auto box = std::make_shared<PendingBox>();
    box->text = text;
    box->style = style;
    box->caption = caption;
    {
        std::lock_guard<std::mutex> lock(g_pendingMutex);
        g_pending.push_back(box);
    }
    WinApp::PostTask(&ServePendingBoxes);
    std::unique_lock<std::mutex> lock(box->mutex);
    box->answered.wait(lock, [&] { return box->done; });
    return box->answer;
}

}  // namespace

MessageBoxLayout LayoutMessageBox(const std::string& text, unsigned style) {
    MessageBoxLayout layout;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(pos, end - pos);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        WrapParagraph(paragraph, layout.lines);
        pos = end + 1;
    }
    while (layout.lines.size() > 1 && layout.lines.back().empty()) layout.lines.pop_back();
    std::size_t longest = 0;
    for (const std::string& line : layout.lines) longest = std::max(longest, line.size());
    // Proportional fonts run wider than the average on capitals: a tenth
    // more room keeps the longest line whole.
    const int textWidth = std::max(kMinTextWidth, static_cast<int>(longest) * kCharWidth * 11 / 10);
    const int buttons = static_cast<int>(ButtonsOf(style).size());
    const int buttonsWidth = buttons * kButtonWidth + (buttons - 1) * kButtonGap;
    const int icon = IconOf(style) != nullptr ? kIconWidth + kIconGap : 0;
    layout.width = 2 * kMargin + std::max(icon + textWidth, buttonsWidth);
    const int textHeight = static_cast<int>(layout.lines.size()) * kLineHeight;
    layout.height =
        kMargin + std::max(textHeight, icon != 0 ? kIconHeight : 0) + kMargin + kButtonHeight + 7;
    return layout;
}

int RunMessageBoxDialog(const std::string& text, unsigned style, const std::string& caption,
                        CWnd* owner) {
    const MessageBoxLayout layout = LayoutMessageBox(text, style);
    const std::vector<BoxButton> buttons = ButtonsOf(style);
    int defaultIndex = static_cast<int>((style >> 8) & 0xF);
    if (defaultIndex >= static_cast<int>(buttons.size())) defaultIndex = 0;

    // Labels take "&" as a mnemonic mark: the text's own ampersands are
    // doubled so that they show as they stand.
    std::vector<std::string> shown;
    for (const std::string& line : layout.lines) {
        std::string escaped;
        for (char c : line) {
            escaped += c;
            if (c == '&') escaped += '&';
        }
        shown.push_back(std::move(escaped));
    }
    std::vector<Resources::DialogControl> controls;
    int textLeft = kMargin;
    if (const char* icon = IconOf(style)) {
        controls.push_back(
            {"Static", icon, -1, kMargin, kMargin, kIconWidth, kIconHeight, SS_ICON, 0});
        textLeft += kIconWidth + kIconGap;
    }
    // A single line stands beside the middle of the icon.
    int y = kMargin;
    if (IconOf(style) != nullptr && shown.size() == 1) y += (kIconHeight - kLineHeight) / 2;
    for (const std::string& line : shown) {
        controls.push_back({"Static", line.c_str(), -1, textLeft, y,
                            layout.width - kMargin - textLeft, kLineHeight, SS_LEFT, 0});
        y += kLineHeight;
    }
    const int count = static_cast<int>(buttons.size());
    int x = layout.width - kMargin - count * kButtonWidth - (count - 1) * kButtonGap;
    const int buttonTop = layout.height - 7 - kButtonHeight;
    // The default button comes first in the tab order, so it has the focus.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            if ((i == defaultIndex) != (pass == 0)) continue;
            const DWORD kind = i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            controls.push_back({"Button", buttons[i].text, buttons[i].id,
                                x + i * (kButtonWidth + kButtonGap), buttonTop, kButtonWidth,
                                kButtonHeight, WS_TABSTOP | kind, 0});
        }
    }
    const Resources::DialogTemplate box{0, caption.c_str(), layout.width,   layout.height,
                                        0, controls.data(), controls.size()};
    if (owner == nullptr) {
        for (HWND handle : TopLevelWindows()) {
            CWnd* wnd = CWnd::FromHandle(handle);
            if (wnd != nullptr && wnd->IsWindowVisible()) {
                owner = wnd;
                break;
            }
        }
    }
    MessageBoxDialog dialog(style);
    dialog.m_pParentWnd = owner;
    std::intptr_t answer = 0;
    if (g_beside != nullptr && OnGuiThread()) {
        const CRect keepClear = g_beside->KeepClear();
        dialog.keepClear = &keepClear;
        // A box asked while this one waits (by what the user does
        // meanwhile) is an ordinary one.
        const ScopedBoxesBeside* const scope = g_beside;
        MessageBoxDialog* const before = g_besideBox;
        g_beside = nullptr;
        g_besideBox = &dialog;
        answer = dialog.RunBeside(box);
        g_besideBox = before;
        g_beside = scope;
    } else {
        answer = dialog.DoModalIndirect(box);
    }
    return answer > 0 ? static_cast<int>(answer) : DefaultMessageBoxAnswer(style);
}

ScopedBoxesBeside::ScopedBoxesBeside(const CRect& keepClear)
    : m_previous(g_beside), m_keepClear(keepClear) {
    g_beside = this;
}

ScopedBoxesBeside::~ScopedBoxesBeside() { g_beside = m_previous; }

const ScopedBoxesBeside* ScopedBoxesBeside::Current() { return g_beside; }

CWnd* BoxBeside() { return g_besideBox; }

void TurnToBoxBeside() {
    if (g_besideBox != nullptr) g_besideBox->TakeKeyboard();
}

void InstallMessageBoxDialogs(const std::string& caption) {
    // The title of the program's boxes is the program's: a module it loaded
    // that installs the dialogs for its own boxes (which name their own
    // caption) leaves it as it is.
    if (!g_captionSet) g_caption = caption;
    g_captionSet = true;
    // A presenter installed before (a test's responder) keeps answering.
    MessageBoxPresenter previous = SetMessageBoxPresenter(&PresentBox);
    if (previous) SetMessageBoxPresenter(std::move(previous));
    SetMessageBoxServer(&ServePendingBoxes);
}
