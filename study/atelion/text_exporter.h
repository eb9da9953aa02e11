#pragma once
// TextExporter: one chosen result of a study as a tab-separated text file,
// every line ended by CR LF. Without iteration: the one point's result.
// One iterator: per row "Param(0) TAB result". Two iterators: a header
// line of TAB + each column header's value, then per row Param(0) followed
// by TAB + the result of each of its points.

#include <string>
#include <vector>

#include "study/atelion/session_doc.h"

namespace Atelion {

class TextExporter {
  public:
    // The text of the file for result position `results[0]` (1-based).
    static std::string Text(const SessionDoc& doc, const std::vector<int>& results);
    // Writes it (replacing a file there); false with `errMsg` when the
    // file cannot be written (nothing else is touched).
    static bool Export(const SessionDoc& doc, const std::vector<int>& results,
                       const std::string& path, std::string& errMsg);
};

// A number as the program shows it in plain text: at most 15 significant
// digits, the user's decimal separator, the exponent form for very large
// and very small magnitudes.
std::string PlainNumberText(double value);

}  // namespace Atelion
