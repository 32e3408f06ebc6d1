// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortCommand.h"

namespace lirandol {

// Only the exact texts "INIT" and "DONE" act; the comparison is case-sensitive, so "init" or "
// INIT" does nothing.
void PortCommand(TBComPort& port, const std::string& PortName, const std::string& Command) {
    if (Command == "INIT") {
        // A port already open stays open under its own name.
        if (port.Connected()) {
            return;
        }
        // The name is stored even when it is "NONE" or empty, and the check below reads the name
        // back from the port object rather than PortName as given.
        port.SetPort(PortName);
        if (port.Port() == "NONE" || port.Port().empty()) {
            return;
        }
        // The data bits stay as stored (8).
        port.BaudRate = TBaudRate::br9600;
        port.Parity = TParity::paNone;
        port.StopBits = TStopBits::sb1;
        port.Open();
        port.ClearBuffers(true, true);
    } else if (Command == "DONE") {
        if (port.Connected()) {
            port.Close();
        }
    }
}

void ApplyEu2PortSettings(TBComPort& port) {
    port.BaudRate = TBaudRate::br9600;
    port.ByteSize = TByteSize::bs8;
    port.Parity = TParity::paNone;
    port.StopBits = TStopBits::sb1;
    port.InBufSize = 2048;
    port.OutBufSize = 2048;
    // PortCommand's "INIT" replaces this stored name with the one it is given.
    port.SetPort("COM2");
    port.SyncMethod = TSyncMethod::smThreadSync;
    port.Timeouts.ReadInterval = -1;
    port.Timeouts.ReadTotalMultiplier = 0;
    port.Timeouts.ReadTotalConstant = 0;
    port.Timeouts.WriteTotalMultiplier = 100;
    port.Timeouts.WriteTotalConstant = 1000;
}

}  // namespace lirandol
