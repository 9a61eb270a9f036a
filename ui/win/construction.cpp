/*
 * Builds the main window's children and keeps their fonts and heights in step with the DPI.
 * `on_create` makes brushes and fonts, then the children from the constant tables through
 * `create_child_control`, then sets fonts, tab order, worker threads and the first layout, while
 * `LogoLoader` decodes the logo on another thread. Between the start of `Building` and its
 * `finish`, children are made hidden and their subclasses wait in `g_pending_subclasses`.
 * `update_fonts` can also run outside the building: it makes new fonts when `g_dpi` has changed
 * and then sets up the edit frames itself.
 */
#include "ui/win/construction.hpp"

#include <commctrl.h>
#include <objidl.h>
#include <uxtheme.h>

#include <gdiplus.h>

#include <array>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "launch/catalogue.hpp"
#include "ui/control_ids.hpp"
#include "ui/geometry.hpp"
#include "ui/palette.hpp"
#include "ui/win/animation.hpp"
#include "ui/win/cover_loader.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/game_list_view.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/layout_apply.hpp"
#include "ui/win/progress_panel.hpp"
#include "ui/win/status_jobs.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/themed_controls.hpp"
#include "ui/win/window_state.hpp"
#include "ui/win/window_texts.hpp"

namespace vorn::ui {

namespace {

// Returns null when a step fails. The resource bytes are copied into a movable global block,
// because CreateStreamOnHGlobal needs one, decoded through a stream and then drawn into a bitmap
// of their own.
std::unique_ptr<Gdiplus::Bitmap> load_logo() {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(102), MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (found == nullptr) {
        return nullptr;
    }
    DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    void const* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) {
        return nullptr;
    }
    OwnedGlobal block(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!block) {
        return nullptr;
    }
    void* target = GlobalLock(block.get());
    if (target == nullptr) {
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(block.get());
    ComPtr<IStream> stream;
    // TRUE hands the block to the stream, but only if the call succeeds; until then `block` frees
    // it on return.
    if (FAILED(CreateStreamOnHGlobal(block.get(), TRUE, stream.put()))) {
        return nullptr;
    }
    block.release(); // the stream frees it now
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream.get()));
    if (!decoded || decoded->GetLastStatus() != Gdiplus::Ok) {
        return nullptr;
    }
    UINT width = decoded->GetWidth();
    UINT height = decoded->GetHeight();
    // GDI+ may go on reading from the stream as long as `decoded` lives. The copy has its own
    // pixels, so it can outlive both.
    auto logo =
        std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppPARGB);
    if (logo->GetLastStatus() != Gdiplus::Ok) {
        return nullptr;
    }
    Gdiplus::Graphics graphics(logo.get());
    // The size in pixels is given because DrawImage without it scales by the image's stored
    // resolution: an image 100 pixels wide at 192 dpi would be drawn 50 pixels wide on a 96 dpi
    // surface.
    if (graphics.DrawImage(decoded.get(), 0, 0, static_cast<INT>(width), static_cast<INT>(height)) != Gdiplus::Ok) {
        return nullptr;
    }
    return logo;
}

// Decodes the logo on a thread of its own while the children are made: the first image decoded
// through GDI+ loads its codecs, a large part of the start-up under Wine. The logo is taken before
// the window's first layout; a thread that cannot start decodes it on the caller's thread.
class LogoLoader {
public:
    // Both members are constructed before the body starts the thread, so `run` may write `logo_`.
    // If starting throws, `run` has finished before the constructor returns and `wait` finds
    // nothing to join.
    LogoLoader() {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (std::system_error const&) {
            run();
        }
    }
    // A std::thread destroyed while joinable ends the program, so an `on_create` left by an
    // exception must still join here.
    ~LogoLoader() { wait(); }
    LogoLoader(LogoLoader const&) = delete;
    LogoLoader& operator=(LogoLoader const&) = delete;

