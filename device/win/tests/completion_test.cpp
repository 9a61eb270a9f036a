/*
 * Checks the progress sink by calling it directly, without a real file operation: which interfaces
 * it answers for, how it counts references, and which result it keeps.
 */
#include "device/win/completion.hpp"

#include <gtest/gtest.h>

#include "device/win/com_ptr.hpp"

namespace vorn::device {
namespace {

TEST(Completion, AnswersOnlyForItsTwoInterfaces) {
    ComPtr<Completion> sink(new Completion());
    EXPECT_EQ(sink->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(sink->QueryInterface(__uuidof(IStream), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    for (IID const& iid : {__uuidof(IUnknown), __uuidof(IFileOperationProgressSink)}) {
        ASSERT_EQ(sink->QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<IFileOperationProgressSink*>(sink.get()));
        // A successful query took a reference of its own; releasing it must bring the count back
        // to the one held by `sink`.
        EXPECT_EQ(sink->Release(), 1u);
    }
    EXPECT_EQ(sink->AddRef(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
}

TEST(Completion, KeepsTheLastFailureAndNotesEveryItemCallback) {
    ComPtr<Completion> sink(new Completion());
    EXPECT_EQ(sink->result, S_OK);
    EXPECT_FALSE(sink->item_done);
    sink->PreCopyItem(0, nullptr, nullptr, L"x");
    sink->UpdateProgress(10, 5);
    EXPECT_FALSE(sink->item_done);
    sink->PostDeleteItem(0, nullptr, S_OK, nullptr);
    EXPECT_TRUE(sink->item_done);
    sink->PostCopyItem(0, nullptr, nullptr, L"x", E_ACCESSDENIED, nullptr);
    // A later success must not clear the earlier failure, while a later failure replaces it.
    // S_FALSE below is a success code and so leaves E_FAIL in place.
    sink->PostRenameItem(0, nullptr, L"x", S_OK, nullptr);
    EXPECT_EQ(sink->result, E_ACCESSDENIED);
    sink->PostNewItem(0, nullptr, L"x", nullptr, 0, E_FAIL, nullptr);
    sink->PostMoveItem(0, nullptr, nullptr, L"x", S_FALSE, nullptr);
    EXPECT_EQ(sink->result, E_FAIL);
    sink->FinishOperations(E_ABORT);
    EXPECT_EQ(sink->result, E_ABORT);
    sink->FinishOperations(S_OK);
    EXPECT_EQ(sink->result, E_ABORT);
}

} // namespace
} // namespace vorn::device
