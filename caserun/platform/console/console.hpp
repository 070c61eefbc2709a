// The process's standard output and error, terminal detection and the Windows console colors.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "caserun/platform/error/result.hpp"

namespace caserun::platform {

// Keeps the numbers of closed standard streams taken, so that no file or pipe the process opens
// later gets one of them and receives what was meant for the stream. A closed stream stays
// closed in effect: reading or writing it still fails as on a closed descriptor. Call once,
// first thing. (POSIX; Windows hands out no such numbers.)
void hold_closed_standard_streams();

// Writes all bytes straight to the process's standard output or error handle, unbuffered,
// repeating partial writes. A closed or vanished reader gives an error (BrokenPipe), never a
// signal; a full disk gives StorageFull.
Result<void> write_stdout(std::string_view bytes);
Result<void> write_stderr(std::string_view bytes);

// From now on, whatever the process writes to its standard error goes to its standard output,
// so that whoever reads that one stream gets both in the order they were written (the C library's
// and the C++ streams' too). The error of the redirection, when the system refuses it.
Result<void> join_stderr_to_stdout();

// Standard output is an interactive terminal as the platform reports it: a tty on POSIX; on
// Windows a console, or a pipe an MSYS or Cygwin terminal presents as its pseudo-terminal.
bool stdout_is_terminal();

// Pure test of the MSYS/Cygwin pseudo-terminal pipe name ("msys-...-pty...", "cygwin-...-pty...").
bool is_msys_pty_pipe_name(std::string_view pipe_name);

// Windows console text attributes of standard output; nothing when it is not a console (and
// always nothing on POSIX).
std::optional<std::uint16_t> console_text_attributes();
// Sets them; failure (not a console, POSIX) is quiet.
void set_console_text_attributes(std::uint16_t attributes);
// True where a Windows console can exist at all (Windows builds).
bool has_windows_console();

}  // namespace caserun::platform
