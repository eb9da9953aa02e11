#pragma once
// SessionDoc: one study session in memory: the exploring object it
// explores (by its library's base name), every input parameter with its
// value, at most two variable parameters with their iteration settings,
// the result names, the points computed so far, the data texts of custom
// iterators, where the session is stored and whether it holds unsaved
// changes. The controller owns one for the life of the program and empties
// it between sessions (Delete).
//
// The `.aks` file (Save, Load; session_file.cpp): UTF-8 lines ending in CR
// LF (a file in Windows-1252 still reads), numbers in the invariant form,
// sections [GENERAL], [PARAMETER], [VARIABLE], [RESULT NAMES],
// [ITERATOR DATA], [RESULT VALUES], [POINT ERRORS] (failed points of a
// parallel run, "n=text", which older readers skip) and [END]. Failures
// come back as false with the message in `errMsg`.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "study/ak/parameters.h"
#include "study/ak/result_table.h"
#include "study/atelion/exploring_object.h"

namespace Atelion {

class SessionDoc {
  public:
    SessionDoc();

    std::string DLLName;
    std::shared_ptr<ExploringObject> ExpObj;
    std::shared_ptr<AK::Parameters> AllParams;
    std::shared_ptr<AK::Parameters> ResNames;
    std::shared_ptr<AK::ResultList> ResValues;
    std::int16_t VaryCount = 0;
    std::int16_t IterCount = 0;
    std::string IterData[2];
    bool Saved = true;
    // Failed points by their 1-based number in sweep order, with the text of
    // the failure; their results hold the no-value mark.
    std::map<std::int32_t, std::string> PointErrors;
    // What the [GENERAL] section said of the object (kept for a session
    // saved while its object is not bound).
    std::string ObjectName, ObjectAuthor, ObjectVersion;

    std::int16_t Session() const { return m_session; }
    void SetSession(std::int16_t number);
    const std::string& FNSession() const { return m_fnSession; }
    void SetFNSession(const std::string& path);
    // Null for an index other than 0 and 1; writing another index does
    // nothing.
    std::shared_ptr<AK::VarParameter> Vary(int index) const;
    void SetVary(int index, std::shared_ptr<AK::VarParameter> parameter);
    bool IsOpen() const { return m_session > 0; }

    void Delete();
    // Asks (text 505) before an input change erases results; false when the
    // user declines (results kept, session still marked modified).
    bool Change();
    std::shared_ptr<AK::VarParameter> GetMinMax(const std::string& name);
    std::shared_ptr<AK::VarParameter> InitVariable(const AK::FixParameter& prm);
    bool Init(const std::string& dllName, std::shared_ptr<ExploringObject> expObj,
              std::string& errMsg);
    // Binds a loaded session to its object after checking that they agree;
    // the result names then take the object's units (the file keeps none).
    bool Check(std::shared_ptr<ExploringObject> expObj, std::string& errMsg);

    // The file's path is made absolute; the file is written beside and
    // renamed, so a failed save keeps the old file. A text holding CR or LF
    // is refused.
    bool Save(const std::string& fileName, std::string& errMsg);
    bool Load(const std::string& fileName, std::string& errMsg);
    // Load's reading of the file's bytes into this session (its number and
    // path stay). A file is read only when Write can write back everything
    // it holds: a text holding a line feed (583), a file naming no object
    // library (592) or cut before "[END]" (593) is refused, the session left
    // empty and the reason in `errMsg`.
    bool Read(const std::string& bytes, std::string& errMsg);
    // The whole file as Save writes it (no catalogue entry, no file).
    bool Write(std::string& out, std::string& errMsg) const;

    // Today's date as the DATE line shows it; tests fix it.
    static std::string (*DateText)();

  private:
    bool RegisterSession(std::string& errMsg);
    // False with message 583 naming the first text of the session (with the
    // object's name, author and version given) that holds CR or LF.
    bool TextsFitOnLines(const std::string& name, const std::string& author,
                         const std::string& version, std::string& errMsg) const;
    // Empties the session but keeps its number and path.
    void Reset();
    void CopyVariableSettings(AK::VarParameter& v, int index) const;

    std::int16_t m_session = 0;
    std::string m_fnSession;
    std::shared_ptr<AK::VarParameter> m_vary[2];
};

}  // namespace Atelion
