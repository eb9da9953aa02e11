// The study library's classes against the contract: collections by
// position and key, the parameter clones, the result table's rows and
// headers, and the messengers' events with their by-reference arguments.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "study/ak/iterator.h"
#include "study/ak/messenger.h"
#include "study/ak/parameters.h"
#include "study/ak/result_table.h"

namespace {

using namespace AK;

// Runs the call and gives back the number of the AK::Error it throws, so that a failure can be
// compared like a value; 0 means that nothing was thrown. An exception of another type passes
// through and fails the calling test.
int AkErrorNumber(const std::function<void()>& call) {
    try {
        call();
    } catch (const AK::Error& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
        return e.Number();
    }
    return 0;
}

TEST(Parameters, ItemFindsByPositionAndKeyOrAnswersNull) {
    Parameters list;
    auto current = list.AddNew(ParamType::akPhysical, "Coil current", "I", "A", 10, true);
    list.AddNew(ParamType::akGeometrical, "Gap", "g", "mm");
    // Positions count from 1 and the list holds two entries, so 3 is the first position past the
    // end. The expected column holds raw pointers, which stay valid because current owns the
    // parameter.
    struct Row {
        const char* name;
        IndexOrKey which;
        FixParameter* expected;
    } rows[] = {
        {"position 1", 1L, current.get()},
        {"position 0", 0L, nullptr},
        {"past count", 3L, nullptr},
        {"key", std::string("Coil current"), current.get()},
        {"key in other case", std::string("COIL CURRENT"), current.get()},
        {"unknown key", std::string("Turns"), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(list.Item(row.which).get(), row.expected);
    }
    EXPECT_EQ(current->Notation, "I");
    EXPECT_TRUE(current->IsVariable);
    // "gap" differs from the stored "Gap" in case alone and is still a taken key. The count
    // checked afterwards shows that the refused parameter was not added.
    EXPECT_EQ(AkErrorNumber([&] { list.AddNew(ParamType::akPhysical, "gap", "", ""); }),
              AK::Error::kDuplicateKey);
    EXPECT_EQ(list.Count(), 2);
    // Unlike Item, which answers null for a missing entry, Remove throws for an unknown key and
    // for a position past the end.
    EXPECT_EQ(AkErrorNumber([&] { list.Remove(std::string("Turns")); }), AK::Error::kInvalidArgument);
    EXPECT_EQ(AkErrorNumber([&] { list.Remove(5L); }), AK::Error::kInvalidArgument);
    // The key stays what the description was when added.
    current->Description = "Renamed";
    EXPECT_EQ(list.Item(std::string("coil current")), current);
    EXPECT_EQ(list.Item(std::string("Renamed")), nullptr);
    // Removal also goes by the key given at adding, although the description now reads "Renamed".
    // "Gap" is the entry that remains.
    list.Remove(std::string("Coil current"));
    EXPECT_EQ(list.Count(), 1);
}

TEST(Parameters, DuplicateResultsStayUnkeyedAndClone) {
    Parameters results;
    auto first = results.AddResult("Force", 1);
    // AddResult accepts a name that is already taken, where AddNew throws. "force" collides with
    // "Force", so the second result is stored without a key and is reached by its position, 2.
    auto second = results.AddResult("force", 2);
    auto anonymous = std::make_shared<FixParameter>();
    results.Add(anonymous);
    EXPECT_EQ(results.Count(), 3);
    EXPECT_EQ(results.Item(std::string("FORCE")), first);
    EXPECT_EQ(results.Item(2L), second);
    EXPECT_EQ(second->ParameterType, ParamType::akOutput);
    std::shared_ptr<Parameters> copy = results.Clone();
    ASSERT_EQ(copy->Count(), 3);
    // The keys are compared along with the fields because a description does not tell whether its
    // entry has a key: the second result has one and no key.
    for (long i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(copy->Item(i), results.Item(i)) << "a clone, not the same object";
        EXPECT_EQ(copy->Item(i)->Description, results.Item(i)->Description);
        EXPECT_EQ(copy->Item(i)->Value, results.Item(i)->Value);
        EXPECT_EQ(copy->KeyAt(i), results.KeyAt(i));
    }
    // The clone must keep the key on the first result. The second one's description spells "force"
    // exactly, yet the lookup has to give value 1, not 2.
    EXPECT_EQ(copy->Item(std::string("force"))->Value, 1);
    EXPECT_EQ(Parameters().Clone()->Count(), 0);
}

TEST(ParameterClasses, ClonesCopyEveryFieldAndDerivedFlagsFollowTheType) {
    VarParameter v;
    v.Description = "Gap";
    // Min lies above Max on purpose: Clone copies the bounds as they stand and neither swaps nor
    // clamps them.
    v.Min = 5;
    v.Max = 1;
    v.Step = 0.5;
    v.VarType = "Linear";
    v.Precision = 3;
    auto c = v.Clone();
    EXPECT_EQ(c->Min, 5);
    EXPECT_EQ(c->Max, 1);
    EXPECT_EQ(c->Step, 0.5);
    EXPECT_EQ(c->VarType, "Linear");
    EXPECT_EQ(c->Precision, 3);
    struct Row {
        ParamType type;
        bool geometry, postprocess;
    } rows[] = {{ParamType::akGeometrical, true, false},
                {ParamType::akPostprocess, false, true},
                {ParamType::akOutput, false, false}};
    // One object changes its type from row to row, so the flags must be worked out from
    // ParameterType at the time of the call. Flags fixed at construction would fail here.
    FixParameter f;
    for (const Row& row : rows) {
        f.ParameterType = row.type;
        EXPECT_EQ(f.IsGeometry(), row.geometry);
        EXPECT_EQ(f.IsPostprocess(), row.postprocess);
    }
}

TEST(ResultPoint, InitLoadAndTheNoValueMark) {
    ResultPoint p;
    // Makes three results that start at 0 and leaves out both parameter values, which then read as
    // 1.7e308. Results are numbered from 1, parameters from 0.
    p.Init(3);
    struct Row {
        const char* name;
        int index;
        double value;
    } rows[] = {{"result 1", 1, 0}, {"result 3", 3, 0}, {"position 0", 0, kNoValue}, {"position 4", 4, kNoValue}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(p.Value(row.index), row.value);
    }
    EXPECT_EQ(p.Param(0), 1.7e308);
    EXPECT_EQ(p.Param(1), 1.7e308);
    // Writing a result outside 1 to Count is ignored without an error, and reading it back still
    // gives the mark. A parameter index other than 0 or 1 throws instead.
    p.SetValue(4, 9);
    EXPECT_EQ(p.Value(4), kNoValue);
    EXPECT_EQ(AkErrorNumber([&] { p.Param(2); }), AK::Error::kSubscriptOutOfRange);
    EXPECT_EQ(AkErrorNumber([&] { p.SetParam(-1, 0); }), AK::Error::kSubscriptOutOfRange);

    // The first two texts become the parameters and the next three the results, so a count of 3
    // needs five texts. "x" holds no number and reads as 0; "4,5" is read up to the comma and
    // gives 4.
    p.Load({"1.5", "-2", "3e2", "x", "4,5"}, 3);
    EXPECT_EQ(p.Param(0), 1.5);
    EXPECT_EQ(p.Param(1), -2);
    EXPECT_EQ(p.Value(1), 300);
    EXPECT_EQ(p.Value(2), 0);
    EXPECT_EQ(p.Value(3), 4);
    // A short row or a count below 1 fails and changes nothing.
    EXPECT_EQ(AkErrorNumber([&] { p.Load({"7", "8", "9"}, 2); }), AK::Error::kSubscriptOutOfRange);
    EXPECT_EQ(AkErrorNumber([&] { p.Load({"7", "8", "9"}, 0); }), AK::Error::kSubscriptOutOfRange);
    EXPECT_EQ(AkErrorNumber([&] { p.Init(0); }), AK::Error::kSubscriptOutOfRange);
    // These are still the values of the successful Load, not the 7 of the refused ones, so the
    // arguments have to be checked before the first value is written.
    EXPECT_EQ(p.Param(0), 1.5);
    EXPECT_EQ(p.Count(), 3);
    EXPECT_EQ(p.Value(1), 300);
}

// Makes a point with a single result, with outer as Param(0) and inner as Param(1). The result
// tables below take their header values from the inner one.
std::shared_ptr<ResultPoint> AkPoint(double outer, double inner) {
    auto p = std::make_shared<ResultPoint>();
    p->Init(1, outer, inner);
    return p;
}

TEST(ResultList, RowsAndHeadersMarkDisagreeingInnerValues) {
    ResultList list;
    // The second argument of Add starts a new row. It is true for inner value 10 alone, so the
    // three points form one row, which also sets the headers 10, 20 and 30.
    for (double inner : {10, 20, 30}) list.Add(AkPoint(1, inner), inner == 10);
    EXPECT_FALSE(list.Different());
    // The second row has 25 where the header says 20. The header keeps 20, the value of the first
    // row, and is marked as different, which marks the whole list too.
    for (double inner : {10, 25, 30}) list.Add(AkPoint(2, inner), inner == 10);
    EXPECT_EQ(list.HeadCount(), 3);
    EXPECT_EQ(list.Header(1L)->Value, 10);
    EXPECT_FALSE(list.Header(1L)->Different);
    EXPECT_TRUE(list.Header(2L)->Different);
    EXPECT_EQ(list.Header(2L)->Value, 20);
    EXPECT_TRUE(list.Different());
    // A longer row adds a header, a shorter one none.
    for (double inner : {10, 20, 30, 40}) list.Add(AkPoint(3, inner), inner == 10);
    list.Add(AkPoint(4, 10), true);
    EXPECT_EQ(list.HeadCount(), 4);
    EXPECT_EQ(list.Header(4L)->Value, 40);
    EXPECT_EQ(list.Count(), 4);
    // The four rows hold 3 + 3 + 4 + 1 = 11 points.
    EXPECT_EQ(list.AllCount(), 11);
    EXPECT_EQ(list.Header(0L), nullptr);
    EXPECT_EQ(list.Header(5L), nullptr);
    EXPECT_EQ(list.Item(0L), nullptr);
    EXPECT_EQ(list.Item(5L), nullptr);
    // The rows hold the very points.
    auto mine = AkPoint(5, 1);
    list.Add(mine, true);
    EXPECT_EQ(list.Item(5L)->Item(1L), mine);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.HeadCount(), 0);
    EXPECT_EQ(list.AllCount(), 0);
    EXPECT_FALSE(list.Different());
    // After Clear there is no last row for the point to join, so adding with false throws. The
    // counts that follow show that neither a row nor a header was begun.
    EXPECT_EQ(AkErrorNumber([&] { list.Add(AkPoint(1, 1), false); }), AK::Error::kInvalidArgument);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.HeadCount(), 0);
}

