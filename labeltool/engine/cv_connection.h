#pragma once
// The connection to the main program and the operations on its whole
// documents that the engine and the label varier's program share. The main
// program is another process reached through the client library; every
// member is called late-bound by name (CvObject), and a failed call throws
// ComError with the member's name and the callee's own description, which
// the callers report with ReportCvCallError.

#include <set>
#include <string>
#include <vector>

#include "platform/com/com_error.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

// An object of the main program, called by member name.
class CvObject {
  public:
    CvObject() = default;
    explicit CvObject(ComPtr<IDispatch> object) : m_object(std::move(object)) {}

    explicit operator bool() const { return static_cast<bool>(m_object); }
    IDispatch* Get() const { return m_object.Get(); }

    // Property get or method call; throws ComError on failure (E_POINTER on
    // an empty object).
    Variant Call(const std::string& member, std::vector<Variant> args = {}) const;
    void Put(const std::string& member, Variant value) const;
    // A property put with index arguments before the value.
    void PutIndexed(const std::string& member, std::vector<Variant> args, Variant value) const;

    // A method with `outs` [out] arguments after `args`: what the callee
    // wrote into them, in order.
    std::vector<Variant> CallWithOuts(const std::string& member, std::vector<Variant> args,
                                      std::size_t outs) const;

    CvObject Object(const std::string& member, std::vector<Variant> args = {}) const;
    double Double(const std::string& member, std::vector<Variant> args = {}) const;
    long Long(const std::string& member, std::vector<Variant> args = {}) const;
    bool Bool(const std::string& member, std::vector<Variant> args = {}) const;
    std::string Text(const std::string& member, std::vector<Variant> args = {}) const;

    static CvObject FromVariant(const Variant& value);
    static double ToDouble(const Variant& value);

  private:
    ComPtr<IDispatch> m_object;
};

// The main program, connected once per process: created (or attached to
// when it runs) by its ProgID, then its version checked as numbers: below
// 5.1 the connection is refused with a message and an empty object is
// returned, so the next call tries again. The user's open documents are
// left alone. Throws ComError when the program cannot be reached.
CvObject GetCvApplication();
// Shows the main program's main window for this program: told where this
// program's own window is (EngineUi::GetOwnWindowRect), it opens beside it
// without taking the keyboard. Errors are left unsaid: a program that
// cannot show its window still serves. While this program's own window is
// still to come (EngineUi::IsOwnWindowComing), the main program stays
// unseen until ShowCvMainWindowWhenReady.
void ShowCvMainWindow(const CvObject& app);
// Shows the connected main program's window held back while this
// program's window was to come; nothing when none was.
void ShowCvMainWindowWhenReady();
// Drops the connection (tests, and the program's exit).
void DisconnectCvApplication();
// True when the connected main program's version is at least major.minor
// (compared as numbers: 5.10 is above 5.4).
bool CvVersionAtLeast(int major, int minor);

// The open problem with that path (compared without regard to case), else
// the problem opened from it.
CvObject OpenCvProblem(const std::string& path);
// Closes, without saving, the first document of `documents` with that path.
void CloseCvDocument(const CvObject& documents, const std::string& path);
// Saves the data document, the model and the problem where they changed.
void SaveCvProblem(const CvObject& problem);
// A new problem file at `newPath` with the base's settings, its own copy of
// the data file at `newDataPath` (empty: the base's file is shared) and the
// base's model, circuit and links; the base is closed. Every document the
// main program holds on the new files (the problem, and the data document
// an earlier run, analysis or result window left open there) is closed
// without saving before the files are written: the main program would
// otherwise go on computing from what it holds in memory instead of from
// the new files. False after a reported failure (a failed data copy
// included).
bool CopyCvProblem(const CvObject& base, const std::string& newPath,
                   const std::string& newDataPath);
// Gives `problem` the model at `modelPath` (saving its present model there
// with `saveModel`) and private copies of its linked problems named
// <prefix>1.pbm, <prefix>2.pbm ... (their own links <prefix>1_L1.pbm ...).
// A link that leads back to a problem already copied ends the walk there.
bool CopyProblemLinks(const CvObject& problem, const std::string& modelPath,
                      const std::string& prefix, bool saveModel);
// Saves the circuit under `path` and makes the problem refer to it.
bool SaveCvCircuitAs(const CvObject& problem, const CvObject& circuit, const std::string& path);
// Solves the problem at `path` after its linked problems, unless its
// results are current; a link cycle is solved once.
bool SolveCvProblem(const std::string& path);
// Deletes the files "<digits...>.<extension>" of the working folder (the
// generated ones; base.pbm stays), closing them first in `documents` when
// given; with `remove` false only closes them.
bool CleanWorkingFolder(const std::string& folder, const std::string& extension,
                        const CvObject* documents, bool remove = true);
// Cleans every kind of generated file from the working folder: models,
// problems, results, circuits and the data files of every problem kind.
// With `closeOpen` the main program's open models, problems, circuits and data
// documents on those paths are closed first (the program must be connected).
bool CleanGeneratedFiles(const std::string& folder, bool closeOpen);
// Shows text 180 with the error's text (nothing for a call refused because
// this process was inside an input-synchronous call); returns the answer.
int ReportCvCallError(const ComError& error, unsigned style);
// The shapes of `model` labelled `name` in the kind (1 vertex, 2 edge,
// 3 block), selected; an empty object for another kind or no model.
CvObject SelectLabeledShapes(const CvObject& model, const std::string& name, int kind);

// Equal paths without regard to case.
bool SameCvPath(const std::string& a, const std::string& b);
