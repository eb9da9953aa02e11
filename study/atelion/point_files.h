#pragma once
// The files between the study program and its point solver Atelpoint:
// the request of one point (what of the session the object needs: its
// library, every input with the point's values set, the result names, the
// point's number and varied values) and the result of that point (its
// result values, or the failure's code and text). Both are UTF-8 lines
// ended by CR LF in the session file's manner. They are the seam where a
// batch scheduler could send points to other machines.

#include <cstdint>
#include <memory>
#include <string>

#include "study/ak/parameters.h"
#include "study/ak/result_table.h"

namespace Atelion {

struct PointRequest {
    std::string dllName;
    // Absolute path of the object's library.
    std::string library;
    std::shared_ptr<AK::Parameters> inputs;
    std::shared_ptr<AK::Parameters> resultNames;
    std::int32_t number = 0;
    double param0 = AK::kNoValue;
    double param1 = AK::kNoValue;
};

enum class PointStatus { kSolved, kFailed, kStopped };

struct PointResult {
    std::int32_t number = 0;
    PointStatus status = PointStatus::kFailed;
    // Result values 1 to n (solved points).
    std::vector<double> values;
    std::int32_t code = 0;
    bool critical = false;
    std::string text;
};

// The object a worker slot serves (Atelpoint --slot, see slot_channel.h):
// the library the slot copies, loads and initialises once, before its
// first point, so that no point pays for it.
struct SlotObject {
    std::string dllName;
    // Absolute path of the object's library.
    std::string library;
};

// Whoever can write into a slot's folder decides which library the slot
// loads and which file it overwrites with a result, so every folder of a
// study's points is private: the study's job folder is made new by mkdtemp
// in the temporary folder, its slot and point folders with mode 0700 inside
// it, and Atelpoint refuses a slot folder that is not its user's own and
// private, and object, request or result paths outside it.

// The object file: UTF-8 lines ended by CR LF like the point files; false
// with `error` for one this program cannot use.
std::string WriteSlotObject(const SlotObject& object);
bool ReadSlotObject(const std::string& bytes, SlotObject* object, std::string* error);

std::string WritePointRequest(const PointRequest& request);
// False with `error` for a request this program cannot use.
bool ReadPointRequest(const std::string& bytes, PointRequest* request, std::string* error);
std::string WritePointResult(const PointResult& result);
bool ReadPointResult(const std::string& bytes, PointResult* result, std::string* error);

// A new job folder "<temporary folder>/atelion-XXXXXX" (mkdtemp: made new,
// mode 0700, never one that existed); empty with `error` when none can be
// made.
std::string MakeJobFolder(std::string* error);
// Makes the folder `path` new with mode 0700; false with `error` when it
// cannot be made or already exists (whoever made it), or is not private
// once made.
bool MakePrivateFolder(const std::string& path, std::string* error);
// Whether `path` names a file inside the folder `folder` (at any depth,
// after resolving links and ".." of both); false for the folder itself.
bool PathInsideFolder(const std::string& folder, const std::string& path);

// Whole files; false with `error` when they cannot be read or written.
bool ReadTextFile(const std::string& path, std::string* bytes, std::string* error);
bool WriteTextFile(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace Atelion
