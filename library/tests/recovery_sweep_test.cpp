// Power cuts during recovery: for every record state, the recovery is cut before each of its
// mutating steps in turn, and the next load must reach exactly the state that an uninterrupted
// recovery reaches, with no file lost on the way.

#include <gtest/gtest.h>

#include <set>

#include "core/error.hpp"
#include "core/os.hpp"
#include "library/discovery.hpp"
#include "library/tests/fixture.hpp"
#include "library/tests/recovery_cases.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::RecoveryCase;
using testing::TempDir;
using testing::tree_picture;

std::string load_error(fs::path const& root) {
    return caught([&] { (void)load_platform(root); }).code;
}

// Every file content of the tree, so that a file can be followed wherever recovery moved it.
std::multiset<std::string> contents(std::map<std::string, std::string> const& picture) {
    std::multiset<std::string> result;
    for (auto const& [path, content] : picture) {
        if (!content.empty() && content != "<dir>" && content != "<link>" && !path.ends_with(".toml")) {
            result.insert(content);
        }
    }
    return result;
}

class RecoveryPowerCut : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(RecoveryPowerCut, EveryCutIsFinishedByTheNextLoad) {
    RecoveryCase const& c = GetParam();
    std::string const expected_error = c.error.empty() ? "NO_ERROR" : c.error;

    // The uninterrupted recovery, counting its mutations.
    std::map<std::string, std::string> expected;
    std::multiset<std::string> kept;
    std::uint64_t steps = 0;
    {
        TempDir dir;
        testing::write_case(dir.path(), c);
        kept = contents(tree_picture(dir.path()));
        os::faults::Scope faults;
        EXPECT_EQ(load_error(dir.path()), expected_error);
        steps = os::faults::mutations();
        expected = tree_picture(dir.path());
    }
    // Each case that changes the tree is swept over at least one step.
    EXPECT_EQ(steps == 0, c.changes.empty());
    bool const staged_for_deletion = c.record.kind == "delete" && expected_error == "NO_ERROR";

    for (std::uint64_t n = 1; n <= steps; ++n) {
        SCOPED_TRACE("power cut at step " + std::to_string(n) + " of " + std::to_string(steps));
        TempDir dir;
        testing::write_case(dir.path(), c);
        {
            os::faults::Scope faults;
            os::faults::cut_power_at(n);
            EXPECT_THROW((void)load_platform(dir.path()), os::faults::PowerCut);
        }
        auto const interrupted = tree_picture(dir.path());
        if (!staged_for_deletion) {
            // Until a staged deletion is committed, every file is somewhere in the tree.
            EXPECT_EQ(contents(interrupted), kept);
        }
        EXPECT_EQ(load_error(dir.path()), expected_error);
        EXPECT_EQ(tree_picture(dir.path()), expected);
    }
}

// A load that resumes an interrupted recovery can itself be cut short: every pair of cuts still
// ends where the uninterrupted recovery ends.
TEST_P(RecoveryPowerCut, ASecondCutDuringTheResumedLoadIsFinishedToo) {
    RecoveryCase const& c = GetParam();
    std::string const expected_error = c.error.empty() ? "NO_ERROR" : c.error;
    std::map<std::string, std::string> expected;
    std::uint64_t steps = 0;
    {
        TempDir dir;
        testing::write_case(dir.path(), c);
        os::faults::Scope faults;
        load_error(dir.path());
        steps = os::faults::mutations();
        expected = tree_picture(dir.path());
    }
    auto cut_at = [](fs::path const& root, std::uint64_t n) {
        os::faults::Scope faults;
        os::faults::cut_power_at(n);
        EXPECT_THROW((void)load_platform(root), os::faults::PowerCut);
    };
    for (std::uint64_t first = 1; first <= steps; ++first) {
        std::uint64_t resumed = 0;
        {
            TempDir dir;
            testing::write_case(dir.path(), c);
            cut_at(dir.path(), first);
            os::faults::Scope faults;
            load_error(dir.path());
            resumed = os::faults::mutations();
        }
        for (std::uint64_t second = 1; second <= resumed; ++second) {
            SCOPED_TRACE("power cuts at steps " + std::to_string(first) + " and " + std::to_string(second));
            TempDir dir;
            testing::write_case(dir.path(), c);
            cut_at(dir.path(), first);
            cut_at(dir.path(), second);
            EXPECT_EQ(load_error(dir.path()), expected_error);
            EXPECT_EQ(tree_picture(dir.path()), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Records, RecoveryPowerCut, ::testing::ValuesIn(testing::recovery_cases()),
                         [](auto const& info) { return std::string(info.param.title); });

} // namespace
} // namespace vorn