TEST(ResultList, CountsPointsBeyondSixteenBits) {
    ResultList list;
    // Every hundredth point starts a row, which gives 40000 / 100 = 400 rows. The total lies above
    // 32767, the largest signed 16-bit number, so a counter of that width could not hold it.
    for (int i = 0; i < 40000; ++i) list.Add(AkPoint(i, 0), i % 100 == 0);
    EXPECT_EQ(list.Count(), 400);
    EXPECT_EQ(list.AllCount(), 40000);
}

TEST(ResultCollections, KeyedMembersAndTheirErrors) {
    ResultHeaders headers;
    auto h = headers.Add(3, true, "three");
    EXPECT_EQ(headers.Item(std::string("THREE")), h);
    EXPECT_TRUE(h->Different);
    EXPECT_EQ(AkErrorNumber([&] { headers.Add(4, false, "Three"); }), AK::Error::kDuplicateKey);
    // Here a position past the end throws, while Header and Item of ResultList answer null for the
    // same case.
    EXPECT_EQ(AkErrorNumber([&] { headers.Item(2L); }), AK::Error::kInvalidArgument);
    ResultItems rows;
    // Adding to the rows makes a new row around its first point and returns it; "r1" is the key of
    // the row, not of the point. Further points go in through the row and have keys of their own.
    auto row = rows.Add(AkPoint(1, 1), "r1");
    row->Add(AkPoint(1, 2), "second");
    EXPECT_EQ(rows.Item(std::string("R1")), row);
    EXPECT_EQ(row->Item(std::string("SECOND"))->Param(1), 2);
    EXPECT_EQ(rows.AllCount(), 2);
    // The point is removed through the row, without a call on rows, and the total must still drop
    // from 2 to 1. A total stored when rows.Add ran would be out of date.
    row->Remove(1L);
    EXPECT_EQ(rows.AllCount(), 1);
    EXPECT_EQ(AkErrorNumber([&] { rows.Remove(std::string("r2")); }), AK::Error::kInvalidArgument);
}

