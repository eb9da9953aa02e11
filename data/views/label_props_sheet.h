#pragma once
// CLabelPropsSheet: the sheet of one label with a single page, the shape of
// nearly every label sheet (the block sheet of stress analysis, with three
// pages and frame buttons, is the exception).
//
// The sheet works on its own copy of the record; Record() holds the result
// after OK, which is where MakeLabelSheetRunner takes it from. The page is
// built from the sheet, the copy and the sheet's own arguments after the
// label (`Args`, in the same order), so a page's constructor is its sheet's
// interface. When the modal run ends, whatever its answer, the page's
// OnSheetClosed puts the copy back in its stored form.
//
// The problem kinds name their sheets as aliases (CAreaESProps,
// CEdgeHTProps, ...); a sheet that routes commands itself or orders its
// arguments otherwise derives from the template.

#include <cstdint>
#include <type_traits>

#include "data/views/label_pages_base.h"
#include "data/views/label_sheet.h"

template <class Body, class PageType, class... Args>
class CLabelPropsSheet : public CDataPropertySheet {
    static_assert(std::is_base_of_v<CLabelPropertyPage, PageType>,
                  "a label sheet's page is a label page");

  public:
    CLabelPropsSheet(const Body& record, const DataEditor::Item& label, Args... args,
                     CWnd* parent = nullptr)
        : CDataPropertySheet(label, parent), m_record(record), m_page(*this, m_record, args...) {
        AddPage(&m_page);
    }

    std::intptr_t DoModal() override {
        const std::intptr_t result = CDataPropertySheet::DoModal();
        m_page.OnSheetClosed();
        return result;
    }

    Body& Record() { return m_record; }
    PageType& Page() { return m_page; }

  private:
    Body m_record;
    PageType m_page;
};
