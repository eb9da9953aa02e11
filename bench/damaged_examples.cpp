// The damaged-file property of the shipped examples: one byte of an
// example's data file damaged at a time, the example solved as a user solves
// it and its answer compared with the analytic one. No damaged byte may give
// a solve that succeeds (exit status 0) with an answer the example checker
// rejects, unless the byte lay in a stored value and turned one valid value
// into another (which the solve cannot tell from what the user entered).
//
//   calvora_damaged_examples [--seed N] [--flips N] [--random] [--only NAME,...]
//                            [--keep DIR] [examples folder]
//
// For each example (and a linked example's source problem) and each of its
// data files, `--flips` (default 50) distinct byte offsets are drawn with a
// generator seeded from `--seed` (default 1) and the file's name, so a run
// is repeated exactly and an example's draws do not depend on which others
// run. Each trial copies the example's files into a fresh folder, replaces
// the byte by its complement (the bits flipped; with `--random` by another
// byte drawn from the generator), runs the real `Calvex -SolveAndExit` over
// the example's problems (the source first, a refined example once more per
// refinement) and, when that succeeds, compares the results as
// calvora_check_examples does (examples/example_check.h).
//
// Every trial is counted by where the byte lay in the file (header, list
// table, record length, label name, item length, code or flags, payload, an
// item's value) and by how it ended: refused (exit 1, with the kind of
// refusal read from standard error), solved within tolerance (the byte
// changed nothing the answer depends on), solved with an answer out of
// tolerance after a changed value, or a fault: an answer out of tolerance
// after any other change, a crash, or a run still going after 10 minutes.
// The wrong answers are listed one by one with the label, the item and the
// value before and after. Exit status 0 when no trial was a fault.
//
// Not a timed test: it solves a thousand damaged problems, several minutes
// of work. The trial folders go to a temporary folder removed at the end
// (with `--keep`, to that folder, kept); CALVORA_REGISTRY_ROOT, unless set,
// points into it, so the program touches no user settings.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "examples/example_check.h"
#include "examples/example_set.h"

extern char** environ;

#ifndef CALVORA_CALVEX
#error "CALVORA_CALVEX names the Calvex program"
#endif
#ifndef CALVORA_EXAMPLES_DIR
#error "CALVORA_EXAMPLES_DIR names the shipped examples"
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kDefaultFlips = 50;
// A solve of a shipped example takes seconds; one still running after this
// is counted as hung.
constexpr auto kHangLimit = std::chrono::minutes(10);

// ---- Where a byte lies in a data file ----

// Read independently of the program's reader, from the file's layout: a
// damaged file is parsed as far as it goes.
struct Place {
    std::string region;  // "header", "list table", ..., "item payload"
    std::string label;   // the label's name, for bytes of a record
    int list = -1;
    int code = -1;         // the item's code, for bytes of an item
    int payloadAt = -1;    // the byte's offset in the item's payload
    std::size_t item = 0;  // the item's offset in the file
};

Place Region(const char* region) {
    Place place;
    place.region = region;
    return place;
}

std::uint16_t U16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::vector<Place> MapFile(const Bytes& b) {
    std::vector<Place> places(b.size(), Region("after the records"));
    const auto mark = [&](std::size_t from, std::size_t count, const Place& place) {
        for (std::size_t i = from; i < from + count && i < b.size(); ++i) places[i] = place;
    };
    if (b.size() < 16) return places;
    const int lists = std::string(b.begin() + 2, b.begin() + 6) > " 300" ? 7 : 3;
    mark(0, 6, Region("signature and version"));
    mark(6, 4, Region("time stamp"));
    mark(10, 4, Region("problem kind"));
    mark(14, 6 * static_cast<std::size_t>(lists), Region("list table"));
    mark(14 + 6 * static_cast<std::size_t>(lists), 2, Region("list table"));
    std::size_t at = 16 + 6 * static_cast<std::size_t>(lists);
    for (int list = 0; list < lists; ++list) {
        if (16 + 6 * static_cast<std::size_t>(list) > b.size()) break;
        const auto count =
            static_cast<std::int16_t>(U16(b, 14 + 6 * static_cast<std::size_t>(list)));
        for (int r = 0; r < count && at + 18 <= b.size(); ++r) {
            const std::size_t length = U16(b, at);
            std::size_t nameLength = 0;
            while (nameLength < 16 && b[at + 2 + nameLength] != 0) ++nameLength;
            const std::string name(b.begin() + static_cast<long>(at) + 2,
                                   b.begin() + static_cast<long>(at + 2 + nameLength));
            Place record{"record length", name, list};
            mark(at, 2, record);
            record.region = "label name";
            mark(at + 2, nameLength, record);
            record.region = "name field after its end";
            mark(at + 2 + nameLength, 16 - nameLength, record);
            const std::size_t bodyStart = at + 18;
            const std::size_t bodyEnd =
                std::min(b.size(), bodyStart + (length > 16 ? length - 16 : 0));
            std::size_t item = bodyStart;
            while (item + 4 <= bodyEnd) {
                const auto itemLength = static_cast<std::int16_t>(U16(b, item));
                if (itemLength < 2) break;
                Place place{"item length", name, list, b[item + 2], -1, item};
                mark(item, 2, place);
                place.region = "item code";
                mark(item + 2, 1, place);
                place.region = "item flags";
                mark(item + 3, 1, place);
                const std::size_t payloadEnd =
                    std::min(bodyEnd, item + 2 + static_cast<std::size_t>(itemLength));
                for (std::size_t p = item + 4; p < payloadEnd; ++p) {
                    place.region = "item payload";
                    place.payloadAt = static_cast<int>(p - item - 4);
                    places[p] = place;
                }
                item += 2 + static_cast<std::size_t>(itemLength);
            }
            at = bodyStart + (length > 16 ? length - 16 : 0);
        }
    }
    return places;
}

