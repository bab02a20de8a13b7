/* A C program that uses an installed pelcor: it drives the capture port
 * and checks the bytes that reach "cmd.dat". Built with pkg-config and
 * with CMake's find_package by scripts/test.d/20-installed-library.sh. */
#define _DEFAULT_SOURCE
#include <pelcor.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Drives the library's C functions in a fresh temporary folder and compares the captured files
   byte for byte with what the calls should send. main covers the process link through the capture
   port, then use_links covers links opened by address. A failed check is counted here and the run
   goes on; main turns the count into exit status 1, while 2 means that the folder could not be set
   up. */
static int failures = 0;

static void expect(int condition, const char *what) {
  if (!condition) {
    fprintf(stderr, "consumer: FAILED: %s\n", what);
    failures++;
  }
}

/* The whole content of a small file; returns the count. */
static size_t read_file(const char *name, uint8_t *out, size_t size) {
  /* Stays 0 when the file can't be opened, so the caller's size comparison fails instead of
     reading an unset buffer. */
  size_t count = 0;
  FILE *file = fopen(name, "rb");
  if (file != NULL) {
    count = fread(out, 1, size, file);
    fclose(file);
  }
  return count;
}

/* A 1 x 1 BMP, 24 bits a pixel, the pixel black. */
static int write_black_dot(const char *name) {
  static const uint8_t bmp[58] = {
      'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, /* file header */
      40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, /* info: 1 x 1, 24 bits */
      0, 0, 0, 0, 4, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0}; /* one row: a black pixel and padding */
  FILE *file = fopen(name, "wb");
  if (file == NULL) return 0;
  const size_t written = fwrite(bmp, 1, sizeof bmp, file);
  /* fclose comes first so that the file is closed after a short write too, and because buffered
     bytes may fail to reach the disk only then. */
  return fclose(file) == 0 && written == sizeof bmp;
}

/* The functions for links by address, on capture files. */
static void use_links(void) {
  expect(ZqOpenDeviceAt("nonsense://x") == ZQ_STATUS_INVALID_ARGUMENT, "bad address is rejected");
  expect(ZqOpenDeviceAt("file:process.bin") == ZQ_STATUS_OK, "process link by address");
  expect(ZqInitprint() == ZQ_STATUS_OK, "init on the process link");
  /* NULL stands for the process link, here the one that ZqOpenDeviceAt opened. */
  expect(ZqCloseLink(NULL) == ZQ_STATUS_OK, "null closes the process link");
  expect(!ZqIsDeviceOpen(), "process link closed");

  ZqLink *link = NULL;
  expect(ZqOpenLink("file:own.bin", &link) == ZQ_STATUS_OK && link != NULL, "own link opens");
  const uint8_t text[] = {'o', 'k', 0x0A};
  expect(ZqWriteLink(link, text, 3) == 3, "write on own link");
  /* The 9s are markers: answer[0] still being 9 after the read shows that nothing was stored. */
  uint8_t answer[2] = {9, 9};
  expect(ZqReadLink(link, answer, 2, 0) == 0 && answer[0] == 9, "a capture answers nothing");
  ZqPrinterState state;
  /* The query fails for want of an answer, but its request is still sent: the bytes 0x10 0x04 0x01
     in expected_own. */
  expect(ZqQueryPrinterState(link, &state) == ZQ_STATUS_NOT_DONE && !state.online,
         "no state is guessed from a capture");
  expect(write_black_dot("dot.bmp"), "picture written");
  expect(ZqPrintPicture(link, "dot.bmp", 0) == ZQ_STATUS_OK, "picture on own link");
  /* Adds nothing to own.bin, whose expected bytes end with the one picture. */
  expect(ZqPrintPicture(link, "missing.bmp", 0) == ZQ_STATUS_INVALID_ARGUMENT, "missing picture");
  expect(ZqCloseLink(link) == ZQ_STATUS_OK, "own link closes");
  expect(ZqWriteLink(link, text, 3) == ZQ_STATUS_NO_LINK, "closed handle is turned away");

  const uint8_t expected_process[] = {0x1B, 0x40};
  /* The text, the state request, then the picture: a raster command one byte wide and one row
     high, whose 0x80 is the leftmost dot set. */
  const uint8_t expected_own[] = {'o', 'k', 0x0A, 0x10, 0x04, 0x01,
                                  0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0x80};
  /* Larger than either expected content, so extra bytes show up as a wrong count. */
  uint8_t got[64];
  size_t count = read_file("process.bin", got, sizeof got);
  expect(count == sizeof expected_process && memcmp(got, expected_process, count) == 0,
         "process.bin holds exactly the bytes sent");
  count = read_file("own.bin", got, sizeof got);
  expect(count == sizeof expected_own && memcmp(got, expected_own, count) == 0,
         "own.bin holds exactly the bytes sent");
  unlink("process.bin");
  unlink("own.bin");
  unlink("dot.bmp");
}


