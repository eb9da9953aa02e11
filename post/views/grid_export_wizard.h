#pragma once
// The grid export wizard (command 32712 of a result): a welcome page that
// chooses between the values on a rectangular grid and the whole mesh; for
// the grid, a page of the grid and the quantities and a page of the file
// (text or binary, separator, number format, titles, name and folder); for
// the mesh, a page of its file. Finish writes the file (post/grid_export.h,
// post/mesh_export.h) beside its target and renames it.
//
// The settings live in one record per family for the whole run, so the
// wizard opens with the last choices; with no quantity chosen yet, the
// grid is taken from the result's extent (a twentieth of it as steps) and
// the file from the result's path.
//
// Refusals keep the wizard on its page with a message: no quantity (35445),
// no grid point in the result (35446), steps that are not positive numbers
// (35444), unreadable numbers (32775); an existing file is replaced only on
// Yes (1013), and a file that cannot be made is reported.

#include <string>

#include "platform/win/controls.h"
#include "platform/win/image_list.h"
#include "post/grid_export.h"
#include "ui/check_list_box.h"
#include "ui/cv_dialog.h"
#include "ui/number_edits.h"
#include "views/text_export_options.h"

namespace ShowSpace {

class ShowDoc;
class IResultFamily;
class CGridExport;

// The general family's record of the last export's choices.
TextExportOptions& GridExportOptions();
// The grid from the result's extent (start at its lower corner, steps a
// twentieth of its size), no quantities, and the result's path with the
// export's extension.
void InitExportFromResult(TextExportOptions& options, const ShowDoc& doc);
// What the writers are told.
GridExportSettings GridSettingsOf(const TextExportOptions& options);

// The welcome page's picture of the chosen export.
class CGridExportPicture : public CWnd {
  public:
    void Show(UINT bitmapId);
    void OnPaint() override;

  private:
    CImageList m_picture;
    UINT m_shown = 0;
};

class CGridExportWelcome : public CCVPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1136;
    static constexpr int kChoiceId = 1293;  // radio group: 0 the mesh, 1 grid values
    static constexpr int kPictureId = 1297;

    CGridExportWelcome() : CCVPropertyPage(kTemplateId) {}
    bool OnInitDialog() override;
    bool OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    int m_choice = 1;

  private:
    CGridExportPicture m_picture;
};

class CGridExportQuantities : public CCVPropertyPage {
  public:
    static constexpr UINT kTemplateId = 1081;
    static constexpr int kXMinId = 1054, kYMinId = 1053, kXMaxId = 1055, kYMaxId = 1052;
    static constexpr int kXStepId = 1151, kYStepId = 1161;
    static constexpr int kListId = 1043;
    static constexpr int kCountsId = 1166;
    static constexpr int kOutsideId = 1162;  // radio group: 0 zeros, 1 leave out
    static constexpr int kInfoId = 35447;

    explicit CGridExportQuantities(CGridExport& sheet);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The counts text of control 35447 from the page's grid.
    void UpdateNodeCount();
    // Whether a grid point lies in the result's extent.
    bool CheckGridInsideModel() const;
    std::uint32_t ReadMask();

    float m_xMin = 0, m_yMin = 0, m_xMax = 1, m_yMax = 1, m_xStep = 0.05f, m_yStep = 0.05f;
    std::uint32_t m_mask = 0;
    int m_counts = 1;
    int m_outside = 0;
    CCheckListBox& GetList() { return m_list; }

  private:
    CGridExport& m_sheet;
    CEditFloat m_edits[6];
    CCheckListBox m_list;
};

// The file page of the grid and the page of the mesh share the name and
// folder handling and the check before Finish.
class CGridExportFilePageBase : public CCVPropertyPage {
  public:
    static constexpr int kNameId = 1107;
    static constexpr int kFolderId = 1146;
    static constexpr int kBrowseId = 1011;

    using CCVPropertyPage::CCVPropertyPage;
    // The target: the folder joined with the name.
    std::string TargetPath() const;
    // Before Finish: an existing file is replaced only on Yes (asked once,
    // a browse counts as the answer); a new one must be makeable.
    bool CheckTargetFile();

    std::string m_name;
    std::string m_folder;
    bool m_confirmed = false;

  protected:
    void ExchangeNames(CDataExchange* dx);
    bool OnNameCommand(int id, WORD code);
    void Browse(const std::string& filter, const std::string& extension);
    void UpdateFinishButton();
    bool m_loading = false;
};

class CGridExportFile : public CGridExportFilePageBase {
  public:
    static constexpr UINT kTemplateId = 1080;
    static constexpr int kKindId = 1145;   // radio group: 0 text, 1 binary
    static constexpr int kOrderId = 1163;  // radio group: flag bit 0
    static constexpr int kSeparatorId = 1043;
    static constexpr int kLetterId = 1153;
    static constexpr int kDigitsId = 1169;
    static constexpr int kWidthId = 1151;
    static constexpr int kNameCheckId = 1120;
    static constexpr int kSymbolCheckId = 1108;
    static constexpr int kUnitCheckId = 1109;
    static constexpr int kJoinCheckId = 1150;

    CGridExportFile() : CGridExportFilePageBase(kTemplateId) {}
    bool OnInitDialog() override;
    bool OnSetActive() override;
    LRESULT OnWizardBack() override;
    bool OnWizardFinish() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    int m_kind = 0;
    int m_order = 0;
    int m_separator = 0;
    int m_letter = 1;
    int m_digits = 6;
    int m_width = 16;
    int m_nameCheck = 0, m_symbolCheck = 1, m_unitCheck = 1, m_joinCheck = 1;

  private:
    void OnKindChanged();
    // The page's lists, attached to their controls when the page is made.
    CComboBox m_letterBox, m_widthBox, m_digitsBox;
    CListBox m_separatorList;
};

class CGridExportMesh : public CGridExportFilePageBase {
  public:
    static constexpr UINT kTemplateId = 1271;

    CGridExportMesh() : CGridExportFilePageBase(kTemplateId) {}
    bool OnSetActive() override;
    LRESULT OnWizardBack() override;
    bool OnWizardFinish() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CGridExport : public CCVPropertySheet {
  public:
    CGridExport(ShowDoc& doc, IResultFamily& family, const TextExportOptions& settings,
                CWnd* parent = nullptr);

    // Reads the pages back into the settings.
    void GetSettings(TextExportOptions& settings) const;

    ShowDoc& Document() const { return m_doc; }
    IResultFamily& Family() const { return m_family; }

    CGridExportWelcome m_welcome;
    CGridExportQuantities m_quantities;
    CGridExportFile m_file;
    CGridExportMesh m_mesh;

  private:
    ShowDoc& m_doc;
    IResultFamily& m_family;
};

// Command 32712: runs the wizard on the result and writes the chosen file;
// a writer's failure is reported. True when a file was written. The values
// and the column titles are of the phasor part `valuePart` (the one the
// field window the command came from shows; RMS when none does), for a
// family with parts.
bool RunGridExport(ShowDoc& doc, CWnd* parent = nullptr, int valuePart = 1);

}  // namespace ShowSpace
