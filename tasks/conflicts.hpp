#pragma once

// The name collisions of the file-importing commands, which only the user can decide. The task
// thread hands each question to the window and waits for the answer; the window asks (or answers
// from what the user chose for all later questions of a kind) and wakes the task. Also the texts
// of the question.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "library/import_files.hpp"

namespace vorn::tasks {

// One question, shared between the waiting task and the window; either may let go last.
struct ConflictRequest {
    ImportConflict conflict;
    // Guards `choice` and `answered`.
    std::mutex mutex;
    // Signalled once `answered` is set.
    std::condition_variable ready;
    // Cancel until answered.
    ConflictChoice choice = ConflictChoice::cancel;
    bool answered = false;
};

// Hands a new heap holder of a second reference to the window (WM_APP+4 in the program). True
// when the window took it; false leaves the holder with the caller.
using ConflictPoster = std::function<bool(std::shared_ptr<ConflictRequest>* holder)>;

// Hands `request` to the window: `post` gets a new heap holder of a second reference and owns it
// once it returns true. "CANCELLED" "已取消" when it returns false, raises or is empty; the holder
// is freed here then.
template <typename Request>
void hand_to_window(std::shared_ptr<Request> const& request,
                    std::function<bool(std::shared_ptr<Request>* holder)> const& post) {
    auto* holder = new std::shared_ptr<Request>(request);
    bool posted = false;
    try {
        posted = post && post(holder);
    } catch (...) {
        posted = false;
    }
    if (!posted) {
        delete holder;
        throw Error("CANCELLED", "已取消");
    }
}

// How long one wait lasts before the cancel flag is looked at again.
inline constexpr std::chrono::milliseconds conflict_wait_slice{100};

// Task thread: posts the question and waits for its answer on the steady clock, in slices of
// `conflict_wait_slice`, so that a set `cancel` flag ends the wait with cancel even when the
// window never answers. "CANCELLED" "已取消" when the question cannot be posted.
ConflictChoice ask_import_conflict(ImportConflict const& conflict, ConflictPoster const& post,
                                   std::atomic<bool> const* cancel);

// Window: records the answer and wakes the waiting task.
void answer_conflict(ConflictRequest& request, ConflictChoice choice);

// The answers the user chose to apply to every later question of a kind, for one task.
using ConflictAnswers = std::map<std::int32_t, ConflictChoice>;

// The answer given without asking: cancel once cancellation was asked, else the remembered
// answer of the kind; none when the user must be asked.
std::optional<ConflictChoice> answer_without_asking(bool cancel_requested, std::int32_t kind,
                                                    ConflictAnswers const& answers);

// The buttons of the question: 101 "跳过" (the default), 102 "替换", 2 "取消本次导入".
inline constexpr int conflict_skip_button = 101;
inline constexpr int conflict_replace_button = 102;

// The answer of a pressed button (102 replace, 101 skip, anything else cancel); with `remember`
// a skip or replace is kept in `answers` for the kind, replacing what was kept.
ConflictChoice answer_from_button(int button, bool remember, std::int32_t kind, ConflictAnswers& answers);

// "ROM", "ROM 依赖", "封面或视频", "游戏资料"; any other kind is a ROM dependency.
std::string_view conflict_kind_label(std::int32_t kind);

// The question's title line: the kind's label and what collided.
std::string conflict_title(ImportConflict const& conflict);

// The question's content (UTF-8): source, earlier source, target and what each answer does.
std::string conflict_content(ImportConflict const& conflict);

// The content as the message-box form asks it, which has no check box.
std::string conflict_fallback_text(ImportConflict const& conflict);

} // namespace vorn::tasks
