#pragma once
// The model properties sheet of the model editor (command 33002, and a
// double click or Enter on the selection): labels and mesh spacing of the
// selected areas, edges and vertices, and the figures of the model.
//
// The sheet shows an area page when areas are selected, an edge page when
// edges are, a vertex page when vertices are (each in a one-object or a
// several-objects form) and always the global page. The area, edge and
// vertex pages share one spacing setting: a page that becomes active takes
// the choice and the value of the page active before it, so the last one
// the user saw holds what OK applies. Only pages the user opened change
// labels. Spacing values are shown and typed in the model's length unit.
//
// EditModelProperties applies the result of OK as one SetPropertiesOperation
// (one undo step for the spacing and every label); a sheet that changes
// nothing records nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/hit_tests.h"
#include "platform/win/controls.h"
#include "ui/cv_dialog.h"

namespace ModelSpace {

// Strings of the sheet.
inline constexpr unsigned kIdsModelPropsCaption = 1006;
inline constexpr unsigned kIdsSpacingNegative = 30020;
inline constexpr unsigned kIdsNoMeshNodes = 30030;
inline constexpr unsigned kIdsNoLabelEntry = 32843;

// Label kinds of the pages and of the label source below.
enum ModelLabelKind : int { kAreaLabels = 0, kEdgeLabels = 1, kNodeLabels = 2 };

// The names of the labels of a kind that the data documents of the open
// problems using the model define. The program sets it at start-up; empty
// (the default): no such names are offered.
using ProblemLabelSource = std::function<std::vector<std::string>(CModelDocImpl& doc, int kind)>;
void SetProblemLabelSource(ProblemLabelSource source);
const ProblemLabelSource& GetProblemLabelSource();

// The label box: a combo box with an edit field that takes at most 16
// bytes (the stored length of a label name; a key that would go beyond is
// refused). It keeps its current text: the chosen entry's on a selection
// change, the edit field's on an edit change.
class CLabelControl : public CComboBox {
  public:
    static constexpr std::size_t kMaxChars = 16;

    const std::string& GetText() const { return m_text; }
    // Shows the text in the edit field and keeps it.
    void SetText(const std::string& text);
    // Selects the entry whose text is exactly `text` and keeps it; false
    // (nothing changed) when there is none.
    bool SelectEntry(const std::string& text);
    // Whether an entry has exactly this text (case counts).
    bool HasEntry(const std::string& text) const;

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    std::string m_text;
};

// The spacing box: a combo box with an edit field and the spacing value
// (display units; -1 for none). Choosing an entry reads its text as the
// value; what is typed is read by the page, which checks it.
class CSpacingControl : public CComboBox {
  public:
    float GetValue() const { return m_value; }
    void SetValue(float value) { m_value = value; }

    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    float m_value = -1.0f;
};

class CModelProps;

// The common page: label box (1039), spacing choice (radio group 1037:
// automatic, own value 1038), spacing box (1041) with its unit (1042). The
// global page has none of them.
class CModelPropertyPage : public CCVPropertyPage {
  public:
    enum Kind : int { kAreaPage = 0, kEdgePage = 1, kNodePage = 2, kGlobalPage = 3 };
    static constexpr int kLabelId = 1039;
    static constexpr int kSpacingId = 1041;
    static constexpr int kAutomaticId = 1037;
    static constexpr int kOwnValueId = 1038;
    static constexpr int kSpacingUnitId = 1042;

    CModelPropertyPage(CModelProps& sheet, int kind, UINT templateId);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    int Kind() const { return m_kind; }
    // Set once the page has been shown (its window made).
    bool IsInitialised() const { return m_initialised; }
    const std::string& LabelText() const { return m_label.GetText(); }
    // 0 automatic, 1 own value, negative: neither chosen.
    int SpacingChoice() const { return m_choice; }
    float SpacingValue() const { return m_spacing.GetValue(); }
    int SpacingSelection() const { return m_spacingSelection; }

  protected:
    // The figures of the page, after the common part.
    virtual void ShowContents() {}

    CModelProps& Sheet() const { return m_sheet; }
    const ModelStatistics& Stats() const;
    CModelDocImpl& Doc() const;
    // Shows a value (display units) with 6 significant digits, or nothing
    // when it is not positive, and stores it.
    void SetSpacingValue(double value);
    void UpdateSpacingControls();

