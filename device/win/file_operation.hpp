#pragma once

// Every change on the handheld and every copy between it and the computer is one Shell file
// operation carrying exactly one queued call. It counts as done only when the operation, the
// progress sink's last failure record and the operation's aborted flag all report success and at
// least one item callback arrived.

#include <windows.h>

#include <shobjidl.h>

#include <functional>

namespace vorn::device {

// FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOFX_EARLYFAILURE: no progress window, no
// questions, no error dialogs, stop at the first failure.
inline constexpr DWORD file_operation_flags = 0x100414;

// Creates the operation, sets the flags, attaches a Completion, lets `queue` queue its one call
// (raising through check_hresult when queueing fails), performs it and checks the outcome.
// Raises "DEVICE_IO" when the call did not certainly take place.
void run_file_operation(std::function<void(IFileOperation* operation)> const& queue);

} // namespace vorn::device
