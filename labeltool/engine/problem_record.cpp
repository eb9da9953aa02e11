/*
 * Keeps the record of each problem in an analysis: it names the files, serves results and
 * parameters as numbered columns, and reads and writes the records in an archive. File names come
 * from the step and substep numbers, with step 0 standing for the base problem. Much of this needs
 * m_pOwner, which supplies the folder, the value list and the variations. The pointer is not
 * stored in the archive, so SerializeWithOwner and AddProblem set it. Results, changes and the
 * owner's lists are matched by position only, so their order must stay the same.
 */
#include "labeltool/engine/problem_record.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "labeltool/engine/archive_helpers.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"
#include "platform/archive.h"
#include "platform/exceptions.h"

namespace {

// The archive moves blocks of at most this many records at a time.
constexpr std::uint32_t kResultChunkRecords = 89478485;

// Writes 24 bytes, lowest byte first on any machine: the status (4), zero padding (4) and the two
// values (8 each). A status of 1 becomes 01 00 00 00. GetResultRecord must read the same layout.
void PutResultRecord(std::uint8_t* p, const CLResult& r) {
    auto put = [&p](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(static_cast<std::uint32_t>(r.m_nStatus), 4);
    put(0, 4);
    std::uint64_t bits = 0;
    // Copying the bits instead of converting the number brings sentinel values back exactly, so
    // comparisons with them still hold after loading.
    std::memcpy(&bits, &r.m_dValue, 8);
    put(bits, 8);
    std::memcpy(&bits, &r.m_dSecond, 8);
    put(bits, 8);
}

CLResult GetResultRecord(const std::uint8_t* p) {
    auto get = [&p](int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(*p++) << (8 * i);
        return v;
    };
    CLResult r;
    // Going through the unsigned 32-bit type restores negative numbers: -1 is stored as FFFFFFFF
    // and comes back as -1. The next four bytes are the padding and are read only to step over
    // them.
    r.m_nStatus = static_cast<std::int32_t>(static_cast<std::uint32_t>(get(4)));
    get(4);
    std::uint64_t bits = get(8);
    std::memcpy(&r.m_dValue, &bits, 8);
    bits = get(8);
    std::memcpy(&r.m_dSecond, &bits, 8);
    return r;
}

// Adds a separator only where one is needed: "runs" and "runs/" both give "runs/4.pbm". An empty
// folder gives the bare name.
std::string ProblemRecordJoin(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

}  // namespace

void SerializeResults(std::vector<CLResult>& results, CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(results.size());
        std::vector<std::uint8_t> block;
        for (std::size_t done = 0; done < results.size();) {
            // At 24 bytes a record the largest block is 2147483640 bytes, just below 2^31, so the
            // cast to unsigned loses nothing. Loading must use the same limit.
            const std::size_t n = std::min<std::size_t>(kResultChunkRecords, results.size() - done);
            block.resize(n * kResultRecordBytes);
            for (std::size_t i = 0; i < n; ++i) {
                PutResultRecord(block.data() + i * kResultRecordBytes, results[done + i]);
            }
            ar.Write(block.data(), static_cast<unsigned>(block.size()));
            done += n;
        }
        return;
    }
    // The count comes from the file and sizes the allocation below, hence the bounded read.
    const std::uint32_t count = ReadBoundedCount(ar, kResultRecordBytes, "result");
    results.assign(count, CLResult{});
    std::vector<std::uint8_t> block;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min<std::size_t>(kResultChunkRecords, count - done);
        block.resize(n * kResultRecordBytes);
        ar.EnsureRead(block.data(), static_cast<unsigned>(block.size()));
        for (std::size_t i = 0; i < n; ++i) {
            results[done + i] = GetResultRecord(block.data() + i * kResultRecordBytes);
        }
        done += n;
    }
}

// Parameter columns follow the value columns, and a free move takes two. With 3 values, a free
// move and then a plain variation, columns 3 and 4 belong to change 0 (`second` true for 4) and
// column 5 to change 1; column 2 gives false.
bool CLAnalysisData::VariationOfColumn(int n, int& change, bool& second) const {
    int column = static_cast<int>(m_values.size());
    for (std::size_t i = 0; i < m_variations.size(); ++i) {
        const int width = m_variations[i].IsFreeMove() ? 2 : 1;
        if (n >= column && n < column + width) {
            change = static_cast<int>(i);
            second = n - column == 1;
            return true;
        }
        column += width;
    }
    return false;
}

