// The AC picture state in a picture-state file: the input is a whole state
// file, read for AC magnetics and AC current flow into a view's state. A
// refused file must leave the state as it was; a read state must be one a
// save accepts, and its image must read back to the same image (save, load,
// save is a fixed point).

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/mem_file.h"
#include "post/eddy/ac_picture_state.h"
#include "post/picture_state_file.h"

namespace {

using ShowSpaceEddy::AcPictureState;

AcPictureState FreshAcState(int problemType) {
    AcPictureState state;
    state.problemType = problemType;
    state.unitsPerMetre = 1000.0;
    state.modelRect = FloatRect{0.0f, 0.0f, 100.0f, 50.0f};
    state.visibleRect = FloatRect{-10.0f, -10.0f, 110.0f, 60.0f};
    state.pickTolerance = 0.5;
    return state;
}

std::vector<ShowSpace::RawStateChunk> ChunksOf(const std::vector<std::uint8_t>& bytes) {
    CMemFile file;
    file.Attach(bytes);
    file.SetFilePath("fuzz.pst");
    return ShowSpace::ReadStateChunks(file);
}

// The state's own settings chunk, as a fingerprint of everything a read
// may change.
std::vector<std::uint8_t> Fingerprint(const AcPictureState& state) {
    return ShowSpaceEddy::BuildAcSettingsChunk(state).payload;
}

void ReadAcAs(const std::vector<std::uint8_t>& bytes, int problemType) {
    AcPictureState state = FreshAcState(problemType);
    const std::vector<std::uint8_t> before = Fingerprint(state);
    std::vector<ShowSpace::RawStateChunk> chunks;
    ShowSpaceEddy::AcPictureLoadInfo info;
    const bool read = fuzz::Refusable([&] {
        chunks = ChunksOf(bytes);
        info = ShowSpaceEddy::ReadAcPictureState(chunks, "fuzz.pst", state);
    });
    if (!read) {
        if (Fingerprint(state) != before) fuzz::Fault("a refused state file changed the state");
        return;
    }
    if (const std::string fault = ShowSpaceEddy::CheckAcPictureSettings(state.settings);
        !fault.empty() && info.settingsFound)
        fuzz::Fault("a state read from a file cannot make a picture: " + fault);
    if (!info.settingsFound) return;
    std::vector<std::uint8_t> first;
    if (!fuzz::Refusable([&] { first = ShowSpaceEddy::BuildAcPictureStateImage(state, chunks); }))
        fuzz::Fault("a state read from a file cannot be saved");
    AcPictureState again = FreshAcState(problemType);
    std::vector<ShowSpace::RawStateChunk> saved;
    if (!fuzz::Refusable([&] {
            saved = ChunksOf(first);
            ShowSpaceEddy::ReadAcPictureState(saved, "saved.pst", again);
        }))
        fuzz::Fault("a saved state file does not load");
    std::vector<std::uint8_t> second;
    if (!fuzz::Refusable([&] { second = ShowSpaceEddy::BuildAcPictureStateImage(again, saved); }))
        fuzz::Fault("a state loaded from a saved file cannot be saved again");
    if (second != first) fuzz::Fault("save, load and save again gives another file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallServices();
    const std::vector<std::uint8_t> bytes(data, data + size);
    for (int problemType : {6, 8}) ReadAcAs(bytes, problemType);
    return 0;
}
