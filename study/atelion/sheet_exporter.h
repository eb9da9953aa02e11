#pragma once
// Exporter: the results of a study as an .xlsx workbook laid out for
// reading: a head (title, "Result data", the object's name and version)
// and a table by the study's iteration: no iterator, a list of the result
// names with their values; one iterator, a row per point with the varied
// parameters (shaded) then every result; two iterators, one sheet per
// chosen result holding a grid of the first parameter down and the second
// across. Boxes and lines are thin borders, shading is pale blue
// (153, 204, 255).

#include <string>
#include <vector>

#include "study/atelion/session_doc.h"

namespace Atelion {

class Exporter {
  public:
    // Writes a new workbook at `path` (an old file there is replaced only
    // when the new one is complete). `results` are 1-based positions among
    // the result names, used with two iterators; otherwise one sheet
    // "Result" holds every result. With no result chosen nothing is
    // written and the answer is true. False with `errMsg` (text 503 and why)
    // when the workbook cannot be written.
    static bool Export(const std::string& appTitle, const SessionDoc& doc,
                       const std::vector<int>& results, const std::string& path,
                       std::string& errMsg);
};

}  // namespace Atelion
