# Epson TM-T20II, from Epson's published manuals and character code tables.
# Epson printers answer GS I 66 with "EPSON" and GS I 67 with the model name.
name = epson-tm-t20ii
description = Epson TM-T20II, 80 mm paper
identity_maker = EPSON
identity_model = TM-T20II

dots_per_inch = 203
paper_width_mm = 80
printable_dots = 576
fonts = A:12x24:48, B:9x17:64

code_pages = cp437:0, katakana:1, cp850:2, cp860:3, cp863:4, cp865:5, cp857:13, cp737:14, iso8859-7:15, wpc1252:16, cp866:17, cp852:18, cp858:19, cp720:32, cp775:33, cp855:34, cp861:35, cp862:36, cp864:37, cp869:38, iso8859-2:39, iso8859-15:40, cp1125:44, cp1250:45, cp1251:46, cp1253:47, cp1254:48, cp1255:49, cp1256:50, cp1257:51, cp1258:52
# The models sold outside East Asia; the Chinese, Japanese, Korean and
# Taiwanese ones carry a two-byte font and need a profile of their own.
two_byte = none

barcode_systems = UPCA, UPCE, EAN13, EAN8, CODE39, ITF, CODABAR, CODE93, CODE128
native_qr = yes
qr_largest_version = 40
native_pdf417 = yes

raster = gsv0
largest_band_rows = unknown

# The autocutter leaves one point uncut; whether it can cut through is not known.
full_cut = unknown
partial_cut = yes
drawer_pins = 2, 5

# Automatic status back (GS a) and GS I are Epson's own commands.
automatic_status = yes
identity_replies = yes
# GS r (the paper sensor status, answered once all before it has printed)
# is in Epson's command reference for the TM series. The published print
# speed is the fastest, for text; pictures and low power print slower, so
# it is no bound for waiting on a job: unknown.
paper_status_reply = yes
print_speed_mm_s = unknown
