// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows description of each serial port, from the device manager (SetupAPI), matched to
// the registry's port list by name. Opens no port.
#include <windows.h>
// initguid.h first, so that the headers after it define the GUIDs they declare.
#include <initguid.h>
// clang-format off
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <map>
#include <string>
#include <vector>

#include "common/win32/WideText.h"
#include "link/ComPortList.h"
#include "link/PortInfo.h"
#include "link/WindowsDeviceIds.h"

// The serial-port device interface class. Its header (ntddser.h) belongs to the driver kit and
// does not build in a program.
DEFINE_GUID(kComPortInterface, 0x86E0D1E0, 0x8089, 0x11D0, 0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F,
            0x73);

namespace lirandol {

namespace {

struct DeviceStrings {
    std::string friendlyName;
    std::string instanceId;
    std::string parentInstanceId;
    std::string locationPath;
};

// Port names are matched as Windows matches them: without regard to case. They are ASCII
// ("COM3"), so the port list's own order serves.
struct LessIgnoringCase {
    bool operator()(const std::string& a, const std::string& b) const { return PortNameLess(a, b); }
};

using DevicesByPort = std::map<std::string, DeviceStrings, LessIgnoringCase>;

// A string property of a device (the first string of a list), "" where it has none.
std::string Property(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t text[1024] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr,
                                           reinterpret_cast<BYTE*>(text), sizeof text - 2,
                                           nullptr)) {
        return {};
    }
    return WideToUtf8(text);
}

std::string InstanceId(DEVINST instance) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(instance, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) {
        return {};
    }
    return WideToUtf8(id);
}

// The port name its driver gave the device ("COM3"), from the device's own registry key.
std::string PortName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    const HKEY key =
        SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS status =
        RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ ? WideToUtf8(name) : std::string();
}

// Every present device of a set: those with the serial-port interface, or of the Ports class
// (which some drivers register in without the interface).
void Collect(const GUID& guid, DWORD flags, DevicesByPort& found) {
    const HDEVINFO devices = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | flags);
    if (devices == INVALID_HANDLE_VALUE) {
        return;  // nothing to describe with: the ports are listed by name alone
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const std::string name = PortName(devices, device);
        if (name.empty() || found.contains(name)) {
            continue;
        }
        DeviceStrings strings;
        strings.friendlyName = Property(devices, device, SPDRP_FRIENDLYNAME);
        if (strings.friendlyName.empty()) {
            strings.friendlyName = Property(devices, device, SPDRP_DEVICEDESC);
        }
        strings.instanceId = InstanceId(device.DevInst);
        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, device.DevInst, 0) == CR_SUCCESS) {
            strings.parentInstanceId = InstanceId(parent);
        }
        strings.locationPath = Property(devices, device, SPDRP_LOCATION_PATHS);
        found.emplace(name, std::move(strings));
    }
    SetupDiDestroyDeviceInfoList(devices);
}

}  // namespace

std::vector<PortInfo> GetComPortInfo() {
    std::vector<std::string> names;
    GetComPortList(names);
    DevicesByPort devices;
    Collect(kComPortInterface, DIGCF_DEVICEINTERFACE, devices);
    Collect(GUID_DEVCLASS_PORTS, 0, devices);
    std::vector<PortInfo> ports;
    for (const std::string& name : names) {
        const auto device = devices.find(name);
        if (device == devices.end()) {
            PortInfo info;
            info.name = name;
            ports.push_back(std::move(info));
        } else {
            const DeviceStrings& s = device->second;
            ports.push_back(DescribeWindowsPort(name, s.friendlyName, s.instanceId,
                                                s.parentInstanceId, s.locationPath));
        }
    }
    return ports;
}

}  // namespace lirandol
