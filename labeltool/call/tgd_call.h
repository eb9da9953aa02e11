#pragma once
// TGDCall: passes its command line to TGD.SimpleInterface as one Command
// call and prints the answer. The last argument may redirect the answer:
// ">file" (or "}file") writes it, ">>file" (or "}>file") appends.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/unknown.h"

struct TgdCallArguments {
    std::string command;     // every word followed by one blank
    std::string outputPath;  // empty: standard output
    bool append = false;
};
TgdCallArguments ParseTgdCallArguments(const std::vector<std::string>& args);

// The text of a failure code: "IDispatch error #n" for the dispatch range,
// the code's name where known, else "Unknown error 0x...".
std::string TgdCallErrorText(HRESULT hr);

inline constexpr const char* kTgdCallUsage =
    "TGDCall - utility to provide command line inferface to TGD\nVersion: 1.0.0.1\nFormat: "
    "TGDCall <variations or commands> [ > <output file> ]\n";

// The whole program: the exit code (0 done, or usage, or an unopenable
// output file; 1 when the server cannot be reached or answers an error).
int RunTgdCall(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
