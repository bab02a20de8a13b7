"""Printer.row, table and rule: the library's bytes for the same call, the
command's bytes for the same table, and refused rows raising
InvalidArgument with nothing sent."""

from __future__ import annotations

import ctypes
import subprocess

import pytest

import pelcor
from pelcor import _tables
from pelcor._library import lib

from pelcor_program import PROGRAM, offers


def test_row_is_the_librarys(capture, c_reference):
    with pelcor.Printer(capture.address) as printer:
        printer.row(["Maple muffin with marmalade", "2", "7.00"], columns=[24, 8, 16], align="l,r,r", size=2,
                    bold=True)
    cells = (ctypes.c_char_p * 3)(b"Maple muffin with marmalade", b"2", b"7.00")
    columns = (_tables.Column * 3)(_tables.Column(24, 0), _tables.Column(8, 2), _tables.Column(16, 2))
    options = _tables.RowOptions(2, 2, 1, 0, pelcor._text.TextOptions(None, 0))
    expected = c_reference(lambda: lib.ZqPrintTableRow(None, cells, 3, columns, ctypes.byref(options)))
    assert capture.bytes() == expected
    assert expected.count(b"\n") == 3  # the name wraps onto three lines at double width


def test_rule_is_the_librarys(capture, c_reference):
    with pelcor.Printer(capture.address) as printer:
        printer.rule()
        printer.rule("=")
    options = _tables.RuleOptions(0, ord("="), pelcor._text.TextOptions(None, 0))
    expected = c_reference(lambda: lib.ZqPrintRule(None, None) or lib.ZqPrintRule(None, ctypes.byref(options)))
    assert capture.bytes() == expected
    assert expected.count(b"=") == 48


def test_paper_cells_follow_the_profile(capture):
    with pelcor.Printer(capture.address, profile="generic-58mm") as printer:
        assert printer.paper_cells == 32
    with pelcor.Printer(capture.address) as printer:
        assert printer.paper_cells == 48


@pytest.mark.skipif(not offers("print"), reason="needs the pelcor program (PELCOR_COMMAND)")
def test_table_is_what_the_command_prints(capture, tmp_path):
    rows = [["拿铁咖啡", "2", "28.00"], ["Maple | Muffin Mocha Mix", "12", "13.50"]]
    with pelcor.Printer(capture.address, profile="pelcor-reference-58mm") as printer:
        printer.table(rows, columns=[16, 6, 0], align=["l", "c", "r"])
        printer.rule()
    job = tmp_path / "command.bin"
    subprocess.run([PROGRAM, "print", "--quiet", "--to", f"file:{job}", "--profile", "pelcor-reference-58mm",
                    "--columns", "16,6,0", "--align", "l,c,r", "--row", "拿铁咖啡|2|28.00",
                    "--row", "Maple \\| Muffin Mocha Mix|12|13.50", "--rule"], check=True, timeout=60)
    assert job.read_bytes() == b"\x1b@" + capture.bytes()


@pytest.mark.parametrize(
    "call",
    [
        lambda p: p.row(["Tea", "1.00"], columns=[41, 8]),
        lambda p: p.row(["Tea", "1.00"], columns=[40, 8], align="l,x"),
        lambda p: p.row(["Tea", "1.00"], align="l"),
        lambda p: p.row(["Tea", "1.00"], columns=[48]),
        lambda p: p.row(["Tea", None]),
        lambda p: p.row("Tea"),
        lambda p: p.row([]),
        lambda p: p.row(["Tea"], size=9),
        lambda p: p.row(["Tea"], columns=[-1]),
        lambda p: p.row(["茶", "1.00"]),
        lambda p: p.row(["中", "1.00"], columns=[1, 8], encoding="gb18030"),
        lambda p: p.table([["Tea", "1.00"], ["茶", "2.00"]]),
        lambda p: p.rule("ab"),
        lambda p: p.rule("\u0301"),
    ],
)
def test_refused_rows_send_nothing(capture, call):
    with pelcor.Printer(capture.address) as printer:
        with pytest.raises(pelcor.InvalidArgument):
            call(printer)
    assert capture.bytes() == b""


def test_a_closed_printer_has_no_link(capture):
    printer = pelcor.Printer(capture.address)
    with pytest.raises(pelcor.NoLink):
        printer.row(["Tea"])
