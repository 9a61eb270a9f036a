/*
 * Runs gamelists and paths through the ES-DE importer and checks the resulting document, or the
 * code and message of the error. The EsdeImport tests write a gamelist.xml into a fresh platform
 * folder, import it and read the table back through the small accessors below. Media files have to
 * be on disk before the import, because covers and videos are looked up while it runs. Failures
 * are captured as Error values, with the code "NO_ERROR" standing for a call that threw nothing.
 * The later tests call the path resolver, the folder check and the XML text helpers directly,
 * without a gamelist.
 */
#include "importers/esde.hpp"

#include <gtest/gtest.h>

#include "core/document.hpp"
#include "core/text.hpp"
#include "importers/tests/samples.hpp"
#include "tests/support/errors.hpp"
#include "tests/support/temp_dir.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using testing::caught;
using testing::TempDir;
using testing::write_file;

// The reference points into the document, so a temporary document may be used only within one full
// expression, as in text(game(convert(...), 0), "cover"). The lookup is dereferenced unchecked:
// assert the number of games first when it is in doubt.
toml::table const& game(Document const& document, std::size_t index) {
    return *game_table(document, index);
}

// Needs "games" to be an array. The import writes one even for an empty gamelist, so 0 is a real
// count and not a missing key.
std::size_t games(Document const& document) {
    return document.table["games"].as_array()->size();
}

std::string text(toml::table const& table, std::string_view key) {
    return string_field(table, key);
}

// A null node or one that is no array gives an empty list, so a missing key shows up as a failed
// comparison instead of a crash. The items themselves must be strings, as the cast is dereferenced
// unchecked.
std::vector<std::string> strings(toml::node const* node) {
    std::vector<std::string> out;
    if (node != nullptr && node->is_array()) {
        for (toml::node const& item : *node->as_array()) {
            out.push_back(item.as_string()->get());
        }
    }
    return out;
}

// Directory links and file links are created by different calls because Windows tells them apart.
// A refusal by the system comes back as false, not as an exception, which lets a test skip itself
// where links need special rights.
bool make_link(fs::path const& target, fs::path const& link) {
    std::error_code error;
    if (fs::is_directory(target)) {
        fs::create_directory_symlink(target, link, error);
    } else {
        fs::create_symlink(target, link, error);
    }
    return !error;
}

// A platform folder "NES" with its gamelist.
class EsdeImport : public ::testing::Test {
protected:
    // Each call overwrites the gamelist in the same folder and leaves the media files alone, so
    // one test can import repeatedly while changing what is on disk. With `media` empty the
    // importer searches its own candidate folders.
    Document convert(std::string_view xml, fs::path const& media = {}) {
        write_file(root / "gamelist.xml", xml);
        return import_esde_gamelist(root, root / "gamelist.xml", media);
    }
    // Discards the document and keeps only the error. A successful import does not stop the test
    // here; it is seen as the code "NO_ERROR" in the comparison that follows.
    Error fails(std::string_view xml) {
        return caught([&] { convert(xml); });
    }
    static std::string list(std::string const& games) { return "<gameList>" + games + "</gameList>"; }

    // Must stay declared before `root`, whose initialiser uses it.
    TempDir dir;
    fs::path root = dir / "NES";
    void SetUp() override { fs::create_directories(root); }
};

