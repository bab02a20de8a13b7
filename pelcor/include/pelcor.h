/*
 * pelcor: links to ESC/POS thermal receipt and label printers.
 *
 * Every function returns a signed status code (see ZQ_STATUS_...). The
 * library holds one link per process; open it with ZqOpenDevice or
 * ZqOpenDeviceAt, drive it with the command and picture functions, close it
 * with ZqCloseDevice. More printers at once: ZqOpenLink and the functions
 * that take a ZqLink. Buffers and strings are lent for one call only; the
 * library keeps no pointer to them.
 *
 * Threads: every function may be called from any thread. Calls on one link
 * (the process's link, or one ZqLink) wait for each other: each runs whole,
 * as if it were alone, so its bytes are never mixed with another call's and
 * a status request gets its own answer. A call that waits on the printer
 * (a status read, a write to a stalled printer) holds the link for that
 * time, up to its time-out. Different links do not wait for each other.
 * A sequence of calls (open, print, close) is not one unit: another thread
 * may close the link between two of them, and the next call then returns
 * -4 (ZqWritedata, ZqReaddata) or -4/-6 as the function says.
 */
#ifndef PELCOR_H
#define PELCOR_H

#include <stdbool.h>
#include <stddef.h>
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

/* Flow control of a COM line (ZqOpenDevice's flowControl); any other value
 * means none. */
#define ZQ_FLOW_NONE 0
#define ZQ_FLOW_DTR_DSR 1  /* DTR raised; output waits while the printer drops DSR */
#define ZQ_FLOW_RTS_CTS 2  /* RTS raised; the driver waits for CTS */
#define ZQ_FLOW_XON_XOFF 3 /* the driver stops at XOFF and goes on at XON */

/* Fixed time-outs of every transfer, in milliseconds. */
#define ZQ_WRITE_TIMEOUT_MS 20000
#define ZQ_READ_TIMEOUT_MS 1000

/* ---- Link ---------------------------------------------------------- */

/* Opens the link chosen by port. baud is the COM line speed (at most
 * 115200, 0 keeps the line's speed); flowControl one of ZQ_FLOW_....
 * Returns 0, -1 or -3. With a link already open,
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
/* Drops what the printer sent and nobody read, without waiting for more:
 * call it before a request whose reply you then read, so that a reply that
 * came late to an earlier request is not taken for this one's. ZqGetstatus
 * does so itself. Returns 0, -1 (the link cannot be read) or -4. */
PELCOR_API int32_t ZqDiscardInput(void);

/* ---- Why a call failed ----------------------------------------------
 *
 * Each thread has its own record of why its last call failed: the system
 * call that failed or ran out of time (open, read, write, poll, ioctl,
 * tcsetattr, connect, the name lookup, ...) with the printer's device,
 * address or file, or a picture file that could not be read. Every call on
 * a link (the process's link or a ZqLink, opening ones included) empties it
 * when it begins, and the first failure inside the call fills it; another
 * thread's calls never touch it. Read it right after a call that returned
 * -1, -4 or -6: empty then means the reason was not the system's (no open
 * link, a closed handle, a printer that took its bytes and did not
 * answer). After a call that succeeded it may hold a failure the call got
 * past (the first of a host's addresses refused the connection). */

/* Returns the system's error number (errno) of this thread's last failure,
 * 0 when none is recorded or the failure had none (a file that is not a
 * picture), and writes its reason as a short English sentence,
 * NUL-terminated and cut to capacity - 1 bytes, when message is not NULL
 * and capacity > 0: "write to /dev/usb/lp0 failed: No such device",
 * "connect to 127.0.0.1:9100 failed: Connection refused", "write to
 * /dev/ttyUSB0 timed out"; "" when nothing is recorded. 256 bytes hold any
 * reason but a very long path. */
PELCOR_API int32_t ZqLastError(char *message, int32_t capacity);

/* ---- Commands: 0, -3, -4 or -6 unless said otherwise ----------------- */

/* ESC @: reset the printer to its default modes. */
PELCOR_API int32_t ZqInitprint(void);
/* DLE EOT n, n 1 to 4; returns the printer's status byte 0..255. Drops
 * unread input before the request (see ZqDiscardInput). */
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

/* Whole commands as bytes, for a program that builds a job itself (the
 * Python package does): the bytes the exports above and the printer
 * application send, from one place. */
#define ZQ_COMMAND_INITIALIZE 1   /* ESC @; a, b, c unused (0) */
#define ZQ_COMMAND_CUT 2          /* GS V 66 a: feed a units (0..255) then cut partially; b, c 0 */
#define ZQ_COMMAND_DRAWER_PULSE 3 /* ESC p: pin a (2 or 5), b ms on, c ms off (0..510 each,
                                   * rounded up to the printer's 2 ms steps); b or c -1: the
                                   * default pulse's, 50 ms on, 500 ms off */
/* Writes the command's bytes to `out` when they fit in `capacity` and gives
 * their number (8 at most; out NULL with capacity 0 learns it). -3 for an
 * unknown command or an argument out of range. */
PELCOR_API int32_t ZqCommandBytes(int32_t command, int32_t a, int32_t b, int32_t c, uint8_t *out,
                                  size_t capacity);

/* ---- Pictures (BMP, JPEG, PNG, GIF) --------------------------------- */

/* Prints the picture as one raster bit image (GS v 0). */
PELCOR_API int32_t ZqprintRPicture(const char *path);
/* Prints the picture as raster bit images of bandHeight rows each. */
PELCOR_API int32_t ZqprintRPictureBand(const char *path, int32_t bandHeight);
/* Stores the picture in the printer as NV bit image 1 (FS q). */
PELCOR_API int32_t ZqDefineNVPicture(const char *path);

/* ---- Links by address ------------------------------------------------
 *
 * An address names any printer (see README, "Addresses"):
 *   socket://HOST[:PORT][?timeout=MS]     raw TCP, port 9100 by default
 *   serial:DEVICE[?baud=N+flow=none|dtrdsr|rtscts|xonxoff]
 *   parallel:DEVICE
 *   usb://VVVV:PPPP[?index=N]             N-th USB printer with those ids
 *   usb:DEVICE                            a /dev/usb/lp* node
 *   file:PATH                             capture into a regular file
 * Each may end in ?profile=NAME (with '+' after other options), the model
 * the printer is; an unknown NAME is a malformed address.
 * A malformed address, an unknown scheme or an option that cannot be
 * honoured gives -3 and opens nothing.
 *
 * A ZqLink is one open printer link, independent of the process's link and
 * of every other ZqLink: each may be used from its own thread while others
 * are used from theirs; calls on one link wait for each other. A null link
 * in any function below means the process's link (ZqOpenDevice's). */
