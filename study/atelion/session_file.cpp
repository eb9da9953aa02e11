// The `.aks` file of SessionDoc: writing, reading and the section readers.

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/forms/number_text.h"
#include "platform/temporary_file.h"
#include "platform/text_encoding.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/catalogue.h"
#include "study/atelion/session_doc.h"

namespace Atelion {

namespace {

// Local time in the "%x" form of the current C locale, so its look depends on the machine. Read
// has no case for the DATE key and skips it, so this form can change without affecting a load.
std::string SessionFileTodayText() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%x", &tm);
    return buffer;
}

// The numbers of the parameter, variable and result sections all pass through here, so they share
// one form that does not depend on the user's locale and that Read takes back with Forms::Val.
std::string SessionFileNumber(double value) { return Forms::InvariantExactNumberText(value); }

const char* SessionFileBool(bool value) { return value ? "True" : "False"; }

// A type outside 0 to 3 is written with the word for 0. SessionFileReadParamType compares against
// the same texts 600 to 603, so both must cover the same range.
std::string SessionFileParamTypeWord(AK::ParamType type) {
    const int t = static_cast<int>(type);
    return t >= 0 && t <= 3 ? Text(600 + t) : Text(600);
}

// Both characters count although only CR ends a line on reading: a lone LF would stay inside the
// text and change what other programs see as lines.
bool SessionFileHasLineBreak(const std::string& text) {
    return text.find('\r') != std::string::npos || text.find('\n') != std::string::npos;
}

// The lines of a file: ended by CR LF or a lone CR; a lone LF is an
// ordinary character. Each line is UTF-8, else read as Windows-1252.
struct SessionFileLines {
    std::vector<std::string> lines;
    // The one reading position, shared by Read's main loop and the section readers. It only moves
    // forward, so a section reader leaves the main loop at the line after the section.
    std::size_t next = 0;
    bool AtEnd() const { return next >= lines.size(); }
    bool Read(std::string& line) {
        if (AtEnd()) return false;
        line = lines[next++];
        return true;
    }
};

// Cuts the bytes before decoding them, so each line gets its own choice of encoding. "a", CR LF,
// "b", CR, "c" gives the three lines "a", "b" and "c".
SessionFileLines SessionFileSplit(const std::string& bytes) {
    SessionFileLines out;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            out.lines.push_back(Utf8FromCp1252OrUtf8(line));
            line.clear();
            // Takes the LF of a pair along with its CR. Otherwise it would start the next line,
            // and no section head after the first line would match.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // A last line without a line end still counts, so a file ending in a bare "[END]" is whole.
    // When nothing is left no extra empty line is added.
    if (!line.empty()) out.lines.push_back(Utf8FromCp1252OrUtf8(line));
    return out;
}

// A load failure with the message already chosen ("" for none).
struct SessionFileLoadError {
    std::string message;
};

SessionFileLoadError SessionFileUnknownError() { return {Text(517)}; }
SessionFileLoadError SessionFileCutError() { return {Text(593)}; }

// One key line of a section: false for the section's empty line. A line
// without "=" gives an empty key.
bool SessionFileSectionLine(SessionFileLines& in, std::string& key, std::string& value) {
    std::string line;
    // Each section is closed by an empty line, so running out of lines inside one means the file
    // was cut.
    if (!in.Read(line)) throw SessionFileCutError();
    if (line.empty()) return false;
    // Only the first "=" divides the line: "NOTATION=a=b" gives the key "NOTATION" and the value
    // "a=b".
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
        key = line;
        value.clear();
        // A line "DLL" becomes a NUL followed by "DLL". That equals no plain key name, yet
        // SessionFileKeyIs can still tell which name stood there.
        key.insert(key.begin(), '\0');  // marks "no '=' on the line"
        return true;
    }
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
    return true;
}

// A key of the section's own set on a line without "=" is a load error;
// any other unknown line is skipped.
bool SessionFileKeyIs(const std::string& key, const char* name) {
    if (!key.empty() && key[0] == '\0') {
        // Throws only for names the caller asks about. A bare "FROM" is thus an error in a
        // [VARIABLE] section but is skipped in a [PARAMETER] section, where that name is never
        // tested.
        if (key.compare(1, std::string::npos, name) == 0) throw SessionFileUnknownError();
        return false;
    }
    return key == name;
}

