// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the tests run under an emulator: the cross builds' tests run under qemu-user, whose
// test presets set LIRANDOL_UNDER_EMULATOR to its name. Real time there is the emulator's, many
// times slower than the machine's own, and a few terminal calls are not passed on to the kernel,
// so the tests that measure the one or make the other say so and are skipped.
#pragma once

#include <cstdlib>
#include <string>

namespace lirandol::test {

// The emulator's name; empty when the tests run on the machine itself.
inline std::string Emulator() {
    const char* name = std::getenv("LIRANDOL_UNDER_EMULATOR");
    return name == nullptr ? std::string() : std::string(name);
}

}  // namespace lirandol::test
