// The picture-state file: the input is a whole state file, read for two
// problem types (one the file's chunks may hold, one they may not) into a
// view that has a contour of its own. A refused file must leave the state
// and the contour as they were; a read state must be one a save accepts, and
// its image must read back to the same image (save, load, save is a fixed
// point).

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/mem_file.h"
#include "post/contour.h"
#include "post/picture_state_file.h"

namespace {

using ShowSpace::CContour;
using ShowSpace::PictureState;

PictureState FreshState(int problemType, CContour* contour) {
    PictureState state;
    state.problemType = problemType;
    state.unitsPerMetre = 1000.0;
    state.modelRect = FloatRect{0.0f, 0.0f, 100.0f, 50.0f};
    state.visibleRect = FloatRect{-10.0f, -10.0f, 110.0f, 60.0f};
    state.pickTolerance = 0.5;
    state.contour = contour;
    return state;
}

std::vector<std::uint8_t> Image(const PictureState& state, const std::vector<std::uint8_t>& old) {
    std::vector<ShowSpace::RawStateChunk> chunks;
    CMemFile file;
    file.Attach(old);
    file.SetFilePath("fuzz.pst");
    chunks = ShowSpace::ReadStateChunks(file);
    return ShowSpace::BuildPictureStateImage(state, chunks);
}

void ReadAs(const std::vector<std::uint8_t>& bytes, int problemType) {
    CContour contour;
    PictureState state = FreshState(problemType, &contour);
    const std::vector<std::uint8_t> before = ShowSpace::BuildPictureStateImage(state, {});
    const double length = contour.TotalLength();
    CMemFile file;
    file.Attach(bytes);
    file.SetFilePath("fuzz.pst");
    const bool read = fuzz::Refusable([&] { ShowSpace::ReadPictureState(file, state); });
    if (!read) {
        if (ShowSpace::BuildPictureStateImage(state, {}) != before ||
            contour.TotalLength() != length)
            fuzz::Fault("a refused state file changed the view's state");
        return;
    }
    const std::string fault = ShowSpace::CheckStateForSave(state);
    if (!fault.empty()) fuzz::Fault("a state read from a file cannot be saved: " + fault);
    // Save over the input, load into a fresh view, save again: the same
    // bytes.
    std::vector<std::uint8_t> first;
    if (!fuzz::Refusable([&] { first = Image(state, bytes); })) return;
    CContour again;
    PictureState reread = FreshState(problemType, &again);
    CMemFile saved;
    saved.Attach(first);
    saved.SetFilePath("saved.pst");
    if (!fuzz::Refusable([&] { ShowSpace::ReadPictureState(saved, reread); }))
        fuzz::Fault("a saved state file does not load");
    std::vector<std::uint8_t> second;
    if (!fuzz::Refusable([&] { second = Image(reread, first); }))
        fuzz::Fault("a state loaded from a saved file cannot be saved again");
    if (second != first) fuzz::Fault("save, load and save again gives another file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (int problemType : {2, 5}) ReadAs(bytes, problemType);
    return 0;
}