TEST_F(EsdeImport, ARealWorldGamelist) {
    write_file(root / "downloaded_media/NES/covers/Super Mario Bros. (World).png", "c");
    // The byte order mark and the converted line ends must both survive in `loaded_text`, while
    // the parsed texts below carry plain line feeds.
    std::string bytes = "\xEF\xBB\xBF" + testing::crlf(testing::esde_sample);
    Document doc = convert(bytes);
    EXPECT_EQ(doc.format, "ES-DE");
    EXPECT_TRUE(doc.dirty);
    EXPECT_TRUE(doc.warnings.empty());
    EXPECT_TRUE(doc.media_sources.empty());
    EXPECT_EQ(doc.loaded_text, bytes);
    EXPECT_EQ(doc.root, fs::canonical(root));
    EXPECT_EQ(doc.source_path, fs::canonical(root) / "gamelist.xml");
    EXPECT_EQ(text(doc.table, "platform"), "NES");
    // Top-level elements that are neither games nor folders are kept as XML strings in file order;
    // folders go to a list of their own.
    EXPECT_EQ(strings(doc.table.get("x_esde_document")),
              (std::vector<std::string>{"<alternativeEmulator><label>Genesis Plus GX</label></alternativeEmulator>",
                                        "<alternativeEmulator><label>Mesen</label></alternativeEmulator>"}));
    EXPECT_EQ(strings(doc.table.get("x_esde_folders")),
              (std::vector<std::string>{"<folder><path>./sub</path><name>Sub folder</name></folder>"}));

    ASSERT_EQ(games(doc), 2u);
    toml::table const& mario = game(doc, 0);
    EXPECT_EQ(text(mario, "file"), "Super Mario Bros. (World).zip");
    EXPECT_EQ(text(mario, "name"), "Super Mario Bros.");
    EXPECT_EQ(text(mario, "sort"), "02 Super Mario Bros.");
    EXPECT_EQ(text(mario, "description"), "Mario & Luigi <rescue> the princess.\nSecond line & more.");
    // The file found in the media folder wins over the <image> of the entry, which is still kept
    // unchanged among the extras below.
    EXPECT_EQ(text(mario, "cover"), "downloaded_media/NES/covers/Super Mario Bros. (World).png");
    EXPECT_FALSE(mario.contains("video"));
    toml::table const& extras = *mario["x_esde"].as_table();
    EXPECT_EQ(text(extras, "rating"), "0.8");
    EXPECT_EQ(text(extras, "developer"), "Nintendo");
    EXPECT_EQ(text(extras, "players"), "1-2");
    EXPECT_EQ(strings(extras.get("genre")), (std::vector<std::string>{"Platform", "Action"}));
    EXPECT_EQ(text(extras, "image"), "./media/images/Super Mario Bros. (World).png");
    // Five of the six keys are checked above. The count makes the test fail when a mapped element
    // such as the name also ends up among the extras.
    EXPECT_EQ(extras.size(), 6u);
    toml::table const& attributes = *mario["x_esde_attributes"].as_table();
    EXPECT_EQ(text(attributes, "id"), "3523");
    EXPECT_EQ(text(attributes, "source"), "ScreenScraper.fr");

    toml::table const& contra = game(doc, 1);
    EXPECT_EQ(text(contra, "file"), "sub/魂斗罗 (Japan).zip");
    EXPECT_EQ(text(contra, "name"), "魂斗罗 (Japan)");
    // No such file exists in this test: a path taken from the gamelist only loses its "./" and is
    // not looked up on disk. The extras keep it with the "./".
    EXPECT_EQ(text(contra, "cover"), "media/thumbs/contra.png");
    EXPECT_EQ(text(contra, "video"), "media/videos/contra.mp4");
    EXPECT_FALSE(contra.contains("sort"));
    EXPECT_FALSE(contra.contains("description"));
    EXPECT_FALSE(contra.contains("x_esde_attributes"));
    toml::table const& kept = *contra["x_esde"].as_table();
    EXPECT_EQ(text(kept, "thumbnail"), "./media/thumbs/contra.png");
    EXPECT_EQ(text(kept, "video"), "./media/videos/contra.mp4");
    EXPECT_EQ(text(kept, "playcount"), "3");
    // The text is stored beside the table, so the two must describe the same configuration.
    EXPECT_EQ(format_config_text(doc.table), doc.text);
}

