// pelcor's addresses as PAPPL device schemes: each device is one ZqLink,
// opened by address, written and read through the library, and asked for
// the printer's real-time status between and before jobs. A device that
// answers status survives its connection: a failed write or an unanswered
// status request marks the connection dropped, and the next status request
// opens the same address again under the same pappl_device_t.
#include "pelcor_devices.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "app.h"
#include "capture_folder.h"
#include "device_listing.h"
#include "pelcor.h"
#include "printer_state_map.h"

namespace pelcor::app {

namespace {

// How long a read waits for the printer's answer.
constexpr int32_t kReadTimeoutMs = 1000;

struct PelcorDevice {
  std::string address;
  ZqLink* link = nullptr;  // null while the printer cannot be reached
  // A capture file cannot answer; asking would only add request bytes to
  // the capture.
  bool answersStatus = true;
  // The connection failed: writes are refused until it is opened again.
  bool dropped = false;
  // The opening just failed: the first status request answers "offline"
  // without trying again at once (a silent network printer takes the whole
  // connect time-out on each try).
  bool openFailedJustNow = false;
  bool stateKnown = false;
  ZqPrinterState state{};
};

// The devices that are ours: papplDeviceGetData of any other scheme's
// device points at that scheme's own data.
std::mutex g_devicesMutex;
std::set<pappl_device_t*> g_devices;

bool IsPelcorDevice(pappl_device_t* device) {
  std::lock_guard<std::mutex> lock(g_devicesMutex);
  return g_devices.count(device) != 0;
}

PelcorDevice* Data(pappl_device_t* device) { return static_cast<PelcorDevice*>(papplDeviceGetData(device)); }

bool ListDevices(pappl_device_cb_t cb, void* data, pappl_deverror_cb_t, void*) {
  for (const LocalDevice& found : ListLocalDevices(UsbSearchRoots::FromEnvironment())) {
    const std::string uri = DeviceUriForAddress(found.address);
    if ((cb)(found.info.c_str(), uri.c_str(), found.deviceId.c_str(), data)) return true;
  }
  return false;
}

bool OpenDevice(pappl_device_t* device, const char* uri, const char*) {
  // Checked again at every opening: the state file may have been edited,
  // or a folder on the way replaced by a link, since the printer was made.
  if (const std::string why = CaptureRefusal(uri != nullptr ? uri : "", CaptureFolder()); !why.empty()) {
    papplDeviceError(device, "Refused: %s.", why.c_str());
    return false;
  }
  const char* shown = uri != nullptr ? uri : "(none)";
  const std::string address = AddressForDeviceUri(uri != nullptr ? uri : "");
  auto* data = new PelcorDevice;
  data->address = address;
  data->answersStatus = address.rfind("file:", 0) != 0;
  const int32_t status = address.empty() ? -3 : ZqOpenLink(address.c_str(), &data->link);
  if (status != 0) data->link = nullptr;
  // A printer that answers status is waited for when it does not answer
  // yet: the job shows why it waits, and the status requests open the link
  // once the printer is back. A capture file has nothing to wait for.
  const bool waitable = status != -3 && data->answersStatus;
  if (data->link == nullptr && !waitable) {
    papplDeviceError(device, "Cannot open %s (%s).", shown,
                     status == -3 ? "not a valid address" : "the printer does not answer");
    delete data;
    return false;
  }
  // Not an error yet: whoever waits for the printer shows that it does
  // not answer.
  data->dropped = data->link == nullptr;
  data->openFailedJustNow = data->dropped;
  {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    g_devices.insert(device);
  }
  papplDeviceSetData(device, data);
  return true;
}

void CloseDevice(pappl_device_t* device) {
  PelcorDevice* data = Data(device);
  {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    g_devices.erase(device);
  }
  if (data == nullptr) return;
  if (data->link != nullptr) ZqCloseLink(data->link);
  delete data;
  papplDeviceSetData(device, nullptr);
}

// Opens the device's address again in place of a connection that failed.
bool Reconnect(pappl_device_t* device, PelcorDevice& data) {
  // Whatever PAPPL still buffers was meant for the failed connection: while
  // dropped, WriteDevice refuses it and the flush empties the buffer.
  papplDeviceFlush(device);
  if (data.link != nullptr) ZqCloseLink(data.link);
  data.link = nullptr;
  if (ZqOpenLink(data.address.c_str(), &data.link) != 0) {
    data.link = nullptr;
    return false;
  }
  data.dropped = false;
  return true;
}

ssize_t ReadDevice(pappl_device_t* device, void* buffer, size_t bytes) {
  PelcorDevice* data = Data(device);
  if (data == nullptr || data->dropped) return -1;
  const auto length = static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes);
  const int32_t got = ZqReadLink(data->link, static_cast<uint8_t*>(buffer), length, kReadTimeoutMs);
  if (got < 0) data->dropped = true;
  return got < 0 ? -1 : got;
}

ssize_t WriteDevice(pappl_device_t* device, const void* buffer, size_t bytes) {
  PelcorDevice* data = Data(device);
  // Refused quietly: the failure was reported when the connection dropped.
  if (data == nullptr || data->dropped) return -1;
  const auto* next = static_cast<const uint8_t*>(buffer);
  size_t left = bytes;
  while (left > 0) {
    const auto chunk = static_cast<int32_t>(left > INT32_MAX ? INT32_MAX : left);
    const int32_t wrote = ZqWriteLink(data->link, next, chunk);
    if (wrote <= 0) {
      data->dropped = true;
      papplDeviceError(device, "The printer stopped taking data.");
      return -1;
    }
    next += wrote;
    left -= static_cast<size_t>(wrote);
  }
  return static_cast<ssize_t>(bytes);
}

pappl_preason_t DeviceStatus(pappl_device_t* device) {
  PelcorDevice* data = Data(device);
  // A capture file never answers: it reports nothing rather than a guess.
  if (data == nullptr || !data->answersStatus) return PAPPL_PREASON_NONE;
  // A dropped connection is opened again here and not in the request that
  // found it dropped, so that an unanswered request after a job is never
  // followed by an answer over a new connection that took none of the job.
  const bool tryAgain = !data->openFailedJustNow;
  data->openFailedJustNow = false;
  if (data->dropped && (!tryAgain || !Reconnect(device, *data))) {
    data->stateKnown = false;
    return PAPPL_PREASON_OFFLINE;
  }
  data->stateKnown = ZqQueryPrinterState(data->link, &data->state) == 0;
  if (!data->stateKnown) {
    data->dropped = true;
    return PAPPL_PREASON_OFFLINE;
  }
  return ReasonsFromState(data->state);
}

int DeviceSupplies(pappl_device_t* device, int max, pappl_supply_t* supplies) {
  PelcorDevice* data = Data(device);
  if (data == nullptr || !data->stateKnown || max < 1) return 0;
  std::memset(&supplies[0], 0, sizeof supplies[0]);
  supplies[0].color = PAPPL_SUPPLY_COLOR_NO_COLOR;
  std::strncpy(supplies[0].description, "Paper roll", sizeof supplies[0].description - 1);
  supplies[0].is_consumed = true;
  supplies[0].level = PaperLevel(data->state);
  supplies[0].type = PAPPL_SUPPLY_TYPE_OTHER;
  return 1;
}

char* DeviceId(pappl_device_t*, char* buffer, size_t size) {
  std::strncpy(buffer, "MFG:pelcor;CMD:ESC/POS;", size - 1);
  buffer[size - 1] = '\0';
  return buffer;
}

}  // namespace