// Takes "true" and "false" in any case, then a number, where anything but 0 is true. Any other
// text is a load error and not a silent false.
bool SessionFileReadBool(const std::string& value) {
    std::string lower;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes of UTF-8 text can be where char is signed.
    for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "true") return true;
    if (lower == "false") return false;
    if (const auto number = Forms::ParseUserNumber(value, Forms::NumberLocale{}))
        return *number != 0;
    throw SessionFileUnknownError();
}

// A word that matches none of the four texts leaves `type` as it was, so the parameter keeps its
// default type and the load goes on.
void SessionFileReadParamType(const std::string& value, AK::ParamType& type) {
    for (int t = 0; t <= 3; ++t)
        if (value == Text(600 + t)) type = static_cast<AK::ParamType>(t);
}

}  // namespace

std::string (*SessionDoc::DateText)() = &SessionFileTodayText;

bool SessionDoc::TextsFitOnLines(const std::string& name, const std::string& author,
                                 const std::string& version, std::string& errMsg) const {
    // Every text goes on one line: one holding a line break would end its
    // line early and the file would read back as something else.
    std::vector<std::string> texts = {DLLName, name, author, version};
    // Only texts that Write puts on a line of their own are gathered. The notation and unit of a
    // variable parameter are not written, and iterator data may hold CR because Write turns it
    // into line ends.
    for (long i = 1; i <= AllParams->Count(); ++i) {
        const auto p = AllParams->Item(i);
        texts.insert(texts.end(), {p->Description, p->Notation, p->Unit});
    }
    for (int i = 0; i < VaryCount; ++i)
        if (m_vary[i]) texts.insert(texts.end(), {m_vary[i]->Description, m_vary[i]->VarType});
    if (ResNames)
        for (long i = 1; i <= ResNames->Count(); ++i)
            texts.push_back(ResNames->Item(i)->Description);
    for (const auto& [n, text] : PointErrors) texts.push_back(text);
    for (const std::string& t : texts) {
        if (SessionFileHasLineBreak(t)) {
            // Quotes the text only up to its first break, so "ab", CR, "cd" is shown as 'ab' and
            // the message itself stays on one line.
            errMsg = Text(583) + "'" + t.substr(0, t.find_first_of("\r\n")) + "'";
            return false;
        }
    }
    return true;
}

// Number and path are copied before Delete and put back after it, because Load sets both before it
// calls Read, and Read empties the session through here.
void SessionDoc::Reset() {
    const std::int16_t keepSession = m_session;
    const std::string keepName = m_fnSession;
    Delete();
    m_session = keepSession;
    m_fnSession = keepName;
}