typedef struct ZqLink ZqLink;

/* Opens the process's link by address. 0, -1 or -3; with a link already
 * open, 0 and nothing changes. */
PELCOR_API int32_t ZqOpenDeviceAt(const char *address);
/* Opens a link of its own; *link receives it (null on failure). 0, -1, -3.
 * A network printer that does not accept within the connect time-out, or
 * refuses, gives -1. */
PELCOR_API int32_t ZqOpenLink(const char *address, ZqLink **link);
/* Closes the link and frees it; null closes the process's link. 0, -1 when
 * the line reported a failure while closing (the handle is freed anyway),
 * -3 for a handle that is not open (closed already), or from the link's own
 * state callback (nothing is closed). A call another thread
 * is making on the link finishes first; calls made with the handle after
 * closing return -4, for the life of the process: no later ZqOpenLink gives
 * the same handle again. A network link closes gracefully: queued bytes go
 * out and the printer gets up to 2 s to close its side. */
PELCOR_API int32_t ZqCloseLink(ZqLink *link);
/* Sends length bytes unchanged: the count written, -1, -3 or -4. Bounded by
 * ZQ_WRITE_TIMEOUT_MS; a network printer that has vanished or stopped
 * reading fails the write with -1 within about 10 s. */
PELCOR_API int32_t ZqWriteLink(ZqLink *link, const uint8_t *data, int32_t length);
/* Reads up to length bytes, waiting at most timeoutMs (0: what is there):
 * the count read (0 when nothing came), -1 (the printer closed the
 * connection, or the line failed), -3 or -4. A COM line waits at least
 * 200 ms; a capture file answers with length zero bytes at once. */
PELCOR_API int32_t ZqReadLink(ZqLink *link, uint8_t *buffer, int32_t length, int32_t timeoutMs);
/* Prints a picture as raster bit images on the link: bandHeight 0 sends
 * one image (the bytes of ZqprintRPicture), else bands of that many rows
 * (the bytes of ZqprintRPictureBand). 0, -3 (no such file, negative or
 * too large band height, a picture too large), -4, or -6. */
PELCOR_API int32_t ZqPrintPicture(ZqLink *link, const char *path, int32_t bandHeight);

/* The printer's state from the four real-time status requests
 * (DLE EOT 1, 2, 3 and 4). Each flag is true when the printer reports it;
 * bits are counted from 0 (least significant). A capture file answers
 * zeros, which reads as online with no flag set. */
typedef struct ZqPrinterState {
  bool online;               /* DLE EOT 1, bit 3 clear: the printer is online */
  bool drawerPinHigh;        /* DLE EOT 1, bit 2: drawer kick-out connector pin 3
                              * is high (what that means depends on the drawer) */
  bool coverOpen;            /* DLE EOT 2, bit 2: the cover is open */
  bool feedButtonPressed;    /* DLE EOT 2, bit 3: paper is being fed by the button */
  bool paperEndStop;         /* DLE EOT 2, bit 5: printing stopped for want of paper */
  bool error;                /* DLE EOT 2, bit 6: an error occurred (see DLE EOT 3) */
  bool cutterError;          /* DLE EOT 3, bit 3: auto-cutter error */
  bool unrecoverableError;   /* DLE EOT 3, bit 5: needs the power switched off */
  bool autoRecoverableError; /* DLE EOT 3, bit 6: clears by itself, e.g. head too hot */
  bool paperNearEnd;         /* DLE EOT 4, bit 2 or 3: roll near its end */
  bool paperEnd;             /* DLE EOT 4, bit 5 or 6: no paper */
  uint8_t raw[4];            /* the four status bytes as received, n = 1..4 */
} ZqPrinterState;

/* Drops unread input, sends DLE EOT 1 to 4 and fills state, waiting up to
 * ZQ_READ_TIMEOUT_MS for each answer. 0, -3 (null state), -4, or -6 when a
 * request does not go out or the printer does not answer all four (then
 * every flag is false and raw is zero: nothing is guessed). */
PELCOR_API int32_t ZqQueryPrinterState(ZqLink *link, ZqPrinterState *state);

/* Why a printer in a state will not print now, one bit each, in the order
 * a person would look: the paper, the cover, then the rest. A printer
 * without paper or with its cover open also reports itself offline and in
 * error because of it, so those two bits are given only when neither of
 * the first two explains the stop. The roll near its end is a warning: the
 * printer prints on. */
#define ZQ_NOT_READY_PAPER_OUT 0x01  /* paperEnd or paperEndStop */
#define ZQ_NOT_READY_COVER_OPEN 0x02 /* coverOpen */
#define ZQ_NOT_READY_OFFLINE 0x04    /* online clear, for no reason above */
#define ZQ_NOT_READY_ERROR 0x08      /* an error flag (any of the four), for no
                                        reason above */
#define ZQ_NOT_READY_STOPS 0x0F      /* the bits above: any one stops printing */
#define ZQ_WARN_PAPER_NEAR_END 0x10  /* paperNearEnd with paper not out */

/* The ZQ_NOT_READY_... and ZQ_WARN_... bits of the state, or -3 (null). */
PELCOR_API int32_t ZqPrinterStateReasons(const ZqPrinterState *state);
/* 1 when a printer in this state prints now (no ZQ_NOT_READY_STOPS bit),
 * 0 when it does not, -3 (null). */
PELCOR_API int32_t ZqPrinterStateReady(const ZqPrinterState *state);

/* ---- Standing in for the printer: real-time requests in a byte stream ---
 * A program that takes ESC/POS from terminals and passes it on to a printer
 * later (a print server's raw port) answers the terminals' real-time
 * requests itself, at once, and keeps them out of the bytes it passes on.
 * A scanner reads one terminal's stream in pieces cut anywhere and tells
 * the requests (DLE EOT n with n 1..4; GS r n with n 1, 2, 49, 50) from the
 * rest. A request counts only where a command may start: bytes inside
 * another command's parameters or data (raster rows, bit image columns,
 * a symbol's data, ...) are passed on as they are. A request's first bytes
 * at the end of one piece are held back until the next piece says whether
 * they are one. A scanner is used by one thread at a time. */
typedef struct ZqRequestScanner ZqRequestScanner;

#define ZQ_SCAN_BYTES 0   /* bytes to pass on, in order */
#define ZQ_SCAN_REQUEST 1 /* one whole request, its 3 bytes */

