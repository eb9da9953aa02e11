#include "app/result_window_automation.h"

#include <memory>

#include "app/child_frame.h"
#include "app/result_frame_objects.h"
#include "app/window_automation.h"
#include "automation/automation_errors.h"
#include "automation/results/contour_object.h"
#include "automation/results/result_object.h"
#include "automation/value_objects.h"
#include "platform/com/com_ptr.h"
#include "platform/view.h"
#include "post/contour.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/result_windows.h"
#include "post/views/time_plot_view.h"
#include "post/views/time_table_view.h"
#include "ui/child_frame.h"

namespace {

// No field view of the results has a contour branch to tabulate.
constexpr std::uint32_t kIdsResultNoTableContour = 10023;
// No field view of the results has a contour of one branch to plot along.
constexpr std::uint32_t kIdsResultNoPlotContour = 10022;

// A field view's contour. The view is a window: the host holds its handle
// and its address, and takes the view for alive only while that handle
// still names that view.
class FieldViewContourHost : public Automation::ContourHost {
  public:
    explicit FieldViewContourHost(ShowSpace::FieldView& view)
        : m_view(&view), m_hwnd(view.m_hWnd) {}

    bool Alive() const override {
        return m_hwnd != nullptr && CWnd::IsWindow(m_hwnd) &&
               CWnd::FromHandlePermanent(m_hwnd) == m_view && m_view->GetShowDoc() != nullptr;
    }
    ShowSpace::CContour& Contour() override { return m_view->GetContour(); }
    ShowSpace::FieldView& View() const { return *m_view; }
    ShowSpace::ShowDoc& Document() override { return *m_view->GetShowDoc(); }
    void AddPiece(FloatPoint from, int fromKind, void* fromRef, FloatPoint to, int toKind,
                  void* toRef, double sweep) override {
        m_view->AddContourPiece(from.x, from.y, fromKind, fromRef, to.x, to.y, toKind, toRef,
                                sweep);
    }
    void CloseWithArc(double sweep) override { m_view->CloseContourWithArc(sweep); }
    void Reverse() override { m_view->ReverseContour(); }
    void Clear() override { m_view->DeleteContour(); }
    void UndoStep() override { m_view->UndoContourStep(); }
    HRESULT ParentWindow(Corvane::FieldWindow** out) override {
        *out = nullptr;
        auto* frame = dynamic_cast<CChildFrame*>(m_view->GetParentFrame());
        FrameAutomationLink* link = frame != nullptr ? AutomationLinkOf(*frame) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        return SUCCEEDED(window->QueryInterface(Corvane::FieldWindow::kIid,
                                                reinterpret_cast<void**>(out)))
                   ? S_OK
                   : S_FALSE;
    }

  private:
    ShowSpace::FieldView* m_view;
    HWND m_hwnd;
};

// A table needs a contour branch of some length (the table closes itself
// on a contour of none).
bool HasTableContour(const ShowSpace::FieldView& view) {
    return view.GetContour().BranchCount() > 0 && view.GetContour().TotalLength() > 0.0;
}

std::shared_ptr<Automation::ContourHost> ResultWindowHostOf(ShowSpace::FieldView& view) {
    return std::make_shared<FieldViewContourHost>(view);
}

}  // namespace

HRESULT FieldFrameContour(CFrameWindow* frame, Corvane::Contour** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    auto* view = frame != nullptr
                     ? dynamic_cast<ShowSpace::FieldView*>(frame->GetActiveViewWindow())
                     : nullptr;
    if (view == nullptr || view->GetShowDoc() == nullptr) return S_FALSE;
    return Automation::NewContourObject(ResultWindowHostOf(*view), out);
}

HRESULT FieldViewContourObject(ShowSpace::FieldView* view, Corvane::Contour** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (view == nullptr || view->GetShowDoc() == nullptr) return S_FALSE;
    return Automation::NewContourObject(ResultWindowHostOf(*view), out);
}