    // The join makes the worker's write to `logo_` visible here. The logo is moved out, so a
    // second call returns null.
    std::unique_ptr<Gdiplus::Bitmap> take() {
        wait();
        return std::move(logo_);
    }

private:
    void wait() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    void run() noexcept {
        // The decoding thread needs its own COM apartment. CoUninitialize must match successful
        // calls only, S_FALSE (already initialised) among them; a thread that already has another
        // mode fails here and is left as it is.
        HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // An exception that left a thread's function would end the program; it becomes a null logo
        // instead.
        try {
            logo_ = load_logo();
        } catch (...) {
            logo_.reset();
        }
        if (SUCCEEDED(com)) {
            CoUninitialize();
        }
    }

    std::unique_ptr<Gdiplus::Bitmap> logo_;
    std::thread thread_;
};

struct ButtonSpec {
    int id;
    wchar_t const* text;
};

// Each row becomes an owner-drawn button with a tab stop. The row order doesn't decide the Tab
// order, as `set_tab_order` arranges the children afterwards.
constexpr ButtonSpec buttons[] = {
    {id_bind_library, L"绑定游戏库"},
    {id_cancel_task, L"取消任务"},
    {id_library_menu, L"游戏库"},
    {id_import_package, L"导入游戏包"},
    {id_new_platform, L"＋"},
    {id_add_games, L"添加游戏"},
    {id_platform_settings, L"平台设置"},
    {id_platform_menu, L"管理平台"},
    {id_game_menu, L"···"},
    {id_clear_search, L"×"},
    {id_all_games, L"全部游戏"},
    {id_anomaly_filter, L"文件异常"},
    {id_list_view, L"列表"},
    {id_cover_wall_view, L"封面墙"},
    {id_tab_basic, L"基本资料"},
    {id_tab_media, L"媒体素材"},
    {id_tab_launch, L"启动设置"},
    {id_set_cover, L"更换封面"},
    {id_set_video, L"更换视频"},
    {id_save_now, L"立即保存"},
    {id_undo_edits, L"撤销未保存"},
    {id_locate_rom, L"定位"},
    {id_replace_rom, L"替换 ROM"},
    {id_open_platform_folder, L"打开平台目录"},
    {id_edit_default, L"编辑默认"},
    {id_delete_platform, L"删除平台"},
    {id_platform_up, L"↑"},
    {id_platform_down, L"↓"},
    {id_game_up, L"↑"},
    {id_game_down, L"↓"},
    {id_delete_game, L"删除游戏"},
};

struct StaticSpec {
    int id;
    wchar_t const* text;
    DWORD style;
};

constexpr StaticSpec statics[] = {
    {id_library_location, L"", SS_LEFTNOWORDWRAP | SS_PATHELLIPSIS},
    {id_library_kind, L"", SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS},
    {id_platform_hint, L"点击左侧「＋」新建平台，或从右上角导入游戏包。", SS_CENTER},
    {id_details_heading, L"游戏详情", SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS},
    {id_details_kicker, L"", SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS},
    {id_save_state, L"", SS_CENTERIMAGE},
    {id_details_hint, L"", 0},
    {id_launch_mode_label, L"启动方式", 0},
    {id_emulator_label, L"模拟器", 0},
    {id_core_label, L"RetroArch 核心", 0},
    {id_launch_description, L"", SS_ENDELLIPSIS},
};

// SS_NOTIFY makes a static take part in mouse hit testing, which its tooltip needs; without it the
// mouse messages go to the window beneath. SS_NOPREFIX shows an & in a file name as it is.
constexpr DWORD read_only_field = SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY | SS_CENTERIMAGE | SS_PATHELLIPSIS;
constexpr DWORD position_field = SS_CENTER | SS_NOPREFIX | SS_NOTIFY | SS_CENTERIMAGE;
constexpr DWORD single_line_edit = ES_AUTOHSCROLL | WS_TABSTOP;
// ES_WANTRETURN lets Enter start a new line even where dialog-style key handling would press the
// default button.
constexpr DWORD multi_line_edit = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP;

