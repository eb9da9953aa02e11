#pragma once
// The Harmonics dialog: the 101 harmonic records of the analysis in one of
// four views (amplitudes, amplitudes and phases, table, approximation by
// the first N harmonics), the choice of the analysed value (Values dialog)
// and of the period the contour covers (Contour dialog), copying and
// saving the table. Resizable; its placement, view and the analysis
// settings are kept in the settings file when it closes; opened before any
// placement was kept, it opens in the middle of its owner window.

#include <cstdint>
#include <string>

#include "addins/spectrel/contour_values.h"
#include "addins/spectrel/harmonic_analysis.h"
#include "addins/spectrel/ui/spectrel_plots.h"
#include "platform/win/dialog.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/scroll_bar.h"

class CSpectrelDlg : public CDialog {
  public:
    // Control ids.
    enum : int {
        kList = 201,
        kForText = 208,
        kValuesButton = 209,
        kContourText = 210,
        kContourButton = 211,
        kViewList = 212,
        kSpectrum = 213,
        kScrollBar = 214,
        kViewLabel = 216,
        kApproximation = 219,
        kApproxLine = 222,
        kSpin = 223,
        kApproxLabel = 224,
        kHarmonicsLabel = 225,
        kCountEdit = 226,
    };

    CSpectrelDlg(CContourValues& values, HarmonicAnalysis& analysis,
                 SpectrelSettingsStore& settings);

    // Runs the dialog modally.
    std::intptr_t DoModal() override;
    // The dialog as a modeless window (tests and pictures).
    bool CreateModeless(CWnd* parent);

    int View() const { return m_view; }
    int NumHarmonics() const { return m_n; }
    HarmonicAnalysis& Analysis() { return m_analysis; }
    CContourValues& Values() { return m_values; }
    CPlotButton& Spectrum() { return m_plot; }
    CXYPlotButton& Approximation() { return m_approx; }
    CListCtrl& List() { return m_list; }

    // Reads the selection's value again, analyses and refreshes; false
    // (after the sampling's message) when the values cannot be had.
    bool RecomputeQuantity();
    // Analyses the same samples again for new contour settings and refreshes.
    void RecomputeContour();
    // The problem's title without its extension ("" when none).
    std::string PictureName();
    // The add-in's help book, taken when the dialog opens ("" when none).
    const std::string& HelpFile() const { return m_helpFile; }
    // Opens the add-in's help at its index (the Help button and the help
    // key); the Contour and Values dialogs open it at their contexts.
    void OpenHelp(unsigned command, std::uint32_t contextId = 0);

    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* msg) override;

  private:
    void ApplyView();
    void Refresh();
    void FillList();
    void TakeCount();
    void CopySelectedHarmonics();
    void OpenValuesDialog();
    void OpenContourDialog();
    void RestorePlacement();
    void MoveControl(int id, int dx, int dy, unsigned flags);

    CContourValues& m_values;
    HarmonicAnalysis& m_analysis;
    SpectrelSettingsStore& m_settings;
    int m_view = 0;
    CListCtrl m_list;
    CPlotButton m_plot;
    CComboBox m_viewList;
    CEdit m_forText;
    CEdit m_contourText;
    CScrollBar m_bar;
    bool m_firstSize = true;
    int m_lastCx = 0, m_lastCy = 0, m_firstCx = 0, m_firstCy = 0;
    CXYPlotButton m_approx;
    CEdit m_countEdit;
    CSpinButtonCtrl m_spin;
    int m_n = 5;
    bool m_initialised = false;
    std::string m_helpFile;
};

// Whether a message is the help key (F1) pressed.
bool SpectrelIsHelpKey(const MSG* msg);

// The text beside "&Contour corresponds to:" for the analysis' settings.
std::string SpectrelContourCaption(const HarmonicAnalysis& analysis);

// The Contour dialog (period part and symmetry of the second half) over the
// Harmonics dialog's live settings; recomputes it at every change.
class CContourDlg : public CDialog {
  public:
    enum : int { kSymmetryList = 208, kPartList = 209, kPreview = 217, kSymmetryLabel = 218 };
    explicit CContourDlg(CSpectrelDlg& owner);
    std::intptr_t DoModal() override;
    bool CreateModeless(CWnd* parent);
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* msg) override;

  private:
    void PartChanged();
    void SymmetryChanged();

    // The preview: the sampled half and, for a half period, the half the
    // symmetry derives from it.
    class CSymmetryPlotButton : public CButton {
      public:
        explicit CSymmetryPlotButton(CSpectrelDlg& owner) : m_owner(owner) {}
        void DrawItem(DRAWITEMSTRUCT* item) override;
        void DrawPreview(CDC& dc, const CRect& client);

      private:
        CSpectrelDlg& m_owner;
    };

    CSpectrelDlg& m_owner;
    CComboBox m_symmetry;
    CComboBox m_part;
    CSymmetryPlotButton m_preview;

  public:
    CSymmetryPlotButton& Preview() { return m_preview; }
};
