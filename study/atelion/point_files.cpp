/*
 * Turns point requests, point results and slot objects into lines of key=value text and back, and
 * does the folder and file work around them. Each writer ends its text with [END], and the
 * matching reader returns false unless it reaches that line, so a text cut short is refused. The
 * readers share the helpers of the unnamed namespace, which split lines and check whole numbers
 * before a cast. They reset their output first and fill it as they go, so after a failure it can
 * hold part of a file. No state is kept between calls.
 */
#include "study/atelion/point_files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/forms/number_text.h"
#include "platform/runtime_folder.h"
#include "platform/temporary_file.h"
#include "study/atelion/atelion_texts.h"

namespace Atelion {

namespace {

const char* kPointNl = "\r\n";

// A line ends at CR, and an LF right after it is skipped: "a\r\nb" gives "a" and "b". An LF
// without a CR before it stays in the line as text. Empty lines are kept because ReadPointRequest
// ends an input at one.
std::vector<std::string> PointLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            lines.push_back(line);
            line.clear();
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line += bytes[i];
        }
    }
    // A last line without a line end still counts; after a final CR LF there is nothing left to
    // add.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Splits at the first '=' only, so a value may hold more of them: "TEXT=a=b" gives "TEXT" and
// "a=b". Without an '=' both outputs keep what the previous line left there, so callers must skip
// the line on false.
bool PointSplit(const std::string& line, std::string* key, std::string* value) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) return false;
    *key = line.substr(0, eq);
    *value = line.substr(eq + 1);
    return true;
}

std::string PointNumber(double v) { return Forms::InvariantExactNumberText(v); }

// A whole number of a file: what Val reads, taken only when it is integral
// and lies in [low, high]. A cast of any other value to an integer type
// would be undefined, and the file would not read back as it was written.
bool PointWholeNumber(const std::string& text, double low, double high, std::int32_t* out) {
    const double v = Forms::Val(text);
    // The range test is negated as a whole so that NaN, for which both comparisons are false, is
    // refused too. 2.5 passes a range of 0 to 16 but differs from its truncated 2.
    if (!(v >= low && v <= high) || v != std::trunc(v)) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

bool PointParamType(const std::string& text, AK::ParamType* out) {
    std::int32_t v = 0;
    if (!PointWholeNumber(text, 0, 16, &v)) return false;
    // The range alone is not enough: at most five of the seventeen numbers from 0 to 16 match a
    // case. The others return false and leave *out as it was.
    switch (static_cast<AK::ParamType>(v)) {
        case AK::ParamType::akGeometrical:
        case AK::ParamType::akPhysical:
        case AK::ParamType::akPostprocess:
        case AK::ParamType::akProblem:
        case AK::ParamType::akOutput:
            *out = static_cast<AK::ParamType>(v);
            return true;
    }
    return false;
}

// A double holds both int32 limits exactly, so the comparison made before the cast lets no value
// slip past either end.
constexpr double kPointInt32Low = -2147483648.0;
constexpr double kPointInt32High = 2147483647.0;

}  // namespace

std::string WritePointRequest(const PointRequest& r) {
    std::ostringstream s;
    s << "[GENERAL]" << kPointNl << "APPLICATION=" << Text(Txt::kApplicationLine) << kPointNl
      << "DLL=" << r.dllName << kPointNl << "LIBRARY=" << r.library << kPointNl << kPointNl;
    // The list counts from 1, and a null list writes no section at all. The empty line after
    // ISVARIABLE is what ends the input for the reader.
    for (long i = 1; r.inputs && i <= r.inputs->Count(); ++i) {
        const auto p = r.inputs->Item(i);
        s << "[PARAMETER]" << kPointNl << "DESCRIPTION=" << p->Description << kPointNl
          << "NOTATION=" << p->Notation << kPointNl << "UNIT=" << p->Unit << kPointNl
          << "PARAMTYPE=" << static_cast<int>(p->ParameterType) << kPointNl
          << "VALUE=" << PointNumber(p->Value) << kPointNl
          << "ISVARIABLE=" << (p->IsVariable ? 1 : 0) << kPointNl << kPointNl;
    }
    // Only the description of a result name is written; the reader builds the entry again from
    // that text through AddResult.
    s << "[RESULT NAMES]" << kPointNl;
    for (long i = 1; r.resultNames && i <= r.resultNames->Count(); ++i)
        s << "NAME=" << r.resultNames->Item(i)->Description << kPointNl;
    s << kPointNl << "[POINT]" << kPointNl << "NUMBER=" << r.number << kPointNl
      << "PARAM0=" << PointNumber(r.param0) << kPointNl << "PARAM1=" << PointNumber(r.param1)
      << kPointNl << kPointNl << "[END]" << kPointNl;
    return s.str();
}