// One row of the details pane: a label and its field. `limit` is sent only for edits, so it is 0
// for the statics; a null `cue` sets none.
struct PairSpec {
    int field;
    wchar_t const* label;
    bool edit;
    DWORD style;
    int limit;
    wchar_t const* cue;
};

// The rows must stand in the order of their ids, without gaps from `first_field_id`:
// `set_tab_order` looks for a label at index id - `first_field_id`, so `id_rom_file`, the second
// row, must be `first_field_id` + 1.
constexpr PairSpec pairs[] = {
    {id_game_name, L"游戏名称", true, single_line_edit, 32767, L"为游戏起一个易读的名字"},
    {id_rom_file, L"ROM 文件 · 只读", false, read_only_field, 0, nullptr},
    {id_game_position, L"列表位置", false, position_field, 0, nullptr},
    {id_cover_file, L"封面文件 · 只读", false, read_only_field, 0, nullptr},
    {id_video_file, L"视频文件 · 只读", false, read_only_field, 0, nullptr},
    {id_description, L"游戏简介", true, multi_line_edit, 1048576, L"填写游戏简介"},
    {id_game_launch, L"游戏专属启动指令", true, multi_line_edit, 1048576, nullptr},
    {id_platform_name, L"平台名称", true, single_line_edit, 32767, nullptr},
    {id_platform_launch, L"平台默认启动指令", true, multi_line_edit, 1048576, nullptr},
    {id_platform_position, L"列表位置", false, position_field, 0, nullptr},
};

void add_combo_item(HWND combo, std::wstring const& text) {
    // None of the boxes has CBS_SORT, so items keep the order in which they are added; the row
    // numbers below depend on it.
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Item i + 1 of the emulator box is emulator row i, item c + 1 of the core box is core row c.
void fill_launch_choices() {
    HWND emulators = control(id_emulator);
    add_combo_item(emulators, L"请选择模拟器…");
    for (EmulatorApp const& app : emulator_apps()) {
        add_combo_item(emulators, widen_utf8(app.display_name));
    }
    HWND cores = control(id_core);
    add_combo_item(cores, L"请选择核心…");
    for (RetroArchCore const& core : retroarch_cores()) {
        add_combo_item(cores, widen_utf8(core.platform_label + " · " + core.display_name));
    }
}

void set_cue(HWND edit, wchar_t const* cue) {
    SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue));
}

void add_tooltip(HWND tool, wchar_t const* text) {
    // Without the tooltip window, or for a child that doesn't exist, the tip is simply left out.
    if (tool == nullptr || g_tooltip == nullptr) {
        return;
    }
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    // TTF_IDISHWND says that `uId` is a window handle, and TTF_SUBCLASS lets the tooltip watch the
    // tool's mouse messages itself, so the window procedure needn't relay them.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = g_main_window;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(g_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void create_tooltip_window() {
    g_tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, g_main_window, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (g_tooltip != nullptr) {
        // Setting a maximum width is what lets long tips wrap onto several lines. The initial
        // delay is in milliseconds.
        SendMessageW(g_tooltip, TTM_SETMAXTIPWIDTH, 0, scale(360, g_dpi));
        SendMessageW(g_tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 500);
    }
}

void create_tooltips() {
    struct Tip {
        int id;
        wchar_t const* text;
    };
    static constexpr Tip tips[] = {
        {id_new_platform, L"新建平台"},
        {id_bind_library, L"选择包含各游戏平台的总目录 · Ctrl+O"},
        {id_platform_list, L"点击切换平台，双击编辑平台设置；右键可调整顺序或永久删除平台"},
        {id_game_menu, L"移动或删除游戏；也可右键游戏列表"},
        {id_anomaly_filter, L"只显示 ROM、依赖或已配置素材存在异常的游戏"},
        {id_list_view, L"列表视图"},
        {id_cover_wall_view, L"封面墙视图"},
        {id_clear_search, L"清空搜索"},
        {id_replace_rom, L"为当前游戏选择新 ROM，保留游戏资料并清理旧 ROM"},
        {id_locate_rom, L"在资源管理器中定位 ROM 文件"},
        {id_game_up, L"向上移动一位；立即保存顺序"},
        {id_platform_up, L"向上移动一位；立即保存顺序"},
        {id_game_down, L"向下移动一位；立即保存顺序"},
        {id_platform_down, L"向下移动一位；立即保存顺序"},
        {id_rom_file, L"只读文件信息；右键可复制完整路径"},
        {id_cover_file, L"只读文件信息；右键可复制完整路径"},
        {id_video_file, L"只读文件信息；右键可复制完整路径"},
        {id_save_now, L"立即保存当前编辑 · Ctrl+S"},
        {id_undo_edits, L"恢复当前尚未保存的输入；已自动保存的修改不会撤销"},
    };
    for (Tip const& tip : tips) {
        add_tooltip(control(tip.id), tip.text);
    }
    // The preview is made with id 0, so it is reached by its handle rather than through `control`.
    add_tooltip(g_preview_thumb, L"双击或拖入图片更换封面");
}

