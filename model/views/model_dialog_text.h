#pragma once
// Texts of the model editor's property pages and dialogs: values shown
// through the format that a control's template text holds, and the axis
// names of captions.
//
// A value control's template text is its format: "%s" and "%d" stand for
// the values in order (each already formatted by the caller), "%%" for a
// percent sign; everything else stays. The format is read from the
// template, not from the window, so a control can be filled again and again.
// No value text is ever used as a format, so no text can reach a printf.

#include <string>
#include <vector>

class CWnd;

namespace ModelSpace {

struct ModelCoordinates;

// The format with its conversions replaced by `values` in order; a missing
// value gives an empty text, a value beyond the conversions is left out.
std::string FillFormat(const std::string& format, const std::vector<std::string>& values);

// The template text of a control of a dialog template (empty when the
// template or the control is missing).
std::string TemplateControlText(unsigned templateId, int controlId);

// The control shows its template format filled with the values.
void SetDlgItemFormat(CWnd& dialog, unsigned templateId, int id,
                      const std::vector<std::string>& values);
// The count, or the text of string 30030 when it is 0.
void SetDlgItemCount(CWnd& dialog, unsigned templateId, int id, long long count);

// A length (display units) with up to 6 significant digits in at most 8
// characters, rounding runs of four digits tidied (TidyNumberText): what
// the value needs, 0.0005 as "0.0005", never "0.".
std::string LengthText(double value);
// The control shows the length and the unit text.
void ShowLengthValue(CWnd& dialog, unsigned templateId, int id, double value,
                     const std::string& unitText);
// A surface (square metres) in the square of the settings' length unit,
// with the unit text and a superscript 2 (formatted-text markup).
void ShowAreaValue(CWnd& dialog, unsigned templateId, int id, double squareMetres,
                   const ModelCoordinates& settings);
// A length in metres shown in the settings' unit.
void ShowLength(CWnd& dialog, unsigned templateId, int id, double metres,
                const ModelCoordinates& settings);
// A model point (metres) in display form: both values with the unit text,
// or, for polar settings, the radius with it and the angle (degrees) bare.
void ShowModelPoint(CWnd& dialog, unsigned templateId, int idX, int idY, float x, float y,
                    const ModelCoordinates& settings);

// The name of the settings' length unit (empty for an unknown unit).
std::string UnitText(const ModelCoordinates& settings);
// "(name)", or nothing for an empty name.
std::string UnitInParentheses(const ModelCoordinates& settings);

// Every static child of the dialog whose text holds an axis placeholder
// ("@x", "@y", "@z", "@m") gets the names of the coordinate system. Run it
// before the formatted controls are taken over, so that names in markup
// (Greek letters) are drawn as such.
void SubstituteAxisCaptions(CWnd& dialog, int symmetry, bool polar, int unit);

}  // namespace ModelSpace
