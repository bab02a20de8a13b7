// pelcor's addresses as PAPPL device schemes. A device of an address that
// answers status works on that address's long-lived link (shared_links.h),
// held while the device is open: written and read through the library,
// asked for the printer's real-time status before and after jobs, and
// asked, after a job, whether the printer has printed it. A capture file
// (pelcor-file:) has a link of its own for each opening.
//
// The library connects a failed link again by itself on the next call. A
// device must not let that happen under a job unseen: it takes the link's
// connection as its own when it opens or answers a status request
// (the link's reconnect count then), and from the moment the link failed
// or connected again (ZqGetLinkCounters) it refuses every write until the
// next status request takes the new connection as its own. So the bytes of
// a job all go to one connection, and a job cut short is sent again whole
// (job_delivery.h).
#include "pelcor_devices.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "app.h"
#include "capture_folder.h"
#include "device_listing.h"
#include "pelcor.h"
#include "printer_state_map.h"
#include "shared_links.h"

namespace pelcor::app {

namespace {

// How long a read waits for the printer's answer.
constexpr int32_t kReadTimeoutMs = 1000;
// How long a printer with nothing to print may take to answer GS r before
// it counts as one that does not answer it.
constexpr int32_t kFirstQuestionMarginMs = 1000;

struct PelcorDevice {
  std::string address;
  // The address's long-lived link, held while the device is open; null for
  // a capture file.
  std::shared_ptr<SharedLink> shared;
  // A capture file's own link.
  ZqLink* ownLink = nullptr;
  // A capture file cannot answer; asking would only add request bytes to
  // the capture.
  bool answersStatus = true;
  // The connection failed: writes are refused until a status request
  // takes the link's current connection as the device's own.
  bool dropped = false;
  // The link's reconnect count when the device took its connection.
  uint32_t connection = 0;
  bool stateKnown = false;
  ZqPrinterState state{};