typedef void (*ZqScanCallback)(void *context, int32_t kind, const uint8_t *bytes, int32_t length);

/* A scanner at the start of a stream; null when out of memory. */
PELCOR_API ZqRequestScanner *ZqNewRequestScanner(void);
/* Frees it (null: nothing). Bytes it still held back are dropped. */
PELCOR_API void ZqFreeRequestScanner(ZqRequestScanner *scanner);
/* Reads length bytes: the callback gets the bytes to pass on and the
 * requests, in stream order, before this returns (pieces of up to length
 * bytes, or of what was held back). 0, or -3 (null scanner or callback,
 * null data with a length, negative length). */
PELCOR_API int32_t ZqScanRequests(ZqRequestScanner *scanner, const uint8_t *data, int32_t length,
                                  ZqScanCallback callback, void *context);
/* The stream ended: bytes held back go to the callback as ZQ_SCAN_BYTES,
 * and the next byte scanned starts a new stream. 0, -3. */
PELCOR_API int32_t ZqEndRequestScan(ZqRequestScanner *scanner, ZqScanCallback callback, void *context);

/* The byte a printer in this state answers GS r n with: n 1 or 49 the roll
 * sensors (bits 0 and 1: near its end; bits 2 and 3: no paper), n 2 or 50
 * the drawer connector (bit 0: pin 3 high). 0, -3 (null argument, other
 * n). The DLE EOT n answers are state->raw[n - 1]. */
PELCOR_API int32_t ZqPaperSensorReply(const ZqPrinterState *state, int32_t n, uint8_t *reply);
/* The byte a printer in this state answers DLE EOT n (1..4) with: the byte
 * it sent (state->raw[n - 1]) when raw holds any, else the byte of the
 * state's flags (a state made up by the caller, such as one with online
 * false for a printer that cannot be reached). 0, -3. */
PELCOR_API int32_t ZqTransmitStatusReply(const ZqPrinterState *state, int32_t n, uint8_t *reply);

/* ---- Picture options on a link ---------------------------------------
 *
 * How a picture's colours become dots:
 *   ZQ_DITHER_THRESHOLD        a dot is dark when any of red, green, blue is
 *                              below options->threshold (0..256; 200 is the
 *                              rule of the other picture functions)
 *   ZQ_DITHER_FLOYD_STEINBERG  error diffusion of the grey level
 *                              (0.299 R + 0.587 G + 0.114 B): a level below
 *                              128 prints dark and the difference goes 7/16
 *                              right, 3/16 below left, 5/16 below, 1/16 below
 *                              right, each share truncated toward zero
 *   ZQ_DITHER_ATKINSON         the same with 1/8 of the difference to each of
 *                              right, two right, below left, below, below
 *                              right and two below
 * Rows are scanned left to right, top to bottom. Alpha is not consulted. */
#define ZQ_DITHER_THRESHOLD 0
#define ZQ_DITHER_FLOYD_STEINBERG 1
#define ZQ_DITHER_ATKINSON 2

typedef struct ZqPictureOptions {
  int32_t bandHeight; /* 0: one raster bit image; else bands of this many rows (1..65535) */
  int32_t fitWidth;   /* 0: the picture as it is; else scaled to this many dots wide
                         (at most 524280), keeping its aspect */
  int32_t dither;     /* ZQ_DITHER_... */
  int32_t threshold;  /* for ZQ_DITHER_THRESHOLD: a dot is dark when any of red, green,
                         blue is below it; 200 is the rule of ZqprintRPicture */
} ZqPictureOptions;

/* Prints a picture file (BMP, JPEG, PNG, GIF) as raster bit images on the
 * link. Null options print exactly the bytes of ZqprintRPicture. 0; -3 for
 * a null or missing path, options out of range, or a picture the commands
 * cannot carry (more than 65535 rows without bands, more than 65535 bytes a
 * row); -4 without an open link; -6 when the picture cannot be decoded
 * (nothing is sent) or the link fails part-way. */
PELCOR_API int32_t ZqPrintPictureWith(ZqLink *link, const char *path, const ZqPictureOptions *options);
/* Prints width x height pixels of 8-bit RGBA (red first) from memory; row y
 * starts at rgba + y * stride, stride at least width * 4. Status codes as
 * ZqPrintPictureWith; null options are one image with threshold 200. */
PELCOR_API int32_t ZqPrintPixels(ZqLink *link, const uint8_t *rgba, int32_t width, int32_t height,
                                 int32_t stride, const ZqPictureOptions *options);

/* ---- Raster encoding ---------------------------------------------------
 *
 * Plain: full-width raster bit images (GS v 0), the bytes every picture
 * export above sends. Compact: runs of white rows become paper feeds
 * (ESC J, at most 255 dots each), and each band goes out only as wide as
 * its ink, from the byte where its ink starts, at a left margin (GS L) that
 * is set back to 0 after the last band. On paper both are the same dot for
 * dot, for a printer left at left justification (ESC a 0, its power-on
 * state); compact is never more bytes than plain (when it would save
 * nothing, the plain bytes are given). Compact leaves the left margin at 0. */
typedef struct ZqRasterOptions {
  int32_t bandHeight; /* 0: as few commands as the header fields allow (65535 rows each);
                         else at most this many rows a command */
  int32_t compact;    /* 0: plain full-width GS v 0 (the bytes the picture exports send); 1: compact */
} ZqRasterOptions;
/* Encodes `rows` rows of 1-bit dots (bytesPerRow bytes a row, bit 7 of the
 * first byte is the leftmost dot, 1 = ink) as raster commands. Returns the
 * number of bytes of the encoding; they are written to `out` only when they
 * fit in `capacity` (out NULL with capacity 0 learns the size). Null options
 * are plain with bandHeight 0. No rows: 0 bytes. -3 for null bits with rows,
 * bytesPerRow outside 1..65535, negative rows, options out of range
 * (bandHeight outside 0..65535, compact neither 0 nor 1), or an encoding
 * over INT32_MAX bytes; -6 when memory runs out. In plain mode the last
 * command of a banded encoding has the rows that are left (no filling). */
PELCOR_API int32_t ZqEncodeRaster(const uint8_t *bits, int32_t bytesPerRow, int32_t rows,
                                  const ZqRasterOptions *options, uint8_t *out, size_t capacity);
/* ZqPrintPictureWith and ZqPrintPixels with a choice of raster encoding:
 * null raster options or compact 0 send exactly their bytes, compact 1 the
 * compact raster of the same dots (the bands, and the filling of the last
 * band with the picture's outside colour, are still options->bandHeight's;
 * raster->bandHeight is not consulted). Status codes as theirs, -3 also for
 * compact neither 0 nor 1. */
