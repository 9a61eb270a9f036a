/*
 * Carries a collision question from the task thread to the window and brings the answer back.
 * `ask_import_conflict` posts a heap-held shared pointer to the request; `on_conflict_question`,
 * on the window's thread, takes it over, tries the remembered answers first and only then opens a
 * dialog. Wherever a request has arrived it gets an answer, so the waiting task is released.
 * `drop_queued_conflict_questions` does the same for messages still queued.
 */
#include "ui/win/conflicts.hpp"

#include <memory>
#include <string>

#include "ui/control_ids.hpp"
#include "ui/win/dialogs.hpp"
#include "ui/win/tasks.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

tasks::ConflictAnswers g_conflict_answers;

namespace {

using Holder = std::shared_ptr<tasks::ConflictRequest>;

// The button the user pressed and whether the check box was ticked.
struct Pressed {
    int button = IDCANCEL;
    bool remember = false;
};

Pressed ask_user(ImportConflict const& conflict) {
    // The config only borrows the pointers of these two strings, so both must live until
    // `show_task_dialog` returns.
    std::wstring const title = widen_utf8(tasks::conflict_title(conflict));
    std::wstring const content = widen_utf8(tasks::conflict_content(conflict));
    TASKDIALOG_BUTTON const buttons[] = {
        {tasks::conflict_skip_button, L"跳过"},
        {tasks::conflict_replace_button, L"替换"},
        {IDCANCEL, L"取消本次导入"},
    };
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = g_main_window;
    // With cancellation allowed, Esc and the close box give IDCANCEL, the id of the third button.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
    config.pszWindowTitle = L"导入游戏库";
    config.pszMainInstruction = title.c_str();
    config.pszContent = content.c_str();
    config.cButtons = 3;
    config.pButtons = buttons;
    config.nDefaultButton = tasks::conflict_skip_button;
    config.pszVerificationText = L"对本次导入后续同类冲突使用此选择";
    TaskDialogAnswer const answer = show_task_dialog(config);
    if (SUCCEEDED(answer.result)) {
        return {answer.button, answer.verified};
    }
    // No task dialog: the same question in a box, without the check box.
    int const pressed = ask_message_box(tasks::conflict_fallback_text(conflict), tasks::conflict_title(conflict),
                                        MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    // Yes stands for replace and No for skip; any other value becomes IDCANCEL. The second button
    // is the default, so Enter skips here as it does in the task dialog.
    return {pressed == IDYES  ? tasks::conflict_replace_button
            : pressed == IDNO ? tasks::conflict_skip_button
                              : IDCANCEL,
            false};
}

} // namespace

ConflictChoice ask_import_conflict(ImportConflict const& conflict) {
    return tasks::ask_import_conflict(
        conflict,
        [](Holder* holder) {
            // False means that no message carries the holder: there is no window, or the post
            // failed.
            HWND const window = task_window();
            return window != nullptr &&
                   PostMessageW(window, WM_APP + app_import_conflict, 0, reinterpret_cast<LPARAM>(holder)) != FALSE;
        },
        &g_cancel_requested);
}

void on_conflict_question(LPARAM raw) {
    std::unique_ptr<Holder> holder(reinterpret_cast<Holder*>(raw));
    if (!holder || !*holder) {
        return;
    }
    // This copy outlives `answer`, which is declared later and so destroyed first; the request
    // still exists when that destructor uses it.
    Holder const request = *holder;
    // Whatever happens while asking, the task gets an answer: cancel unless the user gave one.
    ConflictChoice choice = ConflictChoice::cancel;
    struct Answer {
        tasks::ConflictRequest& request;
        ConflictChoice& choice;
        ~Answer() { tasks::answer_conflict(request, choice); }
    } answer{*request, choice};
    std::int32_t const kind = request->conflict.kind;
    if (auto known = tasks::answer_without_asking(g_cancel_requested.load(), kind, g_conflict_answers)) {
        choice = *known;
        return;
    }
    Pressed const pressed = ask_user(request->conflict);
    choice = tasks::answer_from_button(pressed.button, pressed.remember, kind, g_conflict_answers);
}

void drop_queued_conflict_questions() {
    MSG message;
    // The null check matters: PeekMessageW with a null window would take messages of any window of
    // this thread.
    while (g_main_window != nullptr && PeekMessageW(&message, g_main_window, WM_APP + app_import_conflict,
                                                    WM_APP + app_import_conflict, PM_REMOVE)) {
        std::unique_ptr<Holder> holder(reinterpret_cast<Holder*>(message.lParam));
        if (holder && *holder) {
            tasks::answer_conflict(**holder, ConflictChoice::cancel);
        }
    }
}

} // namespace vorn::ui