  ZqLink* Link() const { return shared ? shared->Link() : ownLink; }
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
  for (const LocalDevice& found : ListLocalDevices()) {
    const std::string uri = DeviceUriForAddress(found.address);
    if ((cb)(found.info.c_str(), uri.c_str(), found.deviceId.c_str(), data)) return true;
  }
  return false;
}

// Whether the link failed, or connected again, since the device took its
// connection: the device's connection is gone either way.
bool ConnectionChanged(const PelcorDevice& data) {
  if (!data.shared) return false;
  ZqLinkCounters counters{};
  ZqLink* link = data.Link();
  if (link == nullptr || ZqGetLinkCounters(link, &counters) != 0) return true;
  return !counters.up || counters.reconnects != data.connection;
}

// The link's current connection becomes the device's: false when the link
// is down (the device stays dropped).
bool TakeConnection(PelcorDevice& data) {
  ZqLinkCounters counters{};
  ZqLink* link = data.Link();
  if (link == nullptr || ZqGetLinkCounters(link, &counters) != 0 || !counters.up) return false;
  data.connection = counters.reconnects;
  data.dropped = false;
  return true;
}

bool Dropped(PelcorDevice& data) {
  if (!data.dropped && ConnectionChanged(data)) data.dropped = true;
  return data.dropped;
}

// Opens the address's link (again): 0, -1 or -3 as ZqOpenLink.
int32_t OpenSharedLink(PelcorDevice& data) { return data.shared->Open(); }

bool OpenDevice(pappl_device_t* device, const char* uri, const char*) {
  // Checked again at every opening: the state file may have been edited,
  // or a folder on the way replaced by a link, since the printer was made.
  if (const std::string why = CaptureRefusal(uri != nullptr ? uri : "", CaptureFolder()); !why.empty()) {
    papplDeviceError(device, "Refused: %s.", why.c_str());
    return false;
  }
  const char* shown = uri != nullptr ? uri : "(none)";
  const std::string address = AddressForDeviceUri(uri != nullptr ? uri : "");
  auto data = std::make_unique<PelcorDevice>();
  data->address = address;
  data->answersStatus = address.rfind("file:", 0) != 0;
  int32_t status = -3;
  if (address.empty()) {
    status = -3;
  } else if (!data->answersStatus) {
    status = ZqOpenLink(address.c_str(), &data->ownLink);
    if (status != 0) data->ownLink = nullptr;
  } else {
    data->shared = HoldLink(address);
    if (!data->shared) {
      // PAPPL opens the device again for the job later.
      papplDeviceError(device, "%s is in use by another printer's job.", shown);
      return false;
    }
    // A link not open yet is opened by the first status request, which
    // every user of the device makes first (a job's wait for a printable
    // printer, the status poll), and not here: PAPPL holds the printer's
    // lock while it opens a device, and connecting to a printer that takes
    // the connection and answers nothing takes seconds, in which every look
    // at the printer (the status rounds, the live state, Get-Printers)
    // would wait for it.
    status = 0;
  }
  // A printer that answers status is waited for when it does not answer
  // yet: the job shows why it waits, and the status requests open the link
  // once the printer is back. A capture file has nothing to wait for.
  const bool waitable = status != -3 && data->answersStatus;
  if (data->Link() == nullptr && !waitable) {
    papplDeviceError(device, "Cannot open %s (%s).", shown,
                     status == -3 ? "not a valid address" : "the printer does not answer");
    ReleaseLink(data->shared);
    return false;
  }
  // Not an error yet: whoever waits for the printer shows that it does
  // not answer.
  data->dropped = data->answersStatus ? !TakeConnection(*data) : data->Link() == nullptr;
  {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    g_devices.insert(device);
  }
  papplDeviceSetData(device, data.release());
  return true;
}

void CloseDevice(pappl_device_t* device) {
  PelcorDevice* data = Data(device);
  {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    g_devices.erase(device);
  }
  if (data == nullptr) return;
  // The shared link stays open, watched, for the next device.
  ReleaseLink(data->shared);
  if (data->ownLink != nullptr) ZqCloseLink(data->ownLink);
  delete data;
  papplDeviceSetData(device, nullptr);
}

// Takes the link's connection as the device's own again after its own
// failed: the library connects a failed link again on the next call (here
// the status request), a link never opened is opened.
bool Reconnect(pappl_device_t* device, PelcorDevice& data) {
  // Whatever PAPPL still buffers was meant for the failed connection: while
  // dropped, WriteDevice refuses it and the flush empties the buffer.
  papplDeviceFlush(device);
  if (data.Link() == nullptr) {
    if (const int32_t opened = OpenSharedLink(data); opened != 0) {
      if (opened == -3) papplDeviceError(device, "Cannot open %s (not a valid address).", data.address.c_str());
      return false;
    }
  }
  ZqPrinterState state{};
  if (ZqQueryPrinterState(data.Link(), &state) != 0) return false;
  return TakeConnection(data);
}

ssize_t ReadDevice(pappl_device_t* device, void* buffer, size_t bytes) {
  PelcorDevice* data = Data(device);
  if (data == nullptr || Dropped(*data)) return -1;
  const auto length = static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes);
  const int32_t got = ZqReadLink(data->Link(), static_cast<uint8_t*>(buffer), length, kReadTimeoutMs);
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
    // Looked at before each write: the link may have failed (its watch
    // found it) or connected again since the last one, and the job's next
    // bytes must not start a new connection's stream mid-job.
    if (Dropped(*data)) {
      papplDeviceError(device, "The printer's connection dropped.");
      return -1;
    }
    const auto chunk = static_cast<int32_t>(left > INT32_MAX ? INT32_MAX : left);
    const int32_t wrote = ZqWriteLink(data->Link(), next, chunk);
    if (wrote <= 0) {
      data->dropped = true;
      papplDeviceError(device, "The printer stopped taking data.");
      return -1;
    }
    next += wrote;
    left -= static_cast<size_t>(wrote);
  }
  // The bytes went out, but the connection is gone now, or this very write
  // connected again and they went to the new one: they count as taken (the
  // printer may print them), and the job is sent again whole all the same.
  Dropped(*data);
  return static_cast<ssize_t>(bytes);
}

