/*
 * Carries label data between the main program's collection and the slots of a provider, leaving
 * the content itself to the derived class's ReadContent and WriteContent. Init comes first: it
 * binds the collection and declares the slots that later calls look up. Load resets the slots and
 * fills them from the label found by name; Save screens them, finds or adds the label, has the
 * content written and assigns it last. The curve helpers move points and cubics between a curve
 * object and a MySpline, and test whether cubics still match their points.
 */
#include <algorithm>
#include <cmath>

#include "converter/automation_link.h"
#include "converter/label_providers.h"
#include "converter/spline.h"
#include "converter/value_checks.h"

namespace Morphadex {

namespace {

constexpr int kMsgCubicsMissPoints = 1208;
constexpr int kMsgNoNumberCell = 1209;

// Returns the byte length of the first `characters` characters, so that a cut does not split a
// UTF-8 sequence. The lead byte gives the length: seventeen two-byte letters cut at 16 give 32 of
// 34 bytes. A stray continuation byte counts as one character.
std::size_t FrameUtf8Cut(const std::string& s, std::size_t characters) {
    std::size_t i = 0, n = 0;
    while (i < s.size() && n < characters) {
        const auto c = static_cast<unsigned char>(s[i]);
        i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        ++n;
    }
    // A sequence broken off at the end of the string can carry `i` past the size.
    return std::min(i, s.size());
}

}  // namespace

std::string LabelProvider::LabelName(const std::string& name) {
    // Blanks go before the cut, so leading ones do not use up any of the 16 characters.
    std::size_t a = 0, b = name.size();
    while (a < b && (name[a] == ' ' || name[a] == '\t')) ++a;
    while (b > a && (name[b - 1] == ' ' || name[b - 1] == '\t')) --b;
    const std::string trimmed = name.substr(a, b - a);
    return trimmed.substr(0, FrameUtf8Cut(trimmed, 16));
}

bool LabelProvider::Init(IDispatch* labels, LabelKind kind) {
    m_collection = ComPtr<IDispatch>(labels);
    m_kind = kind;
    Provider::m_labels.clear();
    const int count = static_cast<int>(Automation::Number(Automation::Get(labels, "Count")));
    // Positions in the main program's collections start at 1.
    for (int i = 1; i <= count; ++i) {
        const ComPtr<IDispatch> label =
            Automation::GetObject(labels, "Item", {Variant(std::int32_t{i})});
        if (label)
            Provider::m_labels.push_back(Automation::Text(Automation::Get(label.Get(), "Name")));
    }
    // Emptying first lets Init run again without doubling the slots. Slots() is virtual and pure
    // in this class, so the declaration has to wait until the derived object exists and cannot
    // move to the constructor.
    m_material.RemoveAll();
    for (const Slot& slot : Slots()) m_material.AddId(slot.id, slot.required);
    return true;
}

// The id must be one that Slots() declares, as the result is not tested. The reference depends on
// m_material keeping the property, so it must not be held across another Init.
MatProp& LabelProvider::SlotOf(int id) const {
    const auto slot = m_material.Prop(id);
    return *slot;
}

ComPtr<IDispatch> LabelProvider::Application() const {
    return Automation::GetObject(m_collection.Get(), "Application");
}

bool LabelProvider::WriteValueTrapped(IDispatch* content, const char* member, const MatProp& slot,
                                      int message, const std::string& label) {
    // A refused value leads to a question and not straight to a failure. The slot itself stays as
    // it is; the 0 goes to the content alone, and that second put is not trapped.
    if (Automation::TryPut(content, member, Automation::FromPropValue(slot.Value()))) return true;
    if (Checks().ReportSlotError(message, label, slot) == kAnswerSkip) return false;
    Automation::Put(content, member, Variant(std::int16_t{0}));
    return true;
}

std::shared_ptr<MySpline> LabelProvider::ReadCurve(IDispatch* curve) {
    auto points = std::make_shared<MySpline>();
    if (!curve) return points;
    const int count = static_cast<int>(Automation::Number(Automation::Get(curve, "Count")));
    // Points show the stored value minus the shift, which a put adds again.
    const double shift = Automation::Number(Automation::Get(curve, "Shift"));
    const bool fitted = Automation::Boolean(Automation::Get(curve, "Fitted"));
    for (int i = 1; i <= count; ++i) {
        const ComPtr<IDispatch> point =
            Automation::GetObject(curve, "Item", {Variant(std::int32_t{i})});
        if (!point) continue;
        const auto added = points->Add(
            PropValue::Number(Automation::SingleNumber(Automation::Get(point.Get(), "X"))),
            PropValue::Number(Automation::SingleDecimal(
                Automation::Number(Automation::Get(point.Get(), "Y")), 1.0, shift)));
        // A fitted curve is the spline of its points, so the points are enough and no cubic is
        // stored.
        if (fitted) continue;
        // Orders 1 to 3 land at indexes 0 to 2; the constant term is the point's own value.
        // Coefficients are fetched by the curve's position `i`, so a skipped null point does not
        // shift them.
        std::array<double, 3> cubic{};
        for (std::int32_t order = 1; order <= 3; ++order)
            cubic[static_cast<std::size_t>(order - 1)] = Automation::SingleNumber(
                Automation::Get(curve, "Coefficient", {Variant(std::int32_t{i}), Variant(order)}));
        added->SetCubic(cubic);
    }
    return points;
}

bool LabelProvider::CubicsFit(const MySpline& points, bool* cubics) {
    const auto& list = points.Points();
    // *cubics is already true when a later test returns false, so it has meaning only together
    // with a true result.
    const auto have =
        std::count_if(list.begin(), list.end(), [](const auto& p) { return p->HasCubic(); });
    *cubics = have > 0;
    if (have == 0) return true;
    if (have != static_cast<long>(list.size())) return false;
    // The last point has no successor to reach, so its cubic is not tested, and a single point
    // with a cubic fits.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const double x0 = list[i]->First().ToNumber(), y0 = list[i]->Second().ToNumber();
        const double x1 = list[i + 1]->First().ToNumber(), y1 = list[i + 1]->Second().ToNumber();
        const auto& k = list[i]->Cubic();
        const double h = x1 - x0;
        // Written as a negation so that NaN fails along with equal or descending abscissas.
        if (!(h > 0)) return false;
        // From (0, 2) to (2, 6) with coefficients 1, 0.5 and 0 the terms are 2, 2, 2 and 0, which
        // add up to 6: the cubic fits.
        const double terms[] = {y0, k[0] * h, k[1] * h * h, k[2] * h * h * h};
        // `scale` is the largest magnitude among the terms and the target, so large terms that
        // cancel get a tolerance to match their rounding. In the example it is 6, allowing 6e-5.
        double reach = 0, scale = std::fabs(y1);
        for (const double t : terms) {
            reach += t;
            scale = std::max(scale, std::fabs(t));
        }
        // The coefficients are floats: a cubic written from the curve meets
        // the next point to a few units of the float's last place.
        if (!(std::fabs(reach - y1) <= 1e-5 * scale)) return false;
    }
    return true;
}

