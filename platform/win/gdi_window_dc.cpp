// The contexts of windows: CClientDC (and CWindowDC) and CPaintDC. They are
// apart from dc.cpp so that code drawing only on memory surfaces does not
// pull in the window layer.

#include <QRegion>

#include "platform/win/dc.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/host_widget.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd.h"

CClientDC::CClientDC(CWnd* wnd) : m_pWnd(wnd) {
    // The store as it is: a context made is not yet a picture read, and a
    // view keeps its own context from its first update on. What waits to be
    // painted is painted when the context reads the store's pixels.
    if (wnd != nullptr) EnsureWindowStore(wnd->m_hWnd);
    HWND__* r = wnd != nullptr ? WindowLayer::Live(wnd->m_hWnd) : nullptr;
    CSurface* surface = r != nullptr && r->kind == WindowKind::Custom && !r->surface.IsNull()
                            ? &r->surface
                            : nullptr;
    AttachSurface(surface, kScreenDpi, kScreenDpi);
    if (surface != nullptr) {
        const HWND hwnd = wnd->m_hWnd;
        GetImpl().beforeRead = [hwnd] { PaintCustomWindow(hwnd); };
    }
}

CClientDC::~CClientDC() = default;

void CClientDC::OnSurfaceChanged(const RECT& deviceBounds) {
    if (m_pWnd != nullptr) m_pWnd->SurfaceChanged(&deviceBounds);
}

CPaintDC::CPaintDC(CWnd* wnd) : m_pWnd(wnd) {
    if (wnd == nullptr) return;
    const CRect paint = wnd->BeginPaint();
    m_ps.rcPaint = paint;
    m_ps.fErase = 1;
    AttachSurface(wnd->GetPaintSurface(), kScreenDpi, kScreenDpi);
    GetImpl().systemClip = QRegion(paint.left, paint.top, paint.Width(), paint.Height());
}

CPaintDC::~CPaintDC() {
    if (m_pWnd != nullptr) m_pWnd->EndPaint();
}