// A sink that records and answers as a host would.
struct AkRecordingSink : MessengerEvents {
    std::vector<std::string> log;
    bool cancelOnState = false;
    void State(const std::string& text, bool& cancel) override {
        log.push_back("state " + text);
        // Cancel is written only to set it. Otherwise the value that came in stays, so an earlier
        // sink's answer is not undone.
        if (cancelOnState) cancel = true;
    }
    void Error(std::int32_t& errNum, const std::string& text, bool& cancel) override {
        // The mask takes flags such as akCritical off the number, so the log shows the plain code.
        log.push_back("error " + std::to_string(errNum & AKErr::akErrorCode) + " " + text);
        // The number is cleared after it was logged, so that the next sink's log tells whether the
        // sinks share one variable.
        errNum = AKErr::akNoError;
        cancel = (errNum & AKErr::akCritical) == 0;
    }
    void Done() override { log.push_back("done"); }
    void AsyncSolve(const std::string& name) override { log.push_back("solve [" + name + "]"); }
    void AsyncIntegral(const std::vector<std::int32_t>& list, const std::string& name) override {
        log.push_back("integral " + std::to_string(list.size()) + " [" + name + "]");
    }
};

TEST(Messenger, EventsReachEverySinkWithTheCallersArguments) {
    Messenger messenger;
    EXPECT_EQ(messenger.CVAK_Version(), "CVAK 5.2");
    bool cancel = false;
    messenger.SetState("alone", cancel);
    EXPECT_FALSE(cancel) << "no sink, no change";
    // Repeated with true, because the first check would also pass if SetState reset the flag to
    // false.
    cancel = true;
    messenger.SetState("alone", cancel);
    EXPECT_TRUE(cancel);

    auto first = std::make_shared<AkRecordingSink>();
    auto second = std::make_shared<AkRecordingSink>();
    const unsigned cookie = messenger.Connect(first);
    messenger.Connect(second);
    second->cancelOnState = true;
    cancel = false;
    messenger.SetState("meshing", cancel);
    EXPECT_TRUE(cancel) << "a sink's Cancel reaches the caller";
    const std::int32_t code = AKErr::akModelNotLoaded | AKErr::akCritical;
    std::int32_t mine = code;
    messenger.SetError(mine, "not loaded", cancel);
    EXPECT_EQ(mine, code) << "the caller's code is its own";
    // The code was sent with the akCritical flag, and 66 is what the sink's mask leaves of it.
    EXPECT_EQ(first->log.back(), "error 66 not loaded");
    EXPECT_EQ(second->log.back(), "error 0 not loaded")
        << "the sinks share the call's copy: the second sees what the first left";
    messenger.SolveAsync();
    messenger.GetIntegralAsync({1, 2, 3}, "coil");
    messenger.SetDone();
    EXPECT_EQ(second->log, (std::vector<std::string>{"state meshing", "error 0 not loaded", "solve []",
                                                     "integral 3 [coil]", "done"}));
    // A cookie works once: the second Disconnect with it finds no connection and answers false.
    EXPECT_TRUE(messenger.Disconnect(cookie));
    EXPECT_FALSE(messenger.Disconnect(cookie));
    // The sizes are taken after the disconnection, so the next Done must add one entry to the
    // second log and none to the first.
    const std::size_t firstSeen = first->log.size(), secondSeen = second->log.size();
    messenger.SetDone();
    EXPECT_EQ(first->log.size(), firstSeen);
    EXPECT_EQ(second->log.size(), secondSeen + 1);
}