PELCOR_API int32_t ZqPrintPictureRaster(ZqLink *link, const char *path, const ZqPictureOptions *options,
                                        const ZqRasterOptions *raster);
PELCOR_API int32_t ZqPrintPixelsRaster(ZqLink *link, const uint8_t *rgba, int32_t width, int32_t height,
                                       int32_t stride, const ZqPictureOptions *options,
                                       const ZqRasterOptions *raster);

/* ---- Printer profiles and identity ----------------------------------
 *
 * A profile says what one printer model can do: its paper and dots, its
 * fonts, which code pages ESC t selects, its two-byte characters, the codes
 * it prints itself, its cutter and drawer (see README, "Printer profiles").
 * A link takes the profile its address names with ?profile=NAME, or the
 * default one, generic-80mm. Names are letters, digits, '-', '_' and '.'. */

/* Makes the named profile the link's: 0, -3 (null or unknown name; the
 * link keeps its profile), -4 (no open link). Opening the link again
 * replaces it with the address's. */
PELCOR_API int32_t ZqSetLinkProfile(ZqLink *link, const char *name);
/* Copies the name of the link's profile and a NUL into buffer: the name's
 * length, -3 (null buffer, or length too small for the name and its NUL:
 * nothing is copied), -4 (no open link). */
PELCOR_API int32_t ZqGetLinkProfileName(ZqLink *link, char *buffer, int32_t length);
/* Asks the printer GS I which and copies the text of its answer
 * (5F text 00) with a NUL into buffer. which: 65 firmware version, 66
 * maker, 67 model, 68 serial number, 69 two-byte font. Unread input is
 * dropped first. The text's length; -3 (which outside 65..69, null buffer,
 * or a buffer too small for the answer and its NUL: 81 bytes always do);
 * -4; -6 (the request did not go out, or no well-formed answer came within
 * ZQ_READ_TIMEOUT_MS: many printers do not answer every question). */
PELCOR_API int32_t ZqQueryIdentity(ZqLink *link, int32_t which, char *buffer, int32_t length);
/* Copies the name of the profile whose printer answers GS I 66 with maker
 * and GS I 67 with model (exactly) into buffer: its length, -3 (a null
 * argument or a buffer too small), -6 (no profile matches). */
PELCOR_API int32_t ZqFindProfileForIdentity(const char *maker, const char *model, char *buffer,
                                            int32_t length);
/* Copies the name of every profile, each followed by a line feed, sorted,
 * and a NUL into buffer: the text's length, -3 (null buffer or too small;
 * 4096 bytes hold the shipped ones). */
PELCOR_API int32_t ZqGetProfileNames(char *buffer, int32_t length);

/* ---- Finding printers ------------------------------------------------
 *
 * The USB printers of the kernel's printer driver, the serial lines that
 * exist and the parallel ports, found through sysfs without opening any of
 * them, each with whether this user may open it and, if not, why. The list
 * is taken once, when it is made; it is the caller's until ZqFreeDeviceList.
 * Order: USB printers by their lpN number, then serial lines (ttyS, ttyUSB,
 * ttyACM, each by number), then parallel ports. */

typedef struct ZqDeviceList ZqDeviceList;

/* What a device is (ZQ_DEVICE_KIND). */
#define ZQ_DEVICE_USB 1
#define ZQ_DEVICE_SERIAL 2
#define ZQ_DEVICE_PARALLEL 3

/* Text fields (ZqDeviceText). Unknown values are "". */
#define ZQ_DEVICE_ADDRESS 0        /* the node's address for ZqOpenLink: "usb:/dev/usb/lp0" */
#define ZQ_DEVICE_STABLE_ADDRESS 1 /* one that survives a replug: a USB printer by its ids,
                                      "usb://0483:7540" (the second with the same ids
                                      "usb://0483:7540/?index=1"); else as ZQ_DEVICE_ADDRESS */
#define ZQ_DEVICE_NODE 2           /* "/dev/usb/lp0", "/dev/ttyS0" */
#define ZQ_DEVICE_NAME 3           /* "lp0", "ttyS0" */
#define ZQ_DEVICE_MAKER 4          /* USB only: the device's maker string */
#define ZQ_DEVICE_PRODUCT 5        /* USB only: its product string */
#define ZQ_DEVICE_SERIAL_NUMBER 6  /* USB only: its serial number string */
#define ZQ_DEVICE_WHY_NOT 7        /* why this user may not open it, with what to do
                                      about it; "" when ZQ_DEVICE_MAY_OPEN is 1 */

/* Number fields (ZqDeviceNumber). */
#define ZQ_DEVICE_KIND 0       /* ZQ_DEVICE_USB, _SERIAL or _PARALLEL */
#define ZQ_DEVICE_VENDOR_ID 1  /* USB vendor id, -1 when not known */
#define ZQ_DEVICE_PRODUCT_ID 2 /* USB product id, -1 when not known */
#define ZQ_DEVICE_MAY_OPEN 3   /* 1 when this user may read and write its node, else 0 */
#define ZQ_DEVICE_OURS 4       /* 1 when its ids are those of the printer pelcor is made for */

/* The devices under sysfs root "/sys" and device root "/dev" (or the
 * folders named by PELCOR_SYSFS_ROOT and PELCOR_DEV_ROOT): a new list,
 * possibly empty; null only when memory runs out. */
PELCOR_API ZqDeviceList *ZqListDevices(void);
/* The same under the given roots; a null root means the one ZqListDevices
 * uses. */
PELCOR_API ZqDeviceList *ZqListDevicesUnder(const char *sysfsRoot, const char *devRoot);
/* The number of devices in list; -3 for a null list. */
PELCOR_API int32_t ZqDeviceCount(const ZqDeviceList *list);
/* A text field of device index (0 .. count-1), valid until the list is
 * freed; null for a null list, an index out of range or an unknown field. */
PELCOR_API const char *ZqDeviceText(const ZqDeviceList *list, int32_t index, int32_t field);
/* A number field of device index; -3 for a null list, an index out of
 * range or an unknown field (a known field that is not known gives -1). */
PELCOR_API int32_t ZqDeviceNumber(const ZqDeviceList *list, int32_t index, int32_t field);
/* Frees list and its texts; null is allowed. */
PELCOR_API void ZqFreeDeviceList(ZqDeviceList *list);

