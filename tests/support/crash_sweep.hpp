#pragma once

// Crash-consistency and failure sweeps on the OS seam (`vorn::os::faults`).
//
// A sweep takes an operation that changes a folder on disk and exercises every one of its
// mutating seam calls:
//
//   1. `prepare` writes the fixture into a fresh empty folder and `run` performs the operation
//      once, uninterrupted, counting its mutations (M); `after_success` may record the result.
//   2. For every N in 1..M, on a fresh copy of the fixture: the power is cut at mutation N (that
//      call and every later one does nothing and throws `os::faults::PowerCut`), whatever `run`
//      throws is caught, the seam is reset, and `after_cut` examines the folder as the next start
//      of the program would find it.
//   3. For every N in 1..M, on a fresh copy: mutation N alone fails with `failure` (later ones
//      proceed, so rollbacks can run), and `after_failure` examines the outcome and the folder.
//
// The checks run inside SCOPED_TRACE("<operation>: power cut at step N of M") or
// ("<operation>: failure at step N of M"), so a failing expectation names the operation and N.
// Keep fixtures small: the operation runs 2M + 1 times.
//
// Typical use (see library/tests/import_sweep_test.cpp):
//
//     testing::CrashSweep sweep;
//     sweep.operation = "adding new games";
//     sweep.prepare = [](fs::path const& dir) { /* write platform and sources */ };
//     sweep.run = [](fs::path const& dir) { /* load, operate */ };
//     sweep.after_cut = [&](fs::path const& dir, testing::SweepOutcome const& outcome) { ... };
//     sweep.after_failure = [&](fs::path const& dir, testing::SweepOutcome const& outcome) { ... };
//     EXPECT_GT(testing::run_crash_sweep(sweep), 0u);
//
// The helpers below picture a folder tree (contents and file identities) and check the usual
// promises: nothing lost (every old file is in its place or inside a kept work folder) and an
// exact rollback (the tree equals the old one, identities included).

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/error.hpp"
#include "core/identity.hpp"
#include "core/os.hpp"
#include "core/text.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn::testing {

// How one run of the operation ended.
struct SweepOutcome {
    std::uint64_t step = 0;  // N (0 for the uninterrupted run)
    std::uint64_t steps = 0; // M
    // "NO_ERROR" when the operation returned; the code of a vorn::Error; "POWER_CUT" for the
    // seam's cut escaping unchanged; "OTHER" for any other exception.
    std::string code = "NO_ERROR";
    std::string message;
    bool failed() const { return code != "NO_ERROR"; }
};

struct CrashSweep {
    std::string operation;
    std::function<void(std::filesystem::path const& folder)> prepare;
    std::function<void(std::filesystem::path const& folder)> run;
    std::function<void(std::filesystem::path const& folder)> after_success;
    std::function<void(std::filesystem::path const& folder, SweepOutcome const& outcome)> after_cut;
    std::function<void(std::filesystem::path const& folder, SweepOutcome const& outcome)> after_failure;
    std::error_code failure = std::make_error_code(std::errc::io_error);
};

inline SweepOutcome run_caught(std::function<void()> const& operation) {
    SweepOutcome outcome;
    try {
        operation();
    } catch (os::faults::PowerCut const&) {
        outcome.code = "POWER_CUT";
    } catch (Error const& error) {
        outcome.code = error.code;
        outcome.message = error.what();
    } catch (std::exception const& error) {
        outcome.code = "OTHER";
        outcome.message = error.what();
    } catch (...) {
        outcome.code = "OTHER";
    }
    return outcome;
}

// Runs the sweep and returns M, the number of mutations of the uninterrupted run.
inline std::uint64_t run_crash_sweep(CrashSweep const& sweep) {
    std::uint64_t steps = 0;
    {
        SCOPED_TRACE(sweep.operation + ": uninterrupted run");
        TempDir dir;
        sweep.prepare(dir.path());
        SweepOutcome outcome;
        {
            os::faults::Scope faults;
            outcome = run_caught([&] { sweep.run(dir.path()); });
            steps = os::faults::mutations();
        }
        EXPECT_EQ(outcome.code, "NO_ERROR") << outcome.message;
        if (sweep.after_success) {
            sweep.after_success(dir.path());
        }
    }
    for (std::uint64_t n = 1; n <= steps; ++n) {
        SCOPED_TRACE(sweep.operation + ": power cut at step " + std::to_string(n) + " of " + std::to_string(steps));
        TempDir dir;
        sweep.prepare(dir.path());
        SweepOutcome outcome;
        {
            os::faults::Scope faults;
            os::faults::cut_power_at(n);
            outcome = run_caught([&] { sweep.run(dir.path()); });
            EXPECT_TRUE(os::faults::power_is_cut());
        }
        outcome.step = n;
        outcome.steps = steps;
        // An operation may still return after the cut when only ignored clean-up steps were left.
        if (sweep.after_cut) {
            sweep.after_cut(dir.path(), outcome);
        }
    }
    for (std::uint64_t n = 1; n <= steps; ++n) {
        SCOPED_TRACE(sweep.operation + ": failure at step " + std::to_string(n) + " of " + std::to_string(steps));
        TempDir dir;
        sweep.prepare(dir.path());
        SweepOutcome outcome;
        {
            os::faults::Scope faults;
            os::faults::fail_at(n, sweep.failure);
            outcome = run_caught([&] { sweep.run(dir.path()); });
        }
        outcome.step = n;
        outcome.steps = steps;
        EXPECT_NE(outcome.code, "POWER_CUT");
        if (sweep.after_failure) {
            sweep.after_failure(dir.path(), outcome);
        }
    }
    return steps;
}