TEST_F(EsdeImport, XmlErrorsCarryTheLine) {
    // `xml` is the whole gamelist text, so a case can also break the outermost element; `list`
    // wraps the cases that only concern games.
    struct Case {
        std::string xml;
        char const* code;
        std::string message; // the message, or its beginning when it ends in "…"
    };
    std::vector<Case> const cases = {
        {"\xEF\xBB\xBF<gameList>\r\n<game>\r\n<path>a</pat>\r\n</game></gameList>", "ESDE_XML", "ES-DE XML 第 3 行：…"},
        {"", "ESDE_XML", "ES-DE XML 第 1 行：…"},
        {"<!DOCTYPE gameList>\n<gameList/>", "ESDE_XML", "ES-DE XML 不支持 DTD 或自定义实体"},
        {"<!DOCTYPE x [<!ENTITY e \"boom\">]>\n<gameList>&e;</gameList>", "ESDE_XML",
         "ES-DE XML 不支持 DTD 或自定义实体"},
        {"<!DOCTYPE x>\n<other/>", "ESDE_XML", "ES-DE XML 必须包含唯一的 gameList 标签"},
        {"<gameList/><gameList/>", "ESDE_XML", "ES-DE XML 必须包含唯一的 gameList 标签"},
        {"<root><gameList/></root>", "ESDE_XML", "ES-DE XML 必须包含唯一的 gameList 标签"},
        {"<gamelist/>", "ESDE_XML", "ES-DE XML 必须包含唯一的 gameList 标签"},
        {list("<game><path>a.zip</path><name>A&#0;B</name></game>"), "ESDE_XML",
         "ES-DE XML 第 1 行：Character reference names no valid character"},
        {list("<game>\n<path>a.zip</path>\n<desc>&#x0000;</desc></game>"), "ESDE_XML", "ES-DE XML 第 3 行：…"},
        {list("<game><path>a.zip</path><name>&#xD800;</name></game>"), "ESDE_XML", "ES-DE XML 第 1 行：…"},
        {list("<game><path>a.zip</path><name>&#57343;</name></game>"), "ESDE_XML", "ES-DE XML 第 1 行：…"},
        {list("<game><path>a.zip</path><name>&#x110000;</name></game>"), "ESDE_XML", "ES-DE XML 第 1 行：…"},
        {list("<game><path>a.zip</path><name>&#x100000000;</name></game>"), "ESDE_XML", "ES-DE XML 第 1 行：…"},
        {list("<game id=\"&#0;\"><path>a.zip</path></game>"), "ESDE_XML", "ES-DE XML 第 1 行：…"},
        // References where nothing is decoded are passed over; the first one outside them counts.
        {list("<!-- &#0; & < --><?pi &#0;?>\n<game><path>a.zip</path>\n<desc><![CDATA[&#0;]]>&amp;&#0;</desc></game>"),
         "ESDE_XML", "ES-DE XML 第 3 行：Character reference names no valid character"},
        {list("<game><path>a</path><name>A<b/></name></game>"), "ESDE_XML", "ES-DE 文字字段内不能嵌套标签：name"},
        {list("<game><path>a</path><name>A</name><name>B</name></game>"), "ESDE_XML", "ES-DE 游戏字段值冲突：name"},
        {list("<game><name>Zelda</name></game>"), "FIELD_REQUIRED", "ES-DE 游戏缺少 path：Zelda"},
        {list("<game><path> \n </path></game>"), "FIELD_REQUIRED", "ES-DE 游戏缺少 path："},
        {list("<game><path>D:/Elsewhere/a.zip</path></game>"), "PATH_OUTSIDE_ROOT",
         "ES-DE 路径不在所选平台目录内：D:/Elsewhere/a.zip"},
        {list("<game><path>D:\\Games\\..\\a.zip</path></game>"), "PATH_OUTSIDE_ROOT",
         "ES-DE 路径不能包含 ..：D:/Games/../a.zip"},
        {list("<game><path>a.zip</path><image>//server/share/a.png</image></game>"), "PATH_OUTSIDE_ROOT",
         "ES-DE 路径不在所选平台目录内：//server/share/a.png"},
        {list("<game><path>./../a.zip</path></game>"), "PATH_OUTSIDE_ROOT", "路径不能越出包目录"},
        {list("<game><path>/a.zip</path></game>"), "PATH_INVALID", "需要包内相对路径：/a.zip"},
        {list("<game><path>D:a.zip</path></game>"), "PATH_INVALID", "需要包内相对路径：D:a.zip"},
        {list("<game><path>a.zip</path><name>\n  Title\n</name></game>"), "FIELD_VALUE", "字段包含控制字符：name"},
        {list("<game><path>a.zip</path></game><game><path>A.ZIP</path></game>"), "FIELD_DUPLICATE", "…"},
    };
    for (auto const& c : cases) {
        Error e = fails(c.xml);
        std::string message = e.what();
        // Converted to a string so that the characters are compared and not the pointers. For this
        // row any error will do, and `continue` skips the message check.
        if (c.code == std::string("FIELD_DUPLICATE")) {
            EXPECT_NE(e.code, "NO_ERROR") << c.xml; // refused by the schema, whatever its word
            continue;
        }
        EXPECT_EQ(e.code, c.code) << c.xml;
        // The ellipsis takes three bytes in UTF-8, so its length is measured rather than assumed
        // to be 1 when it is cut off.
        if (c.message.ends_with("…")) {
            std::string prefix = c.message.substr(0, c.message.size() - std::string("…").size());
            EXPECT_TRUE(message.starts_with(prefix)) << c.xml << " -> " << message;
            EXPECT_GT(message.size(), prefix.size()) << "the parser's description follows";
        } else {
            EXPECT_EQ(message, c.message) << c.xml;
        }
    }
}

TEST_F(EsdeImport, MappedFieldsAndExtras) {
    // Two <name> elements are accepted here because both are blank and so agree; "A" and "B" in
    // the error cases conflict. A repeated <genre> is no conflict at all, since its values are
    // collected into a list.
    Document doc = convert(list("<game><path>sub/Game (USA).zip</path><name> </name><name> </name>"
                                "<desc>two\n  lines\n</desc><sortname></sortname>"
                                "<genre>A</genre><genre>B</genre><genre>C</genre>"
                                "<ratings><rating source=\"ss\">1&amp;2</rating></ratings><favorite/>"
                                "</game><game><path>b.zip</path></game>"));
    toml::table const& first = game(doc, 0);
    EXPECT_EQ(text(first, "name"), "Game (USA)"); // blank names give the file's stem
    // A description keeps its inner indentation and its final line feed, whereas line feeds in a
    // name are refused as control characters.
    EXPECT_EQ(text(first, "description"), "two\n  lines\n");
    EXPECT_EQ(text(first, "sort"), "");
    toml::table const& extras = *first["x_esde"].as_table();
    EXPECT_EQ(strings(extras.get("genre")), (std::vector<std::string>{"A", "B", "C"}));
    // An unmapped element with children is kept as its own XML, outer tag and escapes included;
    // one with plain text or nothing in it is kept as just that text.
    EXPECT_EQ(text(extras, "ratings"), "<ratings><rating source=\"ss\">1&amp;2</rating></ratings>");
    EXPECT_EQ(text(extras, "favorite"), "");
    toml::table const& second = game(doc, 1);
    EXPECT_EQ(text(second, "name"), "b");
    EXPECT_FALSE(second.contains("x_esde"));
    EXPECT_FALSE(second.contains("x_esde_attributes"));
    // The exact size shows that nothing is written for absent fields, not even an empty string.
    EXPECT_EQ(second.size(), 3u); // id, name, file
}