// Lies beside the base problem: "/data/motor.pbm" gives "/data/motor_TGD_Files".
std::string WorkingFolderFor(const std::string& baseProblem) {
    const std::filesystem::path path(baseProblem);
    return (path.parent_path() / (path.stem().string() + "_TGD_Files")).string();
}

// Without an owner the base problem has an empty path and a numbered one just its file name.
std::string CLProblem::GetProblemPath() const {
    if (m_nStep == 0) return m_pOwner != nullptr ? m_pOwner->m_strBaseProblem : std::string();
    return ProblemRecordJoin(m_pOwner != nullptr ? m_pOwner->m_strGeneratedFolder : "",
                             GetShortId() + ".pbm");
}

std::string CLProblem::GetModelPath() const {
    if (m_nStep == 0) return m_strBaseModelPath;
    return ProblemRecordJoin(m_pOwner != nullptr ? m_pOwner->m_strGeneratedFolder : "",
                             GetShortId() + ".mod");
}

// The extension is stored without its dot, and Create must have set it before this is called for a
// numbered run.
std::string CLProblem::GetDataPath() const {
    if (m_nStep == 0) return m_strBaseDataPath;
    return ProblemRecordJoin(m_pOwner != nullptr ? m_pOwner->m_strGeneratedFolder : "",
                             GetShortId() + "." + m_strDataExtension);
}

std::string CLProblem::GetCircuitPath() const {
    if (m_nStep == 0) return m_strBaseCircuitPath;
    return ProblemRecordJoin(m_pOwner != nullptr ? m_pOwner->m_strGeneratedFolder : "",
                             GetShortId() + ".kcr");
}

// Step 4 gives "4_L" in the generated folder, to which LinkedProblemPath adds the link's number.
// The base problem has no prefix, as its links are not generated files.
std::string CLProblem::GetLinkPrefix() const {
    if (m_nStep == 0) return {};
    return ProblemRecordJoin(m_pOwner != nullptr ? m_pOwner->m_strGeneratedFolder : "",
                             GetShortId() + "_L");
}

// Substep 1 is left out: step 4 gives "4" and its second substep "4_2".
std::string CLProblem::GetShortId() const {
    if (m_nStep == 0) return "0";
    if (m_nSubstep == 1) return std::to_string(m_nStep);
    return std::to_string(m_nStep) + "_" + std::to_string(m_nSubstep);
}

std::string CLProblem::GetTitle(int form, bool capitalise) const {
    std::string title;
    if (m_nStep == 0) {
        title = TgdString(form == 1 ? 303 : 439);
    } else {
        title = std::string(TgdString(form == 1 ? 188 : 199)) + " " + GetShortId();
    }
    // The cast to unsigned char matters because toupper is undefined for negative values, which a
    // plain char may hold.
    if (capitalise && !title.empty()) {
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    }
    return title;
}

// A new step starts again at substep 1, so step 3, substep 2 is followed by "4", not "4_2".
void CLProblem::Renumber(bool asSubstep) {
    if (asSubstep) {
        ++m_nSubstep;
    } else {
        ++m_nStep;
        m_nSubstep = 1;
    }
}

// Column -1 is the index, then come the owner's values and after them the parameters. A column
// without data, such as a value of a run that has no results yet, gives kNoValue.
double CLProblem::GetValue(int n) const {
    if (n == -1) return m_nIndex;
    const int values = m_pOwner != nullptr ? static_cast<int>(m_pOwner->m_values.size()) : 0;
    if (n >= 0 && n < values) {
        return n < static_cast<int>(m_results.size()) ? m_results[static_cast<std::size_t>(n)].m_dValue
                                                      : kNoValue;
    }
    int change = 0;
    bool second = false;
    // The column is found in the owner's variations but read from this record's changes, which may
    // be fewer, hence the second bound.
    if (m_pOwner != nullptr && m_pOwner->VariationOfColumn(n, change, second) &&
        change < static_cast<int>(m_changes.size())) {
        return m_changes[static_cast<std::size_t>(change)].GetValue(second);
    }
    return kNoValue;
}

