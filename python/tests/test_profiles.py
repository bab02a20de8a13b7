"""Printer profiles from Python: chosen by name or by address, refused when
unknown."""

from __future__ import annotations

import pytest

import pelcor


def test_the_profile_names_are_the_librarys():
    names = pelcor.profile_names()
    assert names == sorted(names)
    for name in ("generic-58mm", "generic-80mm", "pelcor-reference"):
        assert name in names


@pytest.mark.parametrize(
    "profile, address_option, expected",
    [
        (None, "", "generic-80mm"),
        ("generic-58mm", "", "generic-58mm"),
        (None, "?profile=epson-tm-t88v", "epson-tm-t88v"),
        # The profile given to Printer wins over the address's.
        ("pelcor-reference", "?profile=generic-58mm", "pelcor-reference"),
    ],
)
def test_an_open_printer_uses_the_profile_chosen(capture, profile, address_option, expected):
    with pelcor.Printer(capture.address + address_option, profile=profile) as printer:
        assert printer.profile == expected
        printer.write(b"\x1b@")
    assert capture.bytes() == b"\x1b@"


@pytest.mark.parametrize("name", ["no-such-printer", "../generic-80mm", "", "GENERIC-80MM"])
def test_an_unknown_profile_is_refused_before_anything_opens(capture, name):
    with pytest.raises(pelcor.InvalidArgument, match="profile"):
        pelcor.Printer(capture.address, profile=name)
    assert not capture.path.exists()


def test_an_unknown_profile_in_the_address_is_a_malformed_address(capture):
    printer = pelcor.Printer(capture.address + "?profile=no-such-printer")
    with pytest.raises(pelcor.InvalidArgument):
        printer.open()
    assert not printer.is_open


def test_a_closed_printer_has_no_link_to_ask(capture):
    printer = pelcor.Printer(capture.address, profile="generic-58mm")
    with pytest.raises(pelcor.NoLink):
        printer.profile


@pytest.mark.parametrize(
    "profile, same_as",
    [
        # A printer named by its model: text goes into the model's tables.
        ("generic-80mm", None),
        # No model named: Chinese mode, as text always went out.
        (None, "gb18030"),
    ],
)
def test_text_without_an_encoding_follows_whether_a_model_was_named(tmp_path, profile, same_as):
    text = "Café 5 €\n"
    default_path, explicit_path = tmp_path / "default.bin", tmp_path / "explicit.bin"
    with pelcor.Printer(f"file:{default_path}", profile=profile) as printer:
        printer.text(text)
    with pelcor.Printer(f"file:{explicit_path}", profile=profile) as printer:
        printer.text(text, encoding=same_as)
    assert default_path.read_bytes() == explicit_path.read_bytes()
    # The two rules give different bytes for this text, so the check above
    # tells them apart.
    with pelcor.Printer(f"file:{tmp_path / 'other.bin'}", profile=profile) as printer:
        printer.text(text, encoding="gb18030" if same_as is None else None)
    assert (tmp_path / "other.bin").read_bytes() != default_path.read_bytes()
