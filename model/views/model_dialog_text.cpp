/*
 * Fills dialog controls with formatted values and axis names. The value functions convert a number
 * to the display unit, turn it into text and pass it on to be merged into the control's template
 * text, which is then written to the window. Axis captions take another path: they are read from
 * the window itself and overwritten there.
 */
#include "model/views/model_dialog_text.h"

#include <cstddef>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/resources/dialog_template.h"
#include "model/model_doc.h"
#include "platform/resources.h"
#include "platform/win/wnd.h"

namespace ModelSpace {

namespace {

constexpr unsigned kIdsNone = 30030;

void SetItemText(CWnd& dialog, int id, const std::string& text) {
    if (CWnd* control = dialog.GetDlgItem(id)) {
        // Writing only a changed text spares the control a needless update on repeated fills.
        if (control->GetWindowText() != text) control->SetWindowText(text);
    }
}

}  // namespace

std::string FillFormat(const std::string& format, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // A percent sign that ends the format has no conversion after it and is copied as it
        // stands.
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const char conversion = format[i + 1];
        if (conversion == '%') {
            out += '%';
            ++i;
        } else if (conversion == 's' || conversion == 'd') {
            // Inserted values are not scanned again, so a percent sign inside one stays literal.
            // For example, "%s: %d%%" with "a" and "5" gives "a: 5%".
            if (next < values.size()) out += values[next];
            ++next;
            ++i;
        } else {
            // Only the percent sign is copied here; the character after it is handled by the next
            // pass, so "%x" comes out unchanged.
            out += c;
        }
    }
    return out;
}

std::string TemplateControlText(unsigned templateId, int controlId) {
    const Resources::DialogTemplate* t = Resources::FindDialogTemplate(templateId);
    if (t == nullptr) return {};
    for (std::size_t i = 0; i < t->count; ++i) {
        // A matching control without text does not end the search, so a later one with the same id
        // can still supply it.
        if (t->controls[i].id == controlId && t->controls[i].text != nullptr)
            return t->controls[i].text;
    }
    return {};
}

void SetDlgItemFormat(CWnd& dialog, unsigned templateId, int id,
                      const std::vector<std::string>& values) {
    SetItemText(dialog, id, FillFormat(TemplateControlText(templateId, id), values));
}

void SetDlgItemCount(CWnd& dialog, unsigned templateId, int id, long long count) {
    // Zero goes through the same format as a number, so the words around the count stay in place.
    SetDlgItemFormat(dialog, templateId, id,
                     {count == 0 ? LoadResString(kIdsNone) : std::to_string(count)});
}

std::string LengthText(double value) { return TidyNumberText(FormatSignificant(value, -8, 6), 3); }

void ShowLengthValue(CWnd& dialog, unsigned templateId, int id, double value,
                     const std::string& unitText) {
    SetDlgItemFormat(dialog, templateId, id, {LengthText(value), unitText});
}

void ShowAreaValue(CWnd& dialog, unsigned templateId, int id, double squareMetres,
                   const ModelCoordinates& settings) {
    const double f = LengthUnitFactor(settings.lengthUnit);
    // The factor is metres per unit, so an area is divided by its square: with a factor of 0.01,
    // 0.5 square metres become 0.5 / 0.0001 = 5000.
    const std::string number = TidyNumberText(FormatSignificant(squareMetres / (f * f), -9, 6), 3);
    SetDlgItemFormat(dialog, templateId, id, {number, UnitText(settings)});
}

void ShowLength(CWnd& dialog, unsigned templateId, int id, double metres,
                const ModelCoordinates& settings) {
    ShowLengthValue(dialog, templateId, id, metres / LengthUnitFactor(settings.lengthUnit),
                    UnitText(settings));
}

void ShowModelPoint(CWnd& dialog, unsigned templateId, int idX, int idY, float x, float y,
                    const ModelCoordinates& settings) {
    const FloatPoint p = ModelCoordinates::ToDisplay(FloatPoint{x, y}, settings);
    const std::string unit = UnitText(settings);
    ShowLengthValue(dialog, templateId, idX, p.x, unit);
    // In polar form the second value is an angle, so an empty text takes the unit's place.
    ShowLengthValue(dialog, templateId, idY, p.y, settings.polar ? std::string() : unit);
}

std::string UnitText(const ModelCoordinates& settings) {
    return GetStringListItem(settings.lengthUnit);
}

std::string UnitInParentheses(const ModelCoordinates& settings) {
    return Parenthesize(UnitText(settings));
}

void SubstituteAxisCaptions(CWnd& dialog, int symmetry, bool polar, int unit) {
    // Visits the direct children in sibling order; controls nested deeper are not reached.
    for (CWnd* w = dialog.GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
        const std::string text = w->GetWindowText();
        if (text.find('@') == std::string::npos) continue;
        w->SetWindowText(SubstituteAxisNames(text, symmetry, polar, unit));
    }
}

}  // namespace ModelSpace
