#pragma once
// The harmonics add-in's view of the main program through its automation
// objects, called late-bound by member name: the application, its active
// window and problem, the window's contour and picture. Holds its own
// references and releases them with itself, so nothing of the main
// program stays held once the command has ended.

#include "addins/spectrel/contour_source.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

class AutomationContourSource : public ContourSource {
  public:
    explicit AutomationContourSource(IDispatch* application);

    HRESULT ProductVersion(int* major, int* minor, std::string* shown) override;
    HRESULT ActiveWindowKind(bool* present, int* kind) override;
    HRESULT BindContour(int kind, bool* present) override;
    HRESULT ContourLength(double* length) override;
    HRESULT ContourBranchCount(int* count) override;
    HRESULT ActiveProblem(bool* present, int* type, int* problemClass) override;
    HRESULT FieldPictureQuantities(int* colorMap, int* vectors, int* tensors) override;
    HRESULT PlotQuantity(int* id) override;
    HRESULT GetValues(const std::vector<int>& request, ContourValuesAnswer* answer) override;
    HRESULT ProblemTitle(std::string* title) override;

    // The error text of the last failed call ("" when none).
    const std::string& LastError() const { return m_error; }

  private:
    ComPtr<IDispatch> m_application;
    ComPtr<IDispatch> m_window;
    ComPtr<IDispatch> m_contour;
    std::string m_error;
};