bool CanReconnect(pappl_device_t* device) { return IsPelcorDevice(device) && Data(device)->answersStatus; }

bool ConnectionDropped(pappl_device_t* device) { return IsPelcorDevice(device) && Data(device)->dropped; }

bool PelcorSchemesAvailable() { return true; }

void RegisterPelcorSchemes() {
  EnsureBuiltInSchemes();
  // The serial scheme lists every local address (USB, serial, parallel).
  for (const char* scheme : kSharedSchemes) {
    const bool lists = std::strcmp(scheme, "serial") == 0;
    papplDeviceAddScheme2(scheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, lists ? ListDevices : nullptr, OpenDevice, CloseDevice, ReadDevice,
                          WriteDevice, DeviceStatus, DeviceSupplies, DeviceId);
  }
  for (const char* scheme : kPrefixedSchemes) {
    const bool network = std::strcmp(scheme, "pelcor-socket") == 0;
    papplDeviceAddScheme2(scheme, network ? PAPPL_DEVTYPE_CUSTOM_NETWORK : PAPPL_DEVTYPE_CUSTOM_LOCAL, nullptr,
                          OpenDevice, CloseDevice, ReadDevice, WriteDevice, DeviceStatus, DeviceSupplies, DeviceId);
  }
}

}  // namespace pelcor::app
