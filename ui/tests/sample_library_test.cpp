// The sample library that ./run.sh opens: its own configuration is valid and names its files.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/schema.hpp"
#include "core/text.hpp"

namespace vorn {
namespace {

// Checks the sample library on disk, read through a path that the build must supply as
// DALVANE_SAMPLES. One test parses and validates a platform's own configuration and compares its
// entries with the files beside it; the other looks for the metadata files of two further
// platforms.
std::filesystem::path const samples = DALVANE_SAMPLES;

TEST(SampleLibrary, OwnConfigurationIsValidAndOneRomIsMissing) {
    std::filesystem::path platform = samples / "library" / "Game Boy Advance";
    toml::table table = parse_config_text(read_text_file(platform / "morvesk.toml"));
    EXPECT_NO_THROW(validate_config(table));
    toml::array const* games = table["games"].as_array();
    // Fatal checks, because the loop below dereferences games.
    ASSERT_NE(games, nullptr);
    ASSERT_EQ(games->size(), 3u);
    int missing = 0;
    for (toml::node const& game : *games) {
        std::string file = string_field(*game.as_table(), "file");
        missing += std::filesystem::exists(platform / file) ? 0 : 1;
    }
    // Exactly one of the three ROMs must be absent, so adding the missing file to the samples
    // fails this test just as deleting another would.
    EXPECT_EQ(missing, 1);
    EXPECT_TRUE(std::filesystem::exists(platform / "media" / utf8_path("星际探险") / "cover.png"));
    EXPECT_TRUE(std::filesystem::exists(platform / "media" / utf8_path("迷宫小猫") / "cover.webp"));
}

TEST(SampleLibrary, ForeignMetadataPlatforms) {
    EXPECT_TRUE(std::filesystem::exists(samples / "library" / "Super Famicom" / "metadata.pegasus.txt"));
    EXPECT_TRUE(std::filesystem::exists(samples / "library" / "Mega Drive" / "gamelist.xml"));
}

} // namespace
} // namespace vorn