bool SessionDoc::Write(std::string& out, std::string& errMsg) const {
    std::string name = ObjectName, author = ObjectAuthor, version = ObjectVersion;
    if (ExpObj) {
        // The bound object's own texts take precedence over those kept from the file. An object
        // that throws does not stop the save: the texts not yet taken keep their stored values.
        try {
            name = ExpObj->Name();
            author = ExpObj->Author();
            version = ExpObj->Version();
        } catch (const std::exception&) {
        }
    }
    // Tested before any output is built, so on a refusal `out` is left untouched.
    if (!TextsFitOnLines(name, author, version, errMsg)) return false;

    std::ostringstream s;
    const char* nl = "\r\n";
    // These lines are for people. Read passes over lines outside a section that are no section
    // head.
    s << Text(301) << nl << nl << Text(Txt::kTitleVersion) << nl << Text(302) << nl << nl
      << Text(303) << nl << nl;
    s << "[GENERAL]" << nl << "APPLICATION=" << Text(Txt::kApplicationLine) << nl
      << "DLL=" << DLLName << nl << "NAME=" << name << nl << "AUTHOR=" << author << nl
      << "VERSION=" << version << nl << "DATE=" << DateText() << nl << nl;
    // Items are counted from 1. The second line end after ISVARIABLE gives the empty line that
    // closes the section for SessionFileSectionLine.
    for (long i = 1; i <= AllParams->Count(); ++i) {
        const auto p = AllParams->Item(i);
        s << "[PARAMETER]" << nl << "DESCRIPTION=" << p->Description << nl
          << "NOTATION=" << p->Notation << nl << "UNIT=" << p->Unit << nl
          << "PARAMTYPE=" << SessionFileParamTypeWord(p->ParameterType) << nl
          << "VALUE=" << SessionFileNumber(p->Value) << nl
          << "ISVARIABLE=" << SessionFileBool(p->IsVariable) << nl << nl;
    }
    for (int i = 0; i < VaryCount; ++i) {
        const auto& v = m_vary[i];
        // An empty slot writes no section. Read counts VaryCount from the sections it finds, so
        // the count and the stored parameters agree after a load.
        if (!v) continue;
        s << "[VARIABLE]" << nl << "DESCRIPTION=" << v->Description << nl
          << "FROM=" << SessionFileNumber(v->Min) << nl << "TO=" << SessionFileNumber(v->Max) << nl
          << "STEP=" << SessionFileNumber(v->Step) << nl << "TYPE=" << v->VarType << nl << nl;
    }
    // Written even when there are no result names, because Read refuses a [RESULT VALUES] section
    // that comes before this one.
    s << "[RESULT NAMES]" << nl;
    if (ResNames)
        for (long i = 1; i <= ResNames->Count(); ++i)
            s << "NAME=" << ResNames->Item(i)->Description << nl;
    s << nl;
    for (const std::string& data : IterData) {
        if (data.empty()) continue;
        std::string lines = data;
        // Lines of a data text are held with a single CR between them.
        std::string written;
        // The reverse of Read's joining: "1", CR, "2" goes out as two lines and comes back with a
        // single CR between them.
        for (char c : lines) {
            if (c == '\r')
                written += nl;
            else
                written += c;
        }
        s << "[ITERATOR DATA]" << nl << written << nl << nl;
    }
    s << "[RESULT VALUES]" << nl;
    const int n = ResNames ? static_cast<int>(ResNames->Count()) : 0;
    for (long r = 1; r <= ResValues->Count(); ++r) {
        const auto row = ResValues->Item(r);
        for (long k = 1; k <= row->Count(); ++k) {
            const auto pt = row->Item(k);
            // Both parameter values are written whatever VaryCount is, so a line has n + 2
            // numbers. With n = 1 the first point of a row reads like "1 2 5 Newline" and the
            // others like "1 2 5".
            s << SessionFileNumber(pt->Param(0)) << ' ' << SessionFileNumber(pt->Param(1));
            for (int i = 1; i <= n; ++i) s << ' ' << SessionFileNumber(pt->Value(i));
            if (k == 1) s << " Newline";
            s << nl;
        }
    }
    s << nl;
    if (!PointErrors.empty()) {
        s << "[POINT ERRORS]" << nl;
        for (const auto& [number, text] : PointErrors) s << number << '=' << text << nl;
        s << nl;
    }
    s << "[END]" << nl;
    out = s.str();
    return true;
}

bool SessionDoc::Save(const std::string& fileName, std::string& errMsg) {
    std::error_code ec;
    // The path is made absolute and parts such as "a/.." are folded, so different spellings of one
    // path compare equal to the path held here and to those in the catalogue.
    const std::string path = std::filesystem::absolute(fileName, ec).lexically_normal().string();
    // Under a new path the session takes the number the catalogue has for that path, or a free one
    // when it has none. Saving again under the same path keeps the number.
    if (path != m_fnSession) {
        Register sessions;
        sessions.LoadSessions();
        std::int16_t number = sessions.FindSession(path);
        if (number == 0) number = sessions.GetFreeSessionNumber();
        SetSession(number);
        SetFNSession(path);
    }
    std::string bytes;
    // The whole text is built in memory first, so a refused text leaves the file on disk as it is.
    if (!Write(bytes, errMsg)) return false;
    // A new file beside the session, renamed over it when whole: a link or
    // file someone placed under a name is never written through.
    try {
        TemporaryFile::ReplaceContents(path, bytes);
    } catch (const CFileException& e) {
        // Only a positive code is passed to strerror as a system error; for zero or a negative one
        // the message speaks of a general I/O error.
        const int err = e.m_lOsError > 0 ? static_cast<int>(e.m_lOsError) : EIO;
        errMsg = Text(519) + std::to_string(err) + ":" + std::strerror(err) + Text(520) + "'" +
                 path + "'.";
        return false;
    }
    // The contents are in place by now, so the session counts as saved even if the catalogue entry
    // then fails and makes the result false.
    Saved = true;
    return RegisterSession(errMsg);
}