void InstallResultWindowHooks() {
    Automation::ResultViewHooks& hooks = Automation::GetResultViewHooks();
    hooks.firstContour = [](ShowSpace::ShowDoc& doc) -> std::shared_ptr<Automation::ContourHost> {
        for (CView* v : doc.GetViews()) {
            auto* view = dynamic_cast<ShowSpace::FieldView*>(v);
            if (view != nullptr && view->GetContour().BranchCount() > 0)
                return ResultWindowHostOf(*view);
        }
        return nullptr;
    };
    hooks.fieldWindow = [](ShowSpace::ShowDoc& doc, std::int32_t index,
                           Corvane::FieldWindow** out) -> HRESULT {
        ShowSpace::FieldView* first = nullptr;
        ShowSpace::FieldView* chosen = nullptr;
        int count = 0;
        const int wanted = index > 1 ? index - 1 : 0;
        for (CView* v : doc.GetViews()) {
            auto* view = dynamic_cast<ShowSpace::FieldView*>(v);
            if (view == nullptr) continue;
            if (first == nullptr) first = view;
            if (count++ == wanted) {
                chosen = view;
                break;
            }
        }
        if (chosen == nullptr) chosen = first;
        if (chosen == nullptr) return S_FALSE;
        auto* frame = dynamic_cast<CChildFrame*>(chosen->GetParentFrame());
        FrameAutomationLink* link = frame != nullptr ? AutomationLinkOf(*frame) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        return SUCCEEDED(window->QueryInterface(Corvane::FieldWindow::kIid,
                                                reinterpret_cast<void**>(out)))
                   ? S_OK
                   : S_FALSE;
    };
    hooks.tableWindow = [](ShowSpace::ShowDoc& doc, std::shared_ptr<Automation::ContourHost> host,
                           Corvane::TableWindow** out) -> HRESULT {
        ShowSpace::FieldView* view = nullptr;
        if (host != nullptr) {
            auto* own = dynamic_cast<FieldViewContourHost*>(host.get());
            if (own != nullptr && own->Alive() && HasTableContour(own->View())) view = &own->View();
        } else {
            for (CView* v : doc.GetViews()) {
                auto* field = dynamic_cast<ShowSpace::FieldView*>(v);
                if (field != nullptr && HasTableContour(*field)) {
                    view = field;
                    break;
                }
            }
        }
        if (view == nullptr)
            return Automation::ReportErrorId(Corvane::IResult::kIid, kIdsResultNoTableContour);
        CFrameWnd* frame = ShowSpace::OpenContourTable(*view);
        auto* child = dynamic_cast<CChildFrame*>(frame);
        FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        return SUCCEEDED(window->QueryInterface(Corvane::TableWindow::kIid,
                                                reinterpret_cast<void**>(out)))
                   ? S_OK
                   : S_FALSE;
    };
    hooks.xyPlotWindow = [](ShowSpace::ShowDoc& doc, std::shared_ptr<Automation::ContourHost> host,
                            Corvane::XYPlotWindow** out) -> HRESULT {
        ShowSpace::FieldView* view = nullptr;
        if (host != nullptr) {
            auto* own = dynamic_cast<FieldViewContourHost*>(host.get());
            if (own != nullptr && own->Alive() && ShowSpace::CanOpenXYPlot(own->View()))
                view = &own->View();
        } else {
            for (CView* v : doc.GetViews()) {
                auto* field = dynamic_cast<ShowSpace::FieldView*>(v);
                if (field != nullptr && ShowSpace::CanOpenXYPlot(*field)) {
                    view = field;
                    break;
                }
            }
        }
        if (view == nullptr)
            return Automation::ReportErrorId(Corvane::IResult::kIid, kIdsResultNoPlotContour);
        CFrameWnd* frame = ShowSpace::OpenXYPlot(*view);
        auto* child = dynamic_cast<CChildFrame*>(frame);
        FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        return SUCCEEDED(window->QueryInterface(Corvane::XYPlotWindow::kIid,
                                                reinterpret_cast<void**>(out)))
                   ? S_OK
                   : S_FALSE;
    };
    hooks.timePlotWindow = [](ShowSpace::ShowDoc& doc, Corvane::TimePlotWindow** out) -> HRESULT {
        ShowSpace::TimePlotView* view = ShowSpace::OpenTimePlot(doc);
        auto* child =
            view != nullptr ? dynamic_cast<CChildFrame*>(view->GetParentFrame()) : nullptr;
        FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        return SUCCEEDED(window->QueryInterface(Corvane::TimePlotWindow::kIid,
                                                reinterpret_cast<void**>(out)))
                   ? S_OK
                   : S_FALSE;
    };
    hooks.timeTableWindow = [](ShowSpace::ShowDoc& doc, bool withPoint, float x, float y,
                               Corvane::TimeTableWindow** out) -> HRESULT {
        ShowSpace::TimeTableView* view = ShowSpace::OpenTimeTable(doc);
        auto* child =
            view != nullptr ? dynamic_cast<CChildFrame*>(view->GetParentFrame()) : nullptr;
        FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr || FAILED(window->QueryInterface(Corvane::TimeTableWindow::kIid,
                                                               reinterpret_cast<void**>(out))))
            return S_FALSE;
        if (withPoint) {
            ComPtr<Corvane::Point> point;
            if (SUCCEEDED(Automation::NewPointObject(x, y, point.Receive())))
                (*out)->put_Point(point.Get());
        }
        return S_OK;
    };
}