// The children in tab order; a field's label goes just before it.
void set_tab_order() {
    // Children missing from this list, such as the status label, end up behind the listed ones.
    static constexpr int order[] = {
        id_clear_search,
        id_platform_list,
        id_new_platform,
        id_platform_settings,
        id_platform_menu,
        id_search,
        id_all_games,
        id_anomaly_filter,
        id_add_games,
        id_game_menu,
        id_list_view,
        id_cover_wall_view,
        id_game_list,
        id_cover_wall,
        id_tab_basic,
        id_tab_media,
        id_tab_launch,
        id_game_name,
        id_game_position,
        id_game_up,
        id_game_down,
        id_rom_file,
        id_replace_rom,
        id_locate_rom,
        id_description,
        id_cover_file,
        id_set_cover,
        id_video_file,
        id_set_video,
        id_launch_mode,
        id_emulator,
        id_core,
        id_game_launch,
        id_edit_default,
        id_platform_default_text,
        id_platform_name,
        id_platform_position,
        id_platform_up,
        id_platform_down,
        id_open_platform_folder,
        id_platform_launch,
        id_undo_edits,
        id_save_now,
        id_import_package,
        id_library_menu,
        id_cancel_task,
        id_bind_library,
    };
    auto label_of = [](int id) -> HWND {
        // A field of the pairs takes the label from its row: the id `first_field_id` + 2 gives row
        // 2. The other labelled controls are named one by one, and the rest have no label.
        if (id >= first_field_id && id <= last_field_id) {
            return g_detail_pairs[static_cast<std::size_t>(id - first_field_id)].first;
        }
        switch (id) {
        case id_launch_mode: return control(id_launch_mode_label);
        case id_emulator: return control(id_emulator_label);
        case id_core: return control(id_core_label);
        case id_platform_default_text: return control(id_platform_default_line);
        default: return nullptr;
        }
    };
    HWND previous = HWND_TOP;
    // Places `window` directly behind the one before. A null must not reach `previous`: it equals
    // HWND_TOP and would send the next child to the front.
    auto put = [&](HWND window) {
        if (window == nullptr) {
            return;
        }
        SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = window;
    };
    for (int id : order) {
        put(label_of(id));
        put(control(id));
    }
}

// While on_create builds the window (`g_building`), the children get their subclasses only at the
// end, once their fonts, z order, first layout and command states are set. Under Wine every
// message through a subclass chain costs several round trips to the window server (the chain is
// kept in a window property), and none of those subclasses acts on the messages a hidden child
// of a window not yet shown receives while it is set up. Each child keeps the order in which its
// subclasses are installed.
bool g_building = false;

struct PendingSubclass {
    HWND window;
    SUBCLASSPROC proc; // null: the edit frame of `init_edit_field`
    UINT_PTR id;
};
std::vector<PendingSubclass> g_pending_subclasses;

