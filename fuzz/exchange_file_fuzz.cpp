// The Random iterator's exchange file (.akc) and the points text it holds:
// the input is the whole file. A refusal says why; points that read are
// written to a new exchange file, which must read back to the same points
// and be written again as the same bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "study/random/random_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in = fuzz::WorkFile("in.akc");
    fuzz::WriteFile(in, fuzz::Bytes(data, size));
    std::string error;
    RandomData points;
    bool notRandom = false;
    if (!RandomExchangeFile::ReadPoints(in, points, &error, &notRandom)) {
        if (!notRandom && error.empty()) fuzz::Fault("an exchange file refused without a message");
        return 0;
    }
    const auto write = [&](const RandomData& from, const std::string& name) {
        const std::string path = fuzz::WorkFile(name);
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (!RandomExchangeFile::Write(path, from.Save(), &error))
            fuzz::Fault("points that read cannot be written: " + error);
        return fuzz::ReadFile(path);
    };
    const std::vector<std::uint8_t> first = write(points, "first.akc");
    RandomData again;
    if (!RandomExchangeFile::ReadPoints(fuzz::WorkFile("first.akc"), again, &error))
        fuzz::Fault("a written exchange file does not read: " + error);
    if (again.Count() != points.Count() || again.Min() != points.Min() ||
        again.Max() != points.Max() || again.Smooth() != points.Smooth())
        fuzz::Fault("written points read back as other points");
    if (write(again, "second.akc") != first) fuzz::Fault("points read back are written as other bytes");
    return 0;
}