TEST_F(EsdeImport, CharacterReferencesThatNameCharactersAreDecoded) {
    // Where nothing is decoded (a comment, a CDATA section) the text stays as written.
    Document doc = convert(list("<!-- &#0; --><game><path>a.zip</path><name>&#x4E2D;&#65;&#x10FFFF;&#xFFFD;</name>"
                                "<desc><![CDATA[&#0;&#xD800;]]></desc><note>&#;&#x;&#0</note></game>"));
    // The name holds a hexadecimal reference, a decimal one, the highest code point there is and
    // the replacement character, which counts as a valid character when it is asked for by number.
    toml::table const& first = game(doc, 0);
    // The literal is split because a hex escape takes every hex digit that follows: "\xADA" would
    // be read as one escape and not as the byte AD and the letter A.
    EXPECT_EQ(text(first, "name"), "\xE4\xB8\xAD"
                                   "A\xF4\x8F\xBF\xBF\xEF\xBF\xBD");
    EXPECT_EQ(text(first, "description"), "&#0;&#xD800;");
    // "&#;" and "&#x;" have no digits and "&#0" has no semicolon, so none of them is a reference.
    // They stay as text, while a complete "&#0;" would fail the import.
    EXPECT_EQ(text(*first["x_esde"].as_table(), "note"), "&#;&#x;&#0");
}

TEST_F(EsdeImport, EmptyGameListAndGamelistElsewhere) {
    write_file(dir / "lists/gamelist.xml", "<gameList>\n</gameList>");
    // The gamelist may lie outside the platform folder; `source_path` then follows the gamelist
    // and not the root.
    Document doc = import_esde_gamelist(root, dir / "lists/gamelist.xml", {});
    EXPECT_EQ(games(doc), 0u);
    EXPECT_FALSE(doc.table.contains("x_esde_document"));
    EXPECT_EQ(doc.source_path, fs::canonical(dir / "lists") / "gamelist.xml");
    // A missing gamelist and a missing platform folder are told apart by their codes.
    EXPECT_EQ(caught([&] { import_esde_gamelist(root, dir / "lists/missing.xml", {}); }).code, "FILE_MISSING");
    EXPECT_EQ(caught([&] { import_esde_gamelist(dir / "none", dir / "lists/gamelist.xml", {}); }).code, "ESDE_LAYOUT");
}

TEST_F(EsdeImport, CoversAndVideosFromTheMediaFolder) {
    fs::path m = root / "downloaded_media/NES";
    write_file(m / "covers/One.png", "c");
    write_file(m / "covers/One.webp", "c");
    write_file(m / "miximages/One.jpg", "c");
    write_file(m / "miximages/Two.jpg", "c");
    write_file(m / "screenshots/Two.png", "c");
    write_file(m / "3dboxes/Three.webp", "c");
    write_file(m / "covers/sub/Four.jpg", "c");
    write_file(m / "covers/FIVE.JPG", "c");
    write_file(m / "covers/Six.jpg/inner", "a folder is no cover");
    write_file(m / "videos/One.mkv", "v");
    write_file(m / "videos/One.webm", "v");
    // Each game settles one choice. One: covers before miximages, png before webp, mkv before
    // webm. Two: miximages before screenshots. Three: a path without an extension is its own stem.
    // Four: the subfolder of the game is repeated below the category. Six: the folder named like a
    // cover is passed over and the thumbnail of the entry is used.
    Document doc = convert(list("<game><path>One.zip</path><image>./x.png</image></game>"
                                "<game><path>Two.7z</path></game>"
                                "<game><path>Three</path></game>"
                                "<game><path>./sub/Four.zip</path></game>"
                                "<game><path>Five.zip</path></game>"
                                "<game><path>Six.zip</path><thumbnail>./t/Six.png</thumbnail></game>"));
    std::string p = "downloaded_media/NES/";
    EXPECT_EQ(text(game(doc, 0), "cover"), p + "covers/One.png");
    EXPECT_EQ(text(game(doc, 0), "video"), p + "videos/One.mkv");
    EXPECT_EQ(text(*game(doc, 0)["x_esde"].as_table(), "image"), "./x.png"); // kept although unused
    EXPECT_EQ(text(game(doc, 1), "cover"), p + "miximages/Two.jpg");
    EXPECT_EQ(text(game(doc, 2), "cover"), p + "3dboxes/Three.webp");
    EXPECT_EQ(text(game(doc, 3), "cover"), p + "covers/sub/Four.jpg");
    // Found by the file system's case rule, stored as the candidate is spelled.
    EXPECT_EQ(text(game(doc, 4), "cover"), p + "covers/Five.jpg");
    EXPECT_EQ(text(game(doc, 5), "cover"), "t/Six.png");
    // Only media outside the platform folder get an entry here, and all of these lie inside it.
    EXPECT_TRUE(doc.media_sources.empty());
}

