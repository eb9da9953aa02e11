/*
 * Turns the active window's contour into straight pieces of one quantity, ready for the harmonic
 * analysis. Prepare must succeed first: it binds the contour and stores the window kind, length
 * and problem type that the other methods depend on. DefaultKey then proposes a quantity, and
 * ReadValues fetches, checks and scales the values for a key. Prepare and DefaultKey hand failed
 * automation calls back as HRESULTs, while ReadValues reports every failure in a message and
 * returns false.
 */
#include "addins/spectrel/contour_values.h"

#include <cmath>

#include "addins/spectrel/quantity_catalogue.h"
#include "addins/spectrel/spectrel_texts.h"
#include "platform/message_box.h"

void ShowSpectrelMessage(const std::string& text) {
    ShowMessageBox(text, MB_OK | MB_ICONEXCLAMATION, 0, SpectrelText(kSpectrelTextTitle));
}

namespace {

// S_FALSE counts as success for FAILED, so callers of Prepare must compare with S_OK to notice a
// failed check.
HRESULT ContourCheckFailed(unsigned id) {
    ShowSpectrelMessage(SpectrelText(id));
    return S_FALSE;
}

}  // namespace

// The order matters: BindContour gets a kind already narrowed to 3 to 5, and the length and branch
// count are asked of the contour just bound.
HRESULT CContourValues::Prepare() {
    int major = 0, minor = 0;
    std::string shown;
    if (const HRESULT hr = m_source.ProductVersion(&major, &minor, &shown); FAILED(hr)) return hr;
    // Compared as numbers, so 5.1 is refused while 5.2, 5.10 and 6.0 pass; as text, 5.10 would
    // sort before 5.2.
    if (major < 5 || (major == 5 && minor < 2)) return ContourCheckFailed(kSpectrelTextVersion);

    bool present = false;
    if (const HRESULT hr = m_source.ActiveWindowKind(&present, &m_kind); FAILED(hr)) return hr;
    if (!present) return ContourCheckFailed(kSpectrelTextNoPostWindow);
    // Tested ahead of the range check, which would otherwise catch 7 and 8 with the general
    // message.
    if (m_kind == 7 || m_kind == 8) return ContourCheckFailed(kSpectrelTextTimeWindow);
    if (m_kind < 3 || m_kind > 5) return ContourCheckFailed(kSpectrelTextNoPostWindow);

    bool contour = false;
    if (const HRESULT hr = m_source.BindContour(m_kind, &contour); FAILED(hr)) return hr;
    if (!contour) return ContourCheckFailed(kSpectrelTextNoContour);
    if (const HRESULT hr = m_source.ContourLength(&m_length); FAILED(hr)) return hr;
    // Written as a negation so that a NaN length is refused as well.
    if (!(m_length > 0)) return ContourCheckFailed(kSpectrelTextNoContour);
    int branches = 0;
    if (const HRESULT hr = m_source.ContourBranchCount(&branches); FAILED(hr)) return hr;
    if (branches > 1) return ContourCheckFailed(kSpectrelTextSeveralParts);

    bool problem = false;
    int type = 0, problemClass = 0;
    if (const HRESULT hr = m_source.ActiveProblem(&problem, &type, &problemClass); FAILED(hr))
        return hr;
    if (!problem) return E_POINTER;
    m_problemType = type;
    // Set only after every check has passed, so a failed Prepare leaves the catalogue's problem
    // type and class as they were.
    QuantityCatalogue().ProblemType = type;
    QuantityCatalogue().ProblemClass = problemClass;
    return S_OK;
}