bool LabelProvider::CheckCubics(MySpline& points, const MatProp& slot, const std::string& label,
                                bool* cubics, MySpline* also) {
    if (CubicsFit(points, cubics)) return true;
    if (Checks().ReportValueError(kMsgCubicsMissPoints, label, slot.Name()) == kAnswerSkip)
        return false;
    // Both lists lose all their cubics, since a list with cubics at some points only would fail
    // again.
    for (MySpline* list : {&points, also})
        if (list)
            for (const auto& point : list->Points()) point->ClearCubic();
    *cubics = false;
    return true;
}

void LabelProvider::WriteCurve(IDispatch* curve, const MySpline& points, int keep, bool cubics,
                               const std::vector<std::array<double, 3>>& keptCubics) {
    // Removal is always at keep + 1 because the later points move up: with 5 points and keep 2,
    // position 3 is removed three times. Nothing happens if the curve has no more than `keep`
    // points.
    while (static_cast<int>(Automation::Number(Automation::Get(curve, "Count"))) > keep)
        Automation::Call(curve, "Remove", {Variant(std::int32_t{keep + 1})});
    const ComPtr<IDispatch> app = Automation::GetObject(curve, "Application");
    for (const std::shared_ptr<MyPoint>& point : points.Points()) {
        const ComPtr<IDispatch> made = Automation::GetObject(
            app.Get(), "PointXY",
            {Variant(point->First().ToNumber()), Variant(point->Second().ToNumber())});
        Automation::Call(curve, "Add", {Variant(made.Get())});
    }
    if (!cubics) return;
    // After every point is in: each Add makes the curve the spline of its
    // points again.
    auto put = [&](std::int32_t position, const std::array<double, 3>& cubic) {
        for (std::int32_t order = 1; order <= 3; ++order)
            Automation::PutIndexed(curve, "Coefficient",
                                   {Variant(position), Variant(order),
                                    Variant(cubic[static_cast<std::size_t>(order - 1)])});
    };
    std::int32_t position = 1;
    for (int i = 0; i < keep && i < static_cast<int>(keptCubics.size()); ++i)
        put(position++, keptCubics[static_cast<std::size_t>(i)]);
    // Set afresh because keptCubics may be shorter than `keep`. With keep 2 the new points start
    // at position 3. `cubics` requires a cubic at each of `points`, which CubicsFit establishes.
    position = keep + 1;
    for (const std::shared_ptr<MyPoint>& point : points.Points()) put(position++, point->Cubic());
}