TEST_F(EsdeImport, MediaFolderCandidates) {
    // downloaded_media without a system folder
    write_file(root / "downloaded_media/covers/A.png", "c");
    EXPECT_EQ(text(game(convert(list("<game><path>A.zip</path></game>")), 0), "cover"),
              "downloaded_media/covers/A.png");
    // The earlier candidate has to go, or its cover could be found again and hide whether the next
    // place is searched.
    fs::remove_all(root / "downloaded_media");
    // the category folders at the top of the platform folder
    write_file(root / "covers/A.png", "c");
    EXPECT_EQ(text(game(convert(list("<game><path>A.zip</path></game>")), 0), "cover"), "covers/A.png");
    // a given media folder inside the platform folder
    write_file(root / "art/covers/A.jpg", "c");
    // "covers/A.png" from the step before is still there, so the result also shows that a given
    // media folder is preferred to the platform's own category folders.
    EXPECT_EQ(text(game(convert(list("<game><path>A.zip</path></game>"), root / "art"), 0), "cover"),
              "art/covers/A.jpg");
}

TEST_F(EsdeImport, MediaOutsideThePlatformAreRecorded) {
    write_file(dir / "media/NES/covers/A.png", "c");
    write_file(dir / "media/NES/videos/sub/B.mp4", "v");
    Document doc =
        convert(list("<game><path>A.zip</path></game><game><path>sub/B.zip</path></game>"), dir / "media/NES");
    // The source is recorded in canonical form, so the expected path is made canonical too; a
    // temporary folder may itself be reached through a link.
    fs::path m = fs::canonical(dir / "media/NES");
    // Relative to the media folder, not to the platform folder. No such file exists below the
    // root, so the path has meaning only together with its entry in `media_sources`.
    EXPECT_EQ(text(game(doc, 0), "cover"), "covers/A.png");
    EXPECT_EQ(text(game(doc, 1), "video"), "videos/sub/B.mp4");
    // The key is the file of the game, a line feed and the field name. The line feed cannot be
    // confused with part of a name, since names with control characters are refused.
    EXPECT_EQ(doc.media_sources, (std::map<std::string, fs::path>{{"A.zip\ncover", m}, {"sub/B.zip\nvideo", m}}));
    // The given folder is checked even when there are no games to look up.
    EXPECT_EQ(caught([&] { convert(list(""), dir / "media/none"); }).code, "ESDE_LAYOUT");
}

// The text is written game by game; a text that needs the escaped layout anywhere makes the whole
// configuration escaped, as one formatting of the whole table would, with each medium once.
TEST_F(EsdeImport, TheTextIsTheFormattersTextOfTheTable) {
    write_file(dir / "media/NES/covers/A.png", "c");
    std::string const plain = "<game id=\"1\"><path>A.zip</path><desc>line one\nline 'two'</desc>"
                              "<genre>X</genre><genre>Y</genre></game>"
                              "<game><path>B.zip</path><image>./b.png</image></game>";
    // A TOML multi-line literal string cannot contain three single quotes in a row, so a text with
    // them has to be written with escapes. One row puts such a text in a game, the other in an
    // element kept at the top level.
    std::vector<std::string> const extras = {
        "",
        "<game><path>C.zip</path><desc>\n'''quoted'''</desc></game>", // a game
        "<folder><path>x</path><desc>a\n'''</desc></folder>",         // the top level
    };
    for (std::string const& extra : extras) {
        Document doc = convert(list(plain + extra), dir / "media/NES");
        EXPECT_EQ(doc.text, format_config_text(doc.table));
        // The raw literal searches for a backslash followed by "n", not for a line feed: it
        // matches only when the first game's description was written in escaped form.
        bool const escapes = doc.text.find(R"("line one\nline 'two'")") != std::string::npos;
        // The first game is the same in every round, so a change in its layout can come only from
        // the extra element further on.
        EXPECT_EQ(escapes, !extra.empty()) << extra;
        EXPECT_EQ(text(game(doc, 0), "cover"), "covers/A.png");
        EXPECT_EQ(text(game(doc, 0), "description"), "line one\nline 'two'");
        EXPECT_EQ(text(game(doc, 1), "cover"), "b.png");
        // Only the cover of A comes from the outside folder; "b.png" is a path from the gamelist
        // and needs no source. A second entry would mean that the cover was recorded twice.
        EXPECT_EQ(doc.media_sources.size(), 1u);
        EXPECT_NE(text(game(doc, 0), "id"), text(game(doc, 1), "id"));
    }
}

