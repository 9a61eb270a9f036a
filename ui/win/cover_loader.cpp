/*
 * Turns cover requests into scaled GDI+ bitmaps on four worker threads. Each thread runs
 * cover_loader_main, which sets its priority and COM and then lets run_cover_loader call
 * load_cover for the requests. One load reads the file into global memory, decodes it and scales
 * it to the requested box. Requests, results and flags are shared with the window through
 * g_covers, and the window hears of results by a posted message. GDI+ must be running from the
 * first load until the threads are joined.
 */
#include "ui/win/cover_loader.hpp"

#include <objbase.h>
#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ui/control_ids.hpp"
#include "ui/cover_decode.hpp"
#include "ui/win/handles.hpp"
#include "ui/win/window_state.hpp"

namespace vorn::ui {

CoverLoaderState g_covers;
std::array<std::thread, 4> g_cover_threads;

namespace faults {
std::function<void(int index)> before_cover_loader_start;
} // namespace faults

// Bases are initialised before members, so the size is read while the parameter still owns the
// bitmap. The bitmap must not be null.
GdiplusCover::GdiplusCover(std::unique_ptr<Gdiplus::Bitmap> bitmap)
    : CoverImage(static_cast<int>(bitmap->GetWidth()), static_cast<int>(bitmap->GetHeight())),
      bitmap_(std::move(bitmap)) {}

// Defined here because the header only forward-declares Gdiplus::Bitmap, and unique_ptr needs the
// full type to delete it.
GdiplusCover::~GdiplusCover() = default;

// A null image and a CoverImage of another kind both give null, as dynamic_cast does. The cover
// keeps ownership.
Gdiplus::Bitmap* gdiplus_bitmap(CoverImage const* image) {
    auto const* cover = dynamic_cast<GdiplusCover const*>(image);
    return cover != nullptr ? cover->bitmap() : nullptr;
}

std::unique_ptr<CoverImage> scale_cover_bitmap(Gdiplus::Bitmap& source, int width, int height, bool fit, bool fast) {
    if (source.GetLastStatus() != Gdiplus::Ok) {
        return nullptr;
    }
    UINT sw = source.GetWidth();
    UINT sh = source.GetHeight();
    // Checked before anything is allocated; zero sizes would also end up as divisors in the scale
    // below.
    if (sw == 0 || sh == 0 || width <= 0 || height <= 0 || !pixels_acceptable(sw, sh)) {
        return nullptr;
    }
    PixelSize target = cover_target_size(static_cast<int>(sw), static_cast<int>(sh), width, height, fit);
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(target.width, target.height, PixelFormat32bppPARGB);
    if (bitmap->GetLastStatus() != Gdiplus::Ok) {
        return nullptr;
    }
    {
        // The inner block ends the Graphics before its bitmap is moved into the result.
        Gdiplus::Graphics graphics(bitmap.get());
        graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
        graphics.SetInterpolationMode(fast ? Gdiplus::InterpolationModeBilinear
                                           : Gdiplus::InterpolationModeHighQualityBicubic);
        // The smaller ratio keeps the whole cover inside the target. A 600 × 800 source in a 64 ×
        // 80 target has ratios 0.1 and about 0.107, so s is 0.1, the cover becomes 60 × 80 and
        // starts at x = 2, leaving 2 transparent pixels on either side.
        float s = std::min(static_cast<float>(target.height) / static_cast<float>(sh),
                           static_cast<float>(target.width) / static_cast<float>(sw));
        float w = static_cast<float>(sw) * s;
        float h = static_cast<float>(sh) * s;
        Gdiplus::RectF box((static_cast<float>(target.width) - w) / 2, (static_cast<float>(target.height) - h) / 2, w,
                           h);
        if (graphics.DrawImage(&source, box) != Gdiplus::Ok) {
            return nullptr;
        }
    }
    return std::make_unique<GdiplusCover>(std::move(bitmap));
}

namespace {

std::unique_ptr<Gdiplus::Bitmap> bitmap_of_pixels(DecodedCover const& decoded) {
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(decoded.width, decoded.height, PixelFormat32bppPARGB);
    if (bitmap->GetLastStatus() != Gdiplus::Ok) {
        return nullptr;
    }
    Gdiplus::Rect all(0, 0, decoded.width, decoded.height);
    Gdiplus::BitmapData data{};
    if (bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
        return nullptr;
    }
    std::size_t row = static_cast<std::size_t>(decoded.width) * 4;
    // Copied row by row because GDI+ chooses the stride, which may differ from the tightly packed
    // width × 4 of the decoded pixels.
    for (int y = 0; y < decoded.height; ++y) {
        std::memcpy(static_cast<std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                    decoded.pixels.data() + static_cast<std::size_t>(y) * row, row);
    }
    bitmap->UnlockBits(&data);
    return bitmap;
}

// Unlocks the memory on every way out of the scope, early returns included, before the owner of
// the block can free it.
struct Unlock {
    HGLOBAL block;
    ~Unlock() {
        if (block != nullptr) {
            GlobalUnlock(block);
        }
    }
};

CoverResult load(CoverRequest const& request) {
    // Starts out as the failure answer for this request, so each early return below still reports
    // back to the caller.
    CoverResult result = failed_cover_result(request);
    CoverFile file(request, std::filesystem::temp_directory_path());
    std::optional<std::uint64_t> size = cover_file_size(file.path());
    if (!size) {
        return result;
    }
    // CreateStreamOnHGlobal needs a movable block, so the file is read straight into one and not
    // copied again for GDI+.
    OwnedGlobal block(GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(*size)));
    if (!block) {
        return result;
    }
    // The stream outlives the bitmap GDI+ decodes from it.
    ComPtr<IStream> stream;
    std::unique_ptr<Gdiplus::Bitmap> source;
    bool webp = false;
    {
        auto* data = static_cast<std::uint8_t*>(GlobalLock(block.get()));
        if (data == nullptr) {
            return result;
        }
        Unlock unlock{block.get()};
        bool read = read_cover_file(file.path(), data, *size);
        if (!read) {
            return result;
        }
        webp = is_webp(data, static_cast<std::size_t>(*size));
        if (webp) {
            // WebP is decoded from the locked memory into pixels of its own, so this path needs no
            // stream and `block` frees the file at the end.
            std::optional<DecodedCover> decoded =
                decode_webp_thumbnail(data, static_cast<std::size_t>(*size), request.width, request.height);
            if (!decoded) {
                return result;
            }
            source = bitmap_of_pixels(*decoded);
        }
    }
    if (!webp) {
        // TRUE makes the stream free the memory, but only once it exists; after a failure `block`
        // is still the owner.
        if (FAILED(CreateStreamOnHGlobal(block.get(), TRUE, stream.put()))) {
            return result;
        }
        block.release(); // the stream frees it now
        // FromStream can return a bitmap that is in an error state; the status check at the top of
        // scale_cover_bitmap turns that into a result without image.
        source.reset(Gdiplus::Bitmap::FromStream(stream.get()));
    }
    if (!source) {
        return result;
    }
    // Wall and preview covers keep their own shape, while list covers are centred in the exact box
    // so that they come out equal in size.
    result.image = scale_cover_bitmap(*source, request.width, request.height,
                                      request.wall || request.preview_serial != 0, request.background);
    source.reset();
    // A wall cover also yields a 64 × 80 thumbnail, the box the background preload asks for. It is
    // drawn from the scaled image, which has fewer pixels to read than the source.
    if (result.image && request.wall && !request.background) {
        if (Gdiplus::Bitmap* scaled = gdiplus_bitmap(result.image.get())) {
            result.thumbnail = scale_cover_bitmap(*scaled, 64, 80, true, true);
        }
    }
    return result;
}

} // namespace

