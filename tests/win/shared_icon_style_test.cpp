// The program's style hands out each standard icon made once, and every
// icon it hands out is, pixel for pixel, the one the plain base style makes
// for the same question; an MDI child made again asks the base style for
// nothing new.

#include "platform/win/shared_icon_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <memory>

#include "platform/win/win_app.h"

namespace {

// The icon at `size` device pixels, as an image comparable pixel by pixel.
QImage Picture(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

class SharedIconStyleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        style = dynamic_cast<SharedIconStyle*>(QApplication::style());
        ASSERT_NE(style, nullptr) << "the window layer installs the shared-icon style";
        base.reset(QStyleFactory::create("Fusion"));
        ASSERT_NE(base, nullptr);
    }
    SharedIconStyle* style = nullptr;
    std::unique_ptr<QStyle> base;
};

TEST_F(SharedIconStyleTest, IconsAreTheBaseStylesMadeOnce) {
    QWidget leftToRight;
    QWidget rightToLeft;
    rightToLeft.setLayoutDirection(Qt::RightToLeft);
    QWidget otherPalette;
    QPalette dark = otherPalette.palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::yellow);
    otherPalette.setPalette(dark);
    struct Row {
        const char* name;
        QStyle::StandardPixmap which;
        const QWidget* widget;
    };
    const Row rows[] = {
        {"title bar menu button", QStyle::SP_TitleBarMenuButton, &leftToRight},
        {"title bar close button", QStyle::SP_TitleBarCloseButton, &leftToRight},
        {"title bar restore button", QStyle::SP_TitleBarNormalButton, &leftToRight},
        {"title bar minimise button", QStyle::SP_TitleBarMinButton, &leftToRight},
        {"title bar maximise button", QStyle::SP_TitleBarMaxButton, &leftToRight},
        {"title bar close button, dark palette", QStyle::SP_TitleBarCloseButton, &otherPalette},
        {"warning, no widget", QStyle::SP_MessageBoxWarning, nullptr},
        {"back arrow, left to right", QStyle::SP_ArrowBack, &leftToRight},
        {"back arrow, right to left", QStyle::SP_ArrowBack, &rightToLeft},
        {"forward arrow, right to left", QStyle::SP_ArrowForward, &rightToLeft},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QIcon first = style->standardIcon(row.which, nullptr, row.widget);
        const int asked = style->BaseRequests();
        const QIcon again = style->standardIcon(row.which, nullptr, row.widget);
        // Made once: the second answer is the first icon, not a new one.
        EXPECT_EQ(style->BaseRequests(), asked);
        EXPECT_EQ(again.cacheKey(), first.cacheKey());
        const QIcon plain = base->standardIcon(row.which, nullptr, row.widget);
        for (int size : {16, 32}) {
            const QImage expected = Picture(plain, size);
            ASSERT_FALSE(expected.isNull()) << size;
            EXPECT_EQ(Picture(again, size), expected) << size;
        }
    }
}

// What the cache is for: an MDI child asks for the icons of its system menu
// each time one is made; the second child asks the base style for none.
TEST_F(SharedIconStyleTest, ASecondMdiChildMakesNoIcon) {
    QMdiArea area;
    area.resize(400, 300);
    auto makeChild = [&] {
        QMdiSubWindow* sub = area.addSubWindow(new QWidget);
        sub->resize(200, 150);
        return sub;
    };
    QMdiSubWindow* first = makeChild();
    WinApp::PumpUntilIdle();
    const int questions = style->Requests();
    const int asked = style->BaseRequests();
    QMdiSubWindow* second = makeChild();
    WinApp::PumpUntilIdle();
    // The child did ask for icons, and every answer came made.
    EXPECT_GT(style->Requests(), questions);
    EXPECT_EQ(style->BaseRequests(), asked);
    area.removeSubWindow(first);
    area.removeSubWindow(second);
    delete first;
    delete second;
}

}  // namespace
