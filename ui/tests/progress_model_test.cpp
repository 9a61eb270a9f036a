// The task panel's numbers and line, the throttle of one stage's reports and the mailbox that
// keeps one progress message queued.

#include <gtest/gtest.h>

#include "ui/progress_model.hpp"

namespace vorn::ui {
namespace {

// Feeds hand-built snapshots, times and notifier results to the progress rules and compares the
// numbers, panel texts, throttle decisions and mailbox contents that come back. The formatting
// cases are independent rows, so their order does not matter. The throttle and mailbox tests each
// drive one object whose state carries over from step to step, so there the order is part of the
// expected result. Times are passed in as plain numbers, which lets the tests hit exact limits
// without waiting.
constexpr std::uint64_t mib = 1048576;

ProgressSnapshot report(int stage, std::uint64_t bytes_done, std::uint64_t bytes_total, std::uint64_t files_done,
                        std::uint64_t files_total) {
    ProgressSnapshot s;
    s.has_progress = true;
    s.stage = stage;
    s.bytes_done = bytes_done;
    s.bytes_total = bytes_total;
    s.files_done = files_done;
    s.files_total = files_total;
    return s;
}

TEST(Progress, PermilleByStageAndCounters) {
    struct Case {
        ProgressSnapshot s;
        int permille;
        bool indeterminate;
    };
    // Stage 0 is measured by games: 2 of 3 gives 2 * 1000 / 3 = 666, and 3 of 3 stops at 990.
    // Without a games total the bar is indeterminate, unlike stage 5 without totals, which is a
    // plain 0.
    ProgressSnapshot games;
    games.stage = 0;
    games.games_done = 2;
    games.games_total = 3;
    ProgressSnapshot all_games = games;
    all_games.games_done = 3;
    ProgressSnapshot no_games;
    // A byte total takes precedence over files: 512 of 2048 MiB gives 250, although 3 of 10 files
    // would give 300. Stage 7 gives 1000 whatever the counters say, even at 1 of 10.
    Case cases[] = {
        {report(1, 512 * mib, 2048 * mib, 3, 10), 250, false},
        {report(1, 10, 10, 10, 10), 990, false}, // done, but not finished before stage 7
        {report(2, 0, 0, 1, 3), 333, false},     // no byte total: files count
        {report(5, 0, 0, 0, 0), 0, false},       // nothing to measure
        {report(7, 0, 0, 0, 0), 1000, false},    // done
        {report(7, 1, 10, 1, 10), 1000, false},
        {report(3, 999, 1000, 0, 0), 990, false}, // 999 is capped
        {report(1, 1, 3, 0, 0), 333, false},      // truncated toward zero
        {games, 666, false},
        {all_games, 990, false},
        {no_games, 0, true},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(progress_permille(c.s), c.permille) << progress_line(c.s);
        EXPECT_EQ(progress_indeterminate(c.s), c.indeterminate) << progress_line(c.s);
    }
}

TEST(Progress, PanelLine) {
    ProgressSnapshot labelled = report(2, 0, 0, 1, 4);
    labelled.label = "超级任天堂";
    labelled.item = "roms/a.sfc";
    ProgressSnapshot stage0;
    stage0.stage = 0;
    stage0.games_done = 1;
    stage0.games_total = 5;
    stage0.item = "云上城堡";
    // The label leads and the item ends the line when they are set. Stage 0 shows games and no
    // percentage. 10 of 10 bytes in stage 1 is 990 permille, hence 99%, and so few bytes round to
    // 0.0 MB.
    struct Case {
        ProgressSnapshot s;
        std::string line;
    } cases[] = {
        {report(1, 512 * mib, 2048 * mib, 3, 10), "复制 · 25% · 文件 3 / 10 · 已复制 512.0 MB / 2048.0 MB"},
        {labelled, "超级任天堂 · 校验 · 25% · 文件 1 / 4 · roms/a.sfc"},
        {stage0, "准备导入 · 游戏 1 / 5 · 云上城堡"},
        {ProgressSnapshot{}, "准备导入 · 游戏 0 / 0"},
        {report(1, 10, 10, 2, 2), "复制 · 99% · 文件 2 / 2 · 已复制 0.0 MB / 0.0 MB"},
        {report(7, 0, 0, 2, 2), "完成 · 100% · 文件 2 / 2"},
        {report(6, 0, 0, 0, 0), "保存配置 · 0% · 文件 0 / 0"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(progress_line(c.s), c.line);
    }
}

TEST(Progress, Megabytes) {
    EXPECT_EQ(format_megabytes(0), "0.0 MB");
    EXPECT_EQ(format_megabytes(mib), "1.0 MB");
    EXPECT_EQ(format_megabytes(mib + mib / 2), "1.5 MB");
    // Large amounts stay in MB; there is no switch to a bigger unit.
    EXPECT_EQ(format_megabytes(5ull * 1024 * mib), "5120.0 MB");
}

TEST(Progress, ThrottleDropsOneStageWithin100Milliseconds) {
    constexpr std::int64_t ms = 1000000;
    ProgressThrottle t;
    // The steps share one throttle. A dropped report does not restart the 100 ms: stage 1 passes
    // at 201 and 301, so 400 is only 99 ms after the last pass and is dropped.
    struct Step {
        int stage;
        std::int64_t at_ns;
        bool passes;
    } steps[] = {
        {7, 0, false},                             // like the last stage of the reset, at time 0
        {7, 100 * ms, true},                       // 100 ms later
        {1, 100 * ms, true},                       // a new stage always passes
        {1, 150 * ms, false},                      // same stage within 100 ms
        {1, 199 * ms, false}, {2, 200 * ms, true}, // stage 2 right after
        {1, 201 * ms, true},                       // back to stage 1: a change again
        {1, 301 * ms, true},                       // exactly 100 ms after the last one let through
        {1, 400 * ms, false},
    };
    for (Step const& s : steps) {
        EXPECT_EQ(t.admit(s.stage, s.at_ns), s.passes) << s.stage << " at " << s.at_ns / ms << " ms";
    }
    // Without the reset, stage 1 would still be inside the 100 ms that began at 301 ms and the
    // next call would be refused.
    t.reset();
    EXPECT_TRUE(t.admit(1, 400 * ms + 1));
    EXPECT_FALSE(t.admit(1, 400 * ms + 2));
}

TEST(Progress, MailboxKeepsOneNoticeQueuedAndTheNewestSnapshot) {
    int notices = 0;
    bool accept = false;
    // The notifier captures by reference, so changing accept later decides whether the next post
    // counts as delivered.
    ProgressMailbox box([&] {
        ++notices;
        return accept;
    });
    ProgressSnapshot a;
    a.status = "a";
    box.post(a); // the post fails: nothing pending, the next report tries again
    EXPECT_FALSE(box.pending());
    accept = true;
    ProgressSnapshot b;
    b.status = "b";
    box.post(b);
    ProgressSnapshot c;
    c.status = "c";
    box.post(c);
    // The calls came from a, which failed, and b. Posting c replaced b's snapshot under the notice
    // already queued. Taking the snapshot clears the pending state, so the post after it notifies
    // again.
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(box.pending());
    EXPECT_EQ(box.take().status, "c");
    EXPECT_FALSE(box.pending());
    box.post(a);
    EXPECT_EQ(notices, 3);
}

TEST(Progress, EasedFillAndSweep) {
    EXPECT_DOUBLE_EQ(eased_fill(0, 1, 1000, true, 1000), 0);
    // Halfway through the 150 ms the remaining distance is 0.5 cubed = 0.125. With the flag false
    // the target is reached at once.
    EXPECT_DOUBLE_EQ(eased_fill(0, 1, 1000, true, 1075), 1 - 0.125);
    EXPECT_DOUBLE_EQ(eased_fill(0, 1, 1000, true, 1150), 1);
    EXPECT_DOUBLE_EQ(eased_fill(0, 1, 1000, false, 1010), 1);
    EXPECT_DOUBLE_EQ(eased_fill(0.5f, 0.5f, 1000, true, 1010), 0.5);

    EXPECT_EQ(sweep_segment(500, 0), (Span{0, 0}));
    // The numbers fit a segment of 100, a fifth of the width, moving from -100 to 500 and cut to
    // the bar: -100 + 600 * 0.5 = 200. At phase 0 it is still entirely outside, hence the empty
    // span.
    EXPECT_EQ(sweep_segment(500, 0.5), (Span{200, 300}));
    EXPECT_EQ(sweep_segment(500, 0.999), (Span{499, 500}));
    EXPECT_DOUBLE_EQ(sweep_phase(700, true), 0.5);
    // One sweep lasts 1400 ms, so 2100 wraps to 700 and gives 0.5 again. With the flag false the
    // phase stays at 0.5 at whatever time.
    EXPECT_DOUBLE_EQ(sweep_phase(2100, true), 0.5);
    EXPECT_DOUBLE_EQ(sweep_phase(1234, false), 0.5);
    EXPECT_DOUBLE_EQ(sweep_phase(1400, true), 0);
}

} // namespace
} // namespace vorn::ui
