/*
 * Builds the whole text in memory, then writes it in one replacement. Export calls Text, which
 * picks the layout from doc.IterCount and formats its numbers through PlainNumberText, so the file
 * follows the user's decimal separator. Rows, points and columns are counted from 1, parameters
 * from 0.
 */
#include "study/atelion/text_exporter.h"

#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/forms/number_text.h"
#include "platform/temporary_file.h"
#include "platform/text_encoding.h"

namespace Atelion {

std::string PlainNumberText(double value) {
    std::string text = Forms::InvariantNumberText(value);
    // Shown to the user: a zero before the point, the user's separator.
    if (text.rfind(".", 0) == 0)
        text.insert(0, "0");
    else if (text.rfind("-.", 0) == 0)
        text.insert(1, "0");
    const char32_t decimal = Forms::UserNumberLocale().decimal;
    // Comes after the zero is inserted, because those tests look for a point; a number without one
    // stays as it is.
    if (decimal != U'.') {
        std::string sep;
        AppendUtf8(sep, decimal);
        const auto at = text.find('.');
        if (at != std::string::npos) text.replace(at, 1, sep);
    }
    return text;
}

std::string TextExporter::Text(const SessionDoc& doc, const std::vector<int>& results) {
    // No chosen result gives an empty text, which Export still writes.
    if (results.empty()) return {};
    const int w = results.front();
    const auto& list = *doc.ResValues;
    const char* nl = "\r\n";
    std::string out;
    const auto first = [&](long r) { return list.Item(r)->Item(1L); };
    if (doc.IterCount == 0) {
        if (list.Count() >= 1) out += PlainNumberText(first(1)->Value(w)) + nl;
    } else if (doc.IterCount == 1) {
        for (long r = 1; r <= list.Count(); ++r)
            out += PlainNumberText(first(r)->Param(0)) + "\t" +
                   PlainNumberText(first(r)->Value(w)) + nl;
    } else {
        // With column headers 10 and 20 and a row of parameter 1 with results 3 and 4, the lines
        // are TAB 10 TAB 20, then 1 TAB 3 TAB 4.
        for (long c = 1; c <= list.HeadCount(); ++c)
            out += "\t" + PlainNumberText(list.Header(c)->Value);
        out += nl;
        for (long r = 1; r <= list.Count(); ++r) {
            const auto row = list.Item(r);
            out += PlainNumberText(first(r)->Param(0));
            for (long c = 1; c <= row->Count(); ++c)
                out += "\t" + PlainNumberText(row->Item(c)->Value(w));
            out += nl;
        }
    }
    return out;
}

bool TextExporter::Export(const SessionDoc& doc, const std::vector<int>& results,
                          const std::string& path, std::string& errMsg) {
    const std::string text = Text(doc, results);
    try {
        TemporaryFile::ReplaceContents(path, text);
    } catch (const CFileException& e) {
        // Without a positive system error code, the exception's own text gives the reason.
        errMsg = "Cannot write '" + path + "': " +
                 (e.m_lOsError > 0 ? std::strerror(static_cast<int>(e.m_lOsError)) : e.what());
        return false;
    }
    return true;
}

}  // namespace Atelion
