// The exports of device discovery: an opaque list that owns its texts, read
// through a count and accessors, so that callers through ctypes never hand
// the library a buffer or a structure layout.
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "link/device_discovery.h"
#include "pelcor.h"

struct ZqDeviceList {
  std::vector<pelcor::FoundDevice> devices;
};

namespace {

// Both accessors rely on this check, so they have a single pointer to test. With two devices in
// the list, indexes 0 and 1 give a device, while -1, 2 and a null list give null.
const pelcor::FoundDevice* DeviceAt(const ZqDeviceList* list, int32_t index) {
  if (list == nullptr || index < 0 || static_cast<size_t>(index) >= list->devices.size()) return nullptr;
  return &list->devices[static_cast<size_t>(index)];
}

}  // namespace

extern "C" {

// A null root keeps what FromEnvironment chose, and each root is replaced on its own. The caller
// owns the list that comes back and ends it with ZqFreeDeviceList. An exception becomes null here
// because it must not cross into a C caller.
ZqDeviceList* ZqListDevicesUnder(const char* sysfsRoot, const char* devRoot) {
  try {
    pelcor::UsbSearchRoots roots = pelcor::UsbSearchRoots::FromEnvironment();
    if (sysfsRoot != nullptr) roots.sysfs = sysfsRoot;
    if (devRoot != nullptr) roots.dev = devRoot;
    auto* list = new ZqDeviceList;
    list->devices = pelcor::DiscoverDevices(roots);
    return list;
  } catch (...) {
    return nullptr;  // no memory for the list
  }
}

ZqDeviceList* ZqListDevices(void) { return ZqListDevicesUnder(nullptr, nullptr); }

// A list that found nothing gives 0, which differs from the status code for a null list.
int32_t ZqDeviceCount(const ZqDeviceList* list) {
  if (list == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  return static_cast<int32_t>(list->devices.size());
}

// The text stays inside the list: callers must not free it, nor use it after ZqFreeDeviceList. An
// empty text comes back as "", so null always means a bad list, index or field.
const char* ZqDeviceText(const ZqDeviceList* list, int32_t index, int32_t field) {
  const pelcor::FoundDevice* device = DeviceAt(list, index);
  if (device == nullptr) return nullptr;
  switch (field) {
    case ZQ_DEVICE_ADDRESS: return device->address.c_str();
    case ZQ_DEVICE_STABLE_ADDRESS: return device->stableAddress.c_str();
    case ZQ_DEVICE_NODE: return device->node.c_str();
    case ZQ_DEVICE_NAME: return device->name.c_str();
    case ZQ_DEVICE_MAKER: return device->maker.c_str();
    case ZQ_DEVICE_PRODUCT: return device->product.c_str();
    case ZQ_DEVICE_SERIAL_NUMBER: return device->serialNumber.c_str();
    case ZQ_DEVICE_WHY_NOT: return device->whyNot.c_str();
    default: return nullptr;
  }
}

int32_t ZqDeviceNumber(const ZqDeviceList* list, int32_t index, int32_t field) {
  const pelcor::FoundDevice* device = DeviceAt(list, index);
  if (device == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  switch (field) {
    case ZQ_DEVICE_KIND: return static_cast<int32_t>(device->kind);
    case ZQ_DEVICE_VENDOR_ID: return device->vendorId;
    case ZQ_DEVICE_PRODUCT_ID: return device->productId;
    case ZQ_DEVICE_MAY_OPEN: return device->mayOpen ? 1 : 0;
    case ZQ_DEVICE_OURS:
      // Both ids have to match; the maker's id alone gives 0.
      return device->vendorId == pelcor::kPrinterVendorId && device->productId == pelcor::kPrinterProductId ? 1 : 0;
    default: return ZQ_STATUS_INVALID_ARGUMENT;
  }
}

// Null is allowed, as delete ignores it.
void ZqFreeDeviceList(ZqDeviceList* list) { delete list; }

}  // extern "C"
