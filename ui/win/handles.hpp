/*
 * Each class holds one resource and gives it back in its destructor, so an early return or an
 * exception still releases it. Owned takes its release function as a template argument, and the
 * small functions after it put the Win32 calls into that form. None of the classes can be copied,
 * and Owned alone can be moved. Locals are destroyed in reverse order, so a Selected belongs after
 * the object and the device context it uses: the old object is then back in place before either is
 * deleted.
 */
#pragma once

// Owners of Win32 handles and scopes: every handle, GDI object, COM pointer and paint or select
// scope of the window code is released by one of these.

#include <windows.h>

#include <objidl.h>
#include <uxtheme.h>

#include <commctrl.h>

#include <utility>

namespace vorn::ui {

// A handle with one release function; `Invalid` is the value that means none.
template <typename Handle, auto Release, Handle Invalid = Handle{}>
class Owned {
public:
    Owned() = default;
    // Takes over the handle: from here on the destructor releases it, so the caller must not.
    explicit Owned(Handle handle) : handle_(handle) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, Invalid)) {}
    // The source is emptied before the old handle is released, so two owners never end up holding
    // the same handle.
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.handle_, Invalid));
        }
        return *this;
    }
    Owned(Owned const&) = delete;
    Owned& operator=(Owned const&) = delete;

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Invalid; }
    void reset(Handle handle = Invalid) {
        if (handle_ != Invalid) {
            Release(handle_);
        }
        handle_ = handle;
    }
    // Gives the handle up without releasing it; the caller must now do that or pass it to
    // something that will.
    Handle release() { return std::exchange(handle_, Invalid); }

private:
    Handle handle_ = Invalid;
};

// HFONT, HBRUSH and HBITMAP all convert to HGDIOBJ, so one function serves the three aliases.
inline void delete_gdi_object(HGDIOBJ object) {
    DeleteObject(object);
}
inline void destroy_accelerators(HACCEL table) {
    DestroyAcceleratorTable(table);
}
inline void destroy_image_list(HIMAGELIST list) {
    ImageList_Destroy(list);
}
inline void close_key(HKEY key) {
    RegCloseKey(key);
}
inline void free_local(HLOCAL memory) {
    LocalFree(memory);
}
// Memory that the clipboard has accepted belongs to the system; an owner must then let go with
// release().
inline void free_global(HGLOBAL memory) {
    GlobalFree(memory);
}
// For device contexts made by CreateDC or CreateCompatibleDC; one from GetDC goes back through
// ReleaseDC, as in WindowDc.
inline void delete_dc(HDC dc) {
    DeleteDC(dc);
}
inline void destroy_icon(HICON icon) {
    DestroyIcon(icon);
}
// A menu attached to a window is destroyed along with it, so its owner must release() it by then.
inline void destroy_menu(HMENU menu) {
    DestroyMenu(menu);
}

using OwnedFont = Owned<HFONT, delete_gdi_object>;
using OwnedBrush = Owned<HBRUSH, delete_gdi_object>;
using OwnedBitmap = Owned<HBITMAP, delete_gdi_object>;
using OwnedAccelerators = Owned<HACCEL, destroy_accelerators>;
using OwnedImageList = Owned<HIMAGELIST, destroy_image_list>;
using OwnedKey = Owned<HKEY, close_key>;
using OwnedGlobal = Owned<HGLOBAL, free_global>;
using OwnedDc = Owned<HDC, delete_dc>;
using OwnedIcon = Owned<HICON, destroy_icon>;
using OwnedMenu = Owned<HMENU, destroy_menu>;

// A COM interface pointer.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(ComPtr const&) = delete;
    ComPtr& operator=(ComPtr const&) = delete;
    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    // For out parameters: the old pointer is released first, and the one written through the
    // result is adopted with the reference it carries, without an AddRef.
    Interface** put() {
        reset();
        return &pointer_;
    }
    void reset() {
        if (pointer_ != nullptr) {
            pointer_->Release();
            pointer_ = nullptr;
        }
    }

private:
    Interface* pointer_ = nullptr;
};

// An object selected into a device context until the scope ends.
class Selected {
public:
    // A null object selects nothing and leaves previous_ null, so the destructor then has nothing
    // to restore.
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
    ~Selected() {
        if (previous_ != nullptr) {
            SelectObject(dc_, previous_);
        }
    }
    Selected(Selected const&) = delete;
    Selected& operator=(Selected const&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// BeginPaint … EndPaint.
class PaintScope {
public:
    explicit PaintScope(HWND window) : window_(window) { dc_ = BeginPaint(window, &paint_); }
    ~PaintScope() { EndPaint(window_, &paint_); }
    PaintScope(PaintScope const&) = delete;
    PaintScope& operator=(PaintScope const&) = delete;
    HDC dc() const { return dc_; }
    RECT const& area() const { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_ = nullptr;
};

// A buffered paint over `area` of `target`, ended with an update of the target; when the buffer
// cannot be had, painting goes straight to the target.
class BufferedPaint {
public:
    BufferedPaint(HDC target, RECT const& area) : target_(target) {
        buffer_ = BeginBufferedPaint(target, &area, BPBF_COMPATIBLEBITMAP, nullptr, &dc_);
        // Callers paint to dc() either way and need not know whether a buffer stands behind it.
        if (buffer_ == nullptr) {
            dc_ = target;
        }
    }
    ~BufferedPaint() {
        if (buffer_ != nullptr) {
            // TRUE copies the buffer to the target, so the target must still be valid when this
            // scope ends.
            EndBufferedPaint(buffer_, TRUE);
        }
    }
    BufferedPaint(BufferedPaint const&) = delete;
    BufferedPaint& operator=(BufferedPaint const&) = delete;
    HDC dc() const { return dc_; }

private:
    HDC target_;
    HPAINTBUFFER buffer_ = nullptr;
    HDC dc_ = nullptr;
};

// GetDC … ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND window, bool whole_window = false)
        : window_(window), dc_(whole_window ? GetWindowDC(window) : GetDC(window)) {}
    ~WindowDc() {
        // The window is kept because ReleaseDC needs the same one that the context came from.
        if (dc_ != nullptr) {
            ReleaseDC(window_, dc_);
        }
    }
    WindowDc(WindowDc const&) = delete;
    WindowDc& operator=(WindowDc const&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

} // namespace vorn::ui
