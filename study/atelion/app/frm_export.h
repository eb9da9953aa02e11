#pragma once
// frmExport: the chooser of the results to export to a workbook when the
// study has two iterators (one sheet per chosen result). It answers the
// controller once, through `WZ`: Export with the chosen positions, or
// Cancel.

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/form.h"
#include "platform/forms/form_controls.h"

namespace Atelion {

class frmExport : public Forms::Form {
  public:
    // `WZ(true, positions)` for "Export to Excel" with the 1-based
    // positions of the selected entries, ascending; `WZ(false, {})` for
    // Cancel.
    frmExport(std::vector<std::string> resultNames,
              std::function<void(bool exportChosen, std::vector<int> results)> WZ);

    Forms::ListBox List1;
    Forms::CommandButton Export, Cancel;

    // The positions selected in List1.
    std::vector<int> Chosen() const;

  protected:
    void CreateControls() override;

  private:
    std::vector<std::string> m_names;
    std::function<void(bool, std::vector<int>)> m_wz;
};

// Whether a desktop session can show the written workbook in the user's
// spreadsheet program (a display, and not the offscreen platform).
bool ExportHasDesktop();

}  // namespace Atelion