// Walks by position and compares the text itself; the first match wins. `position` may be null and
// is left untouched when nothing matches.
ComPtr<IDispatch> LabelProvider::FindLabel(const std::string& name, int* position) const {
    const int count =
        static_cast<int>(Automation::Number(Automation::Get(m_collection.Get(), "Count")));
    for (int i = 1; i <= count; ++i) {
        ComPtr<IDispatch> label =
            Automation::GetObject(m_collection.Get(), "Item", {Variant(std::int32_t{i})});
        if (label && Automation::Text(Automation::Get(label.Get(), "Name")) == name) {
            if (position) *position = i;
            return label;
        }
    }
    return {};
}

void LabelProvider::Load(const std::string& rawName) {
    const std::vector<Slot> slots = Slots();
    // Defaults come before the lookup, so a label that is missing or has no content shows them and
    // not the values of the label loaded before.
    for (const Slot& slot : slots) SlotOf(slot.id).SetValue(slot.defaultValue);
    m_material.Clear();
    if (!m_collection) return;
    const ComPtr<IDispatch> label = FindLabel(LabelName(rawName), nullptr);
    if (!label) return;
    const ComPtr<IDispatch> content = Automation::GetObject(label.Get(), "Content");
    if (content) ReadContent(content.Get());
}

bool LabelProvider::RefuseNoNumberCells(const std::string& label) {
    for (const Slot& declared : Slots()) {
        // A slot whose default is a number takes a number, a formula or a
        // curve; its yes/no, coordinate and condition slots take words.
        if (declared.defaultValue.GetKind() != PropValue::Kind::Number) continue;
        // The correction is stored in the slot, so WriteContent later meets an ordinary 0.
        MatProp& slot = SlotOf(declared.id);
        if (!slot.Value().IsNoNumberCell()) continue;
        if (Checks().ReportSlotError(kMsgNoNumberCell, label, slot) == kAnswerSkip) return false;
        slot.SetValue(PropValue::Number(0));
    }
    return true;
}

bool LabelProvider::Save(const std::string& rawName) {
    if (!m_collection) return false;
    const std::string name = LabelName(rawName);
    // What the checks say names the label by its kind.
    Checks().SetLabelKind(m_kind);
    // Placed ahead of the lookup and the Add, so a skip here leaves the document untouched.
    if (!RefuseNoNumberCells(name)) return false;
    ComPtr<IDispatch> label = FindLabel(name, nullptr);
    bool created = false;
    // Removes the label this save created, whichever way the save ends
    // without writing it.
    auto removeCreated = [&] {
        if (!created) return;
        // Cleared before the removal is tried: if Remove fails after a skip, the handler below
        // calls this again and must not make a second attempt.
        created = false;
        // By position: the created label's name may read as a number, which
        // the collection would take for a position.
        const std::string createdName = Automation::Text(Automation::Get(label.Get(), "Name"));
        // The name searched for is read from the label, as a failure may have come before the new
        // name was put.
        int position = 0;
        if (FindLabel(createdName, &position))
            Automation::Call(m_collection.Get(), "Remove", {Variant(std::int32_t{position})});
    };
    try {
        if (!label) {
            label = Automation::GetObject(m_collection.Get(), "Add");
            if (!label) throw AutomationFailure("Add: no label", E_FAIL);
            created = true;
            if (Automation::Text(Automation::Get(label.Get(), "Name")) != name)
                Automation::Put(label.Get(), "Name", Variant(name));
        }
        const ComPtr<IDispatch> content = Automation::GetObject(label.Get(), "Content");
        if (!content) throw AutomationFailure("Content: no content", E_FAIL);
        if (!WriteContent(content.Get(), name)) {
            removeCreated();
            return false;
        }
        // The label receives its content here, after all checks have passed; a skip returns before
        // this line.
        Automation::Put(label.Get(), "Content", Variant(content.Get()));
        return true;
    } catch (...) {
        try {
            removeCreated();
        } catch (const AutomationFailure&) {
            // The first failure is the one to report.
        }
        // Rethrows the exception of the outer handler, since the inner one has ended by now.
        throw;
    }
}

}  // namespace Morphadex