CoverResult load_cover(CoverRequest const& request) {
    try {
        return load(request);
    } catch (...) {
        // temp_directory_path and the allocations can throw; the request is then answered like any
        // other failure.
        return failed_cover_result(request);
    }
}

// Takes the cover mutex itself, so it must not be called while that mutex is held.
std::uint64_t cover_generation() {
    std::lock_guard lock(g_covers.mutex);
    return g_covers.generation;
}

void cover_loader_main(bool device, bool background, HWND window) {
    if (background) {
        // Background mode also lowers the thread's disk and memory priority; when it is refused,
        // only the CPU priority drops. The device loader keeps normal priority.
        if (!SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN)) {
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        }
    } else if (!device) {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    }
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    LoaderKind kind = device ? LoaderKind::device : background ? LoaderKind::background : LoaderKind::local;
    run_cover_loader(g_covers, kind, load_cover,
                     [window] { return PostMessageW(window, WM_APP + app_covers_loaded, 0, 0) != FALSE; });
    // Only a successful CoInitializeEx, S_FALSE included, may be balanced with CoUninitialize.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
}

// `slot` must not hold a joinable thread, since assigning over one ends the program. The window
// handle is copied here, so the new thread does not read g_main_window.
void start_cover_loader(std::thread& slot, bool device, bool background) {
    // The loader knows the window only to post to it.
    HWND window = g_main_window;
    slot = std::thread([device, background, window] { cover_loader_main(device, background, window); });
}

void start_cover_loaders() {
    {
        // Cleared before any thread exists, so that a new loader cannot see a stop flag left from
        // an earlier run.
        std::lock_guard lock(g_covers.mutex);
        g_covers.stop = false;
        g_covers.posted = false;
    }
    struct Flags {
        bool device;
        bool background;
    };
    static constexpr Flags loaders[] = {{true, false}, {false, false}, {false, false}, {false, true}};
    try {
        // If the start at i = 2 throws, loaders 0 and 1 are stopped and joined, and slots 2 and 3
        // are skipped as not joinable.
        for (int i = 0; i < 4; ++i) {
            if (faults::before_cover_loader_start) {
                faults::before_cover_loader_start(i);
            }
            start_cover_loader(g_cover_threads[static_cast<std::size_t>(i)], loaders[i].device, loaders[i].background);
        }
    } catch (...) {
        stop_cover_loader_threads();
        throw;
    }
}

void stop_cover_loader_threads() {
    // The stop goes out to all loaders before the first join. The joinable test lets this run
    // after a partial start or a second time.
    stop_cover_loaders(g_covers);
    for (std::thread& thread : g_cover_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

} // namespace vorn::ui