/* ---- Bar codes, QR codes and PDF417 on a link ------------------------
 *
 * Each symbol goes out as the printer's own commands (GS k, GS ( k) when
 * the link's profile says the printer has them, else as a picture of the
 * symbol (raster bit images, GS v 0) that reads back the same. Either way
 * the current alignment (ESC a) places it. Data is a NUL-terminated string
 * of bytes. Results: 0; -3 when the data cannot be carried by the system
 * (a letter in EAN-13, a wrong length or check digit, a character outside
 * the system's set, more data than the largest symbol holds, a symbol
 * wider than the printer prints) or an option is out of range - nothing is
 * sent; -4 without an open link; -6 when the link fails part-way. */

/* Where a bar code's human-readable text goes (GS H's values). */
#define ZQ_BARCODE_TEXT_NONE 0
#define ZQ_BARCODE_TEXT_ABOVE 1
#define ZQ_BARCODE_TEXT_BELOW 2
#define ZQ_BARCODE_TEXT_BOTH 3

/* How a symbol is sent: the printer's own commands where its profile
 * allows them (else a picture), or always a picture. */
#define ZQ_SYMBOL_AS_PROFILE_ALLOWS 0
#define ZQ_SYMBOL_PICTURE 1

/* QR error correction levels: about 7, 15, 25 and 30 per cent. */
#define ZQ_QR_LEVEL_L 0
#define ZQ_QR_LEVEL_M 1
#define ZQ_QR_LEVEL_Q 2
#define ZQ_QR_LEVEL_H 3

/* The values null options stand for. */
#define ZQ_BARCODE_DEFAULT_HEIGHT 80
#define ZQ_BARCODE_DEFAULT_MODULE_WIDTH 2
#define ZQ_QR_DEFAULT_MODULE_SIZE 4
#define ZQ_PDF417_DEFAULT_MODULE_WIDTH 3
#define ZQ_PDF417_DEFAULT_ROW_HEIGHT 3
#define ZQ_PDF417_DEFAULT_ERROR_LEVEL 1

typedef struct ZqBarcodeOptions {
  int32_t height;       /* bar height in dots, 1..255 (null options: 80) */
  int32_t moduleWidth;  /* narrow bar in dots, 2..6 (null options: 2) */
  int32_t textPosition; /* ZQ_BARCODE_TEXT_... (null options: below) */
  int32_t textFont;     /* 0 font A, 1 font B, for the printer's own text (null options: 0) */
  int32_t form;         /* ZQ_SYMBOL_... (null options: as the profile allows) */
} ZqBarcodeOptions;

typedef struct ZqQrOptions {
  int32_t moduleSize;      /* dots a module, 1..16 (null options: 4) */
  int32_t errorCorrection; /* ZQ_QR_LEVEL_... (null options: M) */
  int32_t form;            /* ZQ_SYMBOL_... */
} ZqQrOptions;

typedef struct ZqPdf417Options {
  int32_t columns;     /* data columns, 0 automatic or 1..30 (null options: 0) */
  int32_t rows;        /* 0 automatic or 3..90 (null options: 0) */
  int32_t moduleWidth; /* dots, 2..8 (null options: 3) */
  int32_t rowHeight;   /* times the module width, 2..8 (null options: 3) */
  int32_t errorLevel;  /* 0..8 (null options: 1) */
  int32_t form;        /* ZQ_SYMBOL_... */
} ZqPdf417Options;

/* Prints a bar code. system names it, without regard to case, '-' or '_':
 * UPC-A, UPC-E, EAN13, EAN8, CODE39, ITF, CODABAR, CODE93, CODE128 (an
 * unknown name is -3). UPC and EAN data may carry its check digit or not;
 * CODABAR data begins and ends with a start/stop character A..D; CODE128
 * takes ASCII text, its code sets are chosen (set C for runs of digits). */
PELCOR_API int32_t ZqPrintBarcode(ZqLink *link, const char *system, const char *data,
                                  const ZqBarcodeOptions *options);
/* Prints a QR code (model 2) of the smallest version that holds the data. */
PELCOR_API int32_t ZqPrintQrCode(ZqLink *link, const char *data, const ZqQrOptions *options);
/* Prints a PDF417 symbol. */
PELCOR_API int32_t ZqPrintPdf417(ZqLink *link, const char *data, const ZqPdf417Options *options);
/* The bytes ZqPrintBarcode, ZqPrintQrCode and ZqPrintPdf417 would send,
 * without sending them: their number, written to `out` only when they fit
 * in `capacity` (out may be NULL with capacity 0 to learn the size). The
 * link (NULL: the process's link) gives the printer model. -3 as the print
 * functions, with `why` (when not NULL and whyLength > 0) receiving the
 * reason in English, NUL-terminated and cut short to fit (empty otherwise);
 * -4 without an open link. */
PELCOR_API int32_t ZqEncodeBarcode(ZqLink *link, const char *system, const char *data,
                                   const ZqBarcodeOptions *options, uint8_t *out, size_t capacity,
                                   char *why, int32_t whyLength);
PELCOR_API int32_t ZqEncodeQrCode(ZqLink *link, const char *data, const ZqQrOptions *options,
                                  uint8_t *out, size_t capacity, char *why, int32_t whyLength);
PELCOR_API int32_t ZqEncodePdf417(ZqLink *link, const char *data, const ZqPdf417Options *options,
                                  uint8_t *out, size_t capacity, char *why, int32_t whyLength);

/* ---- Text in UTF-8 ------------------------------------------------------
 * The library converts UTF-8 into the character tables of the link's
 * printer model (its profile): each character goes into a table the printer
 * has, preferring the one in force, with ESC t n between single-byte tables
 * and FS & / FS . around characters of the two-byte (Chinese) mode. Line ends
 * go out as they are; no line end is added. */

/* What becomes of a character no table of the printer holds. */
#define ZQ_UNPRINTABLE_REFUSE 0  /* -3, nothing sent, the problem says where */
#define ZQ_UNPRINTABLE_REPLACE 1 /* a '?' in its place */
#define ZQ_UNPRINTABLE_PICTURE 2 /* drawn with a system font as an ESC * 24-dot image one
                                    character cell wide (two for a wide character); refused
                                    when no installed font has it */

typedef struct ZqTextOptions {
  const char *encoding; /* NULL or "": the profile chooses the tables; else one table by name
                           (ZqTextEncodingName), selected before the text as `pelcor print
                           --encoding` does */
  int32_t unprintable;  /* ZQ_UNPRINTABLE_... */
} ZqTextOptions;

