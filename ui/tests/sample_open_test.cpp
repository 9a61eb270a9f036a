// The sample library as the program opens it: three platforms, each of its own metadata kind,
// with their games.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/document.hpp"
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

} // namespace
} // namespace vorn
