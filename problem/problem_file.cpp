// The problem file "KP": " 300" with 64-byte name fields, " 400" with
// 261-byte ones.
//
// Header (40 bytes): "KP", version text, stamp (i32), kind, class,
// precision, flags, length unit (i16 each), 20 reserved zero bytes; then the
// model, data 1 and data 2 name fields. Then tagged records, each a size
// (i16, bytes that follow including the tag), a tag (i16) and a payload,
// until a size of 0 or less:
//   10/20/25/30 link: name field (header width), source kind (i16), time
//               (f32); the size says 269 in both versions
//   40 frequency (f32), 45 depth (f32)
//   0 step times, 5 output times (3 x f32 each)
//   50 circuit name (always a 261-byte field)

#include <cmath>
#include <string>

#include "base/binary_io.h"
#include "base/file_header.h"
#include "base/path_utils.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"

namespace {

constexpr const char* kSignature = "KP";
constexpr const char* kVersionShort = " 300";
constexpr const char* kVersionLong = " 400";
constexpr std::int16_t kLinkRecordSize = 269;
constexpr std::int16_t kFloatRecordSize = 6;
constexpr std::int16_t kTimeRecordSize = 14;
constexpr std::int16_t kCircuitRecordSize = 263;
constexpr std::int16_t kTagFrequency = 40;
constexpr std::int16_t kTagDepth = 45;
constexpr std::int16_t kTagStepTimes = 0;
constexpr std::int16_t kTagOutputTimes = 5;
constexpr std::int16_t kTagCircuit = 50;
constexpr unsigned kReservedBytes = 20;

bool IsLinkTag(std::int32_t tag) {
    return tag == kLinkTagForces || tag == kLinkTagTemperature || tag == kLinkTagMagneticState ||
           tag == kLinkTagHeat;
}

// Whether a name, stored relative to `base`, fits a 64-byte field and reads
// back as itself: the short form's reader restores capitals (each
// component's first letter upper case, the rest lower case), so any other
// case would name another file wherever the name is not found on disk (or
// where both spellings exist).
bool FitsShortField(const PathBuffer& name, const std::string& base) {
    if (name.empty()) return true;
    const std::string stored = ToStoredForm(MakeRelativePath(name.str(), base).str());
    return stored.size() < kShortStoredPathFieldSize && CapitalizeShortFormPath(stored) == stored;
}

void WriteName(BinaryWriter& out, const PathBuffer& name, bool shortForm, const std::string& base) {
    const std::string field = EncodeStoredPathField(name.str(), base, shortForm);
    out.WriteBytes(field.data(), field.size());
}

PathBuffer ReadName(BinaryReader& in, bool shortForm, const std::string& ownPath) {
    const std::size_t width = shortForm ? kShortStoredPathFieldSize : kStoredPathFieldSize;
    const std::vector<std::uint8_t> field = in.ReadBytes(width);
    const PathBuffer text =
        DecodeStoredPathField(reinterpret_cast<const char*>(field.data()), field.size());
    if (text.empty()) return {};
    return ResolveStoredPath(text.str(), ownPath, shortForm);
}

void CheckSetting(const std::string& path, const char* what, std::int32_t value,
                  std::int32_t limit) {
    if (value < 0 || value >= limit)
        ThrowBadIndex(
            path, std::string(what) + " " + std::to_string(value) + " of " + std::to_string(limit));
}

// No dialog enters a time that is not a number or infinite: such a value is
// damage, and every solve and every time shown would be garbage.
void CheckTimes(const std::string& path, const char* what, const TimeRecord& record) {
    const struct {
        const char* name;
        float value;
    } times[] = {{"start time", record.m_fStart},
                 {"end time", record.m_fEnd},
                 {"interval", record.m_fInterval}};
    for (const auto& time : times) {
        if (!std::isfinite(time.value))
            ThrowBadIndex(path, std::string(what) + " record holds " + time.name + " " +
                                    std::to_string(time.value) + ", which is not a finite number");
    }
}

}  // namespace

