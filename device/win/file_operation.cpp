/*
 * Runs one queued Shell call to its end and raises unless every sign of success is there. The sink
 * is attached before the call is queued and read only after `PerformOperations` returns.
 */
#include "device/win/file_operation.hpp"

#include "core/error.hpp"
#include "device/hresult.hpp"
#include "device/win/com_ptr.hpp"
#include "device/win/completion.hpp"
#include "device/win/shell_kit.hpp"

namespace vorn::device {

void run_file_operation(std::function<void(IFileOperation* operation)> const& queue) {
    ComPtr<IFileOperation> operation;
    check_hresult(create_file_operation(operation), "无法启动掌机文件传输");
    check_hresult(operation->SetOperationFlags(file_operation_flags), "无法设置掌机传输选项");
    // The operation keeps references of its own; the sink is never detached.
    ComPtr<Completion> sink(new Completion());
    DWORD cookie = 0;
    check_hresult(operation->Advise(sink.get(), &cookie), "无法确认设备文件操作结果");
    queue(operation.get());
    check_hresult(operation->PerformOperations(), "掌机文件操作失败，请保持解锁并检查连接和存储空间");
    check_hresult(sink->result, "掌机驱动未能完成文件操作");
    // Starts as TRUE, so only an explicit answer from the Shell can clear it.
    BOOL aborted = TRUE;
    check_hresult(operation->GetAnyOperationsAborted(&aborted), "无法确认掌机文件操作结果");
    // `PerformOperations` can succeed although items were aborted, so its result alone doesn't
    // prove that the call took place.
    if (aborted != FALSE || !sink->item_done) {
        throw Error("DEVICE_IO", "掌机文件操作未完成，请检查 USB 连接和写入权限");
    }
}

} // namespace vorn::device