void install_now(PendingSubclass const& s) {
    if (s.proc != nullptr) {
        SetWindowSubclass(s.window, s.proc, s.id, 0);
        return;
    }
    init_edit_field(s.window);
    RECT r{};
    GetWindowRect(s.window, &r);
    // A child without a size needs no extra pass: its client area is worked out when it is first
    // sized, with the frame already there.
    if (r.right > r.left && r.bottom > r.top) {
        // Sized before its frame existed: the client area is worked out again with the frame.
        SetWindowPos(s.window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Children made outside the building get their subclass at once; those made during it wait for
// `Building::finish`. A null window is dropped here, so a failed creation leaves nothing in the
// list.
void install_subclass(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
    if (window == nullptr) {
        return;
    }
    if (g_building) {
        g_pending_subclasses.push_back({window, proc, id});
    } else {
        install_now({window, proc, id});
    }
}

// Ends the building: every deferred subclass is installed, in the order it was asked for.
struct Building {
    Building() {
        g_building = true;
        g_pending_subclasses.clear();
    }
    // An exception during `on_create` comes through here, so the flag doesn't stay set for
    // children made later.
    ~Building() { finish(); }
    Building(Building const&) = delete;
    Building& operator=(Building const&) = delete;
    // Takes effect once: `on_create` calls it before adding the tooltips, and the destructor then
    // finds the flag cleared.
    void finish() {
        if (!g_building) {
            return;
        }
        // Cleared first, so that an `install_subclass` call made while installing takes effect at
        // once. The list is moved out too, since growing it would break the loop.
        g_building = false;
        std::vector<PendingSubclass> pending = std::move(g_pending_subclasses);
        g_pending_subclasses.clear();
        for (PendingSubclass const& s : pending) {
            // A child may have been destroyed since it was queued.
            if (IsWindow(s.window)) {
                install_now(s);
            }
        }
    }
};

} // namespace

// Makes a child of the main window with no size, gives it the normal font, records it in
// `g_controls` and installs the subclasses for its class. Class names are compared with case, so
// "BUTTON" or "EDIT" must be passed in capitals: "Edit" would create the control but skip its
// frame. `g_main_window` and `g_font_normal` must be set before.
HWND create_child_control(wchar_t const* class_name, wchar_t const* text, DWORD style, int id) {
    if (lstrcmpW(class_name, L"BUTTON") == 0) {
        // Drops the button type in the low four bits, and the top six bits, which hold WS_CHILD,
        // WS_VISIBLE and the like; the ones needed are added below. WS_TABSTOP, 0x00010000,
        // becomes 0x0001000B here and ends as 0x4401000B while building.
        style = (style & 0x03FFFFF0u) | BS_OWNERDRAW;
    } else if (lstrcmpW(class_name, L"EDIT") == 0) {
        // The ~ binds before the &, so this drops WS_BORDER and the top six bits as well; the
        // frame comes from `init_edit_field` instead of the system border.
        style &= ~static_cast<DWORD>(WS_BORDER) & 0x03FFFFFFu;
    }
    // While the window is built its children start hidden: the first layout shows the few that
    // the first page needs instead of hiding all the others one by one.
    style |= WS_CHILD | WS_CLIPSIBLINGS | (g_building ? 0 : WS_VISIBLE);
    HWND child = CreateWindowExW(0, class_name, text, style, 0, 0, 0, 0, g_main_window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(g_font_normal.get()), TRUE);
    g_controls.push_back(child);
    if (lstrcmpW(class_name, L"BUTTON") == 0) {
        install_subclass(child, button_subclass_proc, subclass_button_hover);
    } else if (lstrcmpW(class_name, L"STATIC") == 0 || lstrcmpW(class_name, L"LISTBOX") == 0) {
        install_subclass(child, background_subclass_proc, subclass_background);
    } else if (lstrcmpW(class_name, L"EDIT") == 0) {
        install_subclass(child, nullptr, subclass_edit_frame);
    } else if (lstrcmpW(class_name, L"COMBOBOX") == 0) {
        install_subclass(child, combo_subclass_proc, subclass_combo);
    }
    // The subclass added last sees messages first, so the busy-input one runs before the control's
    // own. Subclasses that the caller adds afterwards, as for the list and the cover wall, come
    // before it in turn.
    install_subclass(child, busy_input_subclass_proc, subclass_busy_input);
    return child;
}

namespace {

// Makes the five fonts for g_dpi unless they exist already; returns the fonts they replace, for
// the caller to delete once no child uses them.
std::array<OwnedFont, 5> create_fonts() {
    // The DPI is compared too, so a call after `g_dpi` changed makes a new set, while a repeated
    // call at the same DPI returns five empty handles.
    if (g_font_normal && g_font_small && g_font_title && g_font_strong && g_font_display && g_font_dpi == g_dpi) {
        return {};
    }
    auto make = [](int size, int weight) {
        // A negative height asks for the character height without internal leading. At 144 dpi
        // size 14 gives 14 * 144 / 96 = 21, passed as -21.
        return OwnedFont(CreateFontW(-mul_div(size, g_dpi, 96), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                                     L"Microsoft YaHei UI"));
    };
    std::array<OwnedFont, 5> previous = {std::move(g_font_normal), std::move(g_font_small), std::move(g_font_title),
                                         std::move(g_font_strong), std::move(g_font_display)};
    g_font_normal = make(14, 400);
    g_font_small = make(12, 400);
    g_font_title = make(22, 600);
    g_font_strong = make(14, 600);
    g_font_display = make(43, 600);
    g_font_dpi = g_dpi;
    return previous;
}

} // namespace

void update_fonts() {
    std::array<OwnedFont, 5> previous = create_fonts();
    // A child that has its font already is left alone: each WM_SETFONT makes the control measure
    // and redraw, and an edit field works out its frame again.
    auto set_font = [](HWND window, HFONT font) {
        if (window != nullptr && reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)) != font) {
            SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
    };
    // The fonts are chosen first and sent afterwards, so a child gets at most one WM_SETFONT here.
    // All start with the normal font; the calls of `use` below change single entries.
    std::map<HWND, HFONT> fonts;
    for (HWND child : g_controls) {
        fonts[child] = g_font_normal.get();
    }
    auto use = [&](HWND window, HFONT font) {
        // Only children already in the map are changed; a window that isn't in `g_controls` isn't
        // added.
        if (auto found = fonts.find(window); found != fonts.end()) {
            found->second = font;
        }
    };
    for (int id : {id_library_location, id_details_kicker, id_save_state, id_details_hint, id_game_count,
                   id_platform_default_line, id_launch_description}) {
        use(control(id), g_font_small.get());
    }
    use(g_status_label, g_font_small.get());
    for (auto const& [label, field] : g_detail_pairs) {
        use(label, g_font_small.get());
        int id = GetDlgCtrlID(field);
        // Field ids follow the order of `pairs`, so this range holds four fields: ROM file, game
        // position, cover file and video file.
        if ((id >= id_rom_file && id <= id_video_file) || id == id_platform_position) {
            use(field, g_font_small.get());
        }
    }
    use(control(id_details_heading), g_font_title.get());
    use(control(id_library_kind), g_font_strong.get());
    for (HWND child : g_controls) {
        set_font(child, fonts[child]);
    }

    // While the window is built the edit frames come with the other subclasses, margins included.
    if (!g_building) {
        init_edit_field(control(id_search));
        init_edit_field(control(id_platform_default_text));
        for (auto const& [label, field] : g_detail_pairs) {
            wchar_t class_name[16] = {};
            GetClassNameW(field, class_name, 16);
            // GetClassNameW gives the registered spelling, "Edit" for the system's control, and
            // lstrcmpW tells upper from lower case.
            if (lstrcmpW(class_name, L"Edit") == 0 || lstrcmpW(class_name, L"EDIT") == 0) {
                init_edit_field(field);
            }
        }
    }
    // A height that is already right isn't sent again, which spares the control needless work.
    auto set_item_height = [](HWND window, UINT get, UINT set, WPARAM item, int height) {
        if (window != nullptr && SendMessageW(window, get, item, 0) != height) {
            SendMessageW(window, set, item, height);
        }
    };
    for (int id : {id_launch_mode, id_emulator, id_core}) {
        HWND combo = control(id);
        // Item -1 is the selection field of the closed box; item 0 stands for all rows of the
        // drop-down list, as the box is owner-drawn with a fixed height.
        set_item_height(combo, CB_GETITEMHEIGHT, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), scale(28, g_dpi));
        set_item_height(combo, CB_GETITEMHEIGHT, CB_SETITEMHEIGHT, 0, scale(30, g_dpi));
    }
    set_item_height(control(id_platform_list), LB_GETITEMHEIGHT, LB_SETITEMHEIGHT, 0, scale(42, g_dpi));
    // A report view makes its rows at least as high as its small image list, so an empty list one
    // pixel wide sets the row height without showing a picture.
    OwnedImageList images(ImageList_Create(1, scale(56, g_dpi), ILC_COLOR32, 0, 0));
    // The view gets the new list before the assignment below gives up the old one. With
    // LVS_SHAREIMAGELISTS it destroys neither, so `g_game_images` stays the owner.
    ListView_SetImageList(control(id_game_list), images.get(), LVSIL_SMALL);
    g_game_images = std::move(images);
    // `previous` deletes the old fonts last.
}

