/*
 * Checks the problem document through its public fields: a test sets kind, class, flags, file
 * slots, links and times on a fresh CProblemDoc, then compares what the predicates, comparisons
 * and derived flags return. The kind number steers most results, since it decides whether a
 * circuit counts, which label curves matter and which commands are enabled. Most tests walk a
 * table of rows and name the failing row with SCOPED_TRACE. Tests that need model labels first
 * write a small model file into a temporary directory, which the document reads back by path. The
 * command test swaps hooks in the shared AppServices instance and has to put them back before it
 * ends.
 */
#include "problem/problem_doc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/data_docs.h"
#include "data/label_body.h"
#include "model/model_file.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "tests/temp_dir.h"

namespace {

using ProblemSpace::AppServices;

TEST(ProblemDoc, NewProblemHasTheDefaults) {
    // The clock is read on both sides of the constructor, so the creation stamp is checked as
    // lying between the two readings instead of equalling one, which would fail whenever a second
    // ticks over in between.
    const std::int32_t before = static_cast<std::int32_t>(std::time(nullptr));
    CProblemDoc doc;
    const std::int32_t after = static_cast<std::int32_t>(std::time(nullptr));
    EXPECT_EQ(doc.m_nKind, 0);
    EXPECT_EQ(doc.m_nClass, 0);
    EXPECT_EQ(doc.m_nPrecision, 1);
    EXPECT_EQ(doc.m_nFlags, 0);
    EXPECT_EQ(doc.m_nLengthUnit, 0);
    EXPECT_EQ(doc.m_nLinks, 0);
    EXPECT_EQ(doc.m_fFrequency, 50.0f);
    EXPECT_EQ(doc.m_fDepth, 1.0f);
    EXPECT_GE(doc.m_tStamp, before);
    EXPECT_LE(doc.m_tStamp, after);
    // A zero interval marks a time record as unused, so a new problem starts with neither output
    // times nor step times.
    for (const TimeRecord* r : {&doc.m_OutputTimes, &doc.m_StepTimes}) {
        EXPECT_EQ(r->m_fStart, 0.0f);
        EXPECT_EQ(r->m_fEnd, 0.0f);
        EXPECT_EQ(r->m_fInterval, 0.0f);
        EXPECT_EQ(r->m_fSpare, 0.0f);
    }
    for (const PathBuffer& name : doc.m_szFile) EXPECT_TRUE(name.empty());
    for (const ProblemLink& link : doc.m_Links) {
        EXPECT_EQ(link.m_nTag, 0);
        EXPECT_EQ(link.m_nSourceKind, 0);
        EXPECT_EQ(link.m_fTime, 0.0f);
    }
    EXPECT_EQ(doc.GetModelDocument(), nullptr);
    EXPECT_EQ(doc.GetDataDoc1(), nullptr);
    EXPECT_EQ(doc.GetCircuitDocument(), nullptr);
    EXPECT_FALSE(doc.m_bSolving.load());
    EXPECT_FALSE(doc.m_bAutomationSolve.load());
    EXPECT_FALSE(doc.m_SolveResult.Failed());
}

TEST(ProblemDoc, TypeTestsFollowKindClassAndCircuit) {
    struct Row {
        int kind;
        int cls;
        bool circuitName;
        bool transient, magnetic, magneticAxi, ac, acOrTransient, circuit;
    };
    // Having a circuit takes both a name and a suitable kind. Kinds 0 and 8 have a name here but
    // expect no circuit, and the second kind 6 row has the right kind but no name. Kinds 1, 6 and
    // 7 are magnetic, and the axisymmetric test also wants class 1.
    const Row rows[] = {
        {0, 1, true, false, false, false, false, false, false},
        {1, 0, false, false, true, false, false, false, false},
        {1, 1, false, false, true, true, false, false, false},
        {2, 1, false, false, false, false, false, false, false},
        {3, 0, false, true, false, false, false, false, false},
        {4, 0, false, false, false, false, false, false, false},
        {5, 0, false, false, false, false, false, false, false},
        {6, 1, true, false, true, true, true, true, true},
        {6, 0, false, false, true, false, true, true, false},
        {7, 1, true, true, true, true, false, true, true},
        {8, 0, true, false, false, false, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind) + " class " + std::to_string(row.cls));
        CProblemDoc doc;
        doc.m_nKind = row.kind;
        doc.m_nClass = row.cls;
        if (row.circuitName) doc.SetCircuitFileName("/tmp/c.kcr");
        EXPECT_EQ(doc.IsTransient(), row.transient);
        // The free functions see only the kind, so they must agree with the member tests whatever
        // the class or circuit name of the row.
        EXPECT_EQ(IsTransientKind(row.kind), row.transient);
        EXPECT_EQ(doc.IsMagnetic(), row.magnetic);
        EXPECT_EQ(doc.IsMagneticAxisymmetric(), row.magneticAxi);
        EXPECT_EQ(doc.IsAC(), row.ac);
        EXPECT_EQ(doc.IsACMagneticOrTransient(), row.acOrTransient);
        EXPECT_EQ(CanHaveCircuitKind(row.kind), row.acOrTransient);
        EXPECT_EQ(doc.HasCircuit(), row.circuit);
    }
}