// Walks the lines with the current section as its state and one open input in `current`. The input
// joins r->inputs only when it is closed, after its fields have been read, so Add sees the final
// description.
bool ReadPointRequest(const std::string& bytes, PointRequest* r, std::string* error) {
    *r = PointRequest{};
    r->inputs = std::make_shared<AK::Parameters>();
    r->resultNames = std::make_shared<AK::Parameters>();
    std::string section, key, value;
    std::shared_ptr<AK::FixParameter> current;
    bool ended = false;
    // An input ends at its empty line, at the next section or at the end of
    // the file: none is dropped.
    const auto close = [&] {
        if (!current) return true;
        const auto input = std::move(current);
        // Cleared before the Add so that a second close does nothing: the empty line ends an
        // input, and the section line that follows calls close again. Further lines of that
        // [PARAMETER] section are then skipped, as no input is open.
        current.reset();
        try {
            r->inputs->Add(input);
        } catch (const AK::Error&) {
            *error = "Two inputs are named '" + input->Description + "'.";
            return false;
        }
        return true;
    };
    // Quotes `value`, so it may be called only while that still holds the refused text of the
    // current line.
    const auto bad = [&](const std::string& what) {
        *error = "The point request's " + what + " '" + value + "' is not allowed.";
        return false;
    };
    for (const std::string& line : PointLines(bytes)) {
        if (ended) break;
        if (line.empty()) {
            if (!close()) return false;
            continue;
        }
        // Tested before the split at '=', so a line that starts with '[' is a section even if it
        // holds an '='. Lines of a section not known here match no branch below and are passed
        // over.
        if (line.front() == '[') {
            if (!close()) return false;
            section = line;
            if (section == "[END]") ended = true;
            if (section == "[PARAMETER]") current = std::make_shared<AK::FixParameter>();
            continue;
        }
        if (!PointSplit(line, &key, &value)) continue;
        if (section == "[GENERAL]") {
            if (key == "APPLICATION" && value != Text(Txt::kApplicationLine)) {
                *error = Text(518);
                return false;
            }
            if (key == "DLL") r->dllName = value;
            if (key == "LIBRARY") r->library = value;
        } else if (section == "[PARAMETER]" && current) {
            if (key == "DESCRIPTION")
                current->Description = value;
            else if (key == "NOTATION")
                current->Notation = value;
            else if (key == "UNIT")
                current->Unit = value;
            else if (key == "PARAMTYPE") {
                if (!PointParamType(value, &current->ParameterType)) return bad("parameter type");
            }
            else if (key == "VALUE")
                current->Value = Forms::Val(value);
            else if (key == "ISVARIABLE")
                current->IsVariable = value == "1";
        } else if (section == "[RESULT NAMES]" && key == "NAME") {
            r->resultNames->AddResult(value);
        } else if (section == "[POINT]") {
            if (key == "NUMBER") {
                // The lower limit of 1 keeps 0 free to mean that no NUMBER line came, which the
                // final check relies on.
                if (!PointWholeNumber(value, 1, kPointInt32High, &r->number))
                    return bad("point number");
            } else if (key == "PARAM0")
                r->param0 = Forms::Val(value);
            else if (key == "PARAM1")
                r->param1 = Forms::Val(value);
        }
    }
    // After [END] no input is open any more. For a text that stops earlier, this closes the last
    // input, so a refused Add is reported before the incompleteness.
    if (!close()) return false;
    if (!ended || r->dllName.empty() || r->library.empty() || r->number < 1) {
        *error = "The point request is incomplete.";
        return false;
    }
    return true;
}

// A solved point carries only its values, any other status only its code, critical flag and text;
// the reader leaves the absent fields at their defaults.
std::string WritePointResult(const PointResult& r) {
    std::ostringstream s;
    const char* status = r.status == PointStatus::kSolved    ? "solved"
                         : r.status == PointStatus::kStopped ? "stopped"
                                                             : "failed";
    s << "[RESULT]" << kPointNl << "NUMBER=" << r.number << kPointNl << "STATUS=" << status
      << kPointNl;
    if (r.status == PointStatus::kSolved) {
        s << "VALUES=";
        // One space goes between values and none at the ends, as the reader takes them apart at
        // white space. An empty list writes a bare "VALUES=", which reads back as no values.
        for (std::size_t i = 0; i < r.values.size(); ++i)
            s << (i ? " " : "") << PointNumber(r.values[i]);
        s << kPointNl;
    } else {
        std::string text = r.text;
        // A line break inside the text would end the TEXT line early and turn the rest into a line
        // of its own. Each CR or LF becomes a space, so "bad\r\nfile" is written with two spaces.
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        s << "CODE=" << r.code << kPointNl << "CRITICAL=" << (r.critical ? 1 : 0) << kPointNl
          << "TEXT=" << text << kPointNl;
    }
    s << kPointNl << "[END]" << kPointNl;
    return s.str();
}

