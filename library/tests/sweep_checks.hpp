#pragma once

// The promises the game operations keep at every step, for the sweeps of
// library/tests/operation_sweep_test.cpp: loading a platform again finds its configuration exactly
// old or exactly new, and every file that configuration records and that was there before is
// still there with its bytes, in its place or inside a work folder left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/dependencies.hpp"
#include "core/document.hpp"
#include "library/discovery.hpp"
#include "tests/support/crash_sweep.hpp"

namespace vorn::testing {

// Temporary files that may hold the only copy of a file after a cut. An import's staging folder
// is not among them: loading finishes or undoes it.
inline std::vector<std::string> const& kept_work_prefixes() {
    static std::vector<std::string> const prefixes{".morvesk-save-"};
    return prefixes;
}

class PlatformStates {
public:
    void before(std::filesystem::path const& platform) {
        before_ = picture_tree(platform);
        old_text_ = mask_uuids(load_platform(platform).text);
    }

    void after(std::filesystem::path const& platform) {
        after_ = picture_tree(platform);
        new_text_ = mask_uuids(load_platform(platform).text);
    }

    std::string const& old_text() const { return old_text_; }
    std::string const& new_text() const { return new_text_; }

    // Whether the platform as loaded now holds the new configuration; checks the promises.
    bool expect_old_or_new(std::filesystem::path const& platform) const {
        Document now;
        try {
            now = load_platform(platform);
        } catch (std::exception const& error) {
            ADD_FAILURE() << "cannot load again: " << error.what();
            return false;
        }
        std::string const text = mask_uuids(now.text);
        bool const is_new = text == new_text_;
        EXPECT_TRUE(is_new || text == old_text_) << text;
        Tree const tree = picture_tree(platform);
        if (!is_new) {
            // Nothing is deleted before the new configuration is in place.
            expect_nothing_lost(before_, tree, kept_work_prefixes());
        }
        // The files of the configuration in effect, as they were in the state it belongs to.
        expect_recorded_files_kept(now, is_new ? after_ : before_, tree);
        return is_new;
    }

private:
    static void expect_recorded_files_kept(Document const& now, Tree const& reference, Tree const& tree) {
        std::multiset<std::string> kept;
        for (auto const& [path, entry] : tree) {
            if (in_work_folder(path, kept_work_prefixes()) && entry.content != "<dir>") {
                kept.insert(entry.content);
            }
        }
        for (std::size_t i = 0; i < game_count(now); ++i) {
            std::set<std::string> files;
            try {
                bool missing_list = false;
                files = game_files(now, i, true, &missing_list);
            } catch (std::exception const& error) {
                ADD_FAILURE() << "files of game " << i << ": " << error.what();
            }
            for (std::string const& file : files) {
                auto const was = reference.find(file);
                if (was == reference.end() || was->second.content == "<dir>") {
                    continue;
                }
                auto const is = tree.find(file);
                bool const in_place = is != tree.end() && is->second.content == was->second.content;
                EXPECT_TRUE(in_place || kept.contains(was->second.content)) << "recorded file lost: " << file;
            }
        }
    }

    Tree before_;
    Tree after_;
    std::string old_text_;
    std::string new_text_;
};

} // namespace vorn::testing