/* Where a text was refused. byteOffset is -1 when the refusal was not about
 * a character (a null text, options out of range). */
typedef struct ZqTextProblem {
  int64_t byteOffset;     /* of the character's first byte */
  int64_t characterIndex; /* in code points from the start */
  uint32_t codePoint;     /* 0xFFFD for bytes that are not UTF-8 */
} ZqTextProblem;

/* The printer's table as the bytes sent so far left it, for a caller that
 * converts a text in pieces (ZqEncodeText): table -1 and twoByte 0 when not
 * known, which makes the first piece select its table. */
typedef struct ZqTextState {
  int32_t table;   /* the ESC t number in force; -1: not known */
  int32_t twoByte; /* 1: FS & is in force */
} ZqTextState;

/* Converts `utf8` (NUL-terminated) and sends it on the link in one write.
 * Null options: the profile's tables, refusing what none holds. The
 * printer's table is taken as not known, so the text selects what it needs.
 * 0; -3 for a null text, options out of range, an unknown encoding, bytes
 * that are not UTF-8 or a refused character (problem, when not null, filled;
 * nothing is sent); -4 without an open link; -6 when this system cannot
 * convert into the named table or the link fails part-way. */
PELCOR_API int32_t ZqPrintText(ZqLink *link, const char *utf8, const ZqTextOptions *options,
                               ZqTextProblem *problem);
/* Converts `length` bytes of UTF-8 without sending them. Returns the number
 * of bytes of the converted text; they are written to `out` only when they
 * fit in `capacity` (out may be NULL with capacity 0 to learn the size), and
 * only then is `state` (NULL: not known) brought up to date. The link (NULL:
 * the process's link) gives the profile; with an encoding named, a link that
 * is not open stands for the default profile. -3 as ZqPrintText; -4 when no
 * encoding is named and there is no open link; -6 as ZqPrintText. */
PELCOR_API int32_t ZqEncodeText(ZqLink *link, const char *utf8, size_t length, const ZqTextOptions *options,
                                ZqTextState *state, uint8_t *out, size_t capacity, ZqTextProblem *problem);
/* The name of the index-th table ZqTextOptions.encoding accepts ("gb18030",
 * "cp437", ...; any case is accepted) and its ESC t number in the common
 * numbering (-1 for the two-byte mode) in `escT` when not null; NULL past
 * the last. The string is the library's and lives as long as it. */
PELCOR_API const char *ZqTextEncodingName(int32_t index, int32_t *escT);


/* ---- Tables and rules ----------------------------------------------------
 * A row of a table is laid out in the printer's character cells (font A's
 * cells at normal size; the link's profile says how many a line holds):
 * each cell's UTF-8 text in its column, wrapped at spaces onto as many
 * printed lines as it needs (a word longer than its column broken, never
 * inside a character; a '\n' in a cell breaks its line there), the columns
 * side by side at the same cells on every line. A character takes the cells
 * of its East Asian Width (two for a Chinese character), times the row's
 * width multiple. Text goes through the conversion of ZqPrintText. The row
 * is laid out from the paper's left edge and starts with ESC a 0; its size
 * goes out with GS ! (the spaces between columns at normal width) and the
 * printer is left at normal size, not emphasised. The whole row is one
 * write. Results: 0; -3 when an argument is null or out of range, a cell is
 * not UTF-8 or holds a character no table takes (as options->text says),
 * the fixed widths add up to more than the paper, a column is left no cell,
 * or a character is wider than its column - nothing is sent; -4 without an
 * open link; -6 when this system cannot convert into the table named or
 * the link fails part-way. */

#define ZQ_ALIGN_LEFT 0
#define ZQ_ALIGN_CENTRE 1
#define ZQ_ALIGN_RIGHT 2

typedef struct ZqColumn {
  int32_t width; /* cells of the paper (at normal size), 1..1024; 0: an even share of
                    what the columns with a width leave */
  int32_t align; /* ZQ_ALIGN_...: where the text sits in its column */
} ZqColumn;

typedef struct ZqRowOptions {
  int32_t width;      /* character width multiple 1..8 (GS !); 0 is 1 */
  int32_t height;     /* character height multiple 1..8; 0 is 1 */
  int32_t emphasis;   /* 1: emphasised (ESC E); 0 not */
  int32_t paperCells; /* the paper's line in normal-size cells, 1..1024; 0: the link
                         profile's (font A's characters per line) */
  ZqTextOptions text; /* the tables, as ZqPrintText's options; {NULL, 0}: the profile's,
                         refusing what none holds */
} ZqRowOptions;

typedef struct ZqRuleOptions {
  int32_t paperCells; /* as ZqRowOptions.paperCells */
  uint32_t drawing;   /* the character the line is drawn with; 0: U+2500 (a box-drawing
                         line) when one of the printer's one-byte tables holds it, else
                         '-'. A character of the two-byte mode takes two cells. */
  ZqTextOptions text; /* the tables; unprintable is not consulted: a drawing no table
                         holds is refused */
} ZqRuleOptions;

/* The cells a line of the link's paper holds at normal size, as rows and
 * rules take them when their options leave paperCells 0 (font A's
 * characters per line in the profile): 1 or more, or -4 without an open
 * link. */
PELCOR_API int32_t ZqGetLinkPaperCells(ZqLink *link);
/* Prints one row: cellCount (1..256) NUL-terminated UTF-8 texts, the n-th
 * in the column columns[n] describes. Null columns: every column an even
 * share, left-aligned. Null options: normal size, not emphasised, the
 * profile's paper and tables. */
PELCOR_API int32_t ZqPrintTableRow(ZqLink *link, const char *const *cells, int32_t cellCount,
                                   const ZqColumn *columns, const ZqRowOptions *options);
/* The bytes ZqPrintTableRow sends, without sending them: their number; they
 * are written to `out` only when they fit in `capacity` (out may be NULL
 * with capacity 0 to learn the size), and only then is `state` (NULL: not
 * known) brought up to date, as ZqEncodeText does. The link (NULL: the
 * process's link) gives the profile; a link that is not open stands for the
 * default profile when options name both the paper's cells and a table.
 * -3 as ZqPrintTableRow; -4 when the profile is needed and no link is open;
 * -6 when this system cannot convert into the table named. */
PELCOR_API int32_t ZqEncodeTableRow(ZqLink *link, const char *const *cells, int32_t cellCount,
                                    const ZqColumn *columns, const ZqRowOptions *options, ZqTextState *state,
                                    uint8_t *out, size_t capacity);