TEST(ProblemDoc, IsModifiedWhileSolving) {
    CProblemDoc doc;
    EXPECT_FALSE(doc.IsModified());
    doc.m_bSolving = true;
    EXPECT_TRUE(doc.IsModified());
    // Solving is switched off before the flag is set, so the last check can succeed only through
    // the modified flag.
    doc.m_bSolving = false;
    doc.SetModifiedFlag(true);
    EXPECT_TRUE(doc.IsModified());
}

TEST(ProblemDoc, TimeRecordsDifferUnlessBothUnusedOrEqual) {
    struct Row {
        const char* name;
        TimeRecord a, b;
        bool differs;
    };
    // The third value is the interval. With zero in both records the other values are ignored;
    // with zero in one of them the records differ. A negative interval stands for automatic steps,
    // so -1 and 0.5 differ although start and end agree.
    const Row rows[] = {
        {"both unused, other values", {1, 2, 0, 3}, {4, 5, 0, 6}, false},
        {"equal", {1, 2, 3, 4}, {1, 2, 3, 4}, false},
        {"spare differs", {1, 2, 3, 4}, {1, 2, 3, 5}, true},
        {"one unused", {1, 2, 0, 4}, {1, 2, 3, 4}, true},
        {"automatic and fixed", {0, 2, -1, 0}, {0, 2, 0.5f, 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a.Differs(row.b), row.differs);
        // Both directions are tried because the answer must not depend on which record is asked.
        EXPECT_EQ(row.b.Differs(row.a), row.differs);
    }
}

TEST(ProblemDoc, NameComparisonsIgnoreCase) {
    CProblemDoc a, b;
    // Kind 8 takes no circuit, so the circuit name given only to the first document leaves
    // SameFiles true, while FileNameEquals still reports that slot as different.
    a.m_nKind = b.m_nKind = 8;
    a.SetFileName(kSlotModel, "/w/Motor.mod");
    b.SetFileName(kSlotModel, "/W/MOTOR.MOD");
    a.SetFileName(kSlotCircuit, "/w/a.kcr");
    EXPECT_TRUE(a.FileNameEquals(kSlotModel, b));
    EXPECT_FALSE(a.FileNameEquals(kSlotCircuit, b));
    // The circuit counts only for kinds 6 and 7.
    EXPECT_TRUE(a.SameFiles(b));
    // Under kind 7 the circuit slot counts, and the same names now make the file sets differ.
    a.m_nKind = b.m_nKind = 7;
    EXPECT_FALSE(a.SameFiles(b));

    // A null path matches nothing. Paths compare without regard to case, but only against the slot
    // that is asked for.
    EXPECT_FALSE(a.ReferencesFile(nullptr, kSlotModel));
    EXPECT_TRUE(a.ReferencesFile("/W/motor.MOD", kSlotModel));
    EXPECT_FALSE(a.ReferencesFile("/W/motor.MOD", kSlotData1));
    EXPECT_FALSE(a.ReferencesFile("", kSlotData1));  // empty matches no empty slot
    EXPECT_TRUE(a.ReferencesFile("/w/A.kcr", kSlotCircuit));
    a.m_nKind = 8;
    EXPECT_FALSE(a.ReferencesFile("/w/A.kcr", kSlotCircuit));
    EXPECT_FALSE(a.ReferencesFile("", -1));  // no path of its own
    // Slot -1 means the document's own path. Once that is set, an empty argument matches it too,
    // unlike an empty argument for a file slot. The qualified call runs the base class version
    // directly.
    a.CDocument::SetPathName("/w/Prob.pbm", false);
    EXPECT_TRUE(a.ReferencesFile("", -1));
    EXPECT_TRUE(a.ReferencesFile("/w/prob.PBM", -1));
}

TEST(ProblemDoc, FileNamesAreCutTo260Bytes) {
    CProblemDoc doc;
    doc.SetFileName(kSlotData1, std::string(300, 'a'));
    EXPECT_EQ(doc.m_szFile[kSlotData1].size(), 260u);
    // The slot still holds 260 bytes from the step before, so this shows that a null name clears a
    // filled slot. The cast gives the null a definite pointer type.
    doc.SetFileName(kSlotData1, static_cast<const char*>(nullptr));
    EXPECT_TRUE(doc.m_szFile[kSlotData1].empty());
}

TEST(ProblemDoc, ComparisonsSeparateSolutionAndViewSettings) {
    struct Row {
        const char* name;
        // Applied to one of two otherwise equal documents, so any difference found comes from this
        // change alone.
        void (*change)(CProblemDoc&);
        bool sameSolution, sameSettings, sameLinks;
    };
    // Some settings affect only the solution (precision, frequency), some only the view (polar
    // flag, length unit), and some both (plane strain, step time). Links are compared separately,
    // so a changed link time leaves both settings comparisons true.
    const Row rows[] = {
        {"nothing", [](CProblemDoc&) {}, true, true, true},
        {"polar flag", [](CProblemDoc& d) { d.m_nFlags ^= kProblemPolar; }, true, false, true},
        {"plane strain", [](CProblemDoc& d) { d.m_nFlags ^= kProblemPlaneStrain; }, false, false,
         true},
        {"length unit", [](CProblemDoc& d) { d.m_nLengthUnit = 3; }, true, false, true},
        {"depth of a plane problem without circuit", [](CProblemDoc& d) { d.m_fDepth = 2; }, true,
         false, true},
        {"precision", [](CProblemDoc& d) { d.m_nPrecision = 2; }, false, true, true},
        {"frequency", [](CProblemDoc& d) { d.m_fFrequency = 60; }, false, true, true},
        {"step time", [](CProblemDoc& d) { d.m_StepTimes.m_fInterval = 0.2f; }, false, false, true},
        {"link time", [](CProblemDoc& d) { d.m_Links[0].m_fTime = 3; }, true, true, false},
        {"link name case", [](CProblemDoc& d) { d.m_Links[0].m_szFile.Assign("/W/S.PBM"); }, true,
         true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CProblemDoc a, b;
        // Kind 3 is transient, which gives the step times a meaning, and one link is in use so
        // that changes to the first link entry fall inside the link count.
        for (CProblemDoc* d : {&a, &b}) {
            d->m_nKind = 3;
            d->m_StepTimes = {0, 1, 0.1f, 0};
            d->m_nLinks = 1;
            d->m_Links[0] = {kLinkTagTemperature, PathBuffer("/w/s.pbm"), 3, 1.0f};
        }
        row.change(b);
        EXPECT_EQ(a.SameSolutionSettings(b), row.sameSolution);
        EXPECT_EQ(a.SameSettings(b), row.sameSettings);
        EXPECT_EQ(a.SameLinks(b), row.sameLinks);
        // SameAs leaves view settings out: with another length unit SameSettings is false, yet
        // SameAs stays true.
        EXPECT_EQ(a.SameAs(b), row.sameSolution && row.sameLinks);
    }
}

TEST(ProblemDoc, DepthCountsForSolutionOnlyWithCircuitInPlane) {
    CProblemDoc a, b;
    for (CProblemDoc* d : {&a, &b}) {
        d->m_nKind = 7;
        d->SetCircuitFileName("/w/c.kcr");
    }
    // The other document keeps the default depth of 1. In class 0 with a circuit, this difference
    // alone must make the solutions differ.
    b.m_fDepth = 3;
    EXPECT_FALSE(a.SameSolutionSettings(b));
    // With class 1 the depth drops out of the comparison, even though the circuit is still there
    // and the values are still 1 and 3.
    a.m_nClass = b.m_nClass = 1;
    EXPECT_TRUE(a.SameSolutionSettings(b));
    EXPECT_TRUE(a.SameSettings(b));  // axisymmetric: depth is no view setting either
}

TEST(ProblemDoc, CopyFromCopiesSettingsNamesLinksAndTimes) {
    CProblemDoc source;
    source.MakeScratch();
    // The values from here on differ from the defaults of a new document, so a field that is not
    // copied would not match by accident.
    source.m_tStamp = 1234;
    source.m_nKind = 7;
    source.m_nClass = 1;
    source.m_nPrecision = 2;
    source.m_nFlags = 0x29;
    source.m_nLengthUnit = 4;
    source.m_fFrequency = 70;
    source.m_fDepth = 0.5f;
    source.m_nLinks = 1;
    source.m_Links[0] = {kLinkTagMagneticState, PathBuffer("/w/s.pbm"), 1, -1};
    source.m_StepTimes = {0, 5, 0.25f, 0};
    source.m_OutputTimes = {1, 5, 1, 0};
    source.SetFileName(kSlotModel, "/w/m.mod");
    source.SetFileName(kSlotCircuit, "/w/c.kcr");
    source.CDocument::SetPathName("/w/Source.pbm", false);
    CProblemDoc target;
    target.MakeScratch();
    target.CopyFrom(source);
    EXPECT_TRUE(target.SameAs(source));
    EXPECT_TRUE(target.SameSettings(source));
    EXPECT_EQ(target.m_tStamp, 1234);
    EXPECT_EQ(target.GetPathName(), source.GetPathName());
    // The name comparisons ignore case, so the exact text is checked here as well.
    EXPECT_EQ(target.m_szFile[kSlotCircuit].str(), "/w/c.kcr");
}

// A model file holding only a header and its label section.
void WriteModelWithLabels(const std::string& path,
                          const std::vector<std::pair<std::uint16_t, std::string>>& labels) {
    ModelSpace::ModelFileHeader header;
    header.labelCount = static_cast<std::int32_t>(labels.size());
    header.ChooseVersion();
    // The label records follow the header directly, so their offset is the header's own size,
    // taken once the count and version are settled.
    header.labelOffset = header.Size();
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    header.Write(file);
    // Records keep the order of the list, which the label name test relies on when it compares
    // names in sequence.
    for (const auto& [usage, name] : labels) {
        ModelSpace::ModelFileLabelRecord record;
        record.usage = usage;
        record.name = name;
        record.Write(file);
    }
}

// Builds label data with one plain item, plus a second item tagged 0xC002 when a curve is wanted.
// The plain item is there either way, so a linear label differs from a nonlinear one only by the
// curve.
LabelBody Body(bool curve) {
    LabelBody body;
    const float value = 1.0f;
    AppendItem(body, &value, sizeof value, 0x0001);
    if (curve) AppendItem(body, &value, sizeof value, 0xC002);
    return body;
}

TEST(ProblemDoc, ConsistencyDerivesNonlinearLinkAndCircuitFlags) {
    struct Row {
        const char* name;
        int kind;
        bool areaCurve;  // area label "Iron" in data document 1 has a curve
        bool edgeCurve;  // edge label "Wall" has a curve
        bool inSecond;   // the labels are in data document 2 instead
        bool links;
        bool circuitName;
        std::int32_t flagsBefore;
        std::int32_t flagsAfter;
    };
    // CheckConsistency derives bits 0x02 (nonlinear), 0x04 (links) and 0x10 (circuit), and must
    // clear them as well as set them. The starting value 0x29 is 0x20 + 0x08 + 0x01 and holds none
    // of the three, so it comes through unchanged. Area curves count for kinds 1 and 7, edge
    // curves for kinds 2 and 3.
    const Row rows[] = {
        {"magnetostatic with curve", 1, true, false, false, false, false, 0, 0x02},
        {"magnetostatic linear clears bit 1", 1, false, false, false, false, false, 0x02, 0},
        {"curve found in second document", 1, true, false, true, false, false, 0, 0x02},
        {"electrostatic never nonlinear", 0, true, true, false, false, false, 0, 0},
        {"stress never nonlinear", 4, true, true, false, false, false, 0, 0},
        {"current flow never nonlinear", 5, true, true, false, false, false, 0, 0},
        {"AC magnetic never nonlinear", 6, true, true, false, false, false, 0, 0},
        {"AC current flow never nonlinear", 8, true, true, false, false, false, 0x02, 0},
        {"heat with edge curve", 2, false, true, false, false, false, 0, 0x02},
        {"transient heat with edge curve", 3, false, true, false, false, false, 0, 0x02},
        {"magnetostatic ignores edge curve", 1, false, true, false, false, false, 0, 0},
        {"transient magnetic with area curve", 7, true, false, false, false, false, 0, 0x02},
        {"links set bit 2", 0, false, false, false, true, false, 0, 0x04},
        {"circuit of kind 7 sets bit 4", 7, false, false, false, false, true, 0, 0x10},
        {"circuit of kind 8 does not", 8, false, false, false, false, true, 0x10, 0},
        {"other flags stay", 1, false, false, false, false, false, 0x29, 0x29},
    };
    test_support::TempDir dir;
    const std::string modelPath = dir.File("m.mod");
    // "Air" has no entry in either data document, so a model label without data must not disturb
    // the result.
    WriteModelWithLabels(modelPath, {{ModelSpace::ModelFile::kLabelArea, "Iron"},
                                     {ModelSpace::ModelFile::kLabelEdge, "Wall"},
                                     {ModelSpace::ModelFile::kLabelArea, "Air"}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<CDataDoc> first = CreateDataDocument(row.kind, true);
        std::unique_ptr<CDataDoc> second = CreateDataDocument(row.kind, true);
        ASSERT_TRUE(first && second);
        // The other document gets none of these labels, so the second-document row passes only if
        // the search goes on past the first.
        CDataDoc* holder = row.inSecond ? second.get() : first.get();
        holder->GetLabelList(CDataDoc::kAreaList)->Add("Iron", Body(row.areaCurve));
        holder->GetLabelList(CDataDoc::kEdgeList)->Add("Wall", Body(row.edgeCurve));
        // A label with a curve that the model does not use changes nothing.
        holder->GetLabelList(CDataDoc::kAreaList)->Add("Unused", Body(true));
        CProblemDoc doc;
        doc.m_nKind = row.kind;
        doc.m_nFlags = row.flagsBefore;
        doc.SetFileName(kSlotModel, modelPath);
        if (row.links) doc.m_nLinks = 1;
        if (row.circuitName) doc.SetCircuitFileName("/w/c.kcr");
        doc.m_pDataDoc[0] = first.get();
        doc.m_pDataDoc[1] = second.get();
        doc.CheckConsistency();
        EXPECT_EQ(doc.m_nFlags, row.flagsAfter);
        // The data documents belong to the unique_ptrs and are only lent to the problem. The
        // pointers are cleared so that the problem's destructor does not meet documents it does
        // not own.
        doc.m_pDataDoc[0] = doc.m_pDataDoc[1] = nullptr;
    }
}

TEST(ProblemDoc, LabelNamesComeFromTheModelFile) {
    test_support::TempDir dir;
    const std::string modelPath = dir.File("m.mod");
    // Usage acts as a set of bits, with bit value 1 for kind 0, 2 for kind 1 and 4 for kind 2.
    // "Both" has 3 = 1 + 2 and is therefore expected under kinds 0 and 1.
    WriteModelWithLabels(modelPath, {{1, "Iron"}, {2, "Wall"}, {3, "Both"}, {4, "Point"}});
    CProblemDoc doc;
    doc.SetFileName(kSlotModel, modelPath);
    struct Row {
        int kind;
        std::vector<std::string> names;
    };
    const Row rows[] = {{0, {"Iron", "Both"}}, {1, {"Wall", "Both"}}, {2, {"Point"}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        MemPool pool(17, 2048);
        MemPool exclude(17, 2048);
        // Five bytes take in the terminating zero, since pool entries are read as C strings.
        std::memcpy(exclude.Allocate(), "Both", 5);
        doc.CollectLabelNames(pool, row.kind);
        std::vector<std::string> names;
        MemPool::Iterator it;
        for (void* p = it.First(pool); p; p = it.Next()) names.emplace_back(static_cast<char*>(p));
        EXPECT_EQ(names, row.names);
        MemPool excluded(17, 2048);
        doc.CollectLabelNames(excluded, row.kind, &exclude);
        // Excluding "Both" removes one name for kinds 0 and 1 (2 - 1 = 1) and none for kind 2,
        // which never had it (1 - 0 = 1).
        EXPECT_EQ(excluded.GetCount(), static_cast<int>(row.names.size()) - (row.kind < 2 ? 1 : 0));
    }
    // A damaged model file ends the walk without an error.
    test_support::TempDir other;
    doc.SetFileName(kSlotModel, other.Make("bad.mod", "KM 3"));
    MemPool pool(17, 2048);
    doc.CollectLabelNames(pool, 0);
    EXPECT_EQ(pool.GetCount(), 0);
}

TEST(ProblemDoc, CommandsAndTheirUpdateStates) {
    auto& services = AppServices::Instance();
    std::vector<unsigned> ran;
    auto savedRun = services.runCommand;
    // The replacement hooks capture local variables by reference, so they must not stay in the
    // shared services after this test. The checks are EXPECT rather than ASSERT, which would
    // return early and skip the restore.
    services.runCommand = [&](CProblemDoc&, unsigned id) { ran.push_back(id); };
    int circuitsOpened = 0;
    auto savedOpen = services.openCircuitDocument;
    services.openCircuitDocument = [&](const std::string&, bool) -> CCircuitDoc* {
        ++circuitsOpened;
        // Counting the calls is enough here, so the hook hands back no circuit document.
        return nullptr;
    };

    CProblemDoc doc;
    doc.SetTitle("Coil");
    for (unsigned id : {kCmdBatchSolve, kCmdSolve, kCmdAnalyzeResults, kCmdSolveAdaptive,
                        kCmdProperties, kCmdSendMail})
        EXPECT_TRUE(doc.OnCmdMsg(id, kProblemCommandRun, nullptr, nullptr));
    // The literal numbers pin the command ids themselves, in the order in which the loop sent
    // them.
    EXPECT_EQ(ran, (std::vector<unsigned>{32700, 32701, 32702, 32709, 33103, 57612}));
    EXPECT_FALSE(doc.OnCmdMsg(32708, kProblemCommandRun, nullptr, nullptr));

    ProblemCommandUI ui;
    // Updating replaces whatever follows the colon with the current title. A text without a colon,
    // as used further down, gets the colon and title added, so both end up as "Solve: Coil".
    ui.text = "Solve: Old title";
    EXPECT_TRUE(doc.OnCmdMsg(kCmdSolve, kProblemCommandUpdate, &ui, nullptr));
    EXPECT_TRUE(ui.enabled);
    EXPECT_EQ(ui.text, "Solve: Coil");
    // Solving disables the command, but its text must still be brought up to date.
    doc.m_bSolving = true;
    ui.text = "Solve";
    doc.OnCmdMsg(kCmdSolve, kProblemCommandUpdate, &ui, nullptr);
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(ui.text, "Solve: Coil");
    doc.m_bSolving = false;

    struct Row {
        int kind;
        bool name;
        bool enabled;
    };
    for (const Row& row :
         {Row{7, true, true}, Row{6, true, true}, Row{8, true, false}, Row{7, false, false}}) {
        SCOPED_TRACE(row.kind);
        doc.m_nKind = row.kind;
        // The document is reused from row to row, so the null has to remove the name left by the
        // row before.
        doc.SetCircuitFileName(row.name ? "/w/c.kcr" : nullptr);
        ProblemCommandUI open;
        doc.OnCmdMsg(kCmdOpenCircuit, kProblemCommandUpdate, &open, nullptr);
        EXPECT_EQ(open.enabled, row.enabled);
        const int before = circuitsOpened;
        // The command is run even when its update state is disabled, and then the opener must not
        // be called. The running counter is compared with its value before the call because it
        // adds up over all rows.
        doc.OnCmdMsg(kCmdOpenCircuit, kProblemCommandRun, nullptr, nullptr);
        EXPECT_EQ(circuitsOpened - before, row.enabled ? 1 : 0);
    }
    services.runCommand = savedRun;
    services.openCircuitDocument = savedOpen;
}

TEST(ProblemDoc, DescriptionNamesTitleLinearityAndKind) {
    CProblemDoc doc;
    doc.SetTitle("Coil");
    doc.m_nKind = 1;
    const std::string kindName = "Magnetostatics";
    EXPECT_EQ(doc.GetDescription(), FormatResString(3038, {"Coil", kindName}));
    // The flag is set by hand and the description takes it as it stands, although CheckConsistency
    // would clear it for kind 8. Nonlinear problems use string 3037, linear ones 3038.
    doc.m_nFlags = kProblemNonlinear;
    doc.m_nKind = 8;
    EXPECT_EQ(doc.GetDescription(), FormatResString(3037, {"Coil", "AC current flow"}));
    // The equality above would also hold if both sides were formatted to the same empty text, so
    // the kind name is looked for separately.
    EXPECT_NE(doc.GetDescription().find("AC current flow"), std::string::npos);
}

}  // namespace
