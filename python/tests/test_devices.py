"""pelcor.devices() over a fake sysfs tree laid out as the kernel's USB
printer driver and tty class lay it out."""

from __future__ import annotations

import os
from pathlib import Path

import pytest

import pelcor


def add_usb_printer(root: Path, number: int, ids: tuple[str, str], **strings: str) -> None:
    device = root / "sys/devices/usb1" / f"1-{number}"
    interface = device / f"1-{number}:1.0"
    interface.mkdir(parents=True)
    (device / "idVendor").write_text(ids[0] + "\n")
    (device / "idProduct").write_text(ids[1] + "\n")
    for name, value in strings.items():
        (device / name).write_text(value + "\n")
    member = root / "sys/class/usbmisc" / f"lp{number}"
    member.mkdir(parents=True)
    (member / "device").symlink_to(Path("../../../devices/usb1") / f"1-{number}" / f"1-{number}:1.0")


@pytest.fixture
def tree(tmp_path: Path) -> Path:
    (tmp_path / "dev/usb").mkdir(parents=True)
    add_usb_printer(tmp_path, 0, ("0483", "7540"), manufacturer="Pelcor", product="Receipt 80", serial="A1B2")
    (tmp_path / "dev/usb/lp0").write_bytes(b"")
    add_usb_printer(tmp_path, 1, ("0483", "7540"))  # no node: the driver has not made one
    (tmp_path / "sys/class/tty/ttyUSB0").mkdir(parents=True)
    (tmp_path / "dev/ttyUSB0").write_bytes(b"")
    (tmp_path / "sys/class/tty/tty1").mkdir()  # a console, not a serial line
    return tmp_path


def test_devices_lists_printers_and_lines_with_whether_they_open(tree: Path) -> None:
    dev = tree / "dev"
    found = pelcor.devices(tree / "sys", dev)
    rows = [(d.kind, d.address, d.stable_address, d.vendor_id, d.product_id, d.maker, d.product,
             d.serial_number, d.may_open, d.why_not) for d in found]
    assert rows == [
        ("usb", f"usb:{dev}/usb/lp0", "usb://0483:7540", 0x0483, 0x7540, "Pelcor", "Receipt 80", "A1B2", True, ""),
        ("usb", f"usb:{dev}/usb/lp1", "usb://0483:7540/?index=1", 0x0483, 0x7540, "", "", "", False,
         f"{dev}/usb/lp1 does not exist (driver not loaded?)"),
        ("serial", f"serial:{dev}/ttyUSB0", f"serial:{dev}/ttyUSB0", None, None, "", "", "", True, ""),
    ]
    assert found[0].node == f"{dev}/usb/lp0" and found[0].name == "lp0"


def test_devices_takes_the_roots_from_the_environment(tree: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setenv("PELCOR_SYSFS_ROOT", str(tree / "sys"))
    monkeypatch.setenv("PELCOR_DEV_ROOT", str(tree / "dev"))
    assert [d.name for d in pelcor.devices()] == ["lp0", "lp1", "ttyUSB0"]


def test_a_found_address_opens(tree: Path) -> None:
    first = pelcor.devices(tree / "sys", tree / "dev")[0]
    with pelcor.Printer(first.address) as printer:
        printer.write(b"\x1b@")
    assert (tree / "dev/usb/lp0").read_bytes() == b"\x1b@"


def test_nothing_in_an_empty_tree(tmp_path: Path) -> None:
    assert pelcor.devices(tmp_path / "sys", tmp_path / "dev") == []
