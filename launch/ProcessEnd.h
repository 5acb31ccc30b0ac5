#pragma once

/// Ends a program whose window has closed, with `status`. While any thread is still held by
/// a driver or the credential store (a call that was given up), the process ends at once,
/// without waiting for them or running the destructors they may still need; otherwise this
/// returns `status` for main to return.
int EndProcess(int status);
