/*
 * Gives the three analysis documents their own settings, defaults and file layout on top of
 * CTGDDoc. Each kind announces itself in g_nAnalysisKind when constructed and again when
 * serialized, takes its starting settings from the profile's "History" section for a new document,
 * and writes them back on closing. One Serialize per kind both reads and writes, so the order of
 * its calls is the file format: base header, steps or variations, values, problems, contours,
 * common tail, then the kind's own fields. The serial kind also turns steps into variations and
 * back, so settings can pass between kinds.
 */
#include "labeltool/app/analysis_kinds.h"

#include "labeltool/app/app_strings.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "platform/archive.h"
#include "platform/registry/profile.h"

namespace {

// The fields every kind writes after the common tail, as 32-bit ints.
void AnalysisKindsInts(CArchive& ar, std::initializer_list<std::int32_t*> fields) {
    // The list order is the file order. No count or tag goes with the ints, so adding, dropping or
    // moving a field shifts everything read after it in existing files.
    for (std::int32_t* field : fields) {
        if (ar.IsStoring()) {
            ar << *field;
        } else {
            ar >> *field;
        }
    }
}

}  // namespace

// --- Serial analysis ----------------------------------------------------

CSADoc::CSADoc() { g_nAnalysisKind = kSerialAnalysis; }

std::string CSADoc::GetSettingsName() const { return TgdAppString(340); }

int CSADoc::GetAnalysisKind() const { return kSerialAnalysis; }

bool CSADoc::OnNewDocument() {
    if (!CTGDDoc::OnNewDocument()) return false;
    m_nHeaderFlag = 1;
    m_steps.clear();
    const Profile& profile = TgdProfile();
    m_nStepType = profile.GetProfileInt("History", "StepType", 0);
    m_nPropertyChangeMethod = profile.GetProfileInt("History", "PropertyChangeMethod", 1);
    // The base's steps again, so that the view shows the emptied steps.
    return CTGDDoc::OnNewDocument();
}

void CSADoc::OnCloseDocument() {
    const Profile& profile = TgdProfile();
    profile.WriteProfileInt("History", "StepType", m_nStepType);
    profile.WriteProfileInt("History", "PropertyChangeMethod", m_nPropertyChangeMethod);
    // In the MFC document model the base OnCloseDocument may delete the document, so the members
    // are read before this call.
    CTGDDoc::OnCloseDocument();
}

void CSADoc::Serialize(CArchive& ar) {
    // The global holds one kind for the whole program, and a document of another kind constructed
    // since may have changed it, so it is set again before anything is read or written.
    g_nAnalysisKind = kSerialAnalysis;
    CTGDDoc::Serialize(ar);
    SerializeSteps(m_steps, ar);
    SerializeValues(m_values, ar);
    SerializeWithOwner(this, m_problems, ar);
    SerializeContourList(ar);
    SerializeCommon(ar);
    AnalysisKindsInts(ar, {&m_nStepType, &m_nPropertyChangeMethod, &m_nPlotX, &m_nPlotY});
    SerializeReservedInts(ar);
    SerializeClosingPlaceholders(ar);
}

// Each variation becomes one action in a step of its own. The start value and the free-direction
// flag have no place in an action and are dropped. An empty list gives false and leaves the steps
// as they are.
bool CSADoc::AppendStepsFromVariations(const std::vector<CLVariation>& variations) {
    bool appended = false;
    for (const CLVariation& variation : variations) {
        CLAction action;
        action.m_nKind = variation.m_nKind;
        action.m_nPropertyCode = variation.m_nPropertyCode;
        action.m_nGeometricOperation = variation.m_nGeometricOperation;
        action.m_dValue = variation.m_dMaxOrTo;
        // Percent is tested first because a percent variation can carry both flags. With
        // m_dMaxOrTo 10, both flags set gives an increase by 10 percent, only m_bFromNominal an
        // increase by 10, and neither sets the value to 10.
        action.m_nOperation = variation.m_bInPercent     ? kIncreaseByPercent
                              : variation.m_bFromNominal ? kIncreaseBy
                                                         : kSetTo;
        action.m_dX = variation.m_dX;
        action.m_dY = variation.m_dY;
        action.m_dAngleOrFactor = variation.m_dAngleOrFactor;
        action.m_labels = variation.m_labels;
        action.UpdateText();
        // Step numbers count from 1; a new step goes after the last one.
        int step = static_cast<int>(m_steps.size());
        int position = 0;
        // InsertAction stands left of || so that it runs for every variation; with the operands
        // swapped, the first success would skip all later insertions.
        appended = InsertAction(m_steps, step, position, action, true) || appended;
    }
    return appended;
}

// Only a step's first action is carried over and steps without actions are skipped, so the result
// can be shorter than m_steps.
std::vector<CLVariation> CSADoc::VariationsFromSteps() const {
    std::vector<CLVariation> variations;
    for (const CLStep& step : m_steps) {
        if (step.m_actions.empty()) continue;
        const CLAction& action = step.m_actions.front();
        CLVariation variation;
        variation.m_nKind = action.m_nKind;
        variation.m_nPropertyCode = action.m_nPropertyCode;
        variation.m_nGeometricOperation = action.m_nGeometricOperation;
        variation.m_dMaxOrTo = action.m_dValue;
        // A step has a single value, which becomes the end of a range starting at 0: an increase
        // by 5 turns into a variation from 0 to 5, relative to nominal.
        variation.m_dFrom = 0;
        variation.m_bFreeDirection = false;
        variation.m_bInPercent = action.m_nOperation == kIncreaseByPercent;
        // True for percent as well, so a percent step sets both flags; AppendStepsFromVariations
        // turns that pair back into kIncreaseByPercent.
        variation.m_bFromNominal = action.m_nOperation != kSetTo;
        variation.m_dX = action.m_dX;
        variation.m_dY = action.m_dY;
        variation.m_dAngleOrFactor = action.m_dAngleOrFactor;
        variation.m_labels = action.m_labels;
        variations.push_back(std::move(variation));
    }
    return variations;
}