TEST(IteratorMessenger, OkAnsweredTrueComesBackTrue) {
    struct Host : IteratorMessengerEvents {
        bool answer = true;
        int cancels = 0;
        void OK(bool& change) override { change = answer; }
        void Cancel() override { ++cancels; }
    };
    IteratorMessenger messenger;
    auto host = std::make_shared<Host>();
    messenger.Connect(host);
    bool change = false;
    messenger.OK(change);
    EXPECT_TRUE(change);
    // change is still true from the call before, so this shows that a false answer overwrites it.
    host->answer = false;
    messenger.OK(change);
    EXPECT_FALSE(change);
    messenger.Cancel();
    EXPECT_EQ(host->cancels, 1);
}

TEST(Iterator, TheInterfaceClassDoesNothing) {
    AK::Iterator nothing;
    ResultPoint p;
    p.Init(1, 7, 8);
    nothing.NextValue(p, nullptr);
    nothing.Value(p);
    // Both strings start with a text so that any assignment would show, even one of an empty
    // string. The point gets 7 and 8 for the same reason.
    std::string value = "kept", error = "kept";
    EXPECT_FALSE(nothing.RequestInfo("ISBUTTON", value));
    EXPECT_FALSE(nothing.SetParam(0, std::make_shared<VarParameter>(), error));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(error, "kept");
    EXPECT_EQ(p.Param(0), 7);
    EXPECT_EQ(nothing.GetParam(), nullptr);
    EXPECT_EQ(nothing.Name(), "");
}

}  // namespace
