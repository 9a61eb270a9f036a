#include "ui/win/prompt.hpp"

#include <commctrl.h>

#include <exception>

#include "ui/geometry.hpp"
#include "ui/win/errors.hpp"
#include "ui/win/guard.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/themed_controls.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

namespace faults {
std::function<std::string()> platform_name;
} // namespace faults

namespace {

constexpr int name_field_id = 10;
constexpr int create_button_id = 1;
constexpr int cancel_button_id = 2;

// Windows colour values of the prompt.
constexpr COLORREF field_background = 0xF4F7F7;
constexpr COLORREF prompt_text = 0x272B25;
constexpr COLORREF prompt_background = 0xFFFFFF;

// What the prompt hands back; it lives on the stack of `ask_platform_name` and outlives the window.
struct PromptState {
    std::string name;
    bool accepted = false;
};

PromptState* state_of(HWND window) {
    return reinterpret_cast<PromptState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The owner takes input again before the prompt goes, so that Windows activates it rather than
// another program's window.
void close_prompt(HWND window) {
    HWND const owner = GetWindow(window, GW_OWNER);
    if (owner != nullptr) {
        EnableWindow(owner, TRUE);
    }
    DestroyWindow(window);
}

void create_children(HWND window) {
    auto s = [](int units) { return scale(units, g_dpi); };
    HINSTANCE const instance = GetModuleHandleW(nullptr);
    struct Child {
        wchar_t const* class_name;
        wchar_t const* text;
        int id;
        int x, y, width, height;
        DWORD style;
    };
    Child const children[] = {
        {L"STATIC", L"为这一平台创建独立文件夹，集中管理游戏与素材。", 0, 24, 20, 400, 24, 0},
        {L"STATIC", L"平台名称", 0, 24, 58, 400, 22, 0},
        {L"EDIT", L"", name_field_id, 24, 86, 400, 36, WS_TABSTOP | ES_AUTOHSCROLL},
        {L"BUTTON", L"创建平台", create_button_id, 234, 148, 100, 36, WS_TABSTOP | BS_OWNERDRAW},
        {L"BUTTON", L"取消", cancel_button_id, 346, 148, 78, 36, WS_TABSTOP | BS_OWNERDRAW},
    };
    for (Child const& c : children) {
        HWND child = CreateWindowExW(0, c.class_name, c.text, WS_CHILD | WS_VISIBLE | c.style, s(c.x), s(c.y),
                                     s(c.width), s(c.height), window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
        if (child == nullptr) {
            continue;
        }
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(g_font_normal.get()), TRUE);
        if (c.id == name_field_id) {
            init_edit_field(child);
            SendMessageW(child, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"例如：Game Boy Advance"));
            SendMessageW(child, EM_SETLIMITTEXT, 120, 0);
        } else if (c.id != 0) {
            SetWindowSubclass(child, button_subclass_proc, subclass_button_hover, 0);
        }
    }
    SetFocus(GetDlgItem(window, name_field_id));
}

void accept(HWND window) {
    PromptState* state = state_of(window);
    std::string name;
    try {
        name = window_text_utf8(GetDlgItem(window, name_field_id));
    } catch (std::exception const& error) {
        show_error_box(exception_text(error));
        return;
    }
    if (state == nullptr) {
        return;
    }
    state->name = name;
    if (name.empty()) {
        return;
    }
    state->accepted = true;
    close_prompt(window);
}

LRESULT prompt_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_NCCREATE: {
        auto const* create = reinterpret_cast<CREATESTRUCTW const*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    case WM_CREATE: create_children(window); return 0;
    case WM_DRAWITEM: draw_owner_button(*reinterpret_cast<DRAWITEMSTRUCT const*>(lparam)); return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        auto dc = reinterpret_cast<HDC>(wparam);
        bool const field = has_field_frame(reinterpret_cast<HWND>(lparam));
        SetBkColor(dc, field ? field_background : prompt_background);
        SetTextColor(dc, prompt_text);
        return reinterpret_cast<LRESULT>(field ? g_brush_field.get() : g_brush_white.get());
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == create_button_id) {
            accept(window);
            return 0;
        }
        if (LOWORD(wparam) == cancel_button_id) {
            close_prompt(window);
            return 0;
        }
        break;
    case WM_CLOSE: close_prompt(window); return 0;
    case WM_DESTROY:
        for (int id : {create_button_id, cancel_button_id}) {
            g_hover_fades.erase(GetDlgItem(window, id));
        }
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

LRESULT CALLBACK prompt_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return no_throw([&] { return prompt_message(window, message, wparam, lparam); },
                    [&] { return DefWindowProcW(window, message, wparam, lparam); });
}

std::string ask_platform_name() {
    if (faults::platform_name) {
        return faults::platform_name();
    }
    PromptState state;
    HINSTANCE const instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = prompt_wnd_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = g_brush_white.get();
    window_class.lpszClassName = L"VornPrompt";
    // Registered again each time; the second registration fails and changes nothing.
    RegisterClassExW(&window_class);

    int const width = scale(464, g_dpi);
    int const height = scale(250, g_dpi);
    RECT main{};
    GetWindowRect(g_main_window, &main);
    int const left = main.left + (main.right - main.left - width) / 2;
    int const top = main.top + (main.bottom - main.top - height) / 2;
    HWND const prompt = CreateWindowExW(WS_EX_DLGMODALFRAME, L"VornPrompt", L"新建游戏平台", WS_CAPTION | WS_SYSMENU,
                                        left, top, width, height, g_main_window, nullptr, instance, &state);
    if (prompt == nullptr) {
        return {};
    }
    // However the loop ends, the prompt is gone before `state` and the owner takes input again.
    struct Closer {
        HWND prompt;
        ~Closer() {
            if (IsWindow(prompt)) {
                close_prompt(prompt);
            }
            EnableWindow(g_main_window, TRUE);
            SetForegroundWindow(g_main_window);
        }
    } closer{prompt};

    EnableWindow(g_main_window, FALSE);
    ShowWindow(prompt, SW_SHOW);
    HWND const field = GetDlgItem(prompt, name_field_id);
    SetFocus(field);
    MSG message{};
    bool quit = false;
    while (IsWindow(prompt)) {
        BOOL const got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            quit = got == 0;
            break;
        }
        if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN && message.hwnd == field &&
            GetFocus() == field && GetPropW(field, L"VornComposing") == nullptr) {
            SendMessageW(prompt, WM_COMMAND, create_button_id, 0);
            continue;
        }
        if (IsDialogMessageW(prompt, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (quit) {
        // The program's own loop must still see the quit message.
        PostQuitMessage(static_cast<int>(message.wParam));
    }
    return state.accepted ? state.name : std::string();
}

} // namespace vorn::ui