void CProblemDoc::WriteProblemFile(CFile& file, const std::string& path) {
    const std::string filePath = path.empty() ? file.GetFilePath() : path;
    // Names of the model, data and circuit files are relative to the
    // problem's own path while a copy is written; links always to the file.
    const std::string nameBase =
        (m_bSavingCopy && !GetPathName().empty()) ? GetPathName() : filePath;
    const int links = std::clamp(m_nLinks, 0, kMaxLinks);

    // The short form only when every name fits it against the base it is
    // written against (a longer name would be cut).
    bool shortForm = true;
    for (int slot = kSlotModel; slot <= kSlotData2; ++slot)
        shortForm = shortForm && FitsShortField(m_szFile[slot], nameBase);
    for (int i = 0; i < links; ++i)
        shortForm = shortForm && FitsShortField(m_Links[i].m_szFile, filePath);

    BinaryWriter out(file);
    FileHeader header{kSignature, shortForm ? kVersionShort : kVersionLong};
    WriteFileSignature(file, header);
    out.WriteI32(m_tStamp);
    out.WriteI16(static_cast<std::int16_t>(m_nKind));
    out.WriteI16(static_cast<std::int16_t>(m_nClass));
    out.WriteI16(static_cast<std::int16_t>(m_nPrecision));
    out.WriteI16(static_cast<std::int16_t>(m_nFlags));
    out.WriteI16(static_cast<std::int16_t>(m_nLengthUnit));
    const std::uint8_t reserved[kReservedBytes] = {};
    out.WriteBytes(reserved, kReservedBytes);
    for (int slot = kSlotModel; slot <= kSlotData2; ++slot)
        WriteName(out, m_szFile[slot], shortForm, nameBase);

    for (int i = 0; i < links; ++i) {
        out.WriteI16(kLinkRecordSize);
        out.WriteI16(static_cast<std::int16_t>(m_Links[i].m_nTag));
        WriteName(out, m_Links[i].m_szFile, shortForm, filePath);
        out.WriteI16(static_cast<std::int16_t>(m_Links[i].m_nSourceKind));
        out.WriteF32(m_Links[i].m_fTime);
    }
    if (IsAC()) {
        out.WriteI16(kFloatRecordSize);
        out.WriteI16(kTagFrequency);
        out.WriteF32(m_fFrequency);
    }
    out.WriteI16(kFloatRecordSize);
    out.WriteI16(kTagDepth);
    out.WriteF32(m_fDepth);
    if (IsTransient()) {
        out.WriteI16(kTimeRecordSize);
        out.WriteI16(kTagStepTimes);
        out.WriteF32(m_StepTimes.m_fStart);
        out.WriteF32(m_StepTimes.m_fEnd);
        out.WriteF32(m_StepTimes.m_fInterval);
        out.WriteI16(kTimeRecordSize);
        out.WriteI16(kTagOutputTimes);
        out.WriteF32(m_OutputTimes.m_fStart);
        out.WriteF32(m_OutputTimes.m_fEnd);
        out.WriteF32(m_OutputTimes.m_fInterval);
    }
    if (HasCircuit()) {
        out.WriteI16(kCircuitRecordSize);
        out.WriteI16(kTagCircuit);
        WriteName(out, m_szFile[kSlotCircuit], false, nameBase);
    }
    out.WriteI16(0);
}