// --- Tolerance analysis ---------------------------------------------------

CTADoc::CTADoc() { g_nAnalysisKind = kToleranceAnalysis; }

std::string CTADoc::GetSettingsName() const { return TgdAppString(509); }

int CTADoc::GetAnalysisKind() const { return kToleranceAnalysis; }

bool CTADoc::OnNewDocument() {
    if (!CTGDDoc::OnNewDocument()) return false;
    m_nHeaderFlag = 1;
    const Profile& profile = TgdProfile();
    m_nVariationType = profile.GetProfileInt("History", "VariationType", 1);
    m_nRuns = profile.GetProfileInt("History", "NRuns", 20);
    m_nPlotKind = 0;
    m_nHistogramValue = 0;
    m_nFailedRuns = 0;
    return true;
}

void CTADoc::OnCloseDocument() {
    const Profile& profile = TgdProfile();
    profile.WriteProfileInt("History", "VariationType", m_nVariationType);
    profile.WriteProfileInt("History", "NRuns", m_nRuns);
    CTGDDoc::OnCloseDocument();
}

void CTADoc::Serialize(CArchive& ar) {
    g_nAnalysisKind = kToleranceAnalysis;
    CTGDDoc::Serialize(ar);
    SerializeVariations(m_variations, ar);
    SerializeValues(m_values, ar);
    SerializeWithOwner(this, m_problems, ar);
    SerializeContourList(ar);
    SerializeCommon(ar);
    // The helper needs a 32-bit int to point at, so the count passes through a local. When
    // storing, the copy back leaves the member's value as it was.
    std::int32_t failed = m_nFailedRuns;
    AnalysisKindsInts(ar, {&m_nVariationType, &m_nRuns, &failed, &m_nPlotKind, &m_nPlotX,
                           &m_nPlotY, &m_nHistogramValue});
    m_nFailedRuns = failed;
    SerializeReservedInts(ar);
    SerializeClosingPlaceholders(ar);
}

// --- Optimisation -----------------------------------------------------------

COPDoc::COPDoc() {
    g_nAnalysisKind = kOptimization;
    m_nMaxRuns = 100;
}

std::string COPDoc::GetSettingsName() const { return TgdAppString(598); }

int COPDoc::GetAnalysisKind() const { return kOptimization; }

bool COPDoc::OnNewDocument() {
    if (!CTGDDoc::OnNewDocument()) return false;
    m_nHeaderFlag = 1;
    const Profile& profile = TgdProfile();
    // The tolerance kind uses the same "VariationType" entry, so whichever of the two was closed
    // last sets the default for both. The run limits have separate entries, "NRuns" and
    // "GoalNRuns".
    m_nVariationType = profile.GetProfileInt("History", "VariationType", 1);
    m_nGoalType = profile.GetProfileInt("History", "GoalType", 0);
    m_nMaxRuns = profile.GetProfileInt("History", "GoalNRuns", 100);
    m_variations.clear();
    return true;
}

void COPDoc::OnCloseDocument() {
    const Profile& profile = TgdProfile();
    profile.WriteProfileInt("History", "VariationType", m_nVariationType);
    profile.WriteProfileInt("History", "GoalType", m_nGoalType);
    profile.WriteProfileInt("History", "GoalNRuns", m_nMaxRuns);
    CTGDDoc::OnCloseDocument();
}

void COPDoc::Serialize(CArchive& ar) {
    g_nAnalysisKind = kOptimization;
    CTGDDoc::Serialize(ar);
    SerializeVariations(m_variations, ar);
    SerializeValues(m_values, ar);
    SerializeWithOwner(this, m_problems, ar);
    SerializeContourList(ar);
    SerializeCommon(ar);
    std::int32_t maxRuns = m_nMaxRuns;
    std::int32_t failed = m_nFailedRuns;
    AnalysisKindsInts(ar, {&m_nVariationType, &maxRuns, &failed, &m_nPlotKind, &m_nPlotX,
                           &m_nPlotY});
    m_nMaxRuns = maxRuns;
    m_nFailedRuns = failed;
    SerializeReservedInts(ar);
    // The best results exist only in this kind's file, between the reserved ints and the closing
    // placeholders, and are streamed in their own type instead of through the int helper.
    if (ar.IsStoring()) {
        ar << m_dBestValue << m_dBestObjective;
    } else {
        ar >> m_dBestValue >> m_dBestObjective;
    }
    SerializeClosingPlaceholders(ar);
}

// Takes the run limit from typed or chosen text. Either of two program texts, matched exactly,
// means no limit; anything else must parse as a whole number of at least 1. Input such as "0"
// shows a message and returns false, with m_nMaxRuns keeping its previous value.
bool COPDoc::ReadMaxRuns(const std::string& text) {
    if (text == TgdAppString(589) || text == TgdAppString(588)) {
        m_nMaxRuns = kUnlimitedRuns;
        return true;
    }
    int runs = 0;
    if (ParseInt(text, runs) != 1 || runs < 1) {
        MessageBoxText("%s", TgdAppString(815));
        return false;
    }
    m_nMaxRuns = runs;
    return true;
}