/* Prints a line across the paper: ESC a 0, GS ! 0, the drawing repeated as
 * often as it fits in the paper's cells, LF. Null options: the profile's
 * paper and tables, the drawing chosen. Results as ZqPrintTableRow. */
PELCOR_API int32_t ZqPrintRule(ZqLink *link, const ZqRuleOptions *options);
/* The bytes ZqPrintRule sends, as ZqEncodeTableRow gives a row's. */
PELCOR_API int32_t ZqEncodeRule(ZqLink *link, const ZqRuleOptions *options, ZqTextState *state, uint8_t *out,
                                size_t capacity);

/* ---- Receipts in ReceiptLine markup -------------------------------------
 * A receipt described in ReceiptLine markup (UTF-8 text: columns separated
 * by '|', '^' for double size, '_' underline, '"' emphasis, '`' invert,
 * '---' a rule, '=' a cut, {code:...} bar codes and QR codes, {image:...}
 * base64 PNG pictures, {width:...} column widths) is laid out for the
 * paper of the link's printer model (its profile: font A cells a line) and
 * printed with that model's tables and symbols. The receipt is built whole
 * before a byte goes out: a receipt with any problem sends nothing. */

typedef struct ZqReceiptOptions {
  int32_t paperCells;  /* font A characters a line, 1..1024; 0: the profile's (null options: 0) */
  int32_t unprintable; /* ZQ_UNPRINTABLE_... for characters no table holds (null options: refuse) */
  int32_t codeForm;    /* ZQ_SYMBOL_... for bar codes and QR codes (null options: as the profile allows) */
} ZqReceiptOptions;

/* Prints the receipt `markup` (NUL-terminated UTF-8) on the link in one
 * write, starting with ESC @ so that the printer is in its plain state.
 * 0 when printed; -3 for a null markup, options out of range, or when the
 * markup has problems (a line it cannot read, a code whose data the symbol
 * cannot carry, a character no table holds, an image that is not a PNG the
 * library decodes or is larger than 4096 x 4096 pixels): nothing is sent
 * and `problems` (when not NULL and problemsLength > 0) receives one line
 * per problem, "line N: why\n" with N the markup's line from 1, cut short
 * to fit and always NUL-terminated (empty on success); -4 without an open
 * link; -6 when the link failed part-way. */
PELCOR_API int32_t ZqPrintReceipt(ZqLink *link, const char *markup, const ZqReceiptOptions *options,
                                  char *problems, int32_t problemsLength);
/* The bytes ZqPrintReceipt would send, without sending them: their number,
 * written to `out` only when they fit in `capacity` (out may be NULL with
 * capacity 0 to learn the size). The link (NULL: the process's link) gives
 * the printer model. -3, -4 and `problems` as ZqPrintReceipt. */
PELCOR_API int32_t ZqEncodeReceipt(ZqLink *link, const char *markup, const ZqReceiptOptions *options,
                                   uint8_t *out, size_t capacity, char *problems, int32_t problemsLength);

/* ---- Live state, confirmation and links that come back ------------------
 * One reader per link takes everything the printer sends and sorts it:
 * automatic status blocks (GS a), real-time status replies (DLE EOT),
 * paper sensor replies (GS r), identity texts (GS I) and flow-control bytes
 * each go to the call that waits for them, and the rest to ZqReadLink /
 * ZqReaddata in order, so no call takes another's bytes for its answer.
 *
 * Watching: while a link is watched, a thread of the library's reads it.
 * The printer is asked to report each change itself (GS a) when its
 * profile does not say it cannot; when no block comes within 500 ms the
 * library asks DLE EOT 1 to 4 every pollIntervalMs instead (between calls:
 * a request never goes into the middle of another call's bytes). Each
 * change goes to the callback (on the library's thread) and to a queue that
 * ZqWaitPrinterState takes from, in order. A state is a change when any
 * flag, linkUp or the source differs from the one before. The callback
 * must not close the link or stop watching it (both give -3 there); it may
 * call the other functions of the link. While a link is watched, its
 * thread also connects a failed line again by itself (at most once a
 * second), so that watchers see the link come back without a call. */

#define ZQ_STATE_FROM_AUTOMATIC_STATUS 1 /* the printer's own blocks (GS a) */
#define ZQ_STATE_FROM_POLLING 2          /* DLE EOT 1..4 asked by the library */
#define ZQ_STATE_FROM_LINK 3             /* the link failed or came back */

typedef struct ZqStateChange {
  ZqPrinterState state; /* raw holds the DLE EOT 1..4 bytes that say the same,
                           whichever way the state came */
  uint64_t sequence;    /* 1, 2, 3 ... on the link since it was first watched; a gap
                           means ZqWaitPrinterState's queue overflowed (it keeps the
                           newest 1024) */
  int32_t source;       /* ZQ_STATE_FROM_... */
  bool linkUp;          /* false once the link failed, until it connects again */
} ZqStateChange;

typedef void (*ZqStateCallback)(ZqLink *link, const ZqStateChange *change, void *context);

/* Starts watching the link (callback may be NULL: ZqWaitPrinterState only).
 * pollIntervalMs 0 is 200, else 20..60000. Watching a watched link replaces
 * its callback. The first change, the state found, follows at once.
 * 0, -3 (interval out of range), -4, -6 (the printer answers neither
 * automatic status nor DLE EOT: nothing to watch). */
PELCOR_API int32_t ZqWatchPrinterState(ZqLink *link, int32_t pollIntervalMs, ZqStateCallback callback,
                                       void *context);
/* Stops watching: automatic status is switched off again (GS a 0) and the
 * thread has ended when this returns (not from within the callback: -3).
 * Closing a link stops its watching too. 0, -3, -4. */
PELCOR_API int32_t ZqStopWatchingPrinterState(ZqLink *link);
/* Takes the oldest change not yet taken, waiting up to timeoutMs (0: what
 * is there) for one. 0, -3 (null change, negative time-out), -4 (no open
 * link, or it is not watched), -6 (none came in time). */
PELCOR_API int32_t ZqWaitPrinterState(ZqLink *link, ZqStateChange *change, int32_t timeoutMs);

/* What ZqConfirmPrinted found. */
#define ZQ_CONFIRM_PRINTED 0     /* the printer processed everything before the request */
#define ZQ_CONFIRM_PAPER_OUT 1   /* it stopped for want of paper */
#define ZQ_CONFIRM_COVER_OPEN 2  /* it stopped with its cover open */
#define ZQ_CONFIRM_OFFLINE 3     /* it went offline or reported an error */
#define ZQ_CONFIRM_LINK_FAILED 4 /* the link failed before the answer */
#define ZQ_CONFIRM_NO_ANSWER 5   /* no answer within the bound */