std::string CLProblem::GetValueText(int n) const {
    if (n == -1) return GetShortId();
    const double value = GetValue(n);
    std::string text = NumberToString(value);
    const int values = m_pOwner != nullptr ? static_cast<int>(m_pOwner->m_values.size()) : 0;
    // The second value is added only when it exists and differs: 5 and 7 show as "5 / 7", 5 and 5
    // as "5".
    if (n >= 0 && n < values && n < static_cast<int>(m_results.size()) && !IsNoValue(value)) {
        const double second = m_results[static_cast<std::size_t>(n)].m_dSecond;
        if (!IsNoValue(second) && second != kNoSecondValue && second != value) {
            text += " / " + FormatNumber(second);
        }
    }
    return text;
}

// Change i belongs to variation i, the pairing that GetValue depends on.
void CLProblem::CopyVariations(const std::vector<CLVariation>& variations) {
    m_changes.resize(variations.size());
    for (std::size_t i = 0; i < variations.size(); ++i) m_changes[i].CopyVariation(variations[i]);
}

void CLProblem::SetNeutralChanges() {
    for (auto& change : m_changes) change.SetNeutral();
}

// Gives one entry per change and two for a free move, in the order of m_changes. One replaced
// parameter is enough to make `inside` false.
void CLProblem::GetParameterVector(NominalReader* reader, std::vector<double>& values,
                                   bool& inside) const {
    inside = true;
    values.clear();
    for (const auto& change : m_changes) {
        double lower = 0;
        double upper = 0;
        change.GetBounds(reader, lower, upper);
        double first = change.m_dParameter;
        // The bounds may come in either order, hence min and max. With bounds 2 and 6 a parameter
        // of 9, or a missing one, becomes 4.
        if (first == kNoValue || first < std::min(lower, upper) || first > std::max(lower, upper)) {
            first = (lower + upper) / 2;
            inside = false;
        }
        values.push_back(first);
        if (change.IsFreeMove()) values.push_back(change.m_dParameter2);
    }
}

void CLProblem::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_nStep << m_nSubstep << m_nIndex;
    } else {
        ar >> m_nStep >> m_nSubstep >> m_nIndex;
        // Negative numbers lie outside the range; GetShortId builds file names from both.
        CheckArchiveRange(ar, m_nStep, 0, INT32_MAX, "step number");
        CheckArchiveRange(ar, m_nSubstep, 0, INT32_MAX, "substep number");
    }
    SerializeResults(m_results, ar);
    // Whether changes are in the archive depends on a global, so the analysis kind must be known
    // before the problems are read. A different kind than when storing would shift all that
    // follows.
    if (g_nAnalysisKind == kToleranceAnalysis || g_nAnalysisKind == kOptimization) {
        SerializeChanges(m_changes, ar);
    }
}

void SerializeWithOwner(CLAnalysisData* owner, std::vector<CLProblem>& problems, CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(problems.size());
    } else {
        // Step, substep, index and an empty result count.
        problems.assign(ReadBoundedCount(ar, 12 + 2, "problem"), CLProblem{});
    }
    // The owner is set after each record is read, and `problems` must belong to that same
    // analysis.
    for (auto& problem : problems) {
        problem.Serialize(ar);
        if (ar.IsLoading()) problem.m_pOwner = owner;
    }
}

// Stores a copy that has no open problem and no pending changes, and whose index is its position.
// The append may move the vector's elements, so references to earlier problems do not survive it;
// the returned index does.
int AddProblem(CLAnalysisData& analysis, const CLProblem& problem) {
    analysis.m_problems.push_back(problem);
    CLProblem& added = analysis.m_problems.back();
    added.m_pOwner = &analysis;
    added.m_nIndex = static_cast<int>(analysis.m_problems.size()) - 1;
    added.m_bModelChanged = added.m_bDataChanged = added.m_bCircuitChanged = false;
    added.m_pProblem = CvObject();
    return added.m_nIndex;
}

// Prefix "4_L" and link 1 give "4_L1.pbm".
std::string LinkedProblemPath(const std::string& prefix, int link) {
    return prefix + std::to_string(link) + ".pbm";
}

// Prefix for the links of a linked problem: "4_L" and 1 give "4_L1_L", so its second link becomes
// "4_L1_L2.pbm" and cannot clash with the outer level.
std::string LinkedProblemPrefix(const std::string& prefix, int link) {
    return prefix + std::to_string(link) + "_L";
}