// ---- Running the program ----

struct Run {
    int exitCode = -1;  // -1: killed by a signal or hung
    std::string failure;
    std::string err;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Run RunCalvex(const std::vector<std::string>& problems, const fs::path& folder) {
    Run run;
    std::vector<std::string> args = {CALVORA_CALVEX, "-SolveAndExit"};
    args.insert(args.end(), problems.begin(), problems.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = (folder / "calvex.out").string();
    const std::string err = (folder / "calvex.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.failure = std::string("cannot start Calvex: ") + std::strerror(spawned);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.failure = "still running after the time limit";
            run.err = ReadText(err);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.err = ReadText(err);
    if (WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    } else {
        run.failure = "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return run;
}

// The kind of a refusal, from what the run wrote to standard error.
std::string RefusalKind(const std::string& err) {
    const struct {
        const char* text;
        const char* kind;
    } kinds[] = {
        {"is not an item of", "an item code the label's kind does not define"},
        {"its formula cannot be read", "a formula that does not parse"},
        {"cannot be solved: its", "a value out of its range"},
        {"where the item ends", "bytes after an item's value"},
        {"unexpected end of file", "a file that ends too soon"},
        {"runs past the end of the body", "an item longer than its body"},
        {"is below the 2 bytes", "an item shorter than its code word"},
        {"bytes left for a 4-byte item head", "a body that ends inside an item"},
        {"needs", "a payload too short for its item"},
        {"formula", "a formula where numbers are stored"},
        {"curve", "a curve that cannot be used"},
        {"repeats the name", "two labels of one name"},
        {"no data for", "a label missing from the data"},
        {"problem kind", "a data file of another problem kind"},
        {"invalid or unsupported", "other damage the reader refuses"},
        {"is damaged", "damaged results of a linked problem"},
        {"left no current results", "a data file stamped after the results it gave"},
    };
    for (const auto& k : kinds)
        if (err.find(k.text) != std::string::npos) return k.kind;
    return "another failure of the solve";
}

std::string FloatText(const Bytes& b, std::size_t at) {
    if (at + 4 > b.size()) return "-";
    float value;
    std::memcpy(&value, &b[at], 4);
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// ---- Counting ----

struct Tally {
    int refused = 0, right = 0, valueChanged = 0, faults = 0;
    std::map<std::string, int> refusals;
    int Trials() const { return refused + right + valueChanged + faults; }
    void Add(const Tally& o) {
        refused += o.refused;
        right += o.right;
        valueChanged += o.valueChanged;
        faults += o.faults;
        for (const auto& [kind, n] : o.refusals) refusals[kind] += n;
    }
};

struct Options {
    unsigned long long seed = 1;
    int flips = kDefaultFlips;
    bool random = false;
    std::vector<std::string> only;
    std::string keep;
    std::string examples = CALVORA_EXAMPLES_DIR;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--seed" || a == "--flips" || a == "--only" || a == "--keep") {
            const char* v = next();
            if (v == nullptr) return false;
            if (a == "--seed") o.seed = std::strtoull(v, nullptr, 10);
            if (a == "--flips") o.flips = std::atoi(v);
            if (a == "--keep") o.keep = v;
            if (a == "--only") {
                std::stringstream list(v);
                for (std::string name; std::getline(list, name, ',');) o.only.push_back(name);
            }
        } else if (a == "--random") {
            o.random = true;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            o.examples = a;
        }
    }
    return o.flips > 0;
}

std::uint64_t NameHash(const std::string& name) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: calvora_damaged_examples [--seed N] [--flips N] [--random] "
                     "[--only NAME,...] [--keep DIR] [examples folder]\n");
        return 2;
    }
    const fs::path work = options.keep.empty()
                              ? fs::path(BenchProcess::MakeTempFolder("calvora-damaged-"))
                              : fs::path(options.keep);
    fs::create_directories(work);
    if (std::getenv("CALVORA_REGISTRY_ROOT") == nullptr)
        setenv("CALVORA_REGISTRY_ROOT", (work / "registry").c_str(), 1);
    std::FILE* quiet = std::fopen("/dev/null", "w");

