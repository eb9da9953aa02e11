// The workbook readers: the input is an .xlsx archive (it starts "PK"), an
// .xls file (the compound-file signature) or the text form (anything else).
// A read must end in a SpreadsheetError or a workbook; a workbook read must
// come back unchanged through the text form and, when it has sheets and
// fits, through an .xlsx file.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/spreadsheet/workbook_files.h"

using Spreadsheet::SpreadsheetError;
using Spreadsheet::Workbook;

namespace {

bool SpreadsheetFuzzFitsXlsx(const Workbook& book) {
    if (book.SheetCount() == 0) return false;
    std::size_t cells = 0;
    for (std::size_t i = 0; i < book.SheetCount(); ++i) {
        for (const auto& [pos, cell] : book.Sheet(i).Cells()) {
            if (++cells > 5000 || pos.row > Spreadsheet::kMaxXlsxRows ||
                pos.column > Spreadsheet::kMaxXlsxColumns || cell.text.size() > 32767)
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Bytes bytes(data, size);
    Workbook book;
    try {
        if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
            book = Spreadsheet::ReadXlsx(bytes, "fuzz.xlsx");
        } else if (size >= 4 && std::memcmp(data, "\xD0\xCF\x11\xE0", 4) == 0) {
            const std::string path = fuzz::WorkFile("fuzz.xls");
            fuzz::WriteFile(path, bytes);
            book = Spreadsheet::ReadXlsFile(path);
        } else {
            book = Spreadsheet::ReadTextForm(
                std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt");
        }
    } catch (const SpreadsheetError&) {
        return 0;
    }
    const std::string text = Spreadsheet::WriteTextForm(book);
    Workbook fromText;
    try {
        fromText = Spreadsheet::ReadTextForm(text, "again.txt");
    } catch (const SpreadsheetError& e) {
        fuzz::Fault(std::string("the text form of a workbook read does not read back: ") +
                    e.what());
    }
    if (!(fromText == book)) fuzz::Fault("the text form changed a workbook");
    if (SpreadsheetFuzzFitsXlsx(book)) {
        const std::string path = fuzz::WorkFile("again.xlsx");
        try {
            Spreadsheet::WriteXlsxFile(book, path);
        } catch (const SpreadsheetError&) {
            return 0;  // a sheet name or a text .xlsx cannot hold
        }
        Workbook fromXlsx;
        try {
            fromXlsx = Spreadsheet::ReadXlsxFile(path);
        } catch (const SpreadsheetError& e) {
            fuzz::Fault(std::string("an .xlsx written does not read back: ") + e.what());
        }
        if (!(fromXlsx == book)) fuzz::Fault("an .xlsx round trip changed a workbook");
    }
    return 0;
}