// A category folder that is no folder holds no media; one that is a link fails the import as a
// link on the way of its candidates does.
TEST_F(EsdeImport, CategoryFoldersThatAreNoFolders) {
    fs::path m = root / "downloaded_media/NES";
    // The import must go on to the next category instead of failing on a plain file where a folder
    // is expected.
    write_file(m / "covers", "a file, not a folder");
    write_file(m / "miximages/A.png", "c");
    std::string const games_xml = "<game><path>A.zip</path><video>./v/A.mp4</video></game>"
                                  "<game><path>B.zip</path><image>./b.png</image></game>";
    Document doc = convert(list(games_xml));
    EXPECT_EQ(text(game(doc, 0), "cover"), "downloaded_media/NES/miximages/A.png");
    // There is no videos folder yet, so the path in the gamelist is used.
    EXPECT_EQ(text(game(doc, 0), "video"), "v/A.mp4");
    EXPECT_EQ(text(game(doc, 1), "cover"), "b.png");

    TempDir outside;
    write_file(outside / "videos/B.mp4", "v");
    if (!make_link(outside / "videos", m / "videos")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    // The first game already has a <video> and the linked folder holds only B.mp4, yet the import
    // fails on A.mp4: candidates in the media folder are tried before the gamelist's path, and the
    // link is refused before it matters whether the file exists.
    Error e = fails(list(games_xml));
    EXPECT_EQ(e.code, "PATH_LINK");
    EXPECT_EQ(std::string(e.what()), "不支持链接：videos/A.mp4");
}

// Below a category that is no folder nothing is looked up, yet every candidate there still meets
// the path rules: a video name one letter too long fails the import as it always did.
TEST_F(EsdeImport, CandidatesBelowAMissingCategoryStillMeetThePathRules) {
    std::string const stem(251, 'g'); // stem + ".mp4" is 255 units long, stem + ".webm" 256
    write_file(root / "downloaded_media/NES/covers" / (stem + ".jpg"), "c");
    std::string const game_xml = "<game><path>" + stem + ".zip</path></game>";
    Error e = fails(list(game_xml));
    EXPECT_EQ(e.code, "PATH_INVALID");
    EXPECT_EQ(std::string(e.what()), "路径或其中的名称过长");
    // One letter shorter, every candidate passes and the missing videos are simply not there.
    fs::remove_all(root / "downloaded_media");
    // 250 letters and ".webm" make 255 units, which is still accepted; the 256 of the case above
    // are not.
    std::string const shorter(250, 'g');
    write_file(root / "downloaded_media/NES/covers" / (shorter + ".jpg"), "c");
    Document doc = convert(list("<game><path>" + shorter + ".zip</path></game>"));
    EXPECT_EQ(text(game(doc, 0), "cover"), "downloaded_media/NES/covers/" + shorter + ".jpg");
    EXPECT_FALSE(game(doc, 0).contains("video"));
}

TEST_F(EsdeImport, LinkedMediaFoldersAreRefused) {
    TempDir outside;
    write_file(outside / "NES/covers/A.png", "c");
    if (!make_link(outside.path(), root / "downloaded_media")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    // The link is on the way, not at the last component: it must not be followed out of the folder.
    Error e = fails(list("<game><path>A.zip</path></game>"));
    EXPECT_EQ(e.code, "PATH_LINK");
    // Removes the link itself and leaves its target. Without this the next write would go through
    // the link into the outside folder.
    fs::remove(root / "downloaded_media");

    write_file(root / "downloaded_media/NES/covers/B.png", "c");
    // Now the folders are real and only the last component is a link, which is refused as well.
    ASSERT_TRUE(make_link(outside / "NES/covers/A.png", root / "downloaded_media/NES/covers/A.png"));
    EXPECT_EQ(fails(list("<game><path>A.zip</path></game>")).code, "PATH_LINK");
    // A real folder outside the platform is allowed as the given media folder; what is refused is
    // reaching one through a link, as the last check shows.
    EXPECT_EQ(caught([&] { convert(list(""), outside.path()); }).code, "NO_ERROR");
    fs::create_directories(outside / "real");
    ASSERT_TRUE(make_link(outside / "real", outside / "linked"));
    EXPECT_EQ(caught([&] { convert(list(""), outside / "linked"); }).code, "PATH_LINK");
}

TEST_F(EsdeImport, DeepNestingInAnUnmappedElement) {
    // Deep enough that a walk calling itself once per level would exhaust the stack, so keeping an
    // element as text must not rely on recursion.
    constexpr int depth = 200000;
    std::string xml = "<gameList><game><path>a.zip</path><extra>";
    for (int i = 0; i < depth; ++i) {
        xml += "<n>";
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</n>";
    }
    xml += "</extra></game><deep>";
    for (int i = 0; i < depth; ++i) {
        xml += "<d>";
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</d>";
    }
    xml += "</deep></gameList>";
    Document doc = convert(xml);
    std::string kept = text(*game(doc, 0)["x_esde"].as_table(), "extra");
    EXPECT_TRUE(kept.starts_with("<extra><n><n>"));
    // The outer tags take 15 characters and each level "<n></n>" takes 7. The innermost is written
    // "<n/>", 3 fewer, which gives 15 + 1400000 - 3 = 1400012.
    EXPECT_EQ(kept.size(), std::string("<extra></extra>").size() + depth * 7u - 3); // innermost <n/>
    EXPECT_EQ(strings(doc.table.get("x_esde_document")).size(), 1u);
}

TEST(ResolveEsdePath, PathsAsPeersWriteThem) {
    TempDir dir;
    struct Case {
        std::string in;
        std::string out; // or the error code
    };
    // Blanks at the ends are dropped, backslashes become slashes and leading "./" parts are
    // removed before the check. ".//a.zip" therefore becomes "/a.zip", which is no relative path.
    // A full drive or server path gets the outside code, while "D:x.zip" and "\x.zip", which are
    // only partly absolute, are invalid. CON is a reserved device name on Windows even with an
    // extension.
    std::vector<Case> const cases = {
        {"./Game.zip", "Game.zip"},
        {"  .\\sub\\Game.zip \t", "sub/Game.zip"},
        {"././a/b.zip", "a/b.zip"},
        {".//a.zip", "PATH_INVALID"},
        {"游戏/魂斗罗.zip", "游戏/魂斗罗.zip"},
        {"D:x.zip", "PATH_INVALID"},
        {"\\x.zip", "PATH_INVALID"},
        {"D:/Games/NES/x.zip", "PATH_OUTSIDE_ROOT"},
        {"\\\\server\\share\\x.zip", "PATH_OUTSIDE_ROOT"},
        {"D:/a/../x.zip", "PATH_OUTSIDE_ROOT"},
        {"sub/CON.zip", "PATH_INVALID"},
    };
    for (auto const& c : cases) {
        std::string out;
        Error e = caught([&] { out = resolve_esde_path(dir.path(), c.in); });
        // Yields the path on success and the code on failure, so one column can hold either
        // expectation.
        EXPECT_EQ(e.code == "NO_ERROR" ? out : e.code, c.out) << c.in;
    }
#ifdef _WIN32
    // An absolute path into the platform folder becomes relative; one into a sibling does not.
    fs::create_directories(dir / "NES/sub");
    fs::create_directories(dir / "SNES");
    EXPECT_EQ(resolve_esde_path(dir / "NES", generic_utf8(dir / "NES") + "/sub/x.zip"), "sub/x.zip");
    EXPECT_EQ(resolve_esde_path(dir / "NES", generic_utf8(dir / "NES/sub/x.zip")), "sub/x.zip");
    // The resolver must compare whole folders: the two share a parent, and one name ends with the
    // other.
    EXPECT_EQ(caught([&] { resolve_esde_path(dir / "NES", generic_utf8(dir / "SNES/x.zip")); }).code,
              "PATH_OUTSIDE_ROOT");
#endif
}

// Here a drive path is a relative path: a folder named "D:" in the current folder stands for the
// drive, so that the walk over the ancestors runs on every build.
class DrivePaths : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        // Saved before the change, since the current folder belongs to the whole process and later
        // tests would otherwise run inside a temporary folder.
        old = fs::current_path();
        fs::current_path(dir.path());
        fs::create_directories("D:/lib/NES/sub");
#else
        fs::create_directories(dir / "D/lib/NES/sub");
        // On Windows, appending a path with a drive replaces the left side, so the initial value
        // of `root` would be a folder on the real drive D.
        root = dir / "D/lib/NES";
#endif
    }
    void TearDown() override {
#ifndef _WIN32
        // Runs before the members are destroyed, so the process has left the temporary folder by
        // the time `dir` goes away.
        fs::current_path(old);
#endif
    }
    std::string resolved(std::string const& in) {
        std::string out;
        Error e = caught([&] { out = resolve_esde_path(root, in); });
        return e.code == "NO_ERROR" ? out : e.code;
    }
    TempDir dir;
    fs::path old;
    fs::path root = dir / "D:/lib/NES";
};

