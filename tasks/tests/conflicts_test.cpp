// The collision question between a task and a window thread of the test's own: answered, given up
// after a cancel, refused by a failed post; the remembered answers and the texts of the question.

#include "tasks/conflicts.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/text.hpp"
#include "tests/support/errors.hpp"

namespace vorn::tasks {
namespace {

using testing::caught;

// A window thread: takes posted holders and answers each with `answer` once told to.
struct FakeWindow {
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<std::shared_ptr<ConflictRequest>*> holders;
    bool refuse = false;

    ConflictPoster poster() {
        return [this](std::shared_ptr<ConflictRequest>* holder) {
            std::lock_guard lock(mutex);
            if (refuse) {
                return false;
            }
            holders.push_back(holder);
            posted.notify_all();
            return true;
        };
    }
    // Waits for the next question and takes its holder over.
    std::unique_ptr<std::shared_ptr<ConflictRequest>> take() {
        std::unique_lock lock(mutex);
        posted.wait(lock, [this] { return !holders.empty(); });
        std::unique_ptr<std::shared_ptr<ConflictRequest>> holder(holders.front());
        holders.erase(holders.begin());
        return holder;
    }
};

ImportConflict cover_conflict() {
    ImportConflict c;
    c.source = "/src/cover.png";
    c.target = "/lib/GBA/media/G/cover.png";
    c.kind = 2;
    return c;
}

TEST(ConflictBridge, TheWindowsAnswerReachesTheWaitingTask) {
    FakeWindow window;
    std::atomic<bool> cancel{false};
    auto asked =
        std::async(std::launch::async, [&] { return ask_import_conflict(cover_conflict(), window.poster(), &cancel); });
    auto holder = window.take();
    EXPECT_EQ((*holder)->conflict.target, cover_conflict().target);
    EXPECT_EQ((*holder)->conflict.kind, 2);
    EXPECT_FALSE((*holder)->answered);
    answer_conflict(**holder, ConflictChoice::replace);
    EXPECT_EQ(asked.get(), ConflictChoice::replace);
    // The window's reference outlives the task's; the request goes with the holder.
    EXPECT_EQ(holder->use_count(), 1);
}

TEST(ConflictBridge, ACancelEndsTheWaitWithoutAnAnswer) {
    FakeWindow window;
    std::atomic<bool> cancel{false};
    auto asked =
        std::async(std::launch::async, [&] { return ask_import_conflict(cover_conflict(), window.poster(), &cancel); });
    auto holder = window.take();
    cancel = true;
    // The wait looks at the flag between slices of 100 ms; the bound here only keeps a broken wait
    // from hanging the test.
    ASSERT_EQ(asked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(asked.get(), ConflictChoice::cancel);
    // The abandoned request is still the window's to answer, and nobody reads that answer.
    EXPECT_FALSE((*holder)->answered);
    answer_conflict(**holder, ConflictChoice::cancel);
    EXPECT_EQ(holder->use_count(), 1);
}

TEST(ConflictBridge, AQuestionThatCannotBePostedCancels) {
    FakeWindow window;
    window.refuse = true;
    std::atomic<bool> cancel{false};
    Error const refused = caught([&] { ask_import_conflict(cover_conflict(), window.poster(), &cancel); });
    EXPECT_EQ(refused.code, "CANCELLED");
    EXPECT_STREQ(refused.what(), "已取消");
    // A poster that raises, and none at all, count as refused.
    ConflictPoster raising = [](std::shared_ptr<ConflictRequest>*) -> bool { throw std::runtime_error("gone"); };
    EXPECT_EQ(caught([&] { ask_import_conflict(cover_conflict(), raising, &cancel); }).code, "CANCELLED");
    EXPECT_EQ(caught([&] { ask_import_conflict(cover_conflict(), {}, &cancel); }).code, "CANCELLED");
}

TEST(ConflictAnswers, RememberedPerKindForTheTask) {
    ConflictAnswers answers;
    EXPECT_EQ(answer_without_asking(false, 2, answers), std::nullopt);
    // Replace with the box ticked: every later cover question is answered; a ROM question is not.
    EXPECT_EQ(answer_from_button(conflict_replace_button, true, 2, answers), ConflictChoice::replace);
    EXPECT_EQ(answer_without_asking(false, 2, answers), ConflictChoice::replace);
    EXPECT_EQ(answer_without_asking(false, 0, answers), std::nullopt);
    // A later choice of the same kind replaces the kept one.
    EXPECT_EQ(answer_from_button(conflict_skip_button, true, 2, answers), ConflictChoice::skip);
    EXPECT_EQ(answer_without_asking(false, 2, answers), ConflictChoice::skip);
    // Cancel is never kept, with or without the box; without the box nothing is kept.
    EXPECT_EQ(answer_from_button(2, true, 0, answers), ConflictChoice::cancel);
    EXPECT_EQ(answer_from_button(999, true, 1, answers), ConflictChoice::cancel);
    EXPECT_EQ(answer_from_button(conflict_replace_button, false, 3, answers), ConflictChoice::replace);
    EXPECT_EQ(answers.size(), 1u);
    // Once cancellation was asked, nothing is asked and nothing remembered counts.
    EXPECT_EQ(answer_without_asking(true, 2, answers), ConflictChoice::cancel);
}

TEST(ConflictTexts, TitleAndExplanationByKindAndEarlierSource) {
    struct Case {
        std::int32_t kind;
        bool earlier;
        char const* title;
        char const* explanation;
    };
    char const* const record = "跳过会保留已有游戏资料；替换会更新资料并保留原位置。ROM 文件不会复制或替换。";
    char const* const same_target = "两个来源文件将写入同一位置。跳过会保留本次先选的文件；替换会改用当前来源文件。";
    char const* const rom = "跳过会保留库内游戏；替换会更新文件和资料，保留原位置。";
    char const* const file = "跳过会保留库内文件；替换会覆盖这个文件，引用它的游戏也会使用新文件。";
    for (Case const& c : {
             Case{0, false, "ROM 文件同名", rom},
             Case{0, true, "ROM 在本次导入中目标相同", same_target},
             Case{1, false, "ROM 依赖 文件同名", file},
             Case{2, false, "封面或视频 文件同名", file},
             Case{2, true, "封面或视频 在本次导入中目标相同", same_target},
             Case{3, false, "游戏资料 已登记相同 ROM 路径", record},
             Case{3, true, "游戏资料 在本次导入中目标相同", record},
             Case{7, false, "ROM 依赖 文件同名", file},
             Case{-1, false, "ROM 依赖 文件同名", file},
         }) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.earlier ? " earlier" : ""));
        ImportConflict conflict;
        conflict.kind = c.kind;
        conflict.source = utf8_path("D:/新/a.gba");
        conflict.target = utf8_path("E:/库/GBA/a.gba");
        if (c.earlier) {
            conflict.earlier_source = utf8_path("D:/旧/a.gba");
        }
        EXPECT_EQ(conflict_title(conflict), c.title);
        std::string expected = "来源：D:/新/a.gba\n\n";
        if (c.earlier) {
            expected += "本次已选文件：D:/旧/a.gba\n\n";
        }
        expected += std::string("最终位置：E:/库/GBA/a.gba\n\n") + c.explanation;
        EXPECT_EQ(conflict_content(conflict), expected);
        EXPECT_EQ(conflict_fallback_text(conflict), expected + "\n\n是：替换\u3000否：跳过\u3000取消：停止导入");
    }
}

} // namespace
} // namespace vorn::tasks
