/*
 * Fills an export record and turns its number settings into a printf-style format. The defaults
 * come first, from the constructor; seeding from a document or an automation object then
 * overwrites part of them. Both of those pass the file name through SetFileName, so its length
 * rule holds on either path. The binary flag links the parts: it picks the extension in
 * InitFromDocument and shortens the number format, so set it before calling either.
 */
#include "views/text_export_options.h"

#include <cstring>

#include "base/float_doc.h"
#include "base/text_utils.h"
#include "platform/resources.h"

void TextExportOptions::SetDefaults() {
    mode = 0;
    startX = startY = 0.0;
    const float step = (1.0f - 0.0f) / 20.0f;
    stepX = stepY = static_cast<double>(step);
    range = FloatRect{0.0f, 0.0f, 1.0f, 1.0f};
    quantities = 0;
    // 0xE8 has bit 4 (kFlagBinary) clear, so a fresh record exports text.
    flags = 0xE8;
    separator = 0;
    width = 16;
    precision = 6;
    letter = 'g';
    fileName = "_Export.txt";
}

bool TextExportOptions::IsAllowedLetter(char c) {
    // strchr also finds the terminating zero of its string, so without the first test a zero
    // letter would pass.
    return c != 0 && std::strchr("eEfgG", c) != nullptr;
}

bool TextExportOptions::SetNumberFormat(char newLetter, int newWidth, int newPrecision) {
    if (!IsAllowedLetter(newLetter) || newWidth < 0 || newWidth > kMaxWidth || newPrecision < 0 ||
        newPrecision > kMaxPrecision) {
        return false;
    }
    letter = newLetter;
    width = newWidth;
    precision = newPrecision;
    return true;
}

// The defaults give "%#-16.6g"; with separator 2 the same fields give "%#16.6g", right-aligned.
std::string TextExportOptions::BuildNumberFormat() const {
    std::string format = "%#";
    if (flags & kFlagBinary) return format;
    // Fields set directly are checked here again: an unknown letter or an
    // out-of-range number never reaches a format.
    const char c = IsAllowedLetter(letter) ? letter : 'g';
    // A width of 200 becomes 64 and -5 becomes 0; unclamped, a negative width would put a second
    // minus sign into the format.
    const int w = width < 0 ? 0 : (width > kMaxWidth ? kMaxWidth : width);
    const int p = precision < 0 ? 0 : (precision > kMaxPrecision ? kMaxPrecision : precision);
    if (separator != 2) format += "-";
    format += std::to_string(w);
    format += ".";
    format += std::to_string(p);
    format += c;
    return format;
}

bool TextExportOptions::SetFileName(const std::string& name) {
    if (name.empty() || name.size() > kMaxPath) return false;
    fileName = name;
    return true;
}

std::string TextExportOptions::ExportExtension(int line) {
    const std::string text = GetTextLine(LoadResString(kIdsExportTypes), line);
    const auto dot = text.find('.');
    // With no full stop in the line the extension is empty, and RenameExtension then only strips
    // the old one.
    if (dot == std::string::npos) return std::string();
    return text.substr(dot, 4);
}

std::string TextExportOptions::RenameExtension(const std::string& path,
                                               const std::string& extension) {
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.rfind('.');
    // A full stop inside a folder name doesn't count: "C:\v1.2\plate" with ".txt" becomes
    // "C:\v1.2\plate.txt".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

// The range, start, steps and quantities are already replaced when an overlong name makes this
// answer false. An extent from 0 to 10 gives a step of 0.5.
bool TextExportOptions::InitFromDocument(const CFloatDoc& doc) {
    range = FloatRect{doc.GetViewParameter(0), doc.GetViewParameter(1), doc.GetViewParameter(2),
                      doc.GetViewParameter(3)};
    startX = range.x0;
    startY = range.y0;
    stepX = static_cast<double>((range.x1 - range.x0) / 20.0f);
    stepY = static_cast<double>((range.y1 - range.y0) / 20.0f);
    quantities = 0;
    const std::string name =
        RenameExtension(doc.GetPathName(), ExportExtension((flags & kFlagBinary) ? 1 : 0));
    return SetFileName(name);
}

HRESULT TextExportOptions::LoadFromAutomation(ITextExportSource* source) {
    if (source == nullptr) return S_OK;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, sx = 0, sy = 0;
    source->GetStartX(&x0);
    source->GetStartY(&y0);
    source->GetEndX(&x1);
    source->GetEndY(&y1);
    source->GetStepX(&sx);
    source->GetStepY(&sy);
    HRESULT result = S_OK;
    std::string name;
    // An empty name is skipped without error. An overlong one only sets the result: the mode, flag
    // and coordinates below are still taken over.
    if (SUCCEEDED(source->GetFileName(&name)) && !name.empty() && !SetFileName(name)) {
        result = E_INVALIDARG;
    }
    std::int32_t m = 0;
    if (SUCCEEDED(source->GetMode(&m))) mode = m == 0 ? 0 : (m == 1 ? 1 : 2);
    bool binary = false;
    if (SUCCEEDED(source->GetBinary(&binary))) {
        flags = binary ? (flags | kFlagBinary) : (flags & ~kFlagBinary);
        startX = x0;
        startY = y0;
        range = FloatRect{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                          static_cast<float>(y1)};
        stepX = sx;
        stepY = sy;
    }
    return result;
}