    std::printf("seed %llu, %d flips of each data file, %s\n\n", options.seed, options.flips,
                options.random ? "each byte replaced by a random other byte"
                               : "each byte replaced by its complement");
    Tally total;
    std::map<std::string, Tally> byRegion;
    std::vector<std::string> wrong;
    int trial = 0;
    for (const Examples::Example& example : Examples::AllExamples()) {
        if (!options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), example.name) == options.only.end())
            continue;
        const std::string source = options.examples + "/" + example.name;
        std::vector<std::string> dataFiles = {example.DataPath(source)};
        if (example.source) dataFiles.push_back(example.SourceDataPath(source));
        for (const std::string& dataFile : dataFiles) {
            const std::string fileName = fs::path(dataFile).filename().string();
            std::ifstream in(dataFile, std::ios::binary);
            const Bytes original((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
            if (original.empty()) {
                std::printf("%s: cannot read %s\n", example.name, dataFile.c_str());
                ++total.faults;
                continue;
            }
            const std::vector<Place> places = MapFile(original);
            std::mt19937_64 draw(options.seed ^
                                 NameHash(std::string(example.name) + "/" + fileName));
            std::vector<std::size_t> offsets(original.size());
            for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = i;
            std::shuffle(offsets.begin(), offsets.end(), draw);
            offsets.resize(std::min(offsets.size(), static_cast<std::size_t>(options.flips)));
            std::sort(offsets.begin(), offsets.end());
            Tally tally;
            for (const std::size_t offset : offsets) {
                const fs::path folder = work / ("trial" + std::to_string(trial++));
                fs::remove_all(folder);
                fs::create_directories(folder);
                for (const std::string& file : example.Files(source))
                    fs::copy_file(file, folder / fs::path(file).filename());
                Bytes damaged = original;
                std::uint8_t replacement = static_cast<std::uint8_t>(~original[offset]);
                if (options.random) {
                    std::uniform_int_distribution<int> byte(0, 254);
                    const int b = byte(draw);
                    replacement = static_cast<std::uint8_t>(b >= original[offset] ? b + 1 : b);
                }
                damaged[offset] = replacement;
                {
                    std::ofstream out(folder / fileName, std::ios::binary | std::ios::trunc);
                    out.write(reinterpret_cast<const char*>(damaged.data()),
                              static_cast<std::streamsize>(damaged.size()));
                }
                const Place& place = places[offset];
                Tally one;
                const Run run = RunCalvex(example.Problems(folder.string()), folder);
                std::string outcome;
                if (!run.failure.empty()) {
                    ++one.faults;
                    outcome = "FAULT: " + run.failure;
                } else if (run.exitCode != 0) {
                    ++one.refused;
                    ++one.refusals[RefusalKind(run.err)];
                } else if (Examples::CheckExample(example, folder.string(), quiet)) {
                    ++one.right;
                } else if (place.region == "item payload") {
                    ++one.valueChanged;
                    outcome = "value changed";
                } else {
                    ++one.faults;
                    outcome = "FAULT: solved with a wrong answer";
                }
                if (!outcome.empty()) {
                    char line[512];
                    const std::size_t aligned =
                        place.payloadAt >= 0 ? place.item + 4 + (place.payloadAt / 4) * 4 : offset;
                    std::snprintf(
                        line, sizeof line,
                        "%s: %s byte %zu (%s%s%s, item %d, payload byte %d) %02X -> %02X; "
                        "float at %zu: %s -> %s",
                        outcome.c_str(), fileName.c_str(), offset, place.region.c_str(),
                        place.label.empty() ? "" : " of label ", place.label.c_str(), place.code,
                        place.payloadAt, original[offset], replacement, aligned,
                        FloatText(original, aligned).c_str(), FloatText(damaged, aligned).c_str());
                    wrong.push_back(std::string(example.name) + ": " + line);
                } else if (options.keep.empty()) {
                    fs::remove_all(folder);
                }
                byRegion[place.region].Add(one);
                tally.Add(one);
            }
            std::printf(
                "%-16s %-20s %4zu bytes: %3d refused, %3d solved right, %3d values "
                "changed, %d faults\n",
                example.name, fileName.c_str(), original.size(), tally.refused, tally.right,
                tally.valueChanged, tally.faults);
            std::fflush(stdout);
            total.Add(tally);
        }
    }
    std::printf("\nby where the byte lay:\n");
    for (const auto& [region, t] : byRegion)
        std::printf(
            "  %-26s %4d trials: %4d refused, %4d solved right, %3d values changed, "
            "%d faults\n",
            region.c_str(), t.Trials(), t.refused, t.right, t.valueChanged, t.faults);
    std::printf("\nrefusals:\n");
    for (const auto& [kind, n] : total.refusals) std::printf("  %4d  %s\n", n, kind.c_str());
    std::printf("\nanswers out of tolerance:\n");
    for (const std::string& line : wrong) std::printf("  %s\n", line.c_str());
    std::printf(
        "\n%d trials: %d refused, %d solved right, %d solved wrong after a changed value, "
        "%d faults\n",
        total.Trials(), total.refused, total.right, total.valueChanged, total.faults);
    std::fclose(quiet);
    if (options.keep.empty()) fs::remove_all(work);
    return total.faults == 0 ? 0 : 1;
}
