# Any ESC/POS printer for 58 mm paper: only what holds for all of them.
# Choose it with ?profile=generic-58mm.
name = generic-58mm
description = An ESC/POS printer for 58 mm paper
identity_maker = unknown
identity_model = unknown

# 48 mm printed of the 58 at 8 dots a millimetre.
dots_per_inch = 203
paper_width_mm = 58
printable_dots = 384
fonts = A:12x24:32, B:9x17:42

# The ESC t numbers these tables share across receipt printers.
code_pages = cp437:0, katakana:1, cp850:2, cp860:3, cp863:4, cp865:5, wpc1252:16, cp866:17, cp852:18, cp858:19
two_byte = unknown

barcode_systems = unknown
native_qr = unknown
qr_largest_version = unknown
native_pdf417 = unknown

raster = gsv0
largest_band_rows = unknown

full_cut = unknown
partial_cut = unknown
drawer_pins = unknown

automatic_status = unknown
identity_replies = unknown
paper_status_reply = unknown
print_speed_mm_s = unknown
