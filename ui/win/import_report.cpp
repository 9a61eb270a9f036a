/*
 * Shows the outcome of a task in one of three ways. Without notices it is a message box and
 * nothing is written. With notices the report file is written first, because its success decides
 * the dialog's text, its buttons and whether it can be opened afterwards. If the task dialog
 * fails, a message box with a shortened text takes its place.
 */
#include "ui/win/import_report.hpp"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>
#include <string>

#include "tasks/import_report.hpp"
#include "ui/win/dialogs.hpp"
#include "ui/win/text_convert.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

namespace {

// Comes back as the answer's button, so it must differ from IDOK and from the IDCANCEL that
// closing the dialog gives.
constexpr int open_record_button = 101;

} // namespace

void show_import_report(tasks::TaskResult const& result) {
    if (result.notices.empty()) {
        std::string text = result.message;
        if (!result.notice.empty()) {
            text += "\n\n" + result.notice;
        }
        ask_message_box(text, "导入游戏库", MB_OK | MB_ICONINFORMATION);
        return;
    }
    std::filesystem::path const report = tasks::write_import_report(g_library_root, result.message, result.notices);
    // An empty path means that no file was written.
    bool const written = !report.empty();
    // config keeps bare pointers into these strings, so they must live until show_task_dialog
    // returns.
    std::wstring const instruction = widen_utf8(result.message.empty() ? std::string("导入提示") : result.message);
    std::wstring const content =
        widen_utf8(tasks::import_report_content(result.notice, result.notices.size(), written));
    std::wstring const notes = widen_utf8(tasks::import_notes_text(result.notices));
    TASKDIALOG_BUTTON const buttons[] = {{open_record_button, L"查看完整记录"}, {IDOK, L"完成"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = g_main_window;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = L"导入游戏库";
    config.pszMainInstruction = instruction.c_str();
    config.pszContent = content.c_str();
    config.pszExpandedInformation = notes.c_str();
    config.pszExpandedControlText = L"收起缺失文件列表";
    config.pszCollapsedControlText = L"展开缺失文件列表";
    // Without a file the array starts at its second entry with a count of 1, which leaves only the
    // IDOK button.
    config.pButtons = written ? buttons : buttons + 1;
    config.cButtons = written ? 2 : 1;
    config.nDefaultButton = IDOK;
    TaskDialogAnswer const answer = show_task_dialog(config);
    if (FAILED(answer.result)) {
        // No task dialog: a few of the notes in a box; the file has them all.
        ask_message_box(tasks::import_report_fallback_text(result.message, result.notice, result.notices, written),
                        "导入提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (answer.button == open_record_button && written) {
        ShellExecuteW(g_main_window, L"open", report.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

} // namespace vorn::ui
