/*
 * Paints check boxes, radio buttons and push-button faces with the current Qt style onto the image
 * behind a CDC, and reports the style's check-box size. Both functions start the toolkit first,
 * because there is no style to ask before that.
 */
#include "platform/win/frame_control.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "platform/win/dc.h"
#include "platform/win/qt_bridge.h"
#include "platform/win/win_app.h"

bool DrawFrameControl(CDC* dc, const RECT* rect, UINT type, UINT state) {
    if (dc == nullptr || rect == nullptr || type != DFC_BUTTON || !WinApp::EnsureStarted())
        return false;
    CSurface* surface = dc->GetSurface();
    if (surface == nullptr || surface->IsNull()) return false;
    CRect device(*rect);
    // The mapping may flip an axis, so the rectangle is put in order before its width and height
    // are used.
    dc->LPtoDP(&device);
    device.NormalizeRect();
    QStyleOptionButton option;
    option.rect = QRect(device.left, device.top, device.Width(), device.Height());
    option.palette = QApplication::palette();
    option.state = QStyle::State_None;
    if ((state & DFCS_INACTIVE) == 0) option.state |= QStyle::State_Enabled;
    if (state & DFCS_PUSHED) option.state |= QStyle::State_Sunken;
    option.state |= (state & DFCS_CHECKED) ? QStyle::State_On : QStyle::State_Off;
    QPainter painter(&SurfaceImage(*surface));
    painter.scale(surface->DevicePixelRatio(), surface->DevicePixelRatio());
    QStyle* style = QApplication::style();
    // DFCS_BUTTONCHECK is 0 and can't be tested as a bit, so a check box is what remains once the
    // other two are ruled out.
    if (state & DFCS_BUTTONPUSH) {
        option.state |= QStyle::State_Raised;
        style->drawControl(QStyle::CE_PushButtonBevel, &option, &painter);
    } else if (state & DFCS_BUTTONRADIO) {
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &painter);
    } else {
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    }
    return true;
}

CSize GetCheckBoxImageSize() {
    if (!WinApp::EnsureStarted()) return {13, 13};
    QStyle* style = QApplication::style();
    return {style->pixelMetric(QStyle::PM_IndicatorWidth),
            style->pixelMetric(QStyle::PM_IndicatorHeight)};
}
