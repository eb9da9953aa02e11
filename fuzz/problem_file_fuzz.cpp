// The problem file: the input is a whole file, read into a scratch problem
// (which binds no documents) as if it lay in the work folder. A problem
// that reads is written and read back: the copy must hold the same
// settings, names, links and records.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/mem_file.h"
#include "problem/problem_doc.h"

namespace {

bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameTimes(const TimeRecord& a, const TimeRecord& b) {
    return SameFloat(a.m_fStart, b.m_fStart) && SameFloat(a.m_fEnd, b.m_fEnd) &&
           SameFloat(a.m_fInterval, b.m_fInterval);
}

// What the file carries of a problem; empty when both agree, else what
// differs.
std::string Difference(const CProblemDoc& a, const CProblemDoc& b) {
    if (a.m_tStamp != b.m_tStamp || a.m_nKind != b.m_nKind || a.m_nClass != b.m_nClass ||
        a.m_nPrecision != b.m_nPrecision || a.m_nLengthUnit != b.m_nLengthUnit ||
        static_cast<std::int16_t>(a.m_nFlags) != static_cast<std::int16_t>(b.m_nFlags))
        return "settings";
    for (int slot = kSlotModel; slot <= kSlotData2; ++slot)
        if (a.m_szFile[slot].str() != b.m_szFile[slot].str())
            return "file name " + std::to_string(slot) + " \"" + a.m_szFile[slot].str() +
                   "\" / \"" + b.m_szFile[slot].str() + "\"";
    if (a.HasCircuit() != b.HasCircuit() ||
        (a.HasCircuit() && a.m_szFile[kSlotCircuit].str() != b.m_szFile[kSlotCircuit].str()))
        return "circuit name";
    if (a.m_nLinks != b.m_nLinks) return "link count";
    for (int i = 0; i < a.m_nLinks; ++i) {
        const ProblemLink& x = a.m_Links[i];
        const ProblemLink& y = b.m_Links[i];
        if (x.m_nTag != y.m_nTag || x.m_szFile.str() != y.m_szFile.str() ||
            static_cast<std::int16_t>(x.m_nSourceKind) !=
                static_cast<std::int16_t>(y.m_nSourceKind) ||
            !SameFloat(x.m_fTime, y.m_fTime))
            return "link " + std::to_string(i);
    }
    if (!SameFloat(a.m_fDepth, b.m_fDepth)) return "depth";
    if (a.IsAC() && !SameFloat(a.m_fFrequency, b.m_fFrequency)) return "frequency";
    if (a.IsTransient() &&
        (!SameTimes(a.m_StepTimes, b.m_StepTimes) || !SameTimes(a.m_OutputTimes, b.m_OutputTimes)))
        return "time records";
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    const std::string path = fuzz::WorkFile("fuzz.pbm");

    CProblemDoc problem;
    problem.MakeScratch();
    const bool read = fuzz::Refusable([&] {
        CMemFile file;
        file.Attach(std::vector<std::uint8_t>(data, data + size));
        problem.ReadProblemFile(file, path);
    });
    if (!read) return 0;
    (void)problem.GetDescription();
    (void)problem.GetModelSettings();

    CMemFile written;
    if (!fuzz::Refusable([&] { problem.WriteProblemFile(written, path); })) return 0;
    written.SeekToBegin();
    CProblemDoc copy;
    copy.MakeScratch();
    if (!fuzz::Refusable([&] { copy.ReadProblemFile(written, path); }))
        fuzz::Fault("a written problem file does not read");
    const std::string difference = Difference(problem, copy);
    if (!difference.empty()) fuzz::Fault("a written problem file reads back another " + difference);
    return 0;
}
