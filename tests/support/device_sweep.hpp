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

namespace sweep_detail {

// `prepare` and `setup` on a fresh run; returns the storage calls made so far.
inline std::uint64_t start(DeviceSweep const& sweep, DeviceRun& run) {
    sweep.prepare(run.device.path());
    if (sweep.setup) {
        sweep.setup(run);
    }
    return run.storage.calls();
}

// The uninterrupted run, checked by `after_success` when given; returns M.
inline std::uint64_t count_steps(DeviceSweep const& sweep) {
    SCOPED_TRACE(sweep.operation + ": uninterrupted run");
    DeviceRun run;
    std::uint64_t const before = start(sweep, run);
    SweepOutcome const outcome = run_caught([&] { sweep.run(run); });
    std::uint64_t const steps = run.storage.calls() - before;
    EXPECT_EQ(outcome.code, "NO_ERROR") << outcome.message;
    if (sweep.after_success) {
        sweep.after_success(run);
    }
    return steps;
}

// Run N of M on a fresh fixture: `arrange` sets up what happens at call N, then the operation runs
// and `check` (when given) examines the outcome with every fault cleared.
inline void run_step(DeviceSweep const& sweep, std::uint64_t n, std::uint64_t steps,
                     std::function<void(DeviceRun& run)> const& arrange,
                     std::function<void(DeviceRun& run, SweepOutcome const& outcome)> const& check) {
    DeviceRun run;
    start(sweep, run);
    arrange(run);
    SweepOutcome outcome = run_caught([&] { sweep.run(run); });
    outcome.step = n;
    outcome.steps = steps;
    run.storage.clear_faults();
    if (check) {
        check(run, outcome);
    }
}

} // namespace sweep_detail

// Runs the sweep and returns M, the number of storage calls of the uninterrupted run.
inline std::uint64_t run_device_sweep(DeviceSweep const& sweep) {
    std::uint64_t const steps = sweep_detail::count_steps(sweep);
    for (int unplug = 0; unplug < 2; ++unplug) {
        for (std::uint64_t n = 1; n <= steps; ++n) {
            SCOPED_TRACE(sweep.operation + (unplug ? ": unplugged at call " : ": failure at call ") +
                         std::to_string(n) + " of " + std::to_string(steps));
            sweep_detail::run_step(
                sweep, n, steps,
                [&](DeviceRun& run) {
                    if (unplug) {
                        run.storage.unplug_at(n);
                    } else {
                        run.storage.fail_call(n);
                    }
                },
                unplug ? sweep.after_unplug : sweep.after_failure);
        }
    }
    return steps;
}

// Another program's edit of a platform's configuration, made directly in the handheld's folder:
// `line` appended to the file of `folder` whose name is morvesk.toml ignoring case, or a new
// morvesk.toml holding only `line` when there is none at that moment (the configuration is away
// under another name while a commit swaps it).
inline void append_to_config(std::filesystem::path const& folder, std::string const& line) {
    std::filesystem::path target = folder / "morvesk.toml";
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        if (ascii_lowered(generic_utf8(entry.path().filename())) == "morvesk.toml") {
            target = entry.path();
        }
    }
    std::string const before = std::filesystem::exists(target) ? read_file(target) : std::string();
    write_file(target, before + line);
}

// The sweep of an operation against another program: `run` once uninterrupted on a fresh fixture
// counts its storage calls (M), as in `run_device_sweep` (`after_success` included); then for
// every N in 1..M, on a fresh fixture, `meddle` acts on the handheld just before call N and `check`
// examines the outcome (success included) and the handheld, inside SCOPED_TRACE("<operation>:
// another program before call N of M"). Returns M.
inline std::uint64_t run_meddling_sweep(DeviceSweep const& sweep, std::function<void(DeviceRun& run)> const& meddle,
                                        std::function<void(DeviceRun& run, SweepOutcome const& outcome)> const& check) {
    std::uint64_t const steps = sweep_detail::count_steps(sweep);
    for (std::uint64_t n = 1; n <= steps; ++n) {
        SCOPED_TRACE(sweep.operation + ": another program before call " + std::to_string(n) + " of " +
                     std::to_string(steps));
        sweep_detail::run_step(
            sweep, n, steps, [&](DeviceRun& run) { run.storage.act_before(n, [&run, &meddle] { meddle(run); }); },
            check);
    }
    return steps;
}

} // namespace vorn::testing
