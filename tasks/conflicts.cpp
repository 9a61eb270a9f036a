/*
 * Carries a name collision from the task thread to the window and the decision back, and words the
 * question. The task blocks on a shared request until the window records an answer or the cancel
 * flag is set. Answers kept per kind let the window reply without asking again.
 */
#include "tasks/conflicts.hpp"

#include "core/error.hpp"
#include "core/text.hpp"

namespace vorn::tasks {

ConflictChoice ask_import_conflict(ImportConflict const& conflict, ConflictPoster const& post,
                                   std::atomic<bool> const* cancel) {
    // Shared on the heap because the task may leave on cancellation while the window still holds
    // the request and answers it later.
    auto request = std::make_shared<ConflictRequest>();
    request->conflict = conflict;
    // Posted before the lock is taken, so the answer may already be there when the loop starts;
    // that is why it is tested before the first wait.
    hand_to_window(request, post);
    std::unique_lock lock(request->mutex);
    for (;;) {
        if (request->answered) {
            return request->choice;
        }
        // A deadline on the steady clock: a change of the system clock cannot stretch the wait.
        request->ready.wait_until(lock, std::chrono::steady_clock::now() + conflict_wait_slice);
        // Tested ahead of the cancel flag, so an answer given in the same slice as a cancellation
        // still counts. A spurious wake-up merely goes round again.
        if (request->answered) {
            return request->choice;
        }
        if (cancel != nullptr && cancel->load()) {
            return ConflictChoice::cancel;
        }
    }
}

void answer_conflict(ConflictRequest& request, ConflictChoice choice) {
    {
        // Both fields change under one lock, so the waiter never sees `answered` without its
        // choice.
        std::lock_guard lock(request.mutex);
        request.choice = choice;
        request.answered = true;
    }
    // The task may already have returned by now, so the caller must hold its own reference to the
    // request.
    request.ready.notify_one();
}

std::optional<ConflictChoice> answer_without_asking(bool cancel_requested, std::int32_t kind,
                                                    ConflictAnswers const& answers) {
    if (cancel_requested) {
        return ConflictChoice::cancel;
    }
    auto kept = answers.find(kind);
    if (kept != answers.end()) {
        return kept->second;
    }
    return std::nullopt;
}

ConflictChoice answer_from_button(int button, bool remember, std::int32_t kind, ConflictAnswers& answers) {
    ConflictChoice choice = button == conflict_replace_button ? ConflictChoice::replace
                            : button == conflict_skip_button  ? ConflictChoice::skip
                                                              : ConflictChoice::cancel;
    // Cancel is not remembered, since it ends the import instead of settling a kind.
    if (remember && choice != ConflictChoice::cancel) {
        answers[kind] = choice;
    }
    return choice;
}

std::string_view conflict_kind_label(std::int32_t kind) {
    switch (kind) {
    case 0: return "ROM";
    case 2: return "封面或视频";
    case 3: return "游戏资料";
    default: return "ROM 依赖";
    }
}

std::string conflict_title(ImportConflict const& conflict) {
    std::string title(conflict_kind_label(conflict.kind));
    // An earlier source decides the title before the kind does, whereas the content below tests
    // kind 3 first.
    if (!conflict.earlier_source.empty()) {
        title += " 在本次导入中目标相同";
    } else if (conflict.kind == 3) {
        title += " 已登记相同 ROM 路径";
    } else {
        title += " 文件同名";
    }
    return title;
}

std::string conflict_content(ImportConflict const& conflict) {
    std::string text = "来源：" + generic_utf8(conflict.source) + "\n\n";
    bool earlier = !conflict.earlier_source.empty();
    if (earlier) {
        text += "本次已选文件：" + generic_utf8(conflict.earlier_source) + "\n\n";
    }
    text += "最终位置：" + generic_utf8(conflict.target) + "\n\n";
    if (conflict.kind == 3) {
        text += "跳过会保留已有游戏资料；替换会更新资料并保留原位置。ROM 文件不会复制或替换。";
    } else if (earlier) {
        text += "两个来源文件将写入同一位置。跳过会保留本次先选的文件；替换会改用当前来源文件。";
    } else if (conflict.kind == 0) {
        text += "跳过会保留库内游戏；替换会更新文件和资料，保留原位置。";
    } else {
        text += "跳过会保留库内文件；替换会覆盖这个文件，引用它的游戏也会使用新文件。";
    }
    return text;
}

std::string conflict_fallback_text(ImportConflict const& conflict) {
    // The separators are ideographic spaces.
    return conflict_content(conflict) + "\n\n是：替换\u3000否：跳过\u3000取消：停止导入";
}

} // namespace vorn::tasks
