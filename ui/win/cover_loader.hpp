#pragma once

// The four cover loader threads of the main window and what each does with one request: read the
// file (a handheld cover copied first), decode it (WebP with libwebp, everything else with GDI+),
// scale it to its box and hand the result back with one WM_APP+6.

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <thread>

#include "ui/cover_queue.hpp"
#include "ui/cover_types.hpp"

namespace Gdiplus {
class Bitmap;
}

namespace vorn::ui {

// The queues, results and flags the loaders share with the window.
extern CoverLoaderState g_covers;

// The device thread, two local threads, the background thread.
extern std::array<std::thread, 4> g_cover_threads;

// A cover as a 32-bit premultiplied GDI+ bitmap.
class GdiplusCover final : public CoverImage {
public:
    explicit GdiplusCover(std::unique_ptr<Gdiplus::Bitmap> bitmap);
    ~GdiplusCover() override;
    Gdiplus::Bitmap* bitmap() const { return bitmap_.get(); }

private:
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
};

// The GDI+ bitmap of a cached cover (null for none).
Gdiplus::Bitmap* gdiplus_bitmap(CoverImage const* image);

// The source scaled into W × H: with `fit` made smaller (never larger) with its shape kept, else
// contained in exactly W × H with transparent borders; bilinear when `fast`. Null when the source
// is unusable or too large, or drawing fails.
std::unique_ptr<CoverImage> scale_cover_bitmap(Gdiplus::Bitmap& source, int width, int height, bool fit, bool fast);

// Loads one request; every failure is a result without image.
CoverResult load_cover(CoverRequest const& request);

// The cover generation now.
std::uint64_t cover_generation();

// Starts one loader thread in `slot`.
void start_cover_loader(std::thread& slot, bool device, bool background);

// The thread body.
void cover_loader_main(bool device, bool background, HWND window);

// Starts the four loaders; when one cannot start, those already started are stopped and joined
// and the error goes on.
void start_cover_loaders();

// Stops the loaders and joins them in the order they were started.
void stop_cover_loader_threads();

namespace faults {
// Test hook, empty in the program: runs before loader `index` (0 … 3) starts; an exception from
// it stands for a thread that cannot start.
extern std::function<void(int index)> before_cover_loader_start;
} // namespace faults

} // namespace vorn::ui
