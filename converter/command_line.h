#pragma once
// The converter's command line: switch words and file arguments, the run
// options the switches set, and the check of a source and destination path
// that gives the direction of a conversion.

#include <cstdint>
#include <string>
#include <vector>

namespace Morphadex {

// File kinds: 1-7 the data files of the problem kinds (des, dms, dht, dsa,
// dcf, dhe, dec), 17 a workbook (.xlsx, or .xls read only), 18 the
// workbook's text form (.txt).
constexpr int kKindWorkbook = 17;
constexpr int kKindText = 18;

struct RunOptions {
    bool batchMode = false;
    bool definedOnly = false;
    bool convertBlocks = true;
    bool convertEdges = true;
    bool convertVertices = true;
    bool newOnly = false;
    bool presentOnly = false;
    bool ignoreCase = false;
    bool noProgress = false;
    // Batch mode (the switch sets batchMode too) that writes the labels
    // that convert and leaves out those with wrong values; without it a
    // batch run writes nothing unless every label converts.
    bool skipWrong = false;
};

struct CommandLine {
    std::vector<std::string> switches;
    std::vector<std::string> files;
};

// Blanks separate; leading "/" or "-" words are switches until the first
// file argument (a "/" word holding another "/" or a "." is an absolute
// path, the first file argument); file arguments follow the quoting rules of the C run time
// (a run of backslashes before a quote is halved, an odd one quotes it).
CommandLine SplitCommandLine(const std::string& text);
// The same from a process's argument vector (after the program's own
// path): the words are joined with blanks as they came, quoted when they
// hold a blank, so a shell's quoting survives.
CommandLine SplitArguments(const std::vector<std::string>& args);

// Sets the options of the switch words (case does not matter): s batch,
// d defined only, b/e/v the label kinds (the first clears the other two),
// n new only, u present only, c ignore case, r nothing, p no progress,
// k keep going past labels with wrong values (batch mode).
// Other words are ignored.
void ParseSwitches(const std::vector<std::string>& words, RunOptions* options);

// The kind of a lower-case extension (without the dot), -1 for none.
int KindOfExtension(const std::string& extension);
// The main program's problem kind of a data-file kind (0 otherwise).
int ProblemTypeOfKind(int kind);
// The section tag of a data kind ("ES" ... "EC"), empty otherwise.
std::string KindTag(int kind);

inline bool SourceIsData(int direction) { return direction / 256 < 16; }
inline bool DestinationIsData(int direction) { return direction % 256 < 16; }

struct FileCheck {
    std::string sourcePath;
    std::string destinationPath;
    int direction = 0;
    bool destinationExists = false;
};

// Validates the two paths in the documented order and makes them absolute,
// creating the destination's folder when needed. On the first failure it
// shows its message (error icon in batch mode, warning otherwise) and
// answers false; the steps already done stay. A destination .xls is refused
// with a message that names .xlsx.
bool CheckFiles(FileCheck* files, bool batchMode);

// Creates the folder and every missing parent; true when it exists after.
bool CreateFolderPath(const std::string& folder);

}  // namespace Morphadex
