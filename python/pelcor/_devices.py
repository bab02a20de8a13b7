"""The printers and lines this machine has, as the library finds them
(ZqListDevices): USB printers of the kernel's printer driver, serial lines
that exist and parallel ports, each with whether this user may open it."""

from __future__ import annotations

import ctypes
import os
from dataclasses import dataclass
from typing import List, Optional

from ._library import lib

# pelcor.h's device kinds and fields.
_KINDS = {1: "usb", 2: "serial", 3: "parallel"}
_ADDRESS, _STABLE_ADDRESS, _NODE, _NAME, _MAKER, _PRODUCT, _SERIAL_NUMBER, _WHY_NOT = range(8)
_KIND, _VENDOR_ID, _PRODUCT_ID, _MAY_OPEN = range(4)


@dataclass(frozen=True)
class Device:
    """One device found. ``address`` names its node and opens it with
    ``pelcor.Printer``; ``stable_address`` survives a replug (a USB printer
    by its ids). Ids, maker, product and serial number are USB only (None
    or "" when not known); ``why_not`` says why ``may_open`` is False."""

    kind: str  # "usb", "serial" or "parallel"
    address: str
    stable_address: str
    node: str
    name: str
    vendor_id: Optional[int]
    product_id: Optional[int]
    maker: str
    product: str
    serial_number: str
    may_open: bool
    why_not: str


def _root(path: Optional[os.PathLike | str]) -> Optional[bytes]:
    return None if path is None else os.fsencode(path)


def devices(sysfs_root: Optional[os.PathLike | str] = None,
            dev_root: Optional[os.PathLike | str] = None) -> List[Device]:
    """The devices found, USB printers first, then serial lines, then
    parallel ports. The roots default to "/sys" and "/dev", or the folders
    named by PELCOR_SYSFS_ROOT and PELCOR_DEV_ROOT."""
    handle = lib.ZqListDevicesUnder(_root(sysfs_root), _root(dev_root))
    if not handle:
        raise MemoryError("pelcor: no memory for the device list")
    try:
        return [_device(handle, i) for i in range(lib.ZqDeviceCount(handle))]
    finally:
        lib.ZqFreeDeviceList(handle)


def _device(handle: ctypes.c_void_p, i: int) -> Device:
    def text(field: int) -> str:
        return os.fsdecode(lib.ZqDeviceText(handle, i, field) or b"")

    def number(field: int) -> Optional[int]:
        value = lib.ZqDeviceNumber(handle, i, field)
        return None if value < 0 else value

    return Device(kind=_KINDS.get(lib.ZqDeviceNumber(handle, i, _KIND), "unknown"),
                  address=text(_ADDRESS), stable_address=text(_STABLE_ADDRESS), node=text(_NODE),
                  name=text(_NAME), vendor_id=number(_VENDOR_ID), product_id=number(_PRODUCT_ID),
                  maker=text(_MAKER), product=text(_PRODUCT), serial_number=text(_SERIAL_NUMBER),
                  may_open=lib.ZqDeviceNumber(handle, i, _MAY_OPEN) == 1, why_not=text(_WHY_NOT))
