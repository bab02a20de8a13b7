/* A C program that uses an installed pelcor: it drives the capture port
 * and checks the bytes that reach "cmd.dat". Built with pkg-config and
 * with CMake's find_package by scripts/test.d/20-installed-library.sh. */
#define _DEFAULT_SOURCE
#include <pelcor.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failures = 0;

static void expect(int condition, const char *what) {
  if (!condition) {
    fprintf(stderr, "consumer: FAILED: %s\n", what);
    failures++;
  }
}

int main(void) {
  char dir[] = "/tmp/pelcor-consumer-XXXXXX";
  if (mkdtemp(dir) == NULL || chdir(dir) != 0) {
    perror("consumer: temporary folder");
    return 2;
  }

  expect(ZqOpenDevice(31, 9600, 1) == ZQ_STATUS_INVALID_ARGUMENT, "port 31 is rejected");
  const uint8_t init[] = {0x1B, 0x40};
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
  if (chdir("/") == 0) rmdir(dir);
  if (failures != 0) return 1;
  puts("consumer: the installed library works from C");
  return 0;
}
