/*
 * pelcor: one link to one ESC/POS thermal receipt or label printer.
 *
 * Every function returns a signed status code (see ZQ_STATUS_...). The
 * library holds one link per process; open it with ZqOpenDevice, drive it
 * with the command and picture functions, close it with ZqCloseDevice.
 * Buffers and strings are lent for one call only; the library keeps no
 * pointer to them. Call the library from one thread at a time.
 */
#ifndef PELCOR_H
#define PELCOR_H

#include <stdbool.h>
#include <stdint.h>

#if defined(PELCOR_BUILDING_LIBRARY)
#define PELCOR_API __attribute__((visibility("default")))
#else
#define PELCOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. 0 or more is success: 0, a byte count, or a status byte. */
#define ZQ_STATUS_OK 0
#define ZQ_STATUS_LINK_FAILED (-1)      /* open, close or transfer failed */
#define ZQ_STATUS_INVALID_ARGUMENT (-3) /* null buffer, bad length, out of range */
#define ZQ_STATUS_NO_LINK (-4)          /* no open link */
#define ZQ_STATUS_NOT_DONE (-6)         /* command did not go out whole, or no reply */

/* Port numbers for ZqOpenDevice. */
#define ZQ_PORT_USB_FIRST 0   /* first USB printer */
#define ZQ_PORT_COM1 1        /* COM1 .. COM10 are 1 .. 10 */
#define ZQ_PORT_COM10 10
#define ZQ_PORT_LPT1 11
#define ZQ_PORT_LPT2 12
#define ZQ_PORT_CAPTURE 13    /* 13 .. 19: the capture file "cmd.dat" */
#define ZQ_PORT_USB_INDEX0 20 /* 20 .. 30: USB printer by index (port - 20) */
#define ZQ_PORT_LAST 30

/* Fixed time-outs of every transfer, in milliseconds. */
#define ZQ_WRITE_TIMEOUT_MS 20000
#define ZQ_READ_TIMEOUT_MS 1000

/* ---- Link ---------------------------------------------------------- */

/* Opens the link chosen by port. baud is the COM line speed (at most
 * 115200, 0 keeps the line's speed); flowControl 0 none, 1 DSR/DTR,
 * 2 RTS/CTS, 3 XON/XOFF. Returns 0, -1 or -3. With a link already open,
 * returns 0 and keeps it. */
PELCOR_API int32_t ZqOpenDevice(int32_t port, int32_t baud, int32_t flowControl);
/* Closes and forgets the current link. Returns 0 or -1. */
PELCOR_API int32_t ZqCloseDevice(void);
/* True while a link is open. */
PELCOR_API bool ZqIsDeviceOpen(void);
/* Sends length bytes unchanged. Returns the count written, -1, -3 or -4. */
PELCOR_API int32_t ZqWritedata(const uint8_t *data, int32_t length);
/* Reads up to length bytes. Returns the count read, -1, -3 or -4. */
PELCOR_API int32_t ZqReaddata(uint8_t *buffer, int32_t length);

/* ---- Commands: 0, -3, -4 or -6 unless said otherwise ----------------- */

/* ESC @: reset the printer to its default modes. */
PELCOR_API int32_t ZqInitprint(void);
/* DLE EOT n, n 1 to 4; returns the printer's status byte 0..255. */
PELCOR_API int32_t ZqGetstatus(int32_t n);
/* Sends the bytes of a NUL-terminated text (GBK or ASCII) unchanged. */
PELCOR_API int32_t ZqPrintstr(const char *text);
/* ESC a n: 0 left, 1 centre, 2 right. */
PELCOR_API int32_t ZqSetAlign(int32_t n);
/* ESC - n and FS - n: underline of one- and two-byte characters. */
PELCOR_API int32_t ZqEnableUnderline(bool on);
/* ESC E n: emphasised. */
PELCOR_API int32_t ZqEnableEmphasized(bool on);
/* ESC G n: double-strike. */
PELCOR_API int32_t ZqEnableDoublestrike(bool on);
/* GS ! n: width and height factors minus one, 0 to 7 each. */
PELCOR_API int32_t ZqSetCharsize(int32_t width, int32_t height);
/* ESC 3 n: line spacing, 0 to 255 motion units. */
PELCOR_API int32_t ZqSetLinespacing(int32_t n);
/* ESC $ nL nH: absolute print position, 0 to 65280. */
PELCOR_API int32_t ZqSetAbsposition(int32_t n);
/* GS L nL nH: left margin, 0 to 65280. */
PELCOR_API int32_t ZqSetLeftmargin(int32_t n);
/* GS W nL nH: print area width, 0 to 65535. */
PELCOR_API int32_t ZqSetPrintwidth(int32_t n);
/* ESC J n: print and feed n motion units, 0 to 255. */
PELCOR_API int32_t ZqFeedpaper(int32_t n);
/* GS V 66 0: feed to the cutter and cut partially. */
PELCOR_API int32_t ZqCutpaper(void);
/* GS FF: feed label or black-mark paper to the next print start. */
PELCOR_API int32_t ZqNextPage(void);

/* ---- Pictures (BMP, JPEG, PNG, GIF) --------------------------------- */

/* Prints the picture as one raster bit image (GS v 0). */
PELCOR_API int32_t ZqprintRPicture(const char *path);
/* Prints the picture as raster bit images of bandHeight rows each. */
PELCOR_API int32_t ZqprintRPictureBand(const char *path, int32_t bandHeight);
/* Stores the picture in the printer as NV bit image 1 (FS q). */
PELCOR_API int32_t ZqDefineNVPicture(const char *path);

#ifdef __cplusplus
}
#endif

#endif /* PELCOR_H */
