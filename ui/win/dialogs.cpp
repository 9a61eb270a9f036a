/*
 * Shows message boxes and task dialogs and hands back the user's answer. Each function consults
 * its hook first; a set hook gives the answer and no window opens.
 */
#include "ui/win/dialogs.hpp"

#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

namespace faults {
std::function<int(std::wstring const& text, std::wstring const& caption, UINT style)> message_box;
std::function<TaskDialogAnswer(TASKDIALOGCONFIG const& config)> task_dialog;
} // namespace faults

int ask_message_box(std::string_view text, std::string_view caption, UINT style) {
    // Conversion comes before the hook, so invalid UTF-8 raises the same way with a hook set.
    std::wstring const wide_text = widen_utf8(text);
    std::wstring const wide_caption = widen_utf8(caption);
    if (faults::message_box) {
        return faults::message_box(wide_text, wide_caption, style);
    }
    return MessageBoxW(g_main_window, wide_text.c_str(), wide_caption.c_str(), style);
}

TaskDialogAnswer show_task_dialog(TASKDIALOGCONFIG const& config) {
    if (faults::task_dialog) {
        return faults::task_dialog(config);
    }
    TaskDialogAnswer answer;
    BOOL verified = FALSE;
    // The owner window is the caller's config.hwndParent, passed on as given.
    answer.result = TaskDialogIndirect(&config, &answer.button, nullptr, &verified);
    answer.verified = verified != FALSE;
    return answer;
}

} // namespace vorn::ui