TEST_F(DrivePaths, AbsolutePathsIntoThePlatformFolder) {
#ifndef _WIN32
    EXPECT_EQ(resolved("D:/lib/NES/sub/x.zip"), "sub/x.zip");
    EXPECT_EQ(resolved("D:\\lib\\NES\\x.zip"), "x.zip");
    // A doubled slash further inside the path is tolerated.
    EXPECT_EQ(resolved("D:/lib/NES//sub/x.zip"), "sub/x.zip");
    EXPECT_EQ(resolved("D:/lib/SNES/x.zip"), "PATH_OUTSIDE_ROOT");
    EXPECT_EQ(resolved("D:/lib/x.zip"), "PATH_OUTSIDE_ROOT");
    std::error_code error;
    // The link leads back to the platform folder, so two ancestors of the paths below are that
    // same folder.
    fs::create_directory_symlink(fs::absolute("D:/lib/NES"), "D:/lib/NES/sub/again", error);
    if (!error) {
        // The deepest ancestor that is the platform folder wins.
        EXPECT_EQ(resolved("D:/lib/NES/sub/again/x.zip"), "x.zip");
        EXPECT_EQ(resolved("D:/lib/NES/sub/again/sub/x.zip"), "sub/x.zip");
    }
#else
    GTEST_SKIP() << "a folder cannot be named D: here";
#endif
}