bool SessionDoc::Load(const std::string& fileName, std::string& errMsg) {
    Delete();
    std::error_code ec;
    const std::string path = std::filesystem::absolute(fileName, ec).lexically_normal().string();
    {
        Register sessions;
        sessions.LoadSessions();
        std::int16_t number = sessions.FindSession(path);
        if (number == 0) number = sessions.GetFreeSessionNumber();
        m_session = number;
    }
    // Number and path are set before the file is read, and Read's Reset keeps them.
    m_fnSession = path;
    std::string bytes;
    try {
        bytes = CFile::ReadAll(fileName);
    } catch (const CFileException& e) {
        errMsg = Text(516) + " '" + fileName + "'";
        // A FIFO or a device is named for what it is.
        if (e.m_lOsError == -1) errMsg += ": " + std::string(e.what());
        return false;
    }
    if (!Read(bytes, errMsg)) return false;
    Saved = true;
    return RegisterSession(errMsg);
}

bool SessionDoc::Read(const std::string& bytes, std::string& errMsg) {
    Reset();
    SessionFileLines lines = SessionFileSplit(bytes);
    // The way out for each refusal: it sets the message and empties the session again, so no
    // half-read parameters or results remain.
    const auto refuse = [&](const std::string& message) {
        errMsg = message;
        Reset();
        return false;
    };
    std::string line;
    bool ended = false;
    try {
        // Each line here is either a known section head or skipped. The lines of an unknown
        // section are therefore passed over one by one, and whatever follows "[END]" is ignored.
        while (lines.Read(line)) {
            std::string key, value;
            if (line == "[END]") {
                ended = true;
                break;
            }
            if (line == "[GENERAL]") {
                while (SessionFileSectionLine(lines, key, value)) {
                    if (SessionFileKeyIs(key, "APPLICATION")) {
                        // Must match the text Write puts there. A file without an APPLICATION line
                        // is not refused for that.
                        if (value != Text(Txt::kApplicationLine)) return refuse(Text(518));
                    } else if (SessionFileKeyIs(key, "DLL")) {
                        DLLName = value;
                    } else if (SessionFileKeyIs(key, "NAME")) {
                        ObjectName = value;
                    } else if (SessionFileKeyIs(key, "AUTHOR")) {
                        ObjectAuthor = value;
                    } else if (SessionFileKeyIs(key, "VERSION")) {
                        ObjectVersion = value;
                    }
                }
                if (DLLName.empty()) return refuse(Text(592));
            } else if (line == "[PARAMETER]" || line == "[VARIABLE]") {
                const bool variable = line == "[VARIABLE]";
                // Tested before anything is stored, because `m_vary` has just two slots and
                // VaryCount is the index of the next one.
                if (variable && VaryCount >= 2) return refuse(Text(515));
                // Both kinds are filled side by side since they share most keys; the section head
                // decides at the end which one is kept.
                AK::FixParameter fix;
                AK::VarParameter var;
                while (SessionFileSectionLine(lines, key, value)) {
                    if (SessionFileKeyIs(key, "DESCRIPTION"))
                        fix.Description = var.Description = value;
                    else if (SessionFileKeyIs(key, "NOTATION"))
                        fix.Notation = var.Notation = value;
                    else if (SessionFileKeyIs(key, "UNIT"))
                        fix.Unit = var.Unit = value;
                    else if (SessionFileKeyIs(key, "PARAMTYPE")) {
                        SessionFileReadParamType(value, fix.ParameterType);
                        SessionFileReadParamType(value, var.ParameterType);
                    } else if (SessionFileKeyIs(key, "VALUE"))
                        fix.Value = var.Value = Forms::Val(value);
                    else if (!variable && SessionFileKeyIs(key, "ISVARIABLE"))
                        fix.IsVariable = SessionFileReadBool(value);
                    else if (variable && SessionFileKeyIs(key, "FROM"))
                        var.Min = Forms::Val(value);
                    else if (variable && SessionFileKeyIs(key, "TO"))
                        var.Max = Forms::Val(value);
                    else if (variable && SessionFileKeyIs(key, "STEP"))
                        var.Step = Forms::Val(value);
                    else if (variable && SessionFileKeyIs(key, "TYPE"))
                        var.VarType = value;
                }
                if (variable) {
                    m_vary[VaryCount] = std::make_shared<AK::VarParameter>(var);
                    ++VaryCount;
                } else {
                    try {
                        AllParams->Add(fix.Clone());
                    } catch (const AK::Error&) {
                        throw SessionFileUnknownError();
                    }
                }
            } else if (line == "[RESULT NAMES]") {
                // A new list is built and put in place when the section ends, so a second such
                // section replaces the first and does not add to it.
                auto names = std::make_shared<AK::Parameters>();
                while (SessionFileSectionLine(lines, key, value))
                    if (SessionFileKeyIs(key, "NAME")) names->AddResult(value, 0);
                ResNames = names;
            } else if (line == "[RESULT VALUES]") {
                // The number of names decides how many fields a result line has, so the names must
                // have been read before.
                if (!ResNames) throw SessionFileUnknownError();
                const int n = static_cast<int>(ResNames->Count());
                while (true) {
                    if (!lines.Read(line)) throw SessionFileCutError();
                    if (line.empty()) break;
                    std::vector<std::string> fields;
                    std::size_t at = 0;
                    // Cuts off at most n + 2 fields and leaves the rest as one. With n = 1, "1 2 5
                    // Newline" gives four fields and starts a row, while "1 2 5" gives three and
                    // continues it.
                    while (static_cast<int>(fields.size()) < n + 2) {
                        const auto blank = line.find(' ', at);
                        if (blank == std::string::npos) break;
                        fields.push_back(line.substr(at, blank - at));
                        at = blank + 1;
                    }
                    fields.push_back(line.substr(at));
                    if (static_cast<int>(fields.size()) < n + 2) throw SessionFileUnknownError();
                    const bool newRow =
                        static_cast<int>(fields.size()) == n + 3 && fields.back() == "Newline";
                    auto point = std::make_shared<AK::ResultPoint>();
                    try {
                        // Without result names a line carries only the two parameter values, which
                        // are set directly; "1 2 Newline" still starts a new row.
                        if (n < 1) {
                            point->Init(1);
                            point->SetParam(0, Forms::Val(fields[0]));
                            point->SetParam(1, Forms::Val(fields[1]));
                        } else {
                            point->Load(fields, n);
                        }
                        ResValues->Add(point, newRow);
                    } catch (const AK::Error&) {
                        throw SessionFileUnknownError();
                    }
                }
            } else if (line == "[ITERATOR DATA]") {
                // Slot 0 is used while it is empty, slot 1 after that. Data for a slot that
                // already holds text is joined to it with a CR, which is why `first` depends on
                // the slot's content.
                std::string& data = IterData[IterData[0].empty() ? 0 : 1];
                bool first = data.empty();
                while (true) {
                    if (!lines.Read(line)) throw SessionFileCutError();
                    if (line.empty()) break;
                    if (!first) data += '\r';
                    data += line;
                    first = false;
                }
            } else if (line == "[POINT ERRORS]") {
                while (SessionFileSectionLine(lines, key, value)) {
                    if (key.empty() || key[0] == '\0') continue;
                    const double number = Forms::Val(key);
                    // The range is tested on the double, because converting a value that does not
                    // fit in 32 bits is undefined. Keys out of range are skipped without failing
                    // the load.
                    if (number >= 1 && number <= 2147483647.0)
                        PointErrors[static_cast<std::int32_t>(number)] = value;
                }
            }
        }
    } catch (const SessionFileLoadError& e) {
        return refuse(e.message);
    }
    if (!ended) return refuse(Text(593));
    // Catches a file that has no [GENERAL] section at all, which the same test inside that section
    // never sees.
    if (DLLName.empty()) return refuse(Text(592));
    // A variable section is written without its parameter's notation and
    // unit: they are the input parameter's of the same description, so that
    // the columns, frames and graphs of a stored session name their units
    // as a new one's do.
    for (int i = 0; i < VaryCount && i < 2; ++i) {
        const auto& v = m_vary[i];
        const auto p = v ? AllParams->Item(v->Description) : nullptr;
        // A variable whose description matches no input parameter stays as read. For the others
        // only empty fields are filled, so a unit or notation given in the file wins.
        if (!p) continue;
        if (v->Unit.empty()) v->Unit = p->Unit;
        if (v->Notation.empty()) v->Notation = p->Notation;
    }
    // Only what Write can write back is taken: a text holding a line feed
    // (a lone one is no line end here) would make the session unsaveable.
    std::string lineBreak;
    if (!TextsFitOnLines(ObjectName, ObjectAuthor, ObjectVersion, lineBreak))
        return refuse(lineBreak);
    Saved = true;
    return true;
}

}  // namespace Atelion
