#pragma once
// The study program's texts by number: captions, messages and the lines of
// its session files. Every text the program shows or writes comes from
// here, so one number names one wording everywhere.

#include <string>

namespace Atelion {

// The text of a number; "" for a number the program does not use.
std::string Text(int id);

// Numbers used by several files.
namespace Txt {
inline constexpr int kTitle = 150;              // "Calvora Parametric Atelion"
inline constexpr int kTitleVersion = 151;       // title with version
inline constexpr int kApplicationLine = 10152;  // the APPLICATION line of session files
inline constexpr int kNone = 102;               // "<None>"
inline constexpr int kYes = 103;
inline constexpr int kNo = 104;
}  // namespace Txt

}  // namespace Atelion
