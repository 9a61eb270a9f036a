// The sample library as the program opens it: three platforms, each of its own metadata kind,
// with their games.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/document.hpp"
#include "core/media.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"
#include "library/discovery.hpp"

namespace vorn {
namespace {

TEST(SampleLibrary, OpensAsThreePlatformsOfThreeGamesEach) {
    std::vector<Document> platforms = discover_or_empty(std::filesystem::path(DALVANE_SAMPLES) / "library", {});
    std::map<std::string, std::pair<std::string, std::size_t>> found;
    for (Document const& d : platforms) {
        found[string_field(d.table, "platform")] = {d.format, game_count(d)};
    }
    std::map<std::string, std::pair<std::string, std::size_t>> expected = {
        {"Game Boy Advance", {"Morvesk", 3}},
        {"Super Famicom", {"Pegasus", 3}},
        {"Mega Drive", {"ES-DE", 3}},
    };
    EXPECT_EQ(found, expected);
}

// What each sample game's description says of its cover holds as the program finds the covers:
// a game whose description says it has none has none, one whose description speaks of its cover
// has it; each platform, whichever metadata describes it, shows a PNG and a WebP cover, as
// existing files inside the platform.
TEST(SampleLibrary, EveryGameShowsTheCoverItsDescriptionSpeaksOf) {
    std::vector<Document> platforms = discover_or_empty(std::filesystem::path(DALVANE_SAMPLES) / "library", {});
    ASSERT_EQ(platforms.size(), 3u);
    std::size_t spoken_of = 0;
    for (Document const& d : platforms) {
        SCOPED_TRACE(string_field(d.table, "platform"));
        EXPECT_TRUE(d.media_sources.empty()); // nothing to copy in before saving
        std::multiset<std::string> kinds;
        for (std::size_t i = 0; i < game_count(d); ++i) {
            toml::table const& game = *game_table(d, i);
            std::string name = string_field(game, "name");
            std::string description = string_field(game, "description");
            std::string cover = media_path(d, i, false);
            if (description.find("没有封面") != std::string::npos) {
                EXPECT_EQ(cover, "") << name;
                continue;
            }
            if (description.find("封面") != std::string::npos) {
                EXPECT_NE(cover, "") << name;
                ++spoken_of;
            }
            if (!cover.empty()) {
                EXPECT_NO_THROW(resolve_in_root(d.root, cover, true)) << name << ": " << cover;
                kinds.insert(utf8_path(cover).extension().string());
            }
        }
        EXPECT_EQ(kinds, (std::multiset<std::string>{".png", ".webp"}));
    }
    EXPECT_EQ(spoken_of, 3u);
}

} // namespace
} // namespace vorn
