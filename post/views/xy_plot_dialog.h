#pragma once
// XYPlotDialog: the settings of an XY plot (command 35521). It edits a copy
// of the plot's groups: which group shows (radios 1200-1206, a group
// without data along the contour cannot be chosen), which of its
// quantities are drawn (lists 1121 not drawn and 1122 drawn, moved by
// buttons 1047, 4, 1118 and 1078 or by double clicks), the group's limits
// (edits 1111 and 1109; button 1110 takes the computed limit for the edit
// last focused), markers (1123) and grid lines (1095). A family with phasor
// parts adds the part (radios 1210-1212: instantaneous, RMS or mean,
// amplitude or peak; a part the group's key does not have is hidden), and
// choosing another part recomputes the group's limits for it. Nothing
// reaches the plot before OK.

#include <cstdint>
#include <vector>

#include "post/views/xy_plot_view.h"
#include "ui/cv_dialog.h"
#include "ui/list_box_fmt.h"
#include "ui/number_edits.h"

namespace ShowSpace {

class XYPlotDialog : public CCVDialog {
  public:
    static constexpr int kFirstRadioId = 1200;
    static constexpr int kRadioCount = 7;
    static constexpr int kHiddenListId = 1121;
    static constexpr int kShownListId = 1122;
    static constexpr int kAddId = 1047;
    static constexpr int kRemoveId = 4;
    static constexpr int kAddAllId = 1118;
    static constexpr int kRemoveAllId = 1078;
    static constexpr int kMinId = 1111;
    static constexpr int kMaxId = 1109;
    static constexpr int kComputedId = 1110;
    static constexpr int kMaxUnitId = 35004;
    static constexpr int kMinUnitId = 35005;
    static constexpr int kMarkersId = 1123;
    static constexpr int kGridId = 1095;
    static constexpr int kFirstPartId = 1210;
    static constexpr int kPartCount = 3;

    // The template of a problem kind (0-8).
    static UINT TemplateFor(int problemKind);

    explicit XYPlotDialog(XYPlotView& plot, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    int m_markers = 0;
    int m_grid = 0;
    int m_group = 0;
    int m_hiddenSelection = -1;
    int m_shownSelection = -1;
    int m_focusedLimit = -1;
    // The phasor part, -1 when the plot's family has none.
    int m_part = -1;
    std::vector<XYCurveGroup> m_groups;

  private:
    XYCurveGroup& Current() { return m_groups[static_cast<std::size_t>(m_group)]; }
    void Load();  // limits, units and lists of the current group
    void FillLists();
    // Captions of the part radios for the current group's key; a part it
    // lacks is hidden and, when chosen, gives way to the one below.
    void LoadPartCaptions();
    bool HasPartRadios() const;
    void UpdateButtons();
    void StoreLimits();
    void Add();
    void Remove();
    void AddAll();
    void RemoveAll();
    void TakeComputed();

    XYPlotView& m_plot;
    CListBoxFmt m_hidden;
    CListBoxFmt m_shown;
    float m_min = 0.0f;
    float m_max = 0.0f;
    CEditFloat m_minEdit;
    CEditFloat m_maxEdit;
    int m_loadedGroup = -1;
};

// Command 35521: runs the dialog and applies it on OK. True on OK.
bool RunXYPlotDialog(XYPlotView& plot);

}  // namespace ShowSpace