void CProblemDoc::ReadProblemFile(CFile& file, const std::string& path) {
    const std::string filePath = path.empty() ? file.GetFilePath() : path;
    const std::int32_t version = CheckFileHeader(file, kSignature, kVersionLong);
    const bool shortForm = version < 400;
    BinaryReader in(file, filePath);

    const std::int32_t stamp = in.ReadI32();
    const std::int32_t kind = in.ReadI16();
    const std::int32_t coordinateClass = in.ReadI16();
    const std::int32_t precision = in.ReadI16();
    const std::int32_t flags = in.ReadI16();
    const std::int32_t unit = in.ReadI16();
    // Every later use indexes tables by these values: refuse what is out of
    // range before anything is taken over.
    CheckSetting(filePath, "problem kind", kind, kProblemKindCount);
    CheckSetting(filePath, "coordinate class", coordinateClass, 2);
    CheckSetting(filePath, "precision level", precision, 3);
    CheckSetting(filePath, "length unit", unit, kLengthUnitCount);
    m_tStamp = stamp;
    m_nKind = kind;
    m_nClass = coordinateClass;
    m_nPrecision = precision;
    m_nFlags = flags;
    m_nLengthUnit = unit;
    in.Skip(kReservedBytes);
    for (int slot = kSlotModel; slot <= kSlotData2; ++slot)
        m_szFile[slot] = ReadName(in, shortForm, filePath);

    // The records every writer stores for this kind: one lost to damage (a
    // changed tag) would otherwise leave its setting at a default, and the
    // problem would solve with times or a frequency nobody chose.
    bool stepTimes = false;
    bool outputTimes = false;
    bool frequency = false;
    for (;;) {
        const std::int32_t size = in.ReadI16();
        if (size <= 0) break;
        const std::int32_t tag = in.ReadI16();
        const std::int64_t payload = size - 2;
        // Bytes of the payload read so far; fixed-size records whose size
        // announces more skip the rest.
        std::int64_t consumed = 0;
        if (IsLinkTag(tag) && (m_nLinks < 0 || m_nLinks >= kMaxLinks)) {
            // A link beyond the third is dropped. Its size says 269 whatever
            // the field width, so a short-form record is skipped by its
            // layout: a 64-byte name, the source kind and the time.
            in.Skip(shortForm ? kShortStoredPathFieldSize + 6
                              : static_cast<std::uint64_t>(payload));
            continue;
        }
        if (IsLinkTag(tag)) {
            // Read by the header's field width: a " 300" file still says 269.
            ProblemLink& link = m_Links[m_nLinks];
            link.m_nTag = tag;
            link.m_szFile = ReadName(in, shortForm, filePath);
            link.m_nSourceKind = in.ReadI16();
            link.m_fTime = in.ReadF32();
            ++m_nLinks;
            continue;
        }
        if ((tag == kTagStepTimes || tag == kTagOutputTimes) && IsTransient()) {
            TimeRecord& record = tag == kTagStepTimes ? m_StepTimes : m_OutputTimes;
            record.m_fStart = in.ReadF32();
            record.m_fEnd = in.ReadF32();
            record.m_fInterval = in.ReadF32();
            CheckTimes(filePath, tag == kTagStepTimes ? "step times" : "output times", record);
            (tag == kTagStepTimes ? stepTimes : outputTimes) = true;
            consumed = 12;
        } else if (tag == kTagCircuit && CanHaveCircuitKind(m_nKind)) {
            m_szFile[kSlotCircuit] = ReadName(in, false, filePath);
            consumed = kStoredPathFieldSize;
        } else if (tag == kTagFrequency) {
            m_fFrequency = in.ReadF32();
            frequency = true;
            consumed = 4;
        } else if (tag == kTagDepth) {
            m_fDepth = in.ReadF32();
            consumed = 4;
        }
        if (payload > consumed) in.Skip(static_cast<std::uint64_t>(payload - consumed));
    }
    const auto require = [&](bool held, const char* what) {
        if (!held) ThrowBadIndex(filePath, std::string("the problem holds no ") + what + " record");
    };
    if (IsTransient()) {
        require(stepTimes, "step times");
        require(outputTimes, "output times");
    }
    if (IsAC()) require(frequency, "frequency");
}

void CProblemDoc::Serialize(CArchive& ar) {
    ar.Flush();
    CFile* file = ar.GetFile();
    if (file == nullptr) return;
    if (ar.IsStoring()) {
        WriteProblemFile(*file);
        return;
    }
    ReadProblemFile(*file);
    if (m_bScratch) return;
    // Bind what is open already; the model keeps its own settings here.
    if (ModelSpace::CModelDoc* model = FindOpenModel(m_szFile[kSlotModel].str()))
        AttachModel(model, false);
    if (HasCircuit())
        if (CCircuitDoc* circuit = FindOpenCircuit(m_szFile[kSlotCircuit].str()))
            AttachCircuit(circuit);
    for (int slot = kSlotData1; slot <= kSlotData2; ++slot) BindDataDocument(slot, false);
    ProblemSpace::AppServices::Instance().SetLoadingDocument(this);
}
