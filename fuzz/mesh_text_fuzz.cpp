// Mesh text: nothing in the program reads it, so this target fuzzes its
// writer with the models a fuzzed model file loads. A model that loads is
// exported whole; the text written must keep the layout its header
// announces (every line where the counts put it) and every node and label
// number in a line must name a node or label of the file.

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "model/dxf_export.h"
#include "model/model_doc.h"
#include "model/model_file.h"
#include "platform/mem_file.h"

namespace {

using ModelSpace::CModelDocImpl;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) fuzz::Fault("a mesh text line without its line end");
        lines.push_back(text.substr(start, end - start));
        if (lines.back().find_first_of("\r\n") != std::string::npos)
            fuzz::Fault("a mesh text line holds a line break of its own");
        start = end + 2;
    }
    return lines;
}

// The whitespace-separated fields of a line as integers; faults when there
// are not `count` of them.
std::vector<long> Integers(const std::string& line, std::size_t count, const char* what) {
    std::istringstream in(line);
    std::vector<long> values;
    for (long v; in >> v;) values.push_back(v);
    if (values.size() != count || !in.eof())
        fuzz::Fault(std::string("a mesh text ") + what + " line \"" + line + "\" is malformed");
    return values;
}

void CheckText(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty()) fuzz::Fault("a mesh text without its header");
    std::istringstream head(lines[0]);
    long counts[8];
    double factor = 0;
    for (long& c : counts) head >> c;
    head >> factor;
    if (!head) fuzz::Fault("a mesh text header \"" + lines[0] + "\" is malformed");
    const long n = counts[0], t = counts[1], l = counts[3], s = counts[4], v = counts[5];
    if (n < 0 || t < 0 || l < 0 || s < 0 || v < 0 ||
        static_cast<std::size_t>(1 + n + t + l + s + v) != lines.size())
        fuzz::Fault("a mesh text's counts do not match its lines");
    const auto node = [n](long k) { return k >= 0 && k < n; };
    const auto label = [l](long k) { return k >= -1 && k < l; };
    std::size_t at = 1;
    for (long i = 0; i < n; ++i, ++at) {
        std::istringstream in(lines[at]);
        std::string x, y, rest;
        if (!(in >> x >> y) || (in >> rest)) fuzz::Fault("a mesh text node line is malformed");
    }
    for (long i = 0; i < t; ++i, ++at) {
        const std::vector<long> f = Integers(lines[at], 4, "triangle");
        if (!node(f[0]) || !node(f[1]) || !node(f[2]) || !label(f[3]))
            fuzz::Fault("a mesh text triangle names what is not in the file");
    }
    at += static_cast<std::size_t>(l);
    for (long i = 0; i < s; ++i, ++at) {
        const std::vector<long> f = Integers(lines[at], 5, "segment");
        if (!node(f[0]) || !node(f[1]) || !label(f[2]) || !label(f[3]) || !label(f[4]))
            fuzz::Fault("a mesh text segment names what is not in the file");
    }
    for (long i = 0; i < v; ++i, ++at) {
        const std::vector<long> f = Integers(lines[at], 2, "vertex");
        if (!node(f[0]) || !label(f[1]))
            fuzz::Fault("a mesh text vertex line names what is not in the file");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    auto doc = std::make_unique<CModelDocImpl>();
    const bool loaded = fuzz::Refusable([&] {
        CMemFile file;
        file.Attach(std::vector<std::uint8_t>(data, data + size));
        file.SetFilePath("fuzz.mod");
        LoadModelFile(*doc, file);
    });
    if (!loaded) return 0;

    const std::string path = fuzz::WorkFile("fuzz.txt");
    ModelSpace::ExportRequest request;
    request.path = path;
    request.kind = ModelSpace::kExportMeshText;
    request.wholeModel = true;
    bool written = false;
    fuzz::Refusable([&] { written = doc->RunMeshTextExport(request, ModelSpace::EditContext{}); });
    if (!written) return 0;
    const std::vector<std::uint8_t> text = fuzz::ReadFile(path);
    CheckText(std::string(text.begin(), text.end()));
    return 0;
}
