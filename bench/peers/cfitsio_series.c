/* The FITS peer of bench/export_peers.sh: writes FRAMES frames of W x H
 * unsigned 16-bit pixels, read one after the other from RAW (starting at
 * byte OFFSET, little-endian, as a SER file holds them), as one FITS file per
 * frame with cfitsio (BITPIX 16, BZERO 32768), named PREFIX-00001.fit, ...
 *
 *   cfitsio_series RAW OFFSET W H FRAMES PREFIX
 */
#include <fitsio.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: cfitsio_series RAW OFFSET W H FRAMES PREFIX\n");
    return 2;
  }
  const long offset = atol(argv[2]);
  long axes[2] = {atol(argv[3]), atol(argv[4])};
  const long frames = atol(argv[5]);
  const size_t count = (size_t)axes[0] * (size_t)axes[1];
  unsigned short* pixels = malloc(count * sizeof *pixels);
  FILE* raw = fopen(argv[1], "rb");
  if (pixels == NULL || raw == NULL || fseek(raw, offset, SEEK_SET) != 0) {
    perror(argv[1]);
    return 1;
  }
  char name[4096];
  for (long n = 1; n <= frames; ++n) {
    if (fread(pixels, sizeof *pixels, count, raw) != count) {
      fprintf(stderr, "%s: short read at frame %ld\n", argv[1], n);
      return 1;
    }
    /* The leading '!' makes cfitsio replace an existing file, as the export does. */
    snprintf(name, sizeof name, "!%s-%05ld.fit", argv[6], n);
    fitsfile* file = NULL;
    int status = 0;
    fits_create_file(&file, name, &status);
    fits_create_img(file, USHORT_IMG, 2, axes, &status);
    fits_write_img(file, TUSHORT, 1, (LONGLONG)count, pixels, &status);
    fits_close_file(file, &status);
    if (status != 0) {
      fits_report_error(stderr, status);
      return 1;
    }
  }
  fclose(raw);
  free(pixels);
  return 0;
}
