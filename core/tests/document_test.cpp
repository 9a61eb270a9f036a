/*
 * Checks that a Document's tree stays in step with its text through copies and moves, and that
 * games are reached by index in file order. The tests read the line and column stored in tree
 * nodes, which tell a tree parsed from the text apart from one that was only cloned.
 */
#include "core/document.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/schema.hpp"
#include "core/text.hpp"

namespace vorn {
namespace {

Document sample() {
    Document d;
    d.root = utf8_path("/library/gba");
    d.source_path = utf8_path("/library/gba/morvesk.toml");
    d.text = "platform = \"GBA\"\n\n[[games]]\nname = \"塞尔达\"\nfile = \"a.zip\"\n\n[[games]]\nname = \"B\"\n"
             "file = \"b.zip\"\n";
    // With a byte order mark in front, loaded_text differs from text, so a copy that filled one
    // from the other would fail.
    d.loaded_text = "\xEF\xBB\xBF" + d.text;
    d.format = "Morvesk";
    d.media_sources["a.zip\ncover"] = utf8_path("/outside/media");
    d.warnings = {"note"};
    d.table = parse_config_text(d.text);
    d.dirty = true;
    return d;
}

TEST(Document, CopyParsesItsOwnText) {
    Document original = sample();
    Document copy(original);
    EXPECT_EQ(copy.root, original.root);
    EXPECT_EQ(copy.source_path, original.source_path);
    EXPECT_EQ(copy.loaded_text, original.loaded_text);
    EXPECT_EQ(copy.text, original.text);
    EXPECT_EQ(copy.format, original.format);
    EXPECT_EQ(copy.media_sources, original.media_sources);
    EXPECT_EQ(copy.warnings, original.warnings);
    EXPECT_TRUE(copy.dirty);
    EXPECT_EQ(copy.table, original.table);

    // The copy's nodes carry source positions (a plain tree copy would lose them) and are its own.
    toml::node const* name = game_table(copy, 0)->get("name");
    ASSERT_NE(name, nullptr);
    // Positions count from 1 and point at the value, not the key: "name = " takes seven columns,
    // so the opening quote stands in column 8.
    EXPECT_EQ(name->source().begin.line, 4U);
    EXPECT_EQ(name->source().begin.column, 8U);
    EXPECT_NE(name, game_table(original, 0)->get("name"));

    copy.table.insert_or_assign("platform", "NDS");
    EXPECT_EQ(string_field(original.table, "platform"), "GBA");
}

TEST(Document, CopyOfAnEmptyTextCopiesTheTree) {
    Document d;
    // The text stays empty, so parsing it would give an empty tree; finding "built" in the copy
    // proves the tree itself was cloned.
    d.table.insert("platform", "built");
    Document copy(d);
    EXPECT_EQ(string_field(copy.table, "platform"), "built");
}

TEST(Document, MoveKeepsSourcePositions) {
    Document original = sample();
    Document moved(std::move(original));
    EXPECT_EQ(game_table(moved, 1)->get("file")->source().begin.line, 9U);
    Document assigned;
    assigned = std::move(moved);
    EXPECT_EQ(game_count(assigned), 2U);
    EXPECT_EQ(game_table(assigned, 1)->get("file")->source().begin.line, 9U);
}

TEST(Document, GamesByIndexInFileOrder) {
    Document d = sample();
    ASSERT_EQ(game_count(d), 2U);
    EXPECT_EQ(string_field(*game_table(d, 0), "file"), "a.zip");
    EXPECT_EQ(string_field(*game_table(d, 1), "file"), "b.zip");
    EXPECT_THROW(game_table(d, 2), std::out_of_range);

    Document empty;
    // An empty array is valid and counts as zero games, so even index 0 throws.
    empty.text = "platform = \"x\"\ngames = []\n";
    empty.table = parse_config_text(empty.text);
    validate_config(empty.table);
    EXPECT_EQ(game_count(empty), 0U);
    EXPECT_THROW(game_table(empty, 0), std::out_of_range);
}

} // namespace
} // namespace vorn
