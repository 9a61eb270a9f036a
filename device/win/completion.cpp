/*
 * Collects the outcome of one Shell file operation through COM callbacks. Each Post callback goes
 * through `item`, which notes that an item was handled and passes the result to `record`;
 * `FinishOperations` calls `record` alone, so an operation that ends without touching an item
 * leaves `item_done` false. The creator reads both fields after the operation has run.
 */
#include "device/win/completion.hpp"

namespace vorn::device {

HRESULT Completion::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IFileOperationProgressSink))) {
        *object = static_cast<IFileOperationProgressSink*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG Completion::AddRef() {
    return ++refcount_;
}

ULONG Completion::Release() {
    // The count is kept in a local because the member can't be read after `delete this`.
    ULONG const count = --refcount_;
    if (count == 0) {
        delete this;
    }
    return count;
}

void Completion::record(HRESULT outcome) {
    if (FAILED(outcome)) {
        result = outcome;
    }
}

void Completion::item(HRESULT outcome) {
    item_done = true;
    record(outcome);
}

HRESULT Completion::FinishOperations(HRESULT outcome) {
    record(outcome);
    // The callbacks answer S_OK even for a failed outcome: the sink only records, and
    // `run_file_operation` judges.
    return S_OK;
}

HRESULT Completion::PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT outcome, IShellItem*) {
    item(outcome);
    return S_OK;
}

HRESULT Completion::PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT outcome, IShellItem*) {
    item(outcome);
    return S_OK;
}

HRESULT Completion::PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT outcome, IShellItem*) {
    item(outcome);
    return S_OK;
}

HRESULT Completion::PostDeleteItem(DWORD, IShellItem*, HRESULT outcome, IShellItem*) {
    item(outcome);
    return S_OK;
}

HRESULT Completion::PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT outcome, IShellItem*) {
    item(outcome);
    return S_OK;
}

} // namespace vorn::device
