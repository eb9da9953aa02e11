/*
 * Opens the contour table and the XY plot of a field view, or activates a window that is already
 * open. Each opener checks that the contour can be shown, searches the document's views for a
 * match, and otherwise has MakeWindow build a frame through the template or directly. The template
 * path leads back to the same creation functions through the installed factories. A null result
 * means there is no window to show.
 */
#include "post/views/result_windows.h"

#include "platform/doc_template.h"
#include "platform/win/mdi.h"
#include "post/contour.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/table_view.h"
#include "post/views/xy_plot_view.h"

namespace ShowSpace {

namespace {

void Activate(CFrameWindow* frame) {
    // The cast also turns a null frame into no action.
    if (auto* child = dynamic_cast<CMDIChildWindow*>(frame)) {
        if (CMDIFrameWindow* main = child->GetMDIFrame()) main->MDIActivate(child);
    }
}

template <class Create>
CFrameWnd* MakeWindow(ShowTemplate which, FieldView& view, Create create) {
    ShowDoc* doc = view.GetShowDoc();
    FieldFrame* field = view.GetFieldFrame();
    if (doc == nullptr || field == nullptr) return nullptr;
    CFrameWnd* frame = nullptr;
    CDocTemplate* docTemplate = GetShowTemplate(which);
    if (docTemplate != nullptr && docTemplate->HasFrames())
        frame = docTemplate->CreateNewFrame(doc, field);
    else
        frame = create(doc, field->GetMDIFrame(), field);
    // Neither path has run the initial update yet. A table ignores document updates until it has
    // had one, so a frame returned without it would stay empty.
    if (frame != nullptr) frame->InitialUpdateFrame(doc, true);
    return frame;
}

}  // namespace

bool CanOpenContourTable(const FieldView& view) { return view.GetContour().BranchCount() > 0; }

bool CanOpenXYPlot(const FieldView& view) {
    const CContour& contour = view.GetContour();
    return contour.BranchCount() == 1 && contour.TotalLength() > 0.0;
}

CFrameWnd* OpenContourTable(FieldView& view) {
    ShowDoc* doc = view.GetShowDoc();
    if (doc == nullptr || !CanOpenContourTable(view)) return nullptr;
    for (CView* v : doc->GetViews()) {
        auto* table = dynamic_cast<TableView*>(v);
        // A table is matched by its owning view, whereas OpenXYPlot matches by field frame, so two
        // views in one frame would share a plot but not a table.
        if (table == nullptr || table->GetOwner() != &view) continue;
        CTableFrame* frame = table->GetTableFrame();
        Activate(frame);
        return frame;
    }
    return MakeWindow(ShowTemplate::Table, view, CreateTableWindow);
}

CFrameWnd* OpenXYPlot(FieldView& view) {
    ShowDoc* doc = view.GetShowDoc();
    if (doc == nullptr || !CanOpenXYPlot(view)) return nullptr;
    FieldFrame* field = view.GetFieldFrame();
    for (CView* v : doc->GetViews()) {
        auto* plot = dynamic_cast<XYPlotView*>(v);
        if (plot == nullptr || plot->GetFieldView() == nullptr) continue;
        if (plot->GetFieldView()->GetFieldFrame() != field) continue;
        CXYPlotFrame* frame = plot->GetPlotFrame();
        Activate(frame);
        return frame;
    }
    return MakeWindow(ShowTemplate::XYPlot, view, CreateXYPlotWindow);
}

bool InstallResultWindowTemplates(CMDIFrameWindow* main) {
    CDocTemplate* table = GetShowTemplate(ShowTemplate::Table);
    CDocTemplate* plot = GetShowTemplate(ShowTemplate::XYPlot);
    // Everything is checked before either factory is set, so a failure leaves both templates
    // untouched. The factories hold main as a plain pointer, so it must outlive their use.
    if (table == nullptr || plot == nullptr || main == nullptr) return false;
    table->SetFrameFactory([main](CDocument* doc, CFrameWnd* other) -> CFrameWnd* {
        return CreateTableWindow(dynamic_cast<ShowDoc*>(doc), main, other);
    });
    plot->SetFrameFactory([main](CDocument* doc, CFrameWnd* other) -> CFrameWnd* {
        return CreateXYPlotWindow(dynamic_cast<ShowDoc*>(doc), main, other);
    });
    return true;
}

}  // namespace ShowSpace