/* Places GS r 1 behind every byte sent on the link so far and waits for its
 * answer, which the printer gives only once it has processed them all. The
 * wait lasts the time the paper of the bytes sent since the last
 * confirmation that said printed takes at the profile's print speed (the
 * slowest of these printers, 50 mm/s, when the profile does not say), plus
 * marginMs (0: 2000). Meanwhile the state is watched (automatic status,
 * else DLE EOT asked every 200 ms): paper out, an open cover or offline
 * ends the wait at once. A printer whose profile says it does not answer
 * GS r is only asked its state: a stop, else ZQ_CONFIRM_NO_ANSWER at once.
 * Holds the link for the wait. One of ZQ_CONFIRM_...; -3 (negative
 * margin), -4. A late answer to an earlier request is never taken for this
 * one's (answers are counted: a printer that drops a request makes the
 * later ones wait out their bound instead). */
PELCOR_API int32_t ZqConfirmPrinted(ZqLink *link, int32_t marginMs);

/* What a link has moved and suffered since it was opened. */
typedef struct ZqLinkCounters {
  uint64_t bytesSent;        /* handed to the line, partial writes included */
  int64_t failedCallSent;    /* of the last call that failed on the line: how many of the
                                bytes it was sending went out before it failed; -1 when no
                                call has failed */
  uint32_t reconnects;       /* times a failed link connected again */
  int32_t lastError;         /* the system's error number of the last failure, 0 if none */
  bool up;                   /* false from a failure until the link connects again */
} ZqLinkCounters;

/* Fills counters: 0, -3 (null counters), -4. A network, USB or serial link
 * whose line failed (the printer closed or reset the connection, was
 * switched off, the device went away) stays open: the call that found the
 * failure returns -1 (or -6, as it says), and the next call connects again,
 * waiting at most the address's time-out (socket), or 2 s, before it goes on
 * or fails -1 in turn. A write that only timed out on a printer that is
 * still there (it stopped taking bytes) fails its call but leaves the line
 * up. Parallel lines and capture files keep their line as it is. */
PELCOR_API int32_t ZqGetLinkCounters(ZqLink *link, ZqLinkCounters *counters);

/* Sends a whole job. When the line fails part-way and resendOnce is true,
 * connects again and sends the job once more from its start (the printer
 * may then print its beginning twice: it cannot say how much came out).
 * The count sent (length) or -1, -3, -4; counters say what went out. */
PELCOR_API int32_t ZqSendJob(ZqLink *link, const uint8_t *job, int32_t length, bool resendOnce);

/* ---- PDF documents -------------------------------------------------
 *
 * Pages of a PDF document drawn with poppler, scaled to a width in dots,
 * trimmed of white rows at top and bottom and turned into dots. Refused,
 * with a reason (a short English sentence, NUL-terminated, written when
 * reason is not NULL and reasonSize > 0): a file that is not a PDF, one cut
 * short (no end-of-file mark) or damaged, one that needs a password (a
 * document that opens with empty passwords is printed), more than 500
 * pages, and a page that would be longer than 10 m of paper at the width
 * asked for (8 dots a millimetre), more than 64 million dots, or more than
 * 1000 times longer than wide or wider than long. */
typedef struct ZqPdf ZqPdf;
/* Opens a PDF file. 0 and *pdf; -3 (null path or pdf); -6 when it cannot be
 * used (missing, not a PDF, damaged, encrypted, too many pages). A ZqPdf may
 * be used from any thread; calls on one wait for each other. */
PELCOR_API int32_t ZqOpenPdf(const char *path, ZqPdf **pdf, char *reason, size_t reasonSize);
PELCOR_API int32_t ZqPdfPageCount(const ZqPdf *pdf); /* pages, or -3 for null */
PELCOR_API void ZqClosePdf(ZqPdf *pdf);              /* null: nothing */

/* One page drawn as 1-bit rows: the page (index from 0) scaled to
 * widthDots wide keeping its aspect (after its own rotation), white rows at
 * top and bottom trimmed, dots made as `dots` says (dither and threshold of
 * ZqPictureOptions; bandHeight and fitWidth not consulted; NULL, or
 * ZQ_DITHER_THRESHOLD with threshold 0: the default for PDF, threshold 200
 * on the anti-aliased grey, which keeps text edges sharp and thin strokes
 * whole). An all-white page gives height 0 and bits NULL. 0; -3 (null pdf or
 * page, index or widthDots (1..524280) out of range, dots out of range); -6
 * with the reason when the page is refused or cannot be drawn. */
typedef struct ZqPdfPage {
  int32_t width;       /* dots, = widthDots */
  int32_t height;      /* rows after trimming */
  int32_t bytesPerRow; /* (width + 7) / 8 */
  uint8_t *bits;       /* height * bytesPerRow bytes, bit 7 leftmost, 1 = ink */
} ZqPdfPage;
PELCOR_API int32_t ZqRenderPdfPage(ZqPdf *pdf, int32_t index, int32_t widthDots, const ZqPictureOptions *dots,
                                   ZqPdfPage *page, char *reason, size_t reasonSize);
/* Frees the page's bits and zeroes it; null: nothing. */
PELCOR_API void ZqFreePdfPage(ZqPdfPage *page);

/* pelcor print --pdf / Printer.pdf: the chosen pages (pages NULL or "":
 * all; "1-3,5": pages from 1, in the order given) drawn at the link
 * profile's printable width (576 dots when the profile does not say) and
 * sent as raster bit images, compact unless plain is 1. Every chosen page
 * is drawn and checked before the first byte is sent: a refused page sends
 * nothing. Null options: every page, the default dots, compact. 0; -3 (null
 * path, options out of range, a page list that cannot be read or names a
 * page the document lacks: with the reason); -4; -6 (the document or a page
 * refused, with the reason, or the link failed part-way). */
typedef struct ZqPdfOptions {
  const char *pages;
  ZqPictureOptions dots; /* dither, threshold (as ZqRenderPdfPage), bandHeight (0: bands only where
                            a page is longer than one command carries), fitWidth (0: the profile's
                            printable width) */
  int32_t plain;         /* 1: plain full-width raster instead of compact */
} ZqPdfOptions;
PELCOR_API int32_t ZqPrintPdf(ZqLink *link, const char *path, const ZqPdfOptions *options, char *reason,
                              size_t reasonSize);

#ifdef __cplusplus
}
#endif

#endif /* PELCOR_H */
