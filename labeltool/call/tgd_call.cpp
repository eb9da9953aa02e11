/*
 * Sends one command line to the TGD automation server and prints its answer. RunTgdCall splits off
 * a redirection, opens the output file, creates the server object, invokes Command with the joined
 * words and writes the answer or the error text. The file is opened before the server is
 * contacted, so a path that cannot be opened means that no command is sent.
 */
#include "labeltool/call/tgd_call.h"

#include <cinttypes>

#include "platform/com/bstr.h"
#include "platform/com/client/activation.h"
#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"

namespace {

// The dispatch id of ITGDSimpleInterface::Command.
constexpr DISPID kTgdCallCommandId = 7;

}  // namespace

TgdCallArguments ParseTgdCallArguments(const std::vector<std::string>& args) {
    TgdCallArguments parsed;
    std::size_t words = args.size();
    if (!args.empty()) {
        const std::string& last = args.back();
        // For ">>out.txt" append becomes true and the path is "out.txt"; the word is then left out
        // of the command. A bare ">" leaves the path empty.
        if (!last.empty() && (last[0] == '>' || last[0] == '}')) {
            parsed.append = last.size() > 1 && last[1] == '>';
            parsed.outputPath = last.substr(parsed.append ? 2 : 1);
            --words;
        }
    }
    // The words 1.5 and 2.5 become "1.5 2.5 ", with the blank after the last word kept.
    for (std::size_t i = 0; i < words; ++i) parsed.command += args[i] + " ";
    return parsed;
}

std::string TgdCallErrorText(HRESULT hr) {
    const auto code = static_cast<std::uint32_t>(hr);
    char buffer[64];
    if (code >= 0x80040201u && code <= 0x8004FFFFu) {
        std::snprintf(buffer, sizeof buffer, "IDispatch error #%u", code - 0x200u);
        return buffer;
    }
    std::string name = HResultName(hr);
    // A name starting with "0x" means that HResultName had only the number to give.
    if (name.rfind("0x", 0) != 0) return name;
    std::snprintf(buffer, sizeof buffer, "Unknown error 0x%" PRIX32, code);
    return buffer;
}

int RunTgdCall(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.empty()) {
        std::fputs(kTgdCallUsage, err);
        return 0;
    }
    TgdCallArguments parsed = ParseTgdCallArguments(args);
    std::FILE* file = nullptr;
    // The last test catches a bare ">", whose path is empty and append false: it must fail in
    // fopen instead of printing to standard output.
    if (!parsed.outputPath.empty() || parsed.append ||
        (!args.back().empty() && (args.back()[0] == '>' || args.back()[0] == '}'))) {
        file = std::fopen(parsed.outputPath.c_str(), parsed.append ? "ab" : "wb");
        if (file == nullptr) {
            std::fprintf(err, "TGDCall: can not open output file %s", parsed.outputPath.c_str());
            return 0;
        }
        // From here on error texts from the server go to the file too, not only answers.
        out = file;
    }
    auto finish = [&](int code) {
        std::fflush(out);
        if (file != nullptr) std::fclose(file);
        return code;
    };
    ComPtr<IDispatch> server;
    std::string why;
    HRESULT hr = ComClient::CreateObject("TGD.SimpleInterface", server.Receive(), &why);
    if (FAILED(hr) || !server) {
        // Success without an object is reported as E_NOINTERFACE.
        std::fprintf(out, "%s", TgdCallErrorText(FAILED(hr) ? hr : E_NOINTERFACE).c_str());
        if (!why.empty()) std::fprintf(out, ": %s", why.c_str());
        std::fputc('\n', out);
        return finish(1);
    }
    Variant argument(parsed.command.c_str());
    DISPPARAMS params{&argument, nullptr, 1, 0};
    Variant result;
    EXCEPINFO exception{};
    unsigned int argError = 0;
    hr = server->Invoke(kTgdCallCommandId, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                        &exception, &argError);
    // The text is copied before the strings are freed; they belong to the caller after Invoke, and
    // SysFreeString accepts null.
    std::string description =
        exception.bstrDescription != nullptr ? Utf8FromBstr(exception.bstrDescription) : "";
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    if (FAILED(hr)) {
        // DISP_E_EXCEPTION only says that the server raised an error; its scode, when set, tells
        // which one.
        HRESULT shown = hr == DISP_E_EXCEPTION && exception.scode != 0 ? exception.scode : hr;
        std::fputs(!description.empty() ? description.c_str() : TgdCallErrorText(shown).c_str(),
                   out);
        server.Reset();
        return finish(1);
    }
    // A result of another type prints nothing and still ends with code 0.
    if (result.vt == VT_BSTR && result.bstrVal != nullptr) {
        std::fputs(Utf8FromBstr(result.bstrVal).c_str(), out);
    }
    server.Reset();
    return finish(0);
}
