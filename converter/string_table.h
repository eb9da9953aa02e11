#pragma once
// The converter's own string table and the finished texts made from it.

#include <optional>
#include <string>

namespace Morphadex {

// The row's text as stored, none for a row the table lacks.
std::optional<std::string> ConverterString(int id);
// The row as stored; the empty text for a missing row.
inline std::string LoadConverterString(int id) {
    return ConverterString(id).value_or(std::string());
}

// A row made into a message: "\n" becomes a line break, a backslash before
// any other character gives that character, a trailing backslash goes;
// %1 to %4 take p1 to p4 (not scanned again), any other '%' stays. A
// missing or empty row gives the empty text.
std::string FormatResString(int id, const std::string& p1 = {}, const std::string& p2 = {},
                            const std::string& p3 = {}, const std::string& p4 = {});
// The same made from a row's text.
std::string FormatRowText(const std::string& row, const std::string& p1 = {},
                          const std::string& p2 = {}, const std::string& p3 = {},
                          const std::string& p4 = {});

// String ids the code names.
namespace Str {
constexpr int Title = 101;
constexpr int Converted = 102;
constexpr int SheetBlocks = 400;
constexpr int SheetEdges = 401;
constexpr int SheetVertices = 402;
constexpr int SheetSplines = 403;
constexpr int MsgBadSplineReference = 1016;
constexpr int MsgDuplicateProperty = 1030;
constexpr int MsgDuplicateLabel = 1031;
constexpr int MsgNoSplineSheet = 1032;
}  // namespace Str

}  // namespace Morphadex