TEST_F(DrivePaths, AMillionComponentsCostOneWalk) {
    // Asking the disk for each ancestor of this path, each time copying the path, would take hours.
#ifndef _WIN32
    std::string const lib = "D:/lib";
#else
    std::string const lib = generic_utf8(dir / "D/lib"); // a real drive path here
#endif
    std::string deep = lib + "/NES";
    std::string missing = lib + "/NES/none";
    for (int i = 0; i < 1000000; ++i) {
        deep += "/a";
        missing += "/a";
    }
    // Inside the platform folder, but longer than any path Windows opens.
    EXPECT_EQ(resolved(missing + "/x.zip"), "PATH_INVALID");
    // The 4 is the length of "/NES". Cutting it off leaves the million "/a" parts, which are put
    // below a folder that does not exist.
    EXPECT_EQ(resolved(lib + "/none" + deep.substr(lib.size() + 4) + "/x.zip"), "PATH_OUTSIDE_ROOT");
}

TEST(ResolveEsdePath, LinksOnTheWayAreRefused) {
    TempDir dir;
    TempDir outside;
    if (!make_link(outside.path(), dir / "linked")) {
        GTEST_SKIP() << "links cannot be created here";
    }
    // The file is not there, so the refusal comes from the link alone.
    EXPECT_EQ(caught([&] { resolve_esde_path(dir.path(), "./linked/a.zip"); }).code, "PATH_LINK");
}

TEST(ResolveEsdePath, ManyLeadingDotSlashesInOnePass) {
    TempDir dir;
    std::string many;
    for (int i = 0; i < 1000000; ++i) {
        many += "./";
    }
    // Two million characters are removed from the front; erasing them two at a time from the
    // string would move the rest a million times.
    EXPECT_EQ(resolve_esde_path(dir.path(), many + "a.zip"), "a.zip");
}

TEST(CheckEsdeDir, ExistingFoldersOnly) {
    TempDir dir;
    write_file(dir / "file", "");
    fs::create_directories(dir / "d/e");
    // The ".." is resolved, so callers get a canonical path to build on.
    EXPECT_EQ(check_esde_dir(dir / "d/e/.."), fs::canonical(dir / "d"));
    Error missing = caught([&] { check_esde_dir(dir / "none"); });
    EXPECT_EQ(missing.code, "ESDE_LAYOUT");
    EXPECT_EQ(std::string(missing.what()), "ES-DE 目录不存在：" + generic_utf8(dir / "none"));
    EXPECT_EQ(caught([&] { check_esde_dir(dir / "file"); }).code, "ESDE_LAYOUT");
    if (make_link(dir / "d", dir / "link")) {
        // The link leads to an existing folder and is refused all the same, with a code of its
        // own.
        Error link = caught([&] { check_esde_dir(dir / "link"); });
        EXPECT_EQ(link.code, "PATH_LINK");
        EXPECT_EQ(std::string(link.what()), "不支持链接目录：" + generic_utf8(dir / "link"));
    }
}

TEST(XmlText, ElementsAndNodes) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<a x=\"1 &amp; 2\"><b>t<![CDATA[<c>]]>u</b><e/><f>x<g/></f></a>"));
    pugi::xml_node a = doc.child("a");
    // Character data and CDATA sections are joined in order, without any separator.
    EXPECT_EQ(xml_element_text(a.child("b")), "t<c>u");
    EXPECT_EQ(xml_element_text(a.child("e")), "");
    EXPECT_EQ(caught([&] { xml_element_text(a.child("f")); }).what(), std::string("ES-DE 文字字段内不能嵌套标签：f"));
    // Written without added line breaks or indentation, with CDATA kept and special characters
    // escaped again, so a kept element reads as it did in the gamelist.
    EXPECT_EQ(xml_node_text(a), "<a x=\"1 &amp; 2\"><b>t<![CDATA[<c>]]>u</b><e/><f>x<g/></f></a>");
}

} // namespace
} // namespace vorn