// Goes by the keys alone and does not look at sections. The [END] line has no '=', so it sets the
// flag and is then skipped by the split.
bool ReadPointResult(const std::string& bytes, PointResult* r, std::string* error) {
    *r = PointResult{};
    std::string key, value;
    bool ended = false, status = false;
    const auto bad = [&](const std::string& what) {
        *error = "The point result's " + what + " '" + value + "' is not allowed.";
        return false;
    };
    for (const std::string& line : PointLines(bytes)) {
        if (ended) break;
        if (line == "[END]") ended = true;
        if (!PointSplit(line, &key, &value)) continue;
        if (key == "NUMBER") {
            if (!PointWholeNumber(value, kPointInt32Low, kPointInt32High, &r->number))
                return bad("point number");
        } else if (key == "STATUS") {
            // Remembered apart from r->status, whose default is already kFailed and so cannot show
            // whether a STATUS line came. A status word other than "solved" or "stopped" reads as
            // failed.
            status = true;
            r->status = value == "solved"    ? PointStatus::kSolved
                        : value == "stopped" ? PointStatus::kStopped
                                             : PointStatus::kFailed;
        } else if (key == "VALUES") {
            std::istringstream in(value);
            std::string word;
            while (in >> word) r->values.push_back(Forms::Val(word));
        } else if (key == "CODE") {
            if (!PointWholeNumber(value, kPointInt32Low, kPointInt32High, &r->code))
                return bad("error code");
        } else if (key == "CRITICAL")
            r->critical = value == "1";
        else if (key == "TEXT")
            r->text = value;
    }
    if (!ended || !status) {
        *error = "The point result is incomplete.";
        return false;
    }
    return true;
}

std::string WriteSlotObject(const SlotObject& o) {
    std::ostringstream s;
    s << "[SLOT]" << kPointNl << "APPLICATION=" << Text(Txt::kApplicationLine) << kPointNl
      << "DLL=" << o.dllName << kPointNl << "LIBRARY=" << o.library << kPointNl << kPointNl
      << "[END]" << kPointNl;
    return s.str();
}

// Keys count only after a [SLOT] line. An [END] that comes before it stops the reading with
// `ended` still false, so the text is refused as incomplete.
bool ReadSlotObject(const std::string& bytes, SlotObject* o, std::string* error) {
    *o = SlotObject{};
    std::string key, value;
    bool slot = false, ended = false;
    for (const std::string& line : PointLines(bytes)) {
        if (line == "[SLOT]") slot = true;
        if (line == "[END]") {
            ended = slot;
            break;
        }
        if (!slot || !PointSplit(line, &key, &value)) continue;
        if (key == "APPLICATION" && value != Text(Txt::kApplicationLine)) {
            *error = Text(518);
            return false;
        }
        if (key == "DLL") o->dllName = value;
        if (key == "LIBRARY") o->library = value;
    }
    if (!ended || o->dllName.empty() || o->library.empty()) {
        *error = "The slot's object file is incomplete.";
        return false;
    }
    return true;
}

std::string MakeJobFolder(std::string* error) {
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    // With no usable temporary folder reported, the job folder is made under /tmp instead.
    if (ec || temp.empty()) temp = "/tmp";
    std::string pattern = (temp / "atelion-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X characters in place, so it needs the
    // string's own writable buffer, and `pattern` is the finished path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        *error = "Cannot make a folder for the points in '" + temp.string() +
                 "': " + std::strerror(errno);
        return {};
    }
    return pattern;
}

bool MakePrivateFolder(const std::string& path, std::string* error) {
    // mkdir makes one level only, so the parent must exist, and it fails on a path that is already
    // there instead of taking it over.
    if (::mkdir(path.c_str(), 0700) != 0) {
        *error = "Cannot make the folder '" + path + "': " + std::strerror(errno);
        return false;
    }
    // The mode asked for may have been narrowed by the umask, never widened;
    // the check guards against a folder that is not what was made.
    std::string why;
    if (!RuntimeFolder::IsPrivateFolder(path, &why)) {
        *error = why;
        return false;
    }
    return true;
}

bool PathInsideFolder(const std::string& folder, const std::string& path) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::canonical(folder, ec);
    if (ec) return false;
    // The folder must exist for canonical, but the file need not: weakly_canonical resolves the
    // part that exists and keeps the rest, so a result file not yet written can be tested.
    const std::filesystem::path file = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    const std::filesystem::path relative = file.lexically_relative(base);
    // Compares whole path components, not text prefixes. With the base /a/b, the path /a/b/c gives
    // "c" and passes, /a/bc gives "../bc" and fails, and /a/b itself gives "." and fails.
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// When the read throws, *bytes is not assigned. The message uses the system's text if the
// exception carries an error number above 0, else the exception's own.
bool ReadTextFile(const std::string& path, std::string* bytes, std::string* error) {
    try {
        *bytes = CFile::ReadAll(path);
    } catch (const CFileException& e) {
        *error = "Cannot read '" + path + "': " +
                 (e.m_lOsError > 0 ? std::strerror(static_cast<int>(e.m_lOsError)) : e.what());
        return false;
    }
    return true;
}

bool WriteTextFile(const std::string& path, const std::string& bytes, std::string* error) {
    // Renamed into place: a reader never sees half a file, and a link or
    // file someone placed under a name is never written through.
    try {
        TemporaryFile::ReplaceContents(path, bytes);
    } catch (const CFileException& e) {
        *error = "Cannot write '" + path + "': " +
                 (e.m_lOsError > 0 ? std::strerror(static_cast<int>(e.m_lOsError)) : e.what());
        return false;
    }
    return true;
}

}  // namespace Atelion
