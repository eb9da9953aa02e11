#pragma once
// The settings of a picture export (format, size, colour depth, JPEG
// quality) and the dialog where the user chooses the size, depth and
// quality of a raster picture (template 1149).

#include <array>

#include "platform/win/controls.h"
#include "ui/cv_dialog.h"

// What a picture export keeps between the file choice and the drawing.
struct CPictureSettings {
    int m_nFormat = 0;  // export format code (picture_export.h)
    int m_nWidth = 0;   // pixels for raster formats, logical units otherwise
    int m_nHeight = 0;
    int m_nQuality = 75;       // JPEG, 1-100
    int m_nBitsPerPixel = 24;  // raster colour depth

    // Takes `size` as the picture's size and runs the options dialog
    // modally. On OK the size, depth and quality become the dialog's and
    // `size` the chosen size, and the answer is true; otherwise only the
    // size taken over has changed.
    bool ShowPictureOptions(CSize& size, CWnd* parent = nullptr);
};

inline constexpr UINT kCanvasOptionsTemplate = 1149;
inline constexpr int kIdcPictureDepth = 1292;         // combo box of depths
inline constexpr int kIdcPictureInitialWidth = 1305;  // the values the dialog opened with
inline constexpr int kIdcPictureInitialHeight = 1306;
inline constexpr int kIdcPictureInitialDepth = 1307;
inline constexpr int kIdcPictureQuality = 1310;
inline constexpr int kIdcPictureQualitySpin = 1311;
inline constexpr int kIdcPictureWidth = 1312;
inline constexpr int kIdcPictureHeight = 1313;
// The JPEG group: the controls after it, up to the spin control, are the
// quality controls.
inline constexpr int kIdcPictureQualityGroup = 1315;

// Sizes and quality the dialog accepts.
inline constexpr int kMinPictureSide = 12;
inline constexpr int kMaxPictureSide = 32767;
inline constexpr int kMinPictureQuality = 1;
inline constexpr int kMaxPictureQuality = 100;

// The colour depths a picture can have, with their texts.
struct PictureDepth {
    int bits;
    unsigned textId;
};
inline constexpr std::array<PictureDepth, 6> kPictureDepths{{
    {1, 35400},
    {4, 35402},
    {8, 35403},
    {16, 35404},
    {24, 35405},
    {32, 35406},
}};

// The depth box offers what the format's writer stores well: GIF only 8
// bits (a palette), the others 16 and 24 bits; the entry of the settings'
// depth is selected (the first when it is not offered), and OK takes the
// depth of the selected entry. The quality controls work only for JPEG.
class CCanvasOptions : public CCVDialog {
  public:
    explicit CCanvasOptions(const CPictureSettings& settings, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    int m_nWidth;
    int m_nHeight;
    int m_nQuality;
    int m_nDepth;
    int m_nDepthIndex = 0;
    int m_nInitialWidth;
    int m_nInitialHeight;
    int m_nInitialDepth;
    CSpinButtonCtrl m_spinQuality;
    int m_nFormat;
};
