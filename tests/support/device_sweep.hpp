#pragma once

// Failure and unplug sweeps of an operation on a handheld, in the shape of crash_sweep.hpp: the
// handheld is a FolderStorage on a fresh folder, whose calls are counted and faulted.
//
//   1. `prepare` writes the handheld's folder, `setup` readies the run (opening the library into
//      its mirror, say; its calls are not swept) and `run` performs the operation once,
//      uninterrupted, counting its storage calls (M); `after_success` may check the result.
//   2. For every N in 1..M, on a fresh fixture: call N fails "DEVICE_IO" (later calls proceed, so
//      repairs can run), and `after_failure` examines the outcome and the handheld.
//   3. For every N in 1..M, on a fresh fixture: the handheld is unplugged at call N (that call and
//      every later one fails), and `after_unplug` examines what the handheld was left with.
//
// The checks run inside SCOPED_TRACE("<operation>: failure at call N of M") or ("<operation>:
// unplugged at call N of M"). Keep fixtures small: the operation runs 2M + 1 times. Pictures of
// the handheld's folder and the promise that nothing is lost come from crash_sweep.hpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "device/library.hpp"
#include "device/testing/folder_storage.hpp"
#include "tests/support/crash_sweep.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::testing {

// One run of the operation: the handheld, its storage, a local folder and a library whose mirror
// lies in it.
struct DeviceRun {
    DeviceRun() : storage(device.path()) { library.root = work.path() / "mirror"; }
    TempDir device;
    TempDir work;
    device::FolderStorage storage;
    device::Library library;
};

struct DeviceSweep {
    std::string operation;
    std::function<void(std::filesystem::path const& device)> prepare;
    std::function<void(DeviceRun& run)> setup;
    std::function<void(DeviceRun& run)> run;
    std::function<void(DeviceRun& run)> after_success;
    std::function<void(DeviceRun& run, SweepOutcome const& outcome)> after_failure;
    std::function<void(DeviceRun& run, SweepOutcome const& outcome)> after_unplug;
};

// Runs the sweep and returns M, the number of storage calls of the uninterrupted run.
inline std::uint64_t run_device_sweep(DeviceSweep const& sweep) {
    auto start = [&](DeviceRun& run) {
        sweep.prepare(run.device.path());
        if (sweep.setup) {
            sweep.setup(run);
        }
        return run.storage.calls();
    };
    std::uint64_t steps = 0;
    {
        SCOPED_TRACE(sweep.operation + ": uninterrupted run");
        DeviceRun run;
        std::uint64_t const before = start(run);
        SweepOutcome const outcome = run_caught([&] { sweep.run(run); });
        steps = run.storage.calls() - before;
        EXPECT_EQ(outcome.code, "NO_ERROR") << outcome.message;
        if (sweep.after_success) {
            sweep.after_success(run);
        }
    }
    for (int unplug = 0; unplug < 2; ++unplug) {
        for (std::uint64_t n = 1; n <= steps; ++n) {
            SCOPED_TRACE(sweep.operation + (unplug ? ": unplugged at call " : ": failure at call ") +
                         std::to_string(n) + " of " + std::to_string(steps));
            DeviceRun run;
            start(run);
            if (unplug) {
                run.storage.unplug_at(n);
            } else {
                run.storage.fail_call(n);
            }
            SweepOutcome outcome = run_caught([&] { sweep.run(run); });
            outcome.step = n;
            outcome.steps = steps;
            run.storage.clear_faults();
            auto const& check = unplug ? sweep.after_unplug : sweep.after_failure;
            if (check) {
                check(run, outcome);
            }
        }
    }
    return steps;
}

} // namespace vorn::testing
