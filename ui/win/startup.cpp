#include "ui/win/startup.hpp"

#include <commctrl.h>
#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <gdiplus.h>

#include <vector>

#include "ui/control_ids.hpp"
#include "ui/startup_rules.hpp"
#include "ui/win/cover_requests.hpp"
#include "ui/win/cover_wall.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/main_window.hpp"
#include "ui/win/open_library.hpp"
#include "ui/win/previews.hpp"
#include "ui/win/settings.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

Facilities::Facilities() {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    BufferedPaintInit();
    g_cover_wall_shown = read_cover_wall_setting();
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&gdiplus_token_, &input, nullptr) != Gdiplus::Ok) {
        gdiplus_token_ = 0;
    }
}

Facilities::~Facilities() {
    release_window_objects();
    if (gdiplus_token_ != 0) {
        Gdiplus::GdiplusShutdown(gdiplus_token_);
    }
    BufferedPaintUnInit();
    if (com_) {
        CoUninitialize();
    }
}

void register_window_classes(HINSTANCE instance) {
    WNDCLASSEXW preview{};
    preview.cbSize = sizeof(preview);
    preview.style = CS_DBLCLKS;
    preview.lpfnWndProc = preview_wnd_proc;
    preview.hInstance = instance;
    preview.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    preview.lpszClassName = L"VornPreview";
    RegisterClassExW(&preview);

    WNDCLASSEXW main{};
    main.cbSize = sizeof(main);
    main.lpfnWndProc = main_wnd_proc;
    main.hInstance = instance;
    main.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.lpszClassName = L"MorveskNative";
    RegisterClassExW(&main);
}

HWND create_main_window(HINSTANCE instance) {
    RECT work{0, 0, 1920, 1080};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    Size size = main_window_size(work.right - work.left, work.bottom - work.top, static_cast<int>(GetDpiForSystem()));
    return CreateWindowExW(WS_EX_CONTROLPARENT, L"MorveskNative", L"Dalvane", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                           CW_USEDEFAULT, CW_USEDEFAULT, size.width, size.height, nullptr, nullptr, instance, nullptr);
}

std::optional<std::wstring> library_to_open() {
    int count = 0;
    wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
    Owned<HLOCAL, free_local> owned(reinterpret_cast<HLOCAL>(split));
    std::vector<std::wstring> arguments;
    for (int i = 0; split != nullptr && i < count; ++i) {
        arguments.emplace_back(split[i]);
    }
    return startup_library_location(split != nullptr ? &arguments : nullptr, read_library_root_setting);
}

HACCEL create_accelerators() {
    ACCEL table[] = {
        {FVIRTKEY | FCONTROL, 'O', id_bind_library},
        {FVIRTKEY | FCONTROL, 'S', id_save_now},
        {FVIRTKEY | FCONTROL, 'F', id_find_focus},
        {FVIRTKEY | FCONTROL, 'N', id_add_games},
        {FVIRTKEY | FCONTROL | FSHIFT, 'N', id_new_platform},
        {FVIRTKEY, VK_F2, id_rename_game},
        {FVIRTKEY | FALT, VK_UP, id_game_up},
        {FVIRTKEY | FALT, VK_DOWN, id_game_down},
    };
    return CreateAcceleratorTableW(table, 8);
}

bool drop_while_quiet(MSG const& message) {
    if (!g_task_quiet || g_main_window == nullptr) {
        return false;
    }
    bool ours = message.hwnd == g_main_window || IsChild(g_main_window, message.hwnd);
    return ours && is_busy_input_message(message.message);
}

WPARAM run_message_loop(HACCEL accelerators) {
    MSG message{};
    for (;;) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            break;
        }
        if (drop_while_quiet(message)) {
            continue;
        }
        if (g_main_window != nullptr && TranslateAcceleratorW(g_main_window, accelerators, &message)) {
            continue;
        }
        if (g_main_window != nullptr && IsDialogMessageW(g_main_window, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return message.wParam;
}

void release_window_objects() {
    // Every GDI+ bitmap goes before GDI+ is shut down: the caches, the previews, the results and
    // the tiles made from them.
    forget_covers();
    clear_tile_cache();
    g_logo.reset();
    g_font_normal.reset();
    g_font_small.reset();
    g_font_title.reset();
    g_font_strong.reset();
    g_font_display.reset();
    g_brush_white.reset();
    g_brush_panel.reset();
    g_brush_column.reset();
    g_brush_header.reset();
    g_brush_field.reset();
    g_game_images.reset();
}

int run_program(HINSTANCE instance, int show_command) {
    Facilities facilities;
    register_window_classes(instance);
    HWND window = create_main_window(instance);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, show_command);
    UpdateWindow(window);
    if (std::optional<std::wstring> location = library_to_open()) {
        open_library_path(*location);
    }
    OwnedAccelerators accelerators(create_accelerators());
    WPARAM code = run_message_loop(accelerators.get());
    accelerators.reset();
    g_main_window = nullptr;
    return static_cast<int>(code);
}

} // namespace vorn::ui