int main(void) {
  /* An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
     Moving into the folder makes the relative capture names land there. */
  char dir[] = "/tmp/pelcor-consumer-XXXXXX";
  if (mkdtemp(dir) == NULL || chdir(dir) != 0) {
    perror("consumer: temporary folder");
    return 2;
  }

  expect(ZqOpenDevice(31, 9600, 1) == ZQ_STATUS_INVALID_ARGUMENT, "port 31 is rejected");
  const uint8_t init[] = {0x1B, 0x40};
  /* Has to run before the port is opened below, as it checks the answer without a link. */
  expect(ZqWritedata(init, 2) == ZQ_STATUS_NO_LINK, "no link before opening");
  expect(!ZqIsDeviceOpen(), "closed at start");

  expect(ZqOpenDevice(ZQ_PORT_CAPTURE, 9600, 1) == ZQ_STATUS_OK, "capture port opens");
  expect(ZqIsDeviceOpen(), "open after opening");
  expect(ZqInitprint() == ZQ_STATUS_OK, "init");
  expect(ZqPrintstr("Hi\n") == ZQ_STATUS_OK, "text");
  expect(ZqEnableEmphasized(true) == ZQ_STATUS_OK, "emphasis");
  expect(ZqCutpaper() == ZQ_STATUS_OK, "cut");
  /* One black pixel from memory, dithered: the picture options reach C. */
  const uint8_t pixel[4] = {0, 0, 0, 255};
  const ZqPictureOptions options = {0, 0, ZQ_DITHER_FLOYD_STEINBERG, 0};
  expect(ZqPrintPixels(NULL, pixel, 1, 1, 4, &options) == ZQ_STATUS_OK, "pixels");
  expect(ZqCloseDevice() == ZQ_STATUS_OK, "close");

  /* In call order: init, "Hi" and line feed, emphasis on, cut, then the single pixel as a raster
     of one byte by one row. 2 + 3 + 3 + 4 + 9 = 21 bytes. */
  const uint8_t expected[] = {0x1B, 0x40, 'H', 'i', 0x0A, 0x1B, 0x45, 0x01, 0x1D, 0x56, 0x42, 0x00,
                              0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x01, 0x00, 0x80};
  uint8_t got[64];
  size_t count = 0;
  FILE *capture = fopen("cmd.dat", "rb");
  if (capture != NULL) {
    count = fread(got, 1, sizeof got, capture);
    fclose(capture);
  }
  expect(count == sizeof expected && memcmp(got, expected, count) == 0,
         "cmd.dat holds exactly the bytes sent");

  unlink("cmd.dat");
  /* Runs after the capture port is closed, since it opens the process link anew. */
  use_links();
  /* rmdir removes only an empty folder, which is why the files are unlinked first; the program
     also steps out of it beforehand. */
  if (chdir("/") == 0) rmdir(dir);
  if (failures != 0) return 1;
  puts("consumer: the installed library works from C");
  return 0;
}
