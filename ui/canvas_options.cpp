/*
 * Lets the user edit a picture's size, depth and quality on a copy of the settings, which
 * ShowPictureOptions writes back only after OK. The depth list is built from the format when the
 * dialog opens, and OnOK turns the selected entry back into a number of bits.
 */
#include "ui/canvas_options.h"

#include <vector>

#include "platform/resources.h"
#include "ui/picture_export.h"

bool CPictureSettings::ShowPictureOptions(CSize& size, CWnd* parent) {
    // The constructor copies the settings, so the proposed size must be in them before the dialog
    // is made. It stays there after a cancel, while depth, quality and the caller's size are
    // untouched.
    m_nWidth = size.cx;
    m_nHeight = size.cy;
    CCanvasOptions dialog(*this, parent);
    if (dialog.DoModal() != IDOK) return false;
    m_nWidth = dialog.m_nWidth;
    m_nHeight = dialog.m_nHeight;
    m_nBitsPerPixel = dialog.m_nDepth;
    m_nQuality = dialog.m_nQuality;
    size = CSize(m_nWidth, m_nHeight);
    return true;
}

// The size and depth are copied twice: one set is edited, the other fills the fields that show the
// initial values.
CCanvasOptions::CCanvasOptions(const CPictureSettings& settings, CWnd* parent)
    : CCVDialog(kCanvasOptionsTemplate, parent),
      m_nWidth(settings.m_nWidth),
      m_nHeight(settings.m_nHeight),
      m_nQuality(settings.m_nQuality),
      m_nDepth(settings.m_nBitsPerPixel),
      m_nInitialWidth(settings.m_nWidth),
      m_nInitialHeight(settings.m_nHeight),
      m_nInitialDepth(settings.m_nBitsPerPixel),
      m_nFormat(settings.m_nFormat) {}

void CCanvasOptions::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    DDX_Control(dx, kIdcPictureQualitySpin, m_spinQuality);
    DDX_Text(dx, kIdcPictureQuality, m_nQuality);
    // Each range check directly follows the exchange of its own field, because a failed check
    // refers to the control exchanged last.
    DDV_MinMaxInt(dx, m_nQuality, kMinPictureQuality, kMaxPictureQuality);
    DDX_CBIndex(dx, kIdcPictureDepth, m_nDepthIndex);
    DDX_Text(dx, kIdcPictureInitialWidth, m_nInitialWidth);
    DDX_Text(dx, kIdcPictureInitialHeight, m_nInitialHeight);
    DDX_Text(dx, kIdcPictureInitialDepth, m_nInitialDepth);
    DDX_Text(dx, kIdcPictureWidth, m_nWidth);
    DDV_MinMaxInt(dx, m_nWidth, kMinPictureSide, kMaxPictureSide);
    DDX_Text(dx, kIdcPictureHeight, m_nHeight);
    DDV_MinMaxInt(dx, m_nHeight, kMinPictureSide, kMaxPictureSide);
}

bool CCanvasOptions::OnInitDialog() {
    // GIF stores a palette of at most 256 colours; the other writers keep
    // 16 and 24 bits as they are.
    std::vector<int> offered;
    if (m_nFormat == kPictureGif)
        offered = {8};
    else
        offered = {16, 24};
    CWnd* depths = GetDlgItem(kIdcPictureDepth);
    // Entry 0 is the fallback when the current depth is not offered: a GIF with 24 bits set starts
    // at its only entry, 8.
    m_nDepthIndex = 0;
    if (depths != nullptr) {
        depths->SendMessage(CB_RESETCONTENT);
        for (const int bits : offered) {
            for (const PictureDepth& depth : kPictureDepths) {
                if (depth.bits != bits) continue;
                const std::string text = LoadResString(depth.textId);
                const LRESULT index =
                    depths->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
                // CB_ADDSTRING answers a negative value on failure, which is no position to attach
                // data to.
                if (index < 0) continue;
                // The bits travel with the entry, so OnOK needs neither its text nor its position
                // in the list.
                depths->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index),
                                    static_cast<LPARAM>(bits));
                if (bits == m_nDepth) m_nDepthIndex = static_cast<int>(index);
            }
        }
    }
    // The base call transfers the members to the controls, so the list and m_nDepthIndex must be
    // ready by now. The spin control is used only afterwards, once DoDataExchange has attached it.
    CCVDialog::OnInitDialog();
    m_spinQuality.SetBuddy(GetDlgItem(kIdcPictureQuality));
    m_spinQuality.SetRange32(kMinPictureQuality, kMaxPictureQuality);
    CControlRange quality{GetDlgItem(kIdcPictureQualityGroup), 0, &m_spinQuality};
    // Quality matters to JPEG alone; for other formats the controls are disabled, though the value
    // still passes through the exchange.
    quality.Enable(m_nFormat == kPictureJpeg);
    return true;
}

void CCanvasOptions::OnOK() {
    if (CWnd* depths = GetDlgItem(kIdcPictureDepth)) {
        // The selection is read before the base class closes the dialog. With nothing selected the
        // index is negative and m_nDepth keeps its value.
        const LRESULT index = depths->SendMessage(CB_GETCURSEL);
        if (index >= 0)
            m_nDepth =
                static_cast<int>(depths->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    CCVDialog::OnOK();
}
