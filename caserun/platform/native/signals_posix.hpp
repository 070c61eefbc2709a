// Signal dispositions the POSIX back end sets for the process's own sake, and gives back to the
// children it starts.
#pragma once

namespace caserun::platform::posix {

// A write past the file-size limit (RLIMIT_FSIZE, `ulimit -f`) raises SIGXFSZ, whose default
// action ends the process. With the signal ignored the write fails with EFBIG instead, reported
// as FileTooLarge: an I/O error like a full disk. A handler someone installed on purpose is left
// alone. Done once.
void ignore_sigxfsz();

// For a child of this process, before it starts children of its own: only system calls, safe
// after fork or vfork. Every handler of this process is this process's code and goes back to the
// default, and so do the dispositions it ignores for its own sake (SIGPIPE, SIGXFSZ), which exec
// would keep; every other ignored signal stays ignored, as it came to this process. The signal
// mask is left as it is: the caller empties it where its children's program is to start.
void restore_child_dispositions();

}  // namespace caserun::platform::posix
