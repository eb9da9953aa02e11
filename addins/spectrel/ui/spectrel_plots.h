#pragma once
// The owner-drawn pictures of the Harmonics dialog: the spectrum
// (CPlotButton: a stem and circle per harmonic, and for the second view a
// row of phases below) and the approximation (CXYPlotButton: the sampled
// values and the sum of the mean and the first N harmonics). Both draw
// through the window layer's device context, on screen and into recorded
// pictures for the clipboard and files, and read the analysis they are
// given; neither computes harmonics.

#include <functional>
#include <string>
#include <vector>

#include "addins/spectrel/harmonic_analysis.h"
#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/metafile_dc.h"

class CScrollBar;

// Commands of the pictures' and the table's context menus.
inline constexpr UINT kSpectrelCopyAll = 32773;
inline constexpr UINT kSpectrelCopySelected = 32774;
inline constexpr UINT kSpectrelCopyPicture = 32775;
inline constexpr UINT kSpectrelSaveHarmonics = 32776;
inline constexpr UINT kSpectrelSavePicture = 32777;

// What the pictures ask of the dialog that holds them.
struct SpectrelPlotOwner {
    const HarmonicAnalysis* analysis = nullptr;
    std::function<int()> view;                 // the View index (0-3, -1 none)
    std::function<int()> numHarmonics;         // N of the approximation
    std::function<std::string()> pictureName;  // the problem's title without extension
    CScrollBar* scrollBar = nullptr;           // under the spectrum
};

// Plain text on the clipboard (CF_TEXT); false when it cannot be opened.
bool CopySpectrelText(HWND owner, const std::string& text);
// The save dialog for the harmonic table ("txt"), then the file; false on
// cancel or a write error (after message 1000).
bool SaveSpectrelText(const std::string& text, const std::string& defaultName);
// Writes a text file whole; message 1000 and false on failure.
bool WriteSpectrelTextFile(const std::string& text, const std::string& path);

class CPlotButton : public CButton {
  public:
    explicit CPlotButton(SpectrelPlotOwner owner) : m_owner(std::move(owner)) {}

    // Lays the plot out for the control's size, the View and the scroll
    // position; sets the scroll bar's range and page.
    void RecalcLayout();
    // Scroll requests of the dialog's bar (SB_ codes).
    void OnScroll(UINT code, UINT position);
    void DrawPlot(CDC& dc, bool picture);
    void DrawItem(DRAWITEMSTRUCT* item) override;

    // The harmonic under a point of the control (-1 none).
    int HitTest(CPoint point) const;
    int Selected() const { return m_selected; }
    int FirstVisible() const { return m_firstVisible; }
    int MaxPosition() const { return m_maxPosition; }
    // The centre of a harmonic's amplitude circle (for tests and tips).
    CPoint AmplitudePoint(int k) const;
    // The text of the information line.
    std::string InformationText() const;
    // The picture as the clipboard and files get it.
    CMetaFile RecordPicture(CDC* reference);

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    // Over a circle the control's tip is that harmonic's information line.
    void OnMouseMove(UINT flags, CPoint point) override;

  private:
    void Select(int k);

    SpectrelPlotOwner m_owner;
    bool m_showPhases = false;
    int m_cx = 6, m_cy = 13;
    CRect m_client, m_inner, m_amplitudes, m_phases, m_info;
    int m_rx = 4, m_ry = 4, m_step = 0, m_x0 = 0, m_yP0 = 0, m_base = 0, m_yL = 0;
    double m_kA = 0, m_kP = 0;
    std::vector<CPoint> m_ampPoints, m_phasePoints;
    std::vector<CRect> m_ampCircles, m_phaseCircles;
    int m_selected = -1;
    int m_firstVisible = 1;
    int m_page = 0, m_maxPosition = 0;
    static constexpr int kMinPosition = 1;
};

class CXYPlotButton : public CButton {
  public:
    explicit CXYPlotButton(SpectrelPlotOwner owner) : m_owner(std::move(owner)) {}

    void RecalcLayout();
    void DrawPlot(CDC& dc, bool picture);
    void DrawItem(DRAWITEMSTRUCT* item) override;
    CMetaFile RecordPicture(CDC* reference);

    // Where a position and value are drawn.
    CPoint Map(double x, double y) const;
    double HalfRange() const { return m_halfRange; }
    double Mean() const { return m_mean; }

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnRButtonDown(UINT flags, CPoint point) override;

  private:
    SpectrelPlotOwner m_owner;
    int m_cx = 6, m_cy = 13;
    CRect m_client, m_plot;
    int m_middle = 0;
    double m_kx = 0, m_ky = 0, m_first = 0, m_extent = 0, m_mean = 0, m_halfRange = 0;
    int m_steps = 0;
};
