#pragma once
// The contour table's dialogs: the columns (1063: which columns show, how
// titles are made and widths fitted), the rows (1064: a count or a step,
// over the whole contour or per segment) and the distance of a row to
// insert (1066). Each edits its own copy; the table takes it on OK.
//
// Refused numbers keep a dialog open and name what is wrong: text that is
// not a number (32775), a step not above 0 (35411), fewer than 2 points
// (35412), a negative distance (35413), a distance beyond the contour
// (35414).

#include <cstdint>

#include "ui/check_list_box.h"
#include "ui/cv_dialog.h"
#include "ui/number_edits.h"

namespace ShowSpace {

class TableView;

class ColumnsDialog : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1063;
    static constexpr int kListId = 1043;
    static constexpr int kNameId = 1107;
    static constexpr int kSymbolId = 1108;
    static constexpr int kUnitId = 1109;
    static constexpr int kFitId = 1137;  // radio group: 0 values, 1 titles
    static constexpr int kCheckAllId = 1135;
    static constexpr int kCheckNoneId = 1136;

    explicit ColumnsDialog(TableView& table, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    CCheckListBox& GetList() { return m_list; }
    int m_name = -1, m_symbol = -1, m_unit = -1, m_fit = -1;
    std::uint32_t m_mask = 0;

  private:
    TableView& m_table;
    CCheckListBox m_list;
};

class RowsDialog : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1064;
    static constexpr int kCountId = 1138;
    static constexpr int kStepId = 1141;
    static constexpr int kSpacingId = 1139;  // radio group: 0 whole contour, 1 per segment
    static constexpr int kSnapId = 1142;
    static constexpr int kInfoId = 35410;
    static constexpr int kUnitId = 801;

    explicit RowsDialog(TableView& table, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The conversions: N and h by the spacing (per segment h = S / N and
    // N = trunc(S / h); over the whole contour h = L / (N - 1) and
    // N = trunc(L / h) + 1), with L the contour's length and S its first
    // part's.
    double StepFromCount(double count) const;
    double CountFromStep(double step) const;

    float m_count = 0.0f;
    float m_step = 0.0f;
    int m_spacing = -1;
    int m_snap = 0;
    int m_stepMode = 0;

  private:
    void OnCountChanged();
    void OnStepChanged();
    void MarkInvalid(int id, unsigned message);
    void ClearInvalid(int id);

    TableView& m_table;
    CEditFloat m_countEdit;
    CEditFloat m_stepEdit;
    double m_length = 0.0;
    double m_firstPart = 0.0;
    bool m_loading = false;
};

class RowInsertDialog : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1066;
    static constexpr int kDistanceId = 1141;
    static constexpr int kInfoId = 35409;
    static constexpr int kUnitId = 801;

    explicit RowInsertDialog(TableView& table, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    float m_distance = 0.0f;

  private:
    void OnDistanceChanged();

    TableView& m_table;
    CEditFloat m_edit;
    double m_length = 0.0;
};

// The table's commands 35527, 35526 and 33001: run the dialog and, on OK,
// apply it to the table (titles, widths, rows). True on OK.
bool RunColumnsDialog(TableView& table);
bool RunRowsDialog(TableView& table);
bool RunInsertRowDialog(TableView& table);

// The text with the axis placeholders replaced for the table's document
// (its geometry, coordinates mode and length unit).
std::string FormatAxisText(const std::string& text, const TableView& table);

}  // namespace ShowSpace
