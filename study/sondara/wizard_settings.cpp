/*
 * Turns the wizard's answers into the text of a settings file and reads such a text back. Saving
 * checks every text value for line breaks, builds the whole text in memory and then replaces the
 * file in one step. Loading takes the whole text into a stream, and a loop looks for section marks
 * and hands the lines after each mark to that section's reader. They all draw from one line
 * reader, so each continues where the last one stopped. Answers are changed in place as lines are
 * read, and a failure does not undo earlier lines.
 */
#include "study/sondara/wizard_settings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/temporary_file.h"
#include "study/sondara/cpp_names.h"
#include "study/sondara/sondara_texts.h"

namespace sondara::WizardSettingsFile {

namespace {

constexpr std::string_view kSettingsEol = "\r\n";

// An empty value still writes its "=": an empty author becomes "AUTHOR=". Reading depends on this,
// because a known key without "=" is refused, while one with nothing after it is an empty value.
void SettingsLine(std::string& out, std::string_view key, std::string_view value) {
    out.append(key);
    out.push_back('=');
    out.append(value);
    out.append(kSettingsEol);
}

void SettingsLine(std::string& out, std::string_view line) {
    out.append(line);
    out.append(kSettingsEol);
}

// Every value Save writes, to refuse a line break before anything is written.
bool SettingsValuesFitOnLines(const WizardAnswers& a) {
    // Either character alone is refused. A LF would end the line early and turn the rest of the
    // value into a line of its own, which could even look like a key or a section mark; a CR is
    // refused on reading.
    auto fits = [](const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; };
    if (!fits(a.location) || !fits(a.author) || !fits(a.model) || !fits(a.data) || !fits(a.sketch))
        return false;
    for (const WizardInput& in : a.inputs) {
        if (!fits(in.description) || !fits(in.type) || !fits(in.variable) || !fits(in.unit) ||
            !fits(in.min) || !fits(in.max) || !fits(in.defaultValue))
            return false;
    }
    // The icon is a number and cannot hold a line break, so it needs no check here.
    for (const WizardOutput& out : a.outputs) {
        if (!fits(out.name) || !fits(out.key) || !fits(out.value)) return false;
    }
    return true;
}

// A strict decimal integer: optional minus sign, digits, nothing else.
std::optional<int> SettingsInteger(std::string_view text) {
    // from_chars skips no blanks and reports a number too large for an int as an error. The end
    // pointer has to reach the end of the text, so "-1" and "8" pass while "", " 8", "8x" and
    // "99999999999" are refused.
    int value = 0;
    if (text.empty() || text[0] == '+') return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A bound as the input list holds it: empty (not yet given) or an invariant
// decimal number.
bool SettingsIsBound(std::string_view text) {
    if (text.empty()) return true;
    double value = 0;
    // from_chars ignores the user's locale, so the decimal sign is a point on every machine: "1.5"
    // is read to its end and passes, while "1,5" stops at the comma and is refused.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Reads lines ending in LF, dropping the CR before it; a last line without
// LF still counts as a line.
class SettingsLineReader {
  public:
    // Keeps a reference to the stream, not a copy, so the stream has to outlive the reader. Every
    // section reads through this one object, which is what keeps their positions in step.
    explicit SettingsLineReader(std::istream& in) : m_in(in) {}
    bool Next(std::string& line) {
        if (!std::getline(m_in, line)) return false;
        // Drops one CR at most. "AUTHOR=x" followed by CR CR LF leaves a CR in the value, which
        // the section readers then refuse. A line holding just CR LF becomes empty and so ends a
        // section.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

  private:
    std::istream& m_in;
};

enum class SettingsSection { kOk, kFailed };

// The state shared by the section readers during one load. It holds references and a pointer only,
// so it owns nothing and is valid just while the reader, the answers and the callback of that call
// exist.
struct SettingsLoad {
    SettingsLineReader& reader;
    WizardAnswers& answers;
    std::string* error;
    const std::function<void(WizardCheckedField, WizardAnswers&)>& checkField;

    // Returns false in every case so that a caller can set the message and fail in one return
    // statement. The error pointer may be null when the caller wants no message.
    bool Fail(int textId) {
        if (error) *error = SondaraText(textId);
        return false;
    }

    // Lines end at LF with one CR before it dropped: a CR left in a value
    // (a lone one, or a second before the LF) is a line break Save refuses
    // to write, so the file could never be saved again as it was read.
    static bool FitsOnALine(std::string_view value) {
        return value.find('\r') == std::string_view::npos;
    }

    // Runs `apply(key, value, hasEquals)` on each line of a section until an
    // empty line; `apply` returns false to fail the section. The end of the
    // file inside a section is a read failure.
    template <typename Apply>
    bool Lines(Apply apply) {
        std::string line;
        while (reader.Next(line)) {
            if (line.empty()) return true;
            // The first "=" splits the line, so "PROJECT=a=b" gives the key PROJECT and the value
            // "a=b". Without any "=", find returns npos, substr then takes the whole line as the
            // key, and the value stays empty. The separate flag tells this case from "PROJECT=".
            std::size_t eq = line.find('=');
            std::string_view key = std::string_view(line).substr(0, eq);
            std::string_view value;
            if (eq != std::string::npos) value = std::string_view(line).substr(eq + 1);
            // The views point into the line buffer, which the next read overwrites, so apply has
            // to copy whatever it keeps. It also sets the error message itself before it returns
            // false.
            if (!apply(key, value, eq != std::string::npos)) return false;
        }
        return Fail(kTextLoadError);
    }

    bool General() {
        auto index = [&](std::string_view value, int count, int& into) {
            std::optional<int> v = SettingsInteger(value);
            // For the nine problem types the accepted range is -1 to 8, where -1 means nothing
            // chosen. The target is written after the check, so a refused value leaves the earlier
            // answer in place.
            if (!v || *v < -1 || *v >= count) return Fail(kTextLoadError);
            into = *v;
            return true;
        };
        auto text = [&](std::string_view value, std::string& into,
                        std::optional<WizardCheckedField> check) {
            // The field is set before the check runs, so the check sees the new value. It receives
            // all the answers and may change other fields, but a later line of the file overwrites
            // what it put there. In the order Text writes, the project path is already set when
            // the model, data and sketch checks run.
            into = std::string(value);
            if (check && checkField) checkField(*check, answers);
            return true;
        };
        return Lines([&](std::string_view key, std::string_view value, bool hasEquals) {
            static constexpr std::string_view kKeys[] = {
                "APPLICATION", "PROJECT",     "AUTHOR", "ASYNCHRONOUS", "TYPE",
                "CLASS",       "COORDINATES", "UNITS",  "MODEL",        "MODELCASE",
                "DATA",        "DATACASE",    "SKETCH"};
            // Unknown keys are skipped before any other test, so a line with an unfamiliar key
            // does not fail the load, even when it has no "=".
            if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) return true;
            if (!hasEquals) return Fail(kTextLoadError);
            if (!FitsOnALine(value)) return Fail(kTextSettingsLineBreak);
            if (key == "APPLICATION") {
                // The title has to match exactly, and the failure ends the load at this line. Text
                // writes APPLICATION first in the section, so a foreign file laid out the same way
                // is refused before its other general values are applied.
                if (value != SondaraText(kTextWizardTitle)) return Fail(kTextWrongSettingsFile);
                return true;
            }
            if (key == "PROJECT")
                return text(value, answers.location, WizardCheckedField::kLocation);
            if (key == "AUTHOR") return text(value, answers.author, std::nullopt);
            if (key == "ASYNCHRONOUS") {
                std::optional<int> v = SettingsInteger(value);
                if (!v || (*v != 0 && *v != 1)) return Fail(kTextLoadError);
                answers.asynchronous = *v;
                return true;
            }
            if (key == "TYPE") return index(value, kWizardProblemKinds, answers.problemType);
            if (key == "CLASS") return index(value, kWizardProblemClasses, answers.problemClass);
            if (key == "COORDINATES")
                return index(value, kWizardCoordinateKinds, answers.coordinates);
            if (key == "UNITS") return index(value, kWizardLengthUnits, answers.lengthUnits);
            if (key == "MODEL") return text(value, answers.model, WizardCheckedField::kModel);
            if (key == "MODELCASE") {
                // Only the exact word "Generate" selects code. Anything else, including "Load" and
                // an empty value, means the file is loaded at run time rather than refused.
                answers.modelCode = value == "Generate";
                return true;
            }
            if (key == "DATA") return text(value, answers.data, WizardCheckedField::kData);
            if (key == "DATACASE") {
                answers.dataCode = value == "Generate";
                return true;
            }
            return text(value, answers.sketch, WizardCheckedField::kSketch);  // SKETCH
        });
    }

    bool Input() {
        WizardInput* current = nullptr;
        // Remembers how many inputs existed before this section, so that the closing check covers
        // just the ones added here. An index stays valid when the vector grows, which a pointer or
        // iterator would not.
        const std::size_t first = answers.inputs.size();
        const bool read = Lines([&](std::string_view key, std::string_view value, bool hasEquals) {
            static constexpr std::string_view kKeys[] = {"DESCRIPTION", "TYPE", "VARIABLE", "UNIT",
                                                         "MIN",         "MAX",  "DEFAULT"};
            if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) return true;
            if (!hasEquals) return Fail(kTextLoadError);
            if (!FitsOnALine(value)) return Fail(kTextSettingsLineBreak);
            // DESCRIPTION opens a new record, and the keys after it fill that record. One section
            // may therefore hold several records, and Text has to write DESCRIPTION first in each.
            if (key == "DESCRIPTION") {
                answers.inputs.push_back(WizardInput{});
                // Taken again after each push_back, because growing the vector may move its
                // elements and leave the old pointer dangling.
                current = &answers.inputs.back();
                current->description = std::string(value);
                return true;
            }
            // Without this test, a key that comes before the first DESCRIPTION would write through
            // a null pointer.
            if (!current) return Fail(kTextSettingsRecordOrder);
            if (key == "TYPE") {
                current->type = std::string(value);
            } else if (key == "VARIABLE") {
                // The variable becomes a member of the generated class: it
                // must be an identifier of its own.
                bool taken =
                    std::any_of(answers.inputs.begin(), answers.inputs.end() - 1,
                                [&](const WizardInput& in) { return in.variable == value; });
                // The search leaves out the last element, which is the current record, so
                // repeating a VARIABLE line within one record does not clash with itself. Inputs
                // held before the load are compared too: with "width" already in the list, a file
                // that brings another "width" is refused.
                if (!IsCppIdentifier(value) || taken) return Fail(kTextLoadError);
                current->variable = std::string(value);
            } else if (key == "UNIT") {
                current->unit = std::string(value);
            } else {
                if (!SettingsIsBound(value)) return Fail(kTextLoadError);
                // Picks the field by key. DEFAULT is the last case because the key list above lets
                // no other key get this far.
                std::string& into = key == "MIN"   ? current->min
                                    : key == "MAX" ? current->max
                                                   : current->defaultValue;
                into = std::string(value);
            }
            return true;
        });
        // The line that failed has already set its message; running the check below would replace
        // it with a less fitting one.
        if (!read) return false;
        // Every input becomes a member of the generated class and a line
        // "VARIABLE=" of the file: one without a name could neither be
        // generated nor read back from the file Save writes for it.
        for (std::size_t i = first; i < answers.inputs.size(); ++i)
            if (answers.inputs[i].variable.empty()) return Fail(kTextSettingsNoVariable);
        return true;
    }

    bool Output() {
        WizardOutput* current = nullptr;
        return Lines([&](std::string_view key, std::string_view value, bool hasEquals) {
            static constexpr std::string_view kKeys[] = {"DESCRIPTION", "KEY", "ICON", "VALUE"};
            if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) return true;
            if (!hasEquals) return Fail(kTextLoadError);
            if (!FitsOnALine(value)) return Fail(kTextSettingsLineBreak);
            // Works as for inputs: each DESCRIPTION starts a record, and the pointer is refreshed
            // because the vector may have moved.
            if (key == "DESCRIPTION") {
                answers.outputs.push_back(WizardOutput{});
                current = &answers.outputs.back();
                current->name = std::string(value);
                return true;
            }
            if (!current) return Fail(kTextSettingsRecordOrder);
            if (key == "KEY") {
                // An empty key never counts as taken, because custom outputs have no key and there
                // may be several of them. Other keys have to be unique among all outputs held,
                // including those from before the load; the current record is again left out.
                bool taken = !value.empty() &&
                             std::any_of(answers.outputs.begin(), answers.outputs.end() - 1,
                                         [&](const WizardOutput& out) { return out.key == value; });
                if (taken) return Fail(kTextLoadError);
                current->key = std::string(value);
            } else if (key == "ICON") {
                // Text writes an empty ICON for an output without one, so empty reads back as 0. A
                // written "0" is refused, since the numbers accepted here are 1 to 3.
                if (value.empty()) {
                    current->icon = 0;
                    return true;
                }
                std::optional<int> v = SettingsInteger(value);
                if (!v || *v < 1 || *v > 3) return Fail(kTextLoadError);
                current->icon = *v;
            } else {
                current->value = std::string(value);
            }
            return true;
        });
    }
};

}  // namespace

// Builds the text without checking the values. Save refuses line breaks before it calls this, and
// a caller that uses the text directly has to do the same if it is to be read back.
std::string Text(const WizardAnswers& a) {
    std::string out;
    const std::string title = SondaraText(kTextWizardTitle);
    const std::string company = SondaraText(kTextCompany);
    // The lines up to [GENERAL] are for people who open the file. The reader passes over them
    // because none is a section mark; the title that it compares is the one in APPLICATION.
    SettingsLine(out, SondaraText(kTextDoNotEdit));
    SettingsLine(out, "");
    SettingsLine(out, title);
    SettingsLine(out, company);
    SettingsLine(out, "");
    SettingsLine(out, company);
    SettingsLine(out, "");
    SettingsLine(out, "[GENERAL]");
    SettingsLine(out, "APPLICATION", title);
    SettingsLine(out, "PROJECT", a.location);
    SettingsLine(out, "AUTHOR", a.author);
    SettingsLine(out, "ASYNCHRONOUS", std::to_string(a.asynchronous));
    SettingsLine(out, "TYPE", std::to_string(a.problemType));
    SettingsLine(out, "CLASS", std::to_string(a.problemClass));
    SettingsLine(out, "COORDINATES", std::to_string(a.coordinates));
    SettingsLine(out, "UNITS", std::to_string(a.lengthUnits));
    SettingsLine(out, "MODEL", a.model);
    SettingsLine(out, "MODELCASE", a.modelCode ? "Generate" : "Load");
    SettingsLine(out, "DATA", a.data);
    SettingsLine(out, "DATACASE", a.dataCode ? "Generate" : "Load");
    SettingsLine(out, "SKETCH", a.sketch);
    // The empty line closes the section. Without it, the next section mark would be taken for an
    // unknown key and skipped, and the section would run on into the lines that follow.
    SettingsLine(out, "");
    for (const WizardInput& in : a.inputs) {
        SettingsLine(out, "[INPUT]");
        SettingsLine(out, "DESCRIPTION", in.description);
        SettingsLine(out, "TYPE", in.type);
        SettingsLine(out, "VARIABLE", in.variable);
        SettingsLine(out, "UNIT", in.unit);
        SettingsLine(out, "MIN", in.min);
        SettingsLine(out, "MAX", in.max);
        SettingsLine(out, "DEFAULT", in.defaultValue);
        SettingsLine(out, "");
    }
    for (const WizardOutput& o : a.outputs) {
        SettingsLine(out, "[OUTPUT]");
        SettingsLine(out, "DESCRIPTION", o.name);
        SettingsLine(out, "KEY", o.key);
        // Icon 2 is written as "ICON=2" and icon 0 as "ICON=", the form the reader turns back into
        // 0.
        SettingsLine(out, "ICON", o.icon > 0 ? std::to_string(o.icon) : std::string());
        SettingsLine(out, "VALUE", o.value);
        SettingsLine(out, "");
    }
    SettingsLine(out, "[END]");
    return out;
}

bool Save(const std::string& path, const WizardAnswers& answers, std::string* error) {
    if (path.empty()) return true;
    auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    // Has to come before the file is replaced, so that a value that cannot be stored leaves the
    // old file as it was.
    if (!SettingsValuesFitOnLines(answers)) return fail(SondaraText(kTextWriteError));
    // The full text exists before the file is touched, so the replacement is a single call with
    // nothing left to compute.
    const std::string text = Text(answers);
    try {
        TemporaryFile::ReplaceContents(path, text);
    } catch (const CFileException&) {
        return fail(SondaraText(kTextOpenForWriteHead) + path + SondaraText(kTextOpenForWriteTail));
    }
    return true;
}

namespace {

bool ReadStream(std::istream& in, WizardAnswers& answers, std::string* error,
                const std::function<void(WizardCheckedField, WizardAnswers&)>& checkField) {
    SettingsLineReader reader(in);
    SettingsLoad load{reader, answers, error, checkField};
    std::string line;
    // Looks for section marks alone; any other line between sections is ignored. The marks have to
    // match the whole line, may come in any order and may repeat, which is how a list of inputs is
    // stored.
    while (reader.Next(line)) {
        // Reading stops here with success, and whatever follows in the text is not looked at.
        if (line == "[END]") return true;
        bool ok = true;
        if (line == "[GENERAL]") {
            ok = load.General();
        } else if (line == "[INPUT]") {
            ok = load.Input();
        } else if (line == "[OUTPUT]") {
            ok = load.Output();
        }
        // The section reader has already set the message, so the failure is just passed on.
        if (!ok) return false;
    }
    return load.Fail(kTextSettingsNoEnd);
}

}  // namespace

bool Load(const std::string& path, WizardAnswers& answers, std::string* error,
          const std::function<void(WizardCheckedField, WizardAnswers&)>& checkField) {
    // Read whole through the open that refuses a FIFO or a device in words
    // rather than waiting on it.
    std::string text;
    try {
        text = CFile::ReadAll(path);
    } catch (const CFileException& e) {
        // A positive system error code gives the message with the path in it. Otherwise the
        // exception's own text is used, which is how a refusal that did not come from the system
        // keeps its wording.
        if (error) {
            *error = e.m_lOsError > 0 ? SondaraText(kTextOpenForReadHead) + path +
                                            SondaraText(kTextOpenForReadTail)
                                      : std::string(e.what());
        }
        return false;
    }
    std::istringstream in(text);
    return ReadStream(in, answers, error, checkField);
}

bool Read(const std::string& text, WizardAnswers& answers, std::string* error,
          const std::function<void(WizardCheckedField, WizardAnswers&)>& checkField) {
    // A string stream does not translate line ends, so the text may use CR LF or LF alone; the
    // line reader handles both.
    std::istringstream in(text);
    return ReadStream(in, answers, error, checkField);
}

}  // namespace sondara::WizardSettingsFile