// `text` with every lower-case UUID replaced by "<uuid>", so that two runs of an operation that
// draws fresh ids compare equal.
inline std::string mask_uuids(std::string const& text) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    static constexpr int groups[] = {8, 4, 4, 4, 12};
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        bool match = true;
        for (int g = 0; g < 5 && match; ++g) {
            for (int k = 0; k < groups[g]; ++k, ++j) {
                if (j >= text.size() || !hex(text[j])) {
                    match = false;
                    break;
                }
            }
            if (match && g < 4) {
                if (j >= text.size() || text[j] != '-') {
                    match = false;
                } else {
                    ++j;
                }
            }
        }
        if (match) {
            out += "<uuid>";
            i = j;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// ---- Pictures of a folder tree -------------------------------------------------------------

struct Entry {
    std::string content; // a file's bytes; "<dir>" for a folder, "<link>" for a link
    FileIdentity identity;
    friend bool operator==(Entry const&, Entry const&) = default;
};

// Relative "/" path -> entry, for everything below `root` (links are not followed).
using Tree = std::map<std::string, Entry>;

inline Tree picture_tree(std::filesystem::path const& root) {
    namespace fs = std::filesystem;
    Tree tree;
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return tree;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string const name = generic_utf8(it->path().lexically_relative(root));
        if (it->is_symlink()) {
            tree[name] = {"<link>", {}};
        } else if (it->is_directory()) {
            tree[name] = {"<dir>", {}};
        } else {
            tree[name] = {read_file(it->path()), file_identity(it->path())};
        }
    }
    return tree;
}

// Whether the first component of `path` begins with one of `prefixes` (work folders).
inline bool in_work_folder(std::string const& path, std::vector<std::string> const& prefixes) {
    std::string const first = path.substr(0, path.find('/'));
    for (std::string const& prefix : prefixes) {
        if (first.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// `tree` without the entries inside (or being) work folders.
inline Tree without_work_folders(Tree const& tree, std::vector<std::string> const& prefixes) {
    Tree result;
    for (auto const& [path, entry] : tree) {
        if (!in_work_folder(path, prefixes)) {
            result.emplace(path, entry);
        }
    }
    return result;
}

// The top-level work folders present in `tree`.
inline std::set<std::string> work_folders(Tree const& tree, std::vector<std::string> const& prefixes) {
    std::set<std::string> folders;
    for (auto const& [path, entry] : tree) {
        if (path.find('/') == std::string::npos && entry.content == "<dir>" && in_work_folder(path, prefixes)) {
            folders.insert(path);
        }
    }
    return folders;
}

// Expects every file of `before` to keep its bytes, either at its own path in `after` or as some
// file inside one of the work folders of `after`.
inline void expect_nothing_lost(Tree const& before, Tree const& after, std::vector<std::string> const& prefixes) {
    std::multiset<std::string> kept;
    for (auto const& [path, entry] : after) {
        if (in_work_folder(path, prefixes) && entry.content != "<dir>") {
            kept.insert(entry.content);
        }
    }
    for (auto const& [path, entry] : before) {
        if (entry.content == "<dir>" || in_work_folder(path, prefixes)) {
            continue;
        }
        auto const now = after.find(path);
        bool const in_place = now != after.end() && now->second.content == entry.content;
        EXPECT_TRUE(in_place || kept.contains(entry.content)) << "lost: " << path;
    }
}

// Expects `after` to be exactly `before`: the same entries, contents and file identities.
inline void expect_same_tree(Tree const& before, Tree const& after) {
    for (auto const& [path, entry] : before) {
        auto const now = after.find(path);
        if (now == after.end()) {
            ADD_FAILURE() << "missing: " << path;
        } else if (now->second.content != entry.content) {
            ADD_FAILURE() << "changed: " << path;
        } else if (!(now->second.identity == entry.identity)) {
            ADD_FAILURE() << "not the same file any more: " << path;
        }
    }
    for (auto const& [path, entry] : after) {
        if (!before.contains(path)) {
            ADD_FAILURE() << "left behind: " << path;
        }
    }
}

} // namespace vorn::testing