// Needs `g_main_window` set. The fonts come before the children; the children before tab order,
// layout and command states; the subclasses after all of these. An exception leaves through the
// destructors: `building` installs what was queued, then `logo` joins its thread.
void on_create() {
    g_dpi = static_cast<int>(GetDpiForWindow(g_main_window));
    // GetDpiForWindow returns 0 for a window it can't use, and with 0 the font heights above would
    // come out as 0.
    if (g_dpi == 0) {
        g_dpi = 96;
    }
    LogoLoader logo;
    g_brush_white.reset(CreateSolidBrush(colorref(palette::white)));
    g_brush_panel.reset(CreateSolidBrush(colorref(palette::panel)));
    g_brush_column.reset(CreateSolidBrush(colorref(palette::column)));
    g_brush_header.reset(CreateSolidBrush(colorref(palette::header)));
    g_brush_field.reset(CreateSolidBrush(colorref(palette::field)));
    read_animation_setting();
    create_tooltip_window();
    // The fonts exist before the children, so that each child gets its font as it is made.
    create_fonts();
    Building building;

    for (ButtonSpec const& b : buttons) {
        create_child_control(L"BUTTON", b.text, WS_TABSTOP, b.id);
    }
    HWND clear = control(id_clear_search);
    // The loop gave each button a tab stop; this one loses it, so Tab passes over it although it
    // stands first in `set_tab_order`.
    SetWindowLongPtrW(clear, GWL_STYLE, GetWindowLongPtrW(clear, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_TABSTOP));

    for (StaticSpec const& s : statics) {
        create_child_control(L"STATIC", s.text, s.style, s.id);
    }
    for (int id : {id_launch_mode, id_emulator, id_core}) {
        HWND combo = create_child_control(
            L"COMBOBOX", L"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, id);
        SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), scale(28, g_dpi));
        SendMessageW(combo, CB_SETMINVISIBLE, 7, 0);
    }
    fill_launch_choices();

    create_child_control(L"STATIC", L"平台默认", 0, id_platform_default_line);
    create_child_control(L"STATIC", L"", 0, id_game_count);
    HWND explanation = create_child_control(L"EDIT", L"", ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_TABSTOP,
                                            id_platform_default_text);
    set_cue(explanation, L"可在主应用选择模拟器");
    create_child_control(L"LISTBOX", L"",
                         LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
                             WS_TABSTOP,
                         id_platform_list);
    HWND search = create_child_control(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, id_search);
    set_cue(search, L"搜索游戏或 ROM");
    SendMessageW(search, EM_LIMITTEXT, 256, 0);
    // LVS_OWNERDATA makes the list virtual: it holds a row count but not the texts, and asks its
    // parent for them through LVN_GETDISPINFO when it needs them.
    HWND list = create_child_control(WC_LISTVIEWW, L"",
                                     LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS |
                                         LVS_OWNERDATA | LVS_NOSORTHEADER | WS_TABSTOP | WS_CLIPCHILDREN,
                                     id_game_list);
    ListView_SetExtendedListViewStyle(list, LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_FULLROWSELECT);
    SetWindowTheme(list, L"Explorer", nullptr);
    ListView_SetBkColor(list, colorref(palette::white));
    // No text background, so the row's own background shows behind the letters when the row is
    // selected or hot.
    ListView_SetTextBkColor(list, CLR_NONE);
    install_subclass(list, game_list_subclass_proc, subclass_views);

    WNDCLASSEXW wall{};
    wall.cbSize = sizeof(wall);
    // Without CS_DBLCLKS the wall would get a second plain button-down in place of a double-click
    // message.
    wall.style = CS_DBLCLKS;
    // The class has no behaviour of its own; that is in `cover_wall_subclass_proc`, which starts
    // to act once `building` finishes.
    wall.lpfnWndProc = DefWindowProcW;
    wall.hInstance = GetModuleHandleW(nullptr);
    wall.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wall.lpszClassName = L"VornCoverWall";
    RegisterClassExW(&wall);
    HWND cover_wall = create_child_control(L"VornCoverWall", L"游戏封面墙", WS_VSCROLL | WS_TABSTOP, id_cover_wall);
    install_subclass(cover_wall, cover_wall_subclass_proc, subclass_views);

    int column_width = scale(120, g_dpi);
    wchar_t const* columns[] = {L"游戏", L"位置", L"状态"};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        // The structure has no const text pointer, but inserting a column only reads the text.
        column.pszText = const_cast<wchar_t*>(columns[i]);
        column.cx = column_width;
        ListView_InsertColumn(list, i, &column);
    }

    // The label, the bar and the previews all have id 0, so an id can't tell them apart; they are
    // kept in globals instead.
    g_status_label = create_child_control(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_CENTERIMAGE | SS_PATHELLIPSIS, 0);
    g_progress_bar = create_child_control(PROGRESS_CLASSW, L"", PBS_SMOOTH, 0);
    // Positions count in thousandths: 250 is a quarter of the bar.
    SendMessageW(g_progress_bar, PBM_SETRANGE32, 0, 1000);
    install_subclass(g_progress_bar, progress_subclass_proc, subclass_progress);
    // The class VornPreview must be registered before `on_create` runs, since only the cover
    // wall's class is registered here. From `create_child_control` these two get just the
    // busy-input subclass.
    g_preview_large = create_child_control(L"VornPreview", L"", 0, 0);
    g_preview_thumb = create_child_control(L"VornPreview", L"", 0, 0);

    for (PairSpec const& p : pairs) {
        HWND label = create_child_control(L"STATIC", p.label, 0, 0);
        HWND field = create_child_control(p.edit ? L"EDIT" : L"STATIC", L"", p.style, p.field);
        if (p.edit) {
            SendMessageW(field, EM_LIMITTEXT, static_cast<WPARAM>(p.limit), 0);
        }
        if (p.cue != nullptr) {
            set_cue(field, p.cue);
        }
        // Appending in table order makes a pair's index its field id minus `first_field_id`. This
        // holds only if the list was empty before the loop.
        g_detail_pairs.emplace_back(label, field);
    }

    // Waits for the decoding thread if it is still busy; `g_logo` becomes null if decoding failed.
    g_logo = logo.take();
    // The fonts already match `g_dpi`, so none is made again: this sends fonts only to children
    // that need another than the normal one, and sets the row heights and the image list.
    update_fonts();
    set_tab_order();
    // The worker threads: the file-status worker, then the cover loaders. A thread that cannot
    // start fails the creation; the ones started before it are stopped and joined.
    start_status_worker();
    start_cover_loaders();
    DragAcceptFiles(g_main_window, TRUE);
    // Until this layout the children are hidden and have no size.
    layout_main_window(false);
    update_command_states();
    show_status_summary();
    building.finish();
    // The tooltips subclass their tools too; added last, they see each message first, as when
    // every subclass is installed with its child.
    create_tooltips();
}

} // namespace vorn::ui