// Works in two steps: the window kind gives an automation id, then the catalogue turns that id
// into a key.
HRESULT CContourValues::DefaultKey(int* key) {
    int id = -1;
    if (m_kind == 3) {
        int colorMap = -1, vectors = -1, tensors = -1;
        if (const HRESULT hr = m_source.FieldPictureQuantities(&colorMap, &vectors, &tensors);
            FAILED(hr))
            return hr;
        // With no colour map (-1) and vectors 4, the id is 4. Tensors count only for problem type
        // 4; a window showing none of these falls to id 0.
        id = colorMap != -1       ? colorMap
             : vectors != -1      ? vectors
             : m_problemType == 4 ? tensors
                                  : -1;
        if (id == -1) id = 0;
    } else if (m_kind == 4) {
        if (const HRESULT hr = m_source.PlotQuantity(&id); FAILED(hr)) return hr;
    } else if (m_kind == 5) {
        id = 0;
    } else {
        *key = -1;
        return S_OK;
    }
    int c = 0;
    const CLQuantity* quantity = QuantityCatalogue().FromAutomationId(id, &c);
    // The second lookup fills c again, so GetKey receives the component that belongs to the
    // fallback quantity and not one left from the failed lookup.
    if (quantity == nullptr) quantity = QuantityCatalogue().FromAutomationId(0, &c);
    *key = quantity->GetKey(c);
    return S_OK;
}

// Works on a local list and replaces m_segments only at the end, so a failed read keeps the
// segments of the last good one.
bool CContourValues::ReadValues(int key) {
    int c = 0;
    const CLQuantity* quantity = QuantityCatalogue().FromKey(key, &c);
    const int id = quantity != nullptr ? quantity->GetAutomationId(c) : -1;
    const std::string cannot = SpectrelText(kSpectrelTextCannotGetValues);
    if (id < 0) {
        ShowSpectrelMessage(cannot + SpectrelText(kSpectrelTextCannotCalculate));
        return false;
    }
    ContourValuesAnswer answer;
    // The order of the request fixes the columns: distance is column 0 and the quantity column 1,
    // as the At calls below expect.
    if (const HRESULT hr = m_source.GetValues({kDistanceColumn, id}, &answer); FAILED(hr)) {
        ShowSpectrelMessage(cannot + SpectrelText(kSpectrelTextMethodError) + answer.error);
        return false;
    }
    if (answer.pieces <= 0) {
        ShowSpectrelMessage(SpectrelText(kSpectrelTextNotCalculated));
        return false;
    }
    // Two columns with two ends make 4 doubles per piece, so 3 pieces need 12. At does not check
    // its indexes and relies on this test.
    if (answer.columns != 2 || answer.ends != 2 ||
        answer.values.size() != static_cast<std::size_t>(answer.pieces) * 4) {
        ShowSpectrelMessage(cannot + SpectrelText(kSpectrelTextCannotCalculate));
        return false;
    }
    std::vector<LinearSegment> segments(static_cast<std::size_t>(answer.pieces));
    for (int i = 0; i < answer.pieces; ++i) {
        LinearSegment& s = segments[static_cast<std::size_t>(i)];
        s.Set(answer.At(i, 0, 0), answer.At(i, 1, 0), answer.At(i, 0, 1), answer.At(i, 1, 1));
        if (!std::isfinite(s.X0) || !std::isfinite(s.Y0) || !std::isfinite(s.X1) ||
            !std::isfinite(s.Y1)) {
            // One message for the first piece without values; reading stops.
            ShowSpectrelMessage(
                cannot + FormatSpectrelText(kSpectrelTextSectionUnavailable, {std::to_string(i)}));
            return false;
        }
    }
    // The period is the contour's whole length: a sampled length that falls
    // short means the end of the contour lies outside the solved region.
    const double sampled = segments.back().X1;
    // Allows a relative shortfall of one millionth: for a length of 100, the samples must reach
    // 99.9999. The first test also keeps zero and NaN out of the division below.
    if (!(sampled > 0) || sampled < m_length * (1 - 1e-6)) {
        ShowSpectrelMessage(SpectrelText(kSpectrelTextNotCalculated));
        return false;
    }
    // Scaling by the sampled length, not m_length, puts the end of the last piece at 2 pi.
    const double scale = 6.283185307179586 / sampled;
    bool gap = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        segments[i].X0 *= scale;
        segments[i].X1 *= scale;
        // The previous piece is already scaled, so both positions are in radians. For a length of
        // 100, the limit of 0.01 is a hole of about 0.16 length units.
        if (i > 0 && segments[i].X0 - segments[i - 1].X1 > 0.01) gap = true;
    }
    if (segments.front().X0 > 1e-5 || gap) {
        ShowSpectrelMessage(SpectrelText(kSpectrelTextNotCalculated));
        return false;
    }
    m_segments = std::move(segments);
    return true;
}
