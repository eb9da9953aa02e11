// The formula language: the input is a formula's text. It is parsed, its
// error message formatted into buffers of every small size, and a parsed
// formula evaluated at a few bindings of t, x and y, both through the
// thread's context and through a context of its own (which must agree), and
// through its stored form read back. The stored form of the input is read
// too (a length and "name=text"), as label data carries it.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/formula.h"
#include "fuzz/fuzz_support.h"
#include "platform/mem_file.h"

namespace {

struct Binding {
    double t, x, y;
};

constexpr Binding kBindings[] = {
    {0.0, 0.0, 0.0}, {1.5, 0.25, -2.0}, {-1e3, 1e30, 1e-30}, {kFormulaNotGiven, 3.0, 4.0}};

bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Every formatting of the error fits any buffer, always terminated.
void FormatError(const CFormulaException& error) {
    std::string message;
    FormatFormulaError(error, message);
    char buffer[64];
    for (std::size_t capacity = 0; capacity <= sizeof buffer; capacity += 7) {
        std::memset(buffer, 'X', sizeof buffer);
        error.GetErrorMessage(capacity == 0 ? nullptr : buffer, capacity);
        if (capacity != 0 && std::memchr(buffer, '\0', capacity) == nullptr)
            fuzz::Fault("an error message filled its buffer without a terminator");
    }
}

// Evaluates at every binding; the same result through the thread's context
// and through an explicit one. Answers the results (NaN for an error).
std::vector<double> EvaluateAll(Formula& f) {
    std::vector<double> results;
    for (const Binding& b : kBindings) {
        double shared = std::nan("");
        double own = std::nan("");
        bool sharedOk = true;
        try {
            SetFormulaTime(f, b.t);
            SetFormulaPoint(f, b.x, b.y);
            shared = f.Evaluate();
        } catch (const CFormulaException& e) {
            sharedOk = false;
            FormatError(e);
        }
        bool ownOk = true;
        try {
            EvalContext context;
            context.SetTime(b.t);
            context.SetPoint(b.x, b.y);
            own = f.Evaluate(context);
        } catch (const CFormulaException&) {
            ownOk = false;
        }
        if (b.x != kFormulaNotGiven && (sharedOk != ownOk || !Same(shared, own)))
            fuzz::Fault("the thread's context and an own context disagree");
        results.push_back(sharedOk ? shared : std::nan(""));
    }
    return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::unique_ptr<Formula> f = Formula::Create(0, text, "f");
    bool parsed = false;
    try {
        parsed = f->Parse();
    } catch (const CFormulaException& e) {
        FormatError(e);
        if (f->IsParsed()) fuzz::Fault("a failed parse left the formula parsed");
    }
    if (parsed) {
        const std::vector<double> first = EvaluateAll(*f);
        // The stored form reads back to the same formula.
        CMemFile file;
        f->Write(file);
        file.SeekToBegin();
        std::unique_ptr<Formula> copy = Formula::Create(0);
        copy->Read(file);
        if (copy->GetText() != f->GetText() || copy->GetName() != f->GetName())
            fuzz::Fault("the stored form does not read back");
        try {
            copy->Parse();
        } catch (const CFormulaException&) {
            fuzz::Fault("the stored copy of a parsed formula does not parse");
        }
        const std::vector<double> second = EvaluateAll(*copy);
        for (std::size_t i = 0; i < first.size(); ++i)
            if (!Same(first[i], second[i])) fuzz::Fault("the stored copy evaluates differently");
    }

    // The bytes as a stored form.
    fuzz::Refusable([&] {
        CMemFile file;
        file.Attach(std::vector<std::uint8_t>(data, data + size));
        std::unique_ptr<Formula> stored = Formula::Create(0);
        stored->Read(file);
        if (stored->Parse()) EvaluateAll(*stored);
    });
    return 0;
}
