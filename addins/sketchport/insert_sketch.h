#pragma once
// The sketch import command: checks that the main program's active window
// is a model window, connects to the drawing program (a running one, else
// one it starts), finds or opens a document, lets the user choose one of
// its sketches unless one is being edited, records the import on the
// model (the attribute group "" emptied, then the document's path and the
// sketch's path name) and draws the sketch into the model
// (sketch_conversion.h). Each failed check shows one message of the
// add-in's string table and ends the command; a program the command
// started and that does not show is asked to exit at the end.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "addins/sketchport/sketch_source.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

namespace Sketchport {

// The add-in's messages and title.
inline constexpr unsigned kIdsNoActiveWindow = 103;
inline constexpr unsigned kIdsNotModelWindow = 104;
inline constexpr unsigned kIdsNotRunning = 201;
inline constexpr unsigned kIdsNoActiveModel = 202;
inline constexpr unsigned kIdsActivateSketch = 203;
inline constexpr unsigned kIdsUnknownError = 204;
inline constexpr unsigned kIdsNoSketches = 205;
inline constexpr unsigned kIdsTitle = 57344;
// The text of a string of the add-in's own table (empty for an unknown id).
std::string SketchportString(unsigned id);

// The sketches of a document with their path names ("|component|feature"),
// in the order the document's tree reaches them, so the same drawing lists
// the same way every time. A sketch appears once.
using SketchList = std::vector<std::pair<const Sketch*, std::string>>;

// The path name of `sketch` in `list`; empty when it is not there.
std::string SketchPathName(const SketchList& list, const Sketch* sketch);

// Fills `list` from `document` below `prefix`; false when a component has
// no document (or components nest deeper than any drawing does).
bool BuildSketchList(const SketchDocument& document, const std::string& prefix, SketchList& list);

// What the command shows the user.
class SketchportUi {
  public:
    virtual ~SketchportUi() = default;
    // A message box with an OK button: `text` is the message (a string of
    // the table, or a file's refusal with it).
    virtual void Message(const std::string& text) = 0;
    // The file to open; empty when the user cancelled.
    virtual std::string ChooseFile() = 0;
    // The "Select Sketch" dialog: true for OK, with the chosen sketch (null
    // when none was chosen).
    virtual bool ChooseSketch(const SketchList& list, const std::string& title,
                              const Sketch** chosen) = 0;
};

// How the command reaches the drawing program.
class SketchConnector {
  public:
    virtual ~SketchConnector() = default;
    // The program running already, registered under the program's class
    // name; null when none runs.
    virtual SketchSource* FindRunning() = 0;
    // A new instance the command owns; null when it cannot start.
    virtual std::unique_ptr<SketchSource> Start() = 0;
};

// The connector of this build: no CAD program registers as running here,
// so every command starts a DXF source, which never shows.
class DxfConnector : public SketchConnector {
  public:
    SketchSource* FindRunning() override { return nullptr; }
    std::unique_ptr<SketchSource> Start() override;
};

// The command on the application `app`: S_OK after an import, S_FALSE after
// every message or cancel.
HRESULT InsertSketch(IDispatch* app, SketchConnector& connector, SketchportUi& ui);

}  // namespace Sketchport
