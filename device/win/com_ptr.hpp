#pragma once

// Owners of COM objects and of texts the Shell allocates: every interface pointer the device
// code holds is released by one of these, on every way out.

#include <windows.h>

#include <objbase.h>

#include <utility>

namespace vorn::device {

// Holds one reference of its own to a COM interface, released when the holder is emptied.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit ComPtr(T* pointer) : pointer_(pointer) {}
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.pointer_, nullptr));
        }
        return *this;
    }
    ComPtr(ComPtr const&) = delete;
    ComPtr& operator=(ComPtr const&) = delete;
    ~ComPtr() { reset(); }

    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // The place for an out-parameter; what was held is released first.
    T** put() {
        reset();
        return &pointer_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    void reset(T* pointer = nullptr) {
        T* old = std::exchange(pointer_, pointer);
        if (old != nullptr) {
            old->Release();
        }
    }
    T* detach() { return std::exchange(pointer_, nullptr); }

    // Another holder of the same object, with a reference of its own.
    ComPtr share() const {
        if (pointer_ != nullptr) {
            pointer_->AddRef();
        }
        return ComPtr(pointer_);
    }

    // The object's interface `U`, or an empty holder when it has none.
    template <typename U>
    ComPtr<U> query() const {
        ComPtr<U> other;
        if (pointer_ != nullptr && FAILED(pointer_->QueryInterface(__uuidof(U), other.put_void()))) {
            other.reset();
        }
        return other;
    }

private:
    T* pointer_ = nullptr;
};

// Releases the interface `pointer` holds and leaves it empty.
template <typename T>
void release_com_ptr(ComPtr<T>& pointer) {
    pointer.reset();
}

// A text or block the Shell allocated with the task allocator, freed with CoTaskMemFree.
template <typename T>
class TaskMemory {
public:
    TaskMemory() = default;
    TaskMemory(TaskMemory const&) = delete;
    TaskMemory& operator=(TaskMemory const&) = delete;
    ~TaskMemory() { CoTaskMemFree(pointer_); }
    T* get() const { return pointer_; }
    T** put() {
        CoTaskMemFree(std::exchange(pointer_, nullptr));
        return &pointer_;
    }

private:
    T* pointer_ = nullptr;
};

} // namespace vorn::device