pappl_preason_t DeviceStatus(pappl_device_t* device) {
  PelcorDevice* data = Data(device);
  // A capture file never answers: it reports nothing rather than a guess.
  if (data == nullptr || !data->answersStatus) return PAPPL_PREASON_NONE;
  // A dropped connection is replaced here and not in the request that
  // found it dropped, so that an unanswered request after a job is never
  // followed by an answer over a new connection that took none of the job.
  const bool droppedBefore = data->dropped;
  if (!droppedBefore && Dropped(*data)) {
    // Found dropped now (the link's watch saw it fail, or it connected
    // again meanwhile): this request does not answer for the job's bytes.
    data->stateKnown = false;
    return PAPPL_PREASON_OFFLINE;
  }
  if (droppedBefore && !Reconnect(device, *data)) {
    data->stateKnown = false;
    return PAPPL_PREASON_OFFLINE;
  }
  data->stateKnown = ZqQueryPrinterState(data->Link(), &data->state) == 0;
  if (!data->stateKnown || ConnectionChanged(*data)) {
    data->dropped = true;
    data->stateKnown = false;
    return PAPPL_PREASON_OFFLINE;
  }
  // A printer that answered nothing when its link opened answers now.
  if (data->shared) data->shared->WatchIfNotWatched();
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

ZqLink* LinkOfDevice(pappl_device_t* device) { return IsPelcorDevice(device) ? Data(device)->Link() : nullptr; }

bool ConnectionDropped(pappl_device_t* device) { return IsPelcorDevice(device) && Dropped(*Data(device)); }

namespace {

long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// The device's link when it may be asked whether the printer printed:
// null for any other device and for a connection that is gone.
PelcorDevice* AskableDevice(pappl_device_t* device) {
  if (!IsPelcorDevice(device)) return nullptr;
  PelcorDevice* data = Data(device);
  return data->shared ? data : nullptr;
}

}  // namespace

PrintedAnswer ConfirmPrinted(pappl_device_t* device, long& waitedMs) {
  waitedMs = 0;
  PelcorDevice* data = AskableDevice(device);
  if (data == nullptr) return PrintedAnswer::kNotAsked;
  if (Dropped(*data)) return PrintedAnswer::kLinkFailed;
  const PaperReply reply = data->shared->Reply();
  if (reply == PaperReply::kSilent) return PrintedAnswer::kNotAsked;
  const auto start = std::chrono::steady_clock::now();
  const int32_t answer = ZqConfirmPrinted(data->Link(), 0);
  waitedMs = MillisecondsSince(start);
  // An answer over a connection that is not the job's would only say that
  // a printer which received none of the job has nothing left to print.
  if (Dropped(*data) || answer == ZQ_CONFIRM_LINK_FAILED || answer < 0) {
    data->dropped = true;
    return PrintedAnswer::kLinkFailed;
  }
  switch (answer) {
    case ZQ_CONFIRM_PRINTED:
      data->shared->SetReply(PaperReply::kAnswers);
      return PrintedAnswer::kPrinted;
    case ZQ_CONFIRM_PAPER_OUT: return PrintedAnswer::kPaperOut;
    case ZQ_CONFIRM_COVER_OPEN: return PrintedAnswer::kCoverOpen;
    case ZQ_CONFIRM_OFFLINE: return PrintedAnswer::kOffline;
    default: break;
  }
  if (reply == PaperReply::kUnknown) {
    data->shared->SetReply(PaperReply::kSilent);
    return PrintedAnswer::kFoundSilent;
  }
  return PrintedAnswer::kNoAnswer;
}

PrintedAnswer FindOutWhetherPrinterConfirms(pappl_device_t* device) {
  PelcorDevice* data = AskableDevice(device);
  if (data == nullptr || data->shared->Reply() != PaperReply::kUnknown || Dropped(*data)) {
    return PrintedAnswer::kNotAsked;
  }
  const int32_t answer = ZqConfirmPrinted(data->Link(), kFirstQuestionMarginMs);
  if (Dropped(*data)) return PrintedAnswer::kNotAsked;
  if (answer == ZQ_CONFIRM_PRINTED) {
    data->shared->SetReply(PaperReply::kAnswers);
    return PrintedAnswer::kPrinted;
  }
  if (answer == ZQ_CONFIRM_NO_ANSWER) {
    data->shared->SetReply(PaperReply::kSilent);
    return PrintedAnswer::kFoundSilent;
  }
  return PrintedAnswer::kNotAsked;
}

namespace {

// PAPPL 1.3 creates its own schemes (file, socket, usb, ...) on first use
// of the scheme list, unless a scheme has been added before: then the list
// holds only the added ones. Any look-up of a non-file scheme fills the
// list with PAPPL's own.
void EnsureBuiltInSchemes() { papplDeviceIsSupported("socket://localhost"); }

}  // namespace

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
