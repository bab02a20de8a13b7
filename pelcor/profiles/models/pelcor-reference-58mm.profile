# The printer the ZqRavelo dialog (tool/) is made for, switched to 58 mm paper.
# Every fact here is one the dialog relies on: what it sends and reads.
name = pelcor-reference-58mm
description = The dialog's reference printer (GBK Chinese mode), 58 mm paper
# It answers GS I 67 (the dialog's version query reads the reply), but
# what it answers is not recorded anywhere.
identity_maker = unknown
identity_model = unknown

dots_per_inch = 203
paper_width_mm = 58
printable_dots = 384
fonts = A:12x24:32, B:9x17:42

# The dialog's code-page list: the entry's position is the ESC t number.
# Where it lists a table twice, the lower number is given.
code_pages = cp437:0, katakana:1, cp850:2, cp860:3, cp863:4, cp865:5, wpc1252:16, cp866:17, cp852:18, cp858:19, cp1257:25, cp864:28, cp1255:32, cp861:56, cp855:60, cp857:61, cp862:62, cp737:64, cp869:66, cp874:70, cp1250:72, cp1251:73, cp1254:90, cp1256:92
# Chinese mode (FS &) reads GBK; the dialog leaves it with FS . before ESC t.
two_byte = gbk

# The sample page prints CODE128 (GS k 73), PDF417 and QR (GS ( k) with the
# printer's own commands. The other GS k systems are not known.
barcode_systems = CODE128
native_qr = yes
qr_largest_version = unknown
native_pdf417 = yes

raster = gsv0
largest_band_rows = unknown

# GS V 66 cuts partly; the full-cut setting makes the cutter cut through.
full_cut = yes
partial_cut = yes
# The drawer button pulses pin 2; pin 5 is not known.
drawer_pins = 2

# The emulator sends automatic status blocks (GS a).
automatic_status = yes
identity_replies = yes
# The emulator (pelcor emulate) plays this printer: it answers GS r once
# everything before it has printed. Its speed is the emulator's setting.
paper_status_reply = yes
print_speed_mm_s = unknown
