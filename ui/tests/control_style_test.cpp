/*
 * Pins how the controls look and react: button, combo and child colours, text and glyph placement,
 * edit keys and insets, and the welcome and empty-list contents. The functions under test are
 * given plain values and their results are compared directly, so the tests create no window. Where
 * several states hold at once, the cases also fix which one wins.
 */
#include "ui/control_style.hpp"

#include <gtest/gtest.h>

#include "ui/control_ids.hpp"
#include "ui/edit_rules.hpp"
#include "ui/paint_plan.hpp"

namespace vorn::ui {
namespace {

// The flags after the id are disabled, pressed, focused and active, followed by the hover amount
// from 0 to 1.
TEST(ButtonLook, PrimaryButtonStates) {
    ButtonLook rest = button_look({id_bind_library, false, false, false, false, 0});
    EXPECT_EQ(rest.fill, palette::accent);
    EXPECT_EQ(rest.border, palette::accent);
    EXPECT_EQ(rest.text, palette::white);
    EXPECT_TRUE(rest.strong_font);
    EXPECT_EQ(button_look({id_save_now, false, false, false, false, 1}).fill, palette::primary_hover);
    // The literal channels hold the palette entry itself in place; the comparison above would
    // follow a change to it.
    EXPECT_EQ(button_look({id_save_now, false, false, false, false, 1}).fill, (Colour{57, 106, 81}));
    // Pressed is combined with full hover and still gets its own darker fill, so pressing outranks
    // hovering.
    ButtonLook pressed = button_look({id_import_package, false, true, false, false, 1});
    EXPECT_EQ(pressed.fill, (Colour{35, 68, 52}));
    EXPECT_EQ(pressed.text, palette::white);
    // A disabled button that has the focus loses its ring and takes the field and muted colours,
    // even though it is a primary one.
    ButtonLook disabled = button_look({id_bind_library, true, false, true, false, 0});
    EXPECT_EQ(disabled.fill, palette::field);
    EXPECT_EQ(disabled.text, palette::muted);
    EXPECT_FALSE(disabled.focus_ring);
}

TEST(ButtonLook, FlatAndActiveButtons) {
    // An active tab keeps its base colour; the active filter and view buttons get the selection fill.
    ButtonLook tab = button_look({id_tab_media, false, false, false, true, 0});
    EXPECT_EQ(tab.fill, palette::header);
    EXPECT_EQ(tab.text, palette::accent);
    EXPECT_FALSE(tab.body);
    ButtonLook filter = button_look({id_anomaly_filter, false, false, false, true, 0});
    EXPECT_EQ(filter.fill, palette::selection);
    EXPECT_TRUE(filter.body);
    // A disabled flat button draws no body, only muted content on its base colour.
    ButtonLook flat_disabled = button_look({id_new_platform, true, false, false, false, 0});
    EXPECT_EQ(flat_disabled.fill, palette::column);
    EXPECT_EQ(flat_disabled.text, palette::muted);
    EXPECT_FALSE(flat_disabled.body);
    // A flat button with the focus shows its ring and body.
    EXPECT_TRUE(button_look({id_new_platform, false, false, true, false, 0}).body);
    // Plain buttons: white base, border of fields, "添加游戏" in accent.
    ButtonLook plain = button_look({id_locate_rom, false, false, false, false, 0});
    EXPECT_EQ(plain.fill, palette::white);
    EXPECT_EQ(plain.border, palette::field_border);
    EXPECT_EQ(plain.text, palette::ink);
    EXPECT_EQ(button_look({id_add_games, false, false, false, false, 0}).text, palette::accent);
    EXPECT_EQ(button_look({id_locate_rom, false, false, false, false, 0.5f}).fill, (Colour{244, 248, 243}));
}

TEST(ButtonLook, ActiveFollowsTheViewState) {
    // The default state is all games, list view and the basic tab, without platform settings.
    ActiveState s;
    EXPECT_TRUE(is_active_button(id_all_games, s));
    EXPECT_TRUE(is_active_button(id_list_view, s));
    EXPECT_TRUE(is_active_button(id_tab_basic, s));
    EXPECT_FALSE(is_active_button(id_platform_settings, s));
    s.anomaly_filter = s.cover_wall_shown = true;
    s.detail_tab = 2;
    EXPECT_TRUE(is_active_button(id_anomaly_filter, s));
    EXPECT_TRUE(is_active_button(id_cover_wall_view, s));
    EXPECT_TRUE(is_active_button(id_tab_launch, s));
    s.platform_settings_shown = true;
    // detail_tab is still 2, yet the basic tab is active: while the platform settings are shown,
    // platform_launch_tab decides between the tabs.
    s.platform_launch_tab = false;
    EXPECT_TRUE(is_active_button(id_tab_basic, s));
    EXPECT_TRUE(is_active_button(id_platform_settings, s));
    s.platform_launch_tab = true;
    EXPECT_TRUE(is_active_button(id_tab_launch, s));
    EXPECT_FALSE(is_active_button(id_tab_media, s));
}

TEST(ButtonContent, GlyphBeforeOrAfterTheCentredText) {
    EXPECT_EQ(button_glyph(id_library_menu).place, GlyphPlace::after);
    EXPECT_EQ(button_glyph(id_bind_library).glyph, 8);
    EXPECT_EQ(button_glyph(id_cover_wall_view).glyph, 12);
    EXPECT_EQ(button_glyph(id_locate_rom).place, GlyphPlace::none);
    // Inner 0 … 172 at 96 dpi, text 60 wide: block 81 wide starting at 45.
    ButtonContent before = button_content(0, 172, 60, GlyphPlace::before, 96);
    EXPECT_EQ(before.glyph_x, 45 + 7);
    EXPECT_EQ(before.text_left, 45 + 21);
    EXPECT_EQ(before.text_right, 45 + 21 + 61);
    ButtonContent after = button_content(0, 172, 60, GlyphPlace::after, 96);
    EXPECT_EQ(after.text_left, 45);
    EXPECT_EQ(after.glyph_x, 45 + 13 + 60);
    // A text too wide for the button is cut to the room left beside the glyph.
    ButtonContent tight = button_content(0, 80, 200, GlyphPlace::before, 96);
    // 80 - 21 - 14 + 1 leaves 46 for the text; its own width of 200 no longer matters.
    EXPECT_EQ(tight.text_right - tight.text_left, 80 - 21 - 14 + 1);
}

TEST(ComboLook, FadesTowardsSelectionAndAccent) {
    ComboLook rest = combo_look(true, false, false, 0);
    EXPECT_EQ(rest.fill, palette::field);
    EXPECT_EQ(rest.border, palette::field_border);
    EXPECT_EQ(rest.glyph, palette::muted);
    ComboLook hovered = combo_look(true, false, false, 1);
    EXPECT_EQ(hovered.fill, (Colour{239, 243, 237}));
    EXPECT_EQ(hovered.border, (Colour{146, 171, 153}));
    // An open list gets the accent border and glyph with a hover amount of 0, so this look does
    // not depend on the mouse.
    ComboLook dropped = combo_look(true, true, false, 0);
    EXPECT_EQ(dropped.fill, (Colour{237, 242, 236}));
    EXPECT_EQ(dropped.border, palette::accent_border);
    EXPECT_EQ(dropped.glyph, palette::accent);
    // Being disabled outranks the third flag and a full hover: the look falls back to field and
    // muted.
    ComboLook disabled = combo_look(false, false, true, 1);
    EXPECT_FALSE(disabled.accent);
    EXPECT_EQ(disabled.fill, palette::field);
    EXPECT_EQ(disabled.text, palette::muted);
}

TEST(ChildColours, BackgroundsAndTexts) {
    struct Case {
        ColourRequest request;
        // A child is told apart by its id where it has one. With id 0 the other flags matter: {0,
        // true} lands on the panel, while {0} alone is a pair label on white.
        ChildInfo child;
        Colour background;
        Colour text;
    } cases[] = {
        {ColourRequest::static_control, {id_library_location}, palette::header, palette::muted},
        {ColourRequest::static_control, {id_details_heading}, palette::header, palette::ink},
        {ColourRequest::static_control, {id_rom_file}, palette::field, palette::muted},
        {ColourRequest::static_control, {id_platform_position}, palette::field, palette::muted},
        {ColourRequest::static_control, {id_platform_default_text, false, true}, palette::field, palette::ink},
        {ColourRequest::static_control, {0, true}, palette::panel, palette::muted},
        {ColourRequest::static_control, {id_details_hint}, palette::panel, palette::muted},
        {ColourRequest::static_control, {0}, palette::white, palette::ink}, // a pair label
        {ColourRequest::static_control, {id_platform_hint}, palette::white, palette::ink},
        {ColourRequest::static_control, {id_game_count}, palette::white, palette::muted},
        {ColourRequest::edit, {id_game_name}, palette::field, palette::ink},
        {ColourRequest::edit, {id_game_name, false, true, true}, palette::field, palette::muted},
        {ColourRequest::list_box, {id_platform_list}, palette::column, palette::ink},
        {ColourRequest::list_box, {0}, palette::white, palette::ink},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(child_background(c.request, c.child), c.background) << "case " << (&c - cases);
        EXPECT_EQ(child_text_colour(c.request, c.child, {}), c.text) << "case " << (&c - cases);
    }
    ChildInfo save{id_save_state};
    // The first flag wins: with all three set the text is red. Either of the other two alone gives
    // amber, and none gives green.
    EXPECT_EQ(child_text_colour(ColourRequest::static_control, save, {true, true, true}), palette::save_red);
    EXPECT_EQ(child_text_colour(ColourRequest::static_control, save, {false, false, true}), palette::save_amber);
    EXPECT_EQ(child_text_colour(ColourRequest::static_control, save, {false, true, false}), palette::save_amber);
    EXPECT_EQ(child_text_colour(ColourRequest::static_control, save, {}), palette::save_green);
}

TEST(EditKeys, EnterSavesOnlyInSingleLineDetailFields) {
    auto action = [](int id, bool multiline, unsigned key, bool ctrl = false, bool composing = false,
                     bool main = true) {
        return edit_key_action({id, main, multiline, key, ctrl, composing});
    };
    EXPECT_EQ(action(id_game_name, false, 0x0D), EditKeyAction::save_now);
    EXPECT_EQ(action(id_platform_name, false, 0x0D), EditKeyAction::save_now);
    EXPECT_EQ(action(id_description, true, 0x0D), EditKeyAction::pass);
    EXPECT_EQ(action(id_search, false, 0x0D), EditKeyAction::pass);
    EXPECT_EQ(action(id_game_name, false, 0x0D, false, false, false), EditKeyAction::pass);
    // While an input method is composing, Enter belongs to the composition and must not save.
    // Ctrl+A is passed on for the same reason further down.
    EXPECT_EQ(action(id_game_name, false, 0x0D, false, true), EditKeyAction::pass);
    EXPECT_EQ(action(id_search, false, 0x1B), EditKeyAction::clear_search);
    EXPECT_EQ(action(id_game_name, false, 0x1B), EditKeyAction::pass);
    EXPECT_EQ(action(id_description, true, 'A', true), EditKeyAction::select_all);
    EXPECT_EQ(action(id_description, true, 'A', false), EditKeyAction::pass);
    EXPECT_EQ(action(id_description, true, 'A', true, true), EditKeyAction::pass);
    // edit_wants_key() answers a separate question: the multi-line field claims Enter even during
    // composition and the search box claims Escape, but 0x09, Tab, is left unclaimed.
    EXPECT_TRUE(edit_wants_key({id_description, true, true, 0x0D, false, true}));
    EXPECT_TRUE(edit_wants_key({id_search, true, false, 0x1B, false, false}));
    EXPECT_FALSE(edit_wants_key({id_description, true, true, 0x09, false, false}));
}

TEST(EditInsets, CentreTheSingleLineAndClearTheMagnifier) {
    Insets search = edit_insets(true, false, 36, 20, 96);
    EXPECT_EQ(search.left, 25);
    EXPECT_EQ(search.right, 5);
    // (36 - 20) / 2 = 8 centres the line in the box; the wider left inset keeps the text off the
    // magnifier.
    EXPECT_EQ(search.top, 8);
    EXPECT_EQ(search.bottom, 3);
    Insets multi = edit_insets(false, true, 100, 20, 144);
    // At 144 dpi a margin of 5 scales to 7.5 and is rounded up to 8.
    EXPECT_EQ(multi.left, 8);
    EXPECT_EQ(multi.top, 8);
    EXPECT_EQ(multi.bottom, 8);
    // A line of 30 in a box of 10 would give -10, so the inset stops at 0.
    EXPECT_EQ(edit_insets(false, false, 10, 30, 96).top, 0);
    // Insets larger than the box leave an empty rectangle, not an inverted one: the left edge
    // stops at 20 and the right joins it, and the bottom is raised from 3 to the top at 5.
    EXPECT_EQ(inset_rect({0, 0, 20, 6}, {25, 5, 5, 3}), (Rect{20, 5, 20, 5}));
}

TEST(PaintPlan, WelcomeBlockAndEmptyStates) {
    WelcomeGeometry g = welcome_geometry(1320, 801);
    EXPECT_EQ(g.left, 234);
    EXPECT_EQ(g.column, 426);
    EXPECT_EQ(g.top, 218);
    // The picture is centred in what the column leaves of 932: (932 - 426 - 362) / 2 = 72, so it
    // starts at 732.
    EXPECT_EQ(g.picture, 234 + 426 + (932 - 426 - 362) / 2);
    WelcomeGeometry narrow = welcome_geometry(900, 600);
    EXPECT_EQ(narrow.column, 410);
    EXPECT_EQ(narrow.left, 40);

    // The flags rank in the order given: checking hides the other two, and a search without
    // matches outranks the anomaly filter. With none set, the text says that there are no games
    // yet.
    EXPECT_EQ(empty_list_content(true, true, true).title, "正在检查文件");
    EXPECT_EQ(empty_list_content(true, true, true).icon, EmptyIcon::checked);
    EXPECT_EQ(empty_list_content(false, true, true).title, "没有匹配的游戏");
    EXPECT_EQ(empty_list_content(false, false, true).hint, "ROM 与已配置的素材文件均未发现异常");
    EXPECT_EQ(empty_list_content(false, true, false).icon, EmptyIcon::magnifier);
    EXPECT_EQ(empty_list_content(false, false, false).title, "还没有游戏");
    EXPECT_EQ(empty_list_content(false, false, false).icon, EmptyIcon::game_card);
}

} // namespace
} // namespace vorn::ui
