#pragma once
// The cells of an old binary .xls workbook that hold formulas. libfreexl
// reads values only and leaves a formula cell empty; this reader finds
// where the formulas are (the workbook stream of the compound file, its
// sheets' FORMULA records), so that such a cell is reported, never read as
// empty. Damaged or unusual files give no positions: the cells then stay
// as libfreexl read them.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Spreadsheet {

// Sheet position (0-based, the workbook's order) -> cells (1-based row,
// column) that hold a formula.
using XlsFormulaCells = std::map<std::size_t, std::set<std::pair<std::int32_t, std::int32_t>>>;

XlsFormulaCells FindXlsFormulaCells(const std::vector<std::uint8_t>& file);

}  // namespace Spreadsheet
