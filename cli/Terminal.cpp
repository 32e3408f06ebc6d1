/*
 * Reports whether standard error is attached to a terminal, using the Windows or the POSIX form of
 * the isatty call.
 */
#include "cli/Terminal.h"

#ifdef _WIN32
#include <io.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace lirandol::cli {

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace lirandol::cli
