#pragma once
// How many processors this process may keep busy: the processors its
// affinity allows (sched_getaffinity, as taskset sets it), bounded by the
// CPU quota of its control group and of every group above it (cgroup v2
// "cpu.max", v1 "cpu.cfs_quota_us" over "cpu.cfs_period_us"), a quota of
// 1.5 processors counting as 2. The machine's count says nothing of either:
// a container allowed two processors on a machine of eight sees eight.
// The study starts no more point workers than this, each with its own
// Calvex.

#include <sched.h>

#include <string>

namespace Atelion {

// This process's figure; at least 1.
int UsableProcessors();

// The figure from its parts: the affinity mask, the text of
// /proc/self/cgroup and of /proc/self/mountinfo, and a folder put in front
// of every mount point the mount table names (empty on a live system; a
// fake tree's folder in tests). A group folder that cannot be found or read
// bounds nothing. At least 1.
int UsableProcessorsFrom(const cpu_set_t& affinity, const std::string& cgroups,
                         const std::string& mounts, const std::string& treeRoot = {});

}  // namespace Atelion