  private:
    bool HasCommonPart() const { return m_kind != kGlobalPage; }
    // The statistics' common label of the page's kind.
    int32_t CommonLabel() const;
    void FillLabelBox();
    void FillSpacingBox();
    void OnSpacingEditChange();
    void OnSpacingKillFocus();
    void OnSpacingRadio();
    void OnLabelSetFocus();
    void OnLabelKillFocus();

    CModelProps& m_sheet;
    int m_kind;
    bool m_initialised = false;
    int m_choice = -1;
    int m_spacingSelection = -1;
    CLabelControl m_label;
    CSpacingControl m_spacing;
};

class CModelPropsArea : public CModelPropertyPage {
  public:
    CModelPropsArea(CModelProps& sheet, bool single);

  protected:
    void ShowContents() override;

  private:
    bool m_single;
};

class CModelPropsEdge : public CModelPropertyPage {
  public:
    CModelPropsEdge(CModelProps& sheet, bool single);

  protected:
    void ShowContents() override;

  private:
    bool m_single;
};

class CModelPropsNode : public CModelPropertyPage {
  public:
    CModelPropsNode(CModelProps& sheet, bool single);

  protected:
    void ShowContents() override;

  private:
    bool m_single;
};

class CModelPropsGlobal : public CModelPropertyPage {
  public:
    explicit CModelPropsGlobal(CModelProps& sheet);

  protected:
    void ShowContents() override;
};

class CModelProps : public CCVPropertySheet {
  public:
    // Template ids of the pages (one object / several objects).
    static constexpr UINT kAreaOne = 1007;
    static constexpr UINT kAreaSeveral = 1013;
    static constexpr UINT kEdgeOne = 1011;
    static constexpr UINT kEdgeSeveral = 1014;
    static constexpr UINT kNodeOne = 1012;
    static constexpr UINT kNodeSeveral = 1015;
    static constexpr UINT kGlobal = 1019;

    // The pages follow the statistics' selected counts; the context names
    // the selection whose single objects the one-object pages show.
    CModelProps(CModelDocImpl& doc, const ModelStatistics& statistics, const EditContext& context,
                CWnd* parent = nullptr);
    ~CModelProps() override;

    CModelDocImpl& Document() const { return m_doc; }
    const ModelStatistics& Statistics() const { return m_statistics; }
    const EditContext& Context() const { return m_context; }
    // The area, edge or vertex page activated last (null before any).
    CModelPropertyPage* LastActivated() const { return m_lastActivated; }
    void SetLastActivated(CModelPropertyPage* page) { m_lastActivated = page; }
    CModelPropsArea* AreaPage() const { return m_area.get(); }
    CModelPropsEdge* EdgePage() const { return m_edge.get(); }
    CModelPropsNode* NodePage() const { return m_node.get(); }
    CModelPropsGlobal* GlobalPage() const { return m_global.get(); }

  private:
    CModelDocImpl& m_doc;
    ModelStatistics m_statistics;
    EditContext m_context;
    CModelPropertyPage* m_lastActivated = nullptr;
    std::unique_ptr<CModelPropsArea> m_area;
    std::unique_ptr<CModelPropsEdge> m_edge;
    std::unique_ptr<CModelPropsNode> m_node;
    std::unique_ptr<CModelPropsGlobal> m_global;
};

// The label name a page asks for. The no-label entry (string 32843) stands
// for the empty name and an empty text for the no-label entry; the current
// name is the no-label entry for a mixed selection (-2), empty for no label
// (-1, and -3) and else the label's name. Different: the page's name (empty
// for the no-label entry, which removes the labels); equal: no change.
std::optional<std::string> ResolveLabelChange(const CModelDocImpl& doc, const std::string& pageText,
                                              int32_t current);

// The properties command on the context's selection: marks the vertices the
// selection covers, computes the statistics, runs the sheet (interactive
// contexts only) and applies what OK changed as one SetPropertiesOperation.
// The work marks are cleared in every case. True when the model changed.
bool EditModelProperties(CModelDocImpl& doc, const EditContext& context, CWnd* parent = nullptr);

}  // namespace ModelSpace
